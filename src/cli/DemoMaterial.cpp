/*
 * Generates the demo's source material and builds its movie. MakeDemoMaterial writes a motion-JPEG
 * AVI tape whose frames and sound are synthesised per scene, plus a one-second sound effect. It
 * also writes either a bordered picture (small material) or two title files (showcase), and
 * records each scene's start and length on the tape. BuildDemoMovie then lays those scenes end to
 * end on track 0 with transitions between them, adds the picture or titles, the sound effect and
 * music on higher tracks, and writes the tape's scene file beside it. The movie reads its file
 * names and scene list from DemoMaterial, so the material must be made first.
 */
#include "cli/DemoMaterial.h"

#include "base/Timecode.h"
#include "imaging/Dib.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "model/Scene.h"
#include "model/SonicAsset.h"
#include "model/SourceTape.h"
#include "model/Transition.h"
#include "model/WaveAsset.h"
#include "model/wipes/WipePresets.h"
#include "platform/avi/AviWriter.h"
#include "platform/avi/WaveWriter.h"
#include "platform/codec/VideoCompressor.h"
#include "platform/fs/Places.h"
#include "platform/titling/TitleDocument.h"
#include "platform/titling/VantaUl.h"
#include "services/Titler.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace orvik {

namespace {

// Sample rate of the small tape's sound and of the sound-effect file.
constexpr uint32_t kSoundRate = 22050;

// The small material: four short scenes at 320 x 240, quick to make and to
// check.
constexpr int kSmallWidth = 320;
constexpr int kSmallHeight = 240;
constexpr int kSmallSceneFrames = 45;

// The showcase: five scenes of five and a half seconds at the board's size.
constexpr int kShowWidth = 640;
constexpr int kShowHeight = 480;
constexpr int kShowSceneFrames = 165;
constexpr uint32_t kShowSoundRate = 44100;

// A picture being drawn: top-down rows of blue, green, red.
struct Canvas {
    std::vector<uint8_t>& bits;
    size_t stride;
    int width;
    int height;
    // bits holds the rows bottom-up, so Row flips y. With height 240, y = 0 maps to the last row
    // in the buffer. stride is the padded byte width of a row.
    uint8_t* Row(int y) { return bits.data() + static_cast<size_t>(height - 1 - y) * stride; }
    // Writes one pixel in blue, green, red byte order. Each channel is clamped, so callers may
    // pass values outside 0..255.
    void Put(int x, int y, int r, int g, int b) {
        uint8_t* p = Row(y) + x * 3;
        p[0] = static_cast<uint8_t>(std::clamp(b, 0, 255));
        p[1] = static_cast<uint8_t>(std::clamp(g, 0, 255));
        p[2] = static_cast<uint8_t>(std::clamp(r, 0, 255));
    }
    // Adds light of (r, g, b) over a soft disc.
    void Glow(double cx, double cy, double radius, int r, int g, int b) {
        // The box is cut to the canvas, so a disc partly or wholly off screen is drawn only where
        // it lands.
        int x0 = std::max(0, static_cast<int>(cx - radius)),
            x1 = std::min(width - 1, static_cast<int>(cx + radius));
        int y0 = std::max(0, static_cast<int>(cy - radius)),
            y1 = std::min(height - 1, static_cast<int>(cy + radius));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                double d = std::hypot(x - cx, y - cy) / radius;
                if (d >= 1)
                    continue;
                // Strength is 0.8 over the inner four fifths of the radius, then falls linearly to
                // 0 at the rim: at d = 0.9, k = (1 - 0.9) * 4 = 0.4. Light is added and saturates
                // at 255.
                double k = d < 0.8 ? 0.8 : (1 - d) * 4;
                uint8_t* p = Row(y) + x * 3;
                p[0] = static_cast<uint8_t>(std::min(255.0, p[0] + b * k));
                p[1] = static_cast<uint8_t>(std::min(255.0, p[1] + g * k));
                p[2] = static_cast<uint8_t>(std::min(255.0, p[2] + r * k));
            }
    }
};

// Blends linearly from a at t = 0 to b at t = 1 and truncates the result: Mix(30, 250, 0.5) is
// 140.
int Mix(int a, int b, double t) {
    return static_cast<int>(a + (b - a) * t);
}

// Sample `n` of scene `scene` of the small material: each scene has its own
// look and moves, so scene detection has something to find.
void DrawSmallFrame(Canvas& c, int scene, int n) {
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            int b = 0, g = 0, r = 0;
            // scene % 4 picks the look, so any scene number gets one. Each case changes with n, so
            // frames within a scene differ a little while scenes differ a lot.
            switch (scene % 4) {
            case 0: // a sunset gradient that drifts
                r = 200 + 55 * y / c.height;
                // The green channel wraps at 256 through & 0xFF, so the gradient drifts by 2 a
                // frame and rolls over.
                g = (y * 160 / c.height + n * 2) & 0xFF;
                b = 60;
                break;
            case 1: { // a green field with a moving ball
                // The ball moves 5 pixels a frame from x = 40, so by the 45th frame (n = 44) it is
                // at x = 260.
                int cx = 40 + n * 5, cy = 120;
                bool ball = (x - cx) * (x - cx) + (y - cy) * (y - cy) < 30 * 30;
                r = ball ? 250 : 40;
                g = ball ? 250 : 120 + y / 4;
                b = ball ? 250 : 40;
                break;
            }
            case 2: // blue water with waves
                b = static_cast<int>(160 + 60 * std::sin((x + n * 6) * 0.08));
                g = static_cast<int>(90 + 30 * std::sin(y * 0.1));
                r = 20;
                break;
            default: { // a checkerboard of sand and shade
                // 40-pixel squares that slide 3 pixels a frame to the left.
                bool dark = (((x + n * 3) / 40) + (y / 40)) % 2 != 0;
                r = dark ? 120 : 230;
                g = dark ? 100 : 200;
                b = dark ? 70 : 150;
                break;
            }
            }
            c.Put(x, y, r, g, b);
        }
    }
}

// Sample `n` of scene `scene` of the showcase: a day by the sea, told in
// five moving pictures.
void DrawShowFrame(Canvas& c, int scene, int n) {
    const int w = c.width, h = c.height;
    // t is the time in seconds at 30 frames a second. The waves and pulses below use it.
    const double t = n / 30.0;
    switch (scene) {
    case 0: { // sunrise over the sea: the sun climbs, the waves roll
        int horizon = h * 3 / 5;
        // The sun starts 20 pixels below the horizon and rises 1.1 pixels a frame. With 480 lines
        // the horizon is at 288, so by n = 164 the sun's centre is near y = 128.
        double sunY = horizon + 20 - n * 1.1, sunX = w * 0.6;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (y < horizon) {
                    double k = static_cast<double>(y) / horizon;
                    c.Put(x, y, Mix(30, 250, k), Mix(40, 150, k), Mix(110, 90, k));
                } else {
                    double depth = static_cast<double>(y - horizon) / (h - horizon);
                    // Waves are stretched near the horizon, where depth is small, and shorter
                    // towards the bottom, and they roll with time.
                    double wave = std::sin(x * 0.04 / (0.2 + depth) + y * 0.5 - t * 3);
                    // The sun's path on the water glitters on the crests.
                    int glint = std::abs(x - sunX) < 30 + depth * 80 && wave > 0.5 ? 1 : 0;
                    c.Put(x, y, 20 + glint * 190, static_cast<int>(70 + 25 * wave + glint * 80),
                          static_cast<int>(130 + 40 * wave - glint * 60));
                }
            }
        c.Glow(sunX, sunY, 44, 255, 220, 120);
        break;
    }
    case 1: { // a ball bounces across the park
        int ground = h / 3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                if (y < ground) {
                    // Two clouds drift right by 2 pixels a frame.
                    bool cloud = std::hypot((x - n * 2) % w - 120.0, (y - 50) * 2.0) < 70 ||
                                 std::hypot((x - n * 2 + 400) % w - 120.0, (y - 70) * 2.5) < 60;
                    c.Put(x, y, cloud ? 245 : 120, cloud ? 245 : 180, 250);
                } else {
                    double depth = static_cast<double>(y - ground) / (h - ground);
                    // Stripes widen with depth, which gives the lawn perspective.
                    bool stripe = static_cast<int>((x - w / 2) / (0.3 + depth) / 60 + 100) % 2;
                    c.Put(x, y, 40, static_cast<int>((stripe ? 150 : 125) + 40 * depth), 40);
                }
            }
        // The ball rolls 3.8 pixels a frame from x = 40, so in a 640-wide frame it passes the
        // right edge near the end of the scene (x = 663 at n = 164). Each draw below is clipped to
        // the canvas. by bounces between 40 and 260 pixels above the floor.
        double bx = 40 + n * 3.8, floor = h * 0.85;
        double by = floor - 40 - std::abs(std::sin(n * 0.09)) * 220;
        for (int y = static_cast<int>(floor) - 8; y < floor + 8; ++y) // the shadow
            for (int x = static_cast<int>(bx) - 45; x < bx + 45; ++x)
                if (x >= 0 && x < w && std::hypot((x - bx) / 45, (y - floor) / 8) < 1) {
                    uint8_t* p = c.Row(y) + x * 3;
                    // The shadow halves each channel inside an ellipse 90 by 16 pixels on the
                    // floor under the ball.
                    p[0] /= 2, p[1] /= 2, p[2] /= 2;
                }
        for (int y = static_cast<int>(by) - 40; y < by + 40; ++y)
            for (int x = static_cast<int>(bx) - 40; x < bx + 40; ++x) {
                double d = std::hypot(x - bx, y - by);
                if (x < 0 || x >= w || y < 0 || y >= h || d >= 40)
                    continue;
                // Diagonal red and white bands 20 pixels wide roll 4 pixels a frame. The light
                // falls off away from a point up and to the left of the centre.
                bool red = static_cast<int>((x - bx + y - by + n * 4 + 400) / 20) % 2;
                double light = 1.0 - 0.5 * std::hypot(x - bx + 15, y - by + 15) / 60;
                c.Put(x, y, static_cast<int>((red ? 230 : 250) * light),
                      static_cast<int>((red ? 40 : 250) * light),
                      static_cast<int>((red ? 40 : 250) * light));
            }
        break;
    }
    case 2: { // the harbour lights at dusk drift and shimmer
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                c.Put(x, y, Mix(10, 60, static_cast<double>(y) / h), 12,
                      Mix(60, 40, static_cast<double>(y) / h));
        for (int i = 0; i < 36; ++i) {
            // Each of the 36 lights has its own speed from 0.6 to 2.1 pixels a frame, its own
            // column and its own sway. fmod wraps the climb over h + 80, so a light leaves 40
            // pixels above the top and comes back 40 below the bottom.
            double speed = 0.6 + (i * 37 % 10) / 6.0;
            double x = (i * 173 % w) + 30 * std::sin(t + i);
            double y = h - std::fmod(i * 97 + n * speed, h + 80.0) + 40;
            int hue = i % 3;
            c.Glow(x, y, 18 + i * 7 % 30, hue == 0 ? 255 : 120, hue == 1 ? 200 : 90,
                   hue == 2 ? 255 : 60);
        }
        break;
    }
    case 3: { // the carousel's canopy turns
        // The canopy turns 0.035 radians a frame. Each pixel's angle is taken in the turned frame
        // and cut into 12 sectors, which cross rings 50 pixels wide to make a checker that dims
        // with distance.
        double angle = n * 0.035, cs = std::cos(angle), sn = std::sin(angle);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double dx = x - w / 2.0, dy = y - h / 2.0;
                double radius = std::hypot(dx, dy);
                double a = std::atan2(dx * sn + dy * cs, dx * cs - dy * sn);
                int sector = static_cast<int>((a + M_PI) / (2 * M_PI) * 12) % 12;
                int ring = static_cast<int>(radius / 50);
                bool light = (sector + ring) % 2;
                int shade = static_cast<int>(255 - std::min(radius, 400.0) / 3);
                c.Put(x, y, light ? shade : shade / 3, light ? shade * 3 / 4 : shade / 5,
                      light ? shade / 4 : shade * 2 / 3);
            }
        // The hub's glow pulses between radius 24 and 36.
        c.Glow(w / 2.0, h / 2.0, 30 + 6 * std::sin(t * 4), 255, 255, 200);
        break;
    }
    default: { // sunset behind the hills, which pass by
        // The sun sinks 1.3 pixels a frame, starting from a quarter of the height.
        double sunY = h * 0.25 + n * 1.3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double k = static_cast<double>(y) / h;
                c.Put(x, y, Mix(90, 255, k), Mix(40, 140, k), Mix(120, 60, k));
            }
        c.Glow(w * 0.35, sunY, 50, 255, 200, 100);
        for (int x = 0; x < w; ++x) {
            // Two ranges of hills: the far one scrolls 1 pixel a frame and the near one 3, for
            // parallax. The far colour fills from far down to near, and the near colour fills
            // below near.
            int far = static_cast<int>(h * 0.62 + 30 * std::sin((x + n * 1.0) * 0.013) +
                                       12 * std::sin((x + n) * 0.041));
            int near = static_cast<int>(h * 0.78 + 25 * std::sin((x + n * 3.0) * 0.009 + 1) +
                                        8 * std::sin((x + n * 3) * 0.05));
            for (int y = far; y < h; ++y)
                c.Put(x, y, y < near ? 70 : 25, y < near ? 35 : 15, y < near ? 80 : 35);
        }
        break;
    }
    }
}

// The sound of the tape: a hum of each scene's own note for the small
// material; for the showcase the sea, birds, bells and wind.
double TapeSound(bool show, int scene, int64_t i) {
    // The small material plays a pure tone at amplitude 6000 whose pitch rises by a quarter per
    // scene: scene 2 plays 330 × 1.5 = 495 Hz.
    double t = static_cast<double>(i) / (show ? kShowSoundRate : kSoundRate);
    if (!show)
        return 6000 * std::sin(2 * M_PI * 330.0 * (1 + scene * 0.25) * t);
    // noise and low are static, so the showcase sound carries its state from one call to the next.
    // A second tape made in the same process does not repeat the first one's noise. low is a
    // one-pole low-pass of the white noise.
    static uint32_t noise = 12345;
    static double low = 0;
    noise = noise * 1103515245u + 12345u;
    double white = (static_cast<int>((noise >> 16) & 0x7FFF) - 16384) / 16384.0;
    low += (white - low) * 0.05; // a soft rumble
    switch (scene) {
    case 0: // the surf swells and falls
    case 4:
        return 5000 * low * (0.6 + 0.4 * std::sin(t * (scene == 0 ? 1.3 : 0.7)));
    // Every 0.9 seconds a 0.12-second chirp rises in pitch. Between chirps there is only a faint
    // rumble.
    case 1: { // birds: short rising chirps
        double at = std::fmod(t, 0.9);
        return at < 0.12 ? 3000 * std::sin(2 * M_PI * (2500 + 8000 * at) * at) : 600 * low;
    }
    default: { // bells of the carousel and the harbour
        // Every half second a struck note decays by exp(-6 at). Its pitch steps 5 semitones
        // further each half second, taken modulo the octave above the base pitch.
        double at = std::fmod(t, 0.5);
        double note = 523.25 * std::pow(2.0, (static_cast<int>(t * 2) * 5 % 12) / 12.0);
        return 3500 * std::exp(-6 * at) * std::sin(2 * M_PI * note * t);
    }
    }
}

// Writes the tape and appends to where, for each scene, its start and length in Time units (frames
// times GetFramesPerSample). Frames are drawn into one buffer that picture points at, compressed
// to motion-JPEG, and written together with the sound belonging to each frame. Returns false with
// error set at the first failure.
bool MakeTape(const std::string& path, bool show, std::vector<std::pair<Time, Time>>& where,
              std::string& error) {
    const int width = show ? kShowWidth : kSmallWidth, height = show ? kShowHeight : kSmallHeight;
    const int scenes = show ? 5 : 4, sceneFrames = show ? kShowSceneFrames : kSmallSceneFrames;
    const uint32_t soundRate = show ? kShowSoundRate : kSoundRate;
    std::unique_ptr<VideoCompressor> mjpeg =
        VideoCompressor::Open(VideoCompressor::kTypeVideo, MakeFourCC("MJPG"), &error);
    if (!mjpeg)
        return false;
    int64_t rate = 0, scale = 1;
    Timecode::GetVideoRate(rate, scale);
    if (!mjpeg->Begin(width, height, static_cast<uint32_t>(rate), static_cast<uint32_t>(scale))) {
        error = mjpeg->Error();
        return false;
    }
    AviWriter avi;
    if (!avi.Open(path) ||
        !avi.SetVideoStream(MakeFourCC("MJPG"), mjpeg->Output(), static_cast<uint32_t>(rate),
                            static_cast<uint32_t>(scale)) ||
        !avi.SetSoundStream(WaveFormat::MakePcm(soundRate, 1, 16))) {
        error = avi.Error();
        return false;
    }
    // Rows are padded to a multiple of 4 bytes. 320 pixels take 960 bytes as they are; a width of
    // 321 would take 964.
    size_t stride = (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
    std::vector<uint8_t> bits(stride * height);
    Canvas canvas{bits, stride, width, height};
    DecodeTarget picture;
    picture.width = width;
    picture.height = height;
    picture.bitCount = 24;
    picture.stride = stride;
    picture.bits = bits.data();
    // Sound samples per video frame, soundRate * scale / rate. For a video rate of 30 (scale 1)
    // and 22050 Hz, that is 735.
    double samplesOfSound =
        static_cast<double>(soundRate) * static_cast<double>(scale) / static_cast<double>(rate);
    int64_t soundWritten = 0;
    int framesPerSample = Timecode::GetFramesPerSample();
    for (int s = 0; s < scenes; ++s) {
        where.emplace_back(s * sceneFrames * framesPerSample, sceneFrames * framesPerSample);
        for (int n = 0; n < sceneFrames; ++n) {
            if (show)
                DrawShowFrame(canvas, s, n);
            else
                DrawSmallFrame(canvas, s, n);
            VideoCompressor::Sample sample;
            // Each frame must yield exactly one compressed sample. A compressor error is reported
            // in preference to the writer's.
            if (mjpeg->Compress(picture, sample) != 1 ||
                !avi.WriteVideo(sample.data, sample.size, sample.keyFrame)) {
                error = mjpeg->Error().empty() ? avi.Error() : mjpeg->Error();
                return false;
            }
            // The sound target comes from the total frame count, not from a sum of per-frame
            // amounts, so fractional samples per frame never add up to drift. Each frame's sound
            // is written right after its picture.
            int64_t target = static_cast<int64_t>((s * sceneFrames + n + 1) * samplesOfSound);
            std::vector<int16_t> pcm;
            for (; soundWritten < target; ++soundWritten)
                pcm.push_back(static_cast<int16_t>(TapeSound(show, s, soundWritten)));
            // The byte count is twice the sample count, for 16-bit mono.
            if (!avi.WriteSound(pcm.data(), pcm.size() * 2)) {
                error = avi.Error();
                return false;
            }
        }
    }
    mjpeg->End();
    if (!avi.Close()) {
        error = avi.Error();
        return false;
    }
    return true;
}

// Writes one second (kSoundRate samples) of 16-bit mono sound: a tone sliding down from 900 Hz,
// mixed 6:4 with noise and fading by exp(-3t), never beyond 12000. The noise generator starts from
// a fixed seed, so the file is the same on every run.
bool MakeSound(const std::string& path, std::string& error) {
    WaveWriter wav;
    if (!wav.Open(path, WaveFormat::MakePcm(kSoundRate, 1, 16))) {
        error = wav.Error();
        return false;
    }
    // A falling chirp that dies away: a "whoosh".
    std::vector<int16_t> pcm(kSoundRate);
    uint32_t noise = 12345;
    for (size_t i = 0; i < pcm.size(); ++i) {
        double t = static_cast<double>(i) / kSoundRate;
        noise = noise * 1103515245u + 12345u;
        double n = (static_cast<int>((noise >> 16) & 0x7FFF) - 16384) / 16384.0;
        double v = (0.6 * std::sin(2 * M_PI * (900 - 600 * t) * t) + 0.4 * n) * std::exp(-3 * t);
        pcm[i] = static_cast<int16_t>(12000 * v);
    }
    if (!wav.Write(pcm.data(), pcm.size() * 2) || !wav.Close()) {
        error = wav.Error();
        return false;
    }
    return true;
}

bool MakePicture(const std::string& path, std::string& error) {
    RefPtr<Dib> dib = new Dib;
    const int kWidth = kSmallWidth, kHeight = kSmallHeight;
    if (!dib->Create(kWidth, kHeight, 24)) {
        error = "cannot make a picture";
        return false;
    }
    // A framed title card: dark blue with a golden border and band.
    size_t stride = (static_cast<size_t>(kWidth) * 3 + 3) & ~size_t{3};
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* row = dib->Bits() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < kWidth; ++x) {
            bool border = x < 8 || y < 8 || x >= kWidth - 8 || y >= kHeight - 8;
            bool band = y > kHeight / 2 - 20 && y < kHeight / 2 + 20 && x > 40 && x < kWidth - 40;
            row[x * 3] = border || band ? 40 : 90;
            row[x * 3 + 1] = border || band ? 190 : 30;
            row[x * 3 + 2] = border || band ? 230 : 20;
        }
    }
    if (!dib->SaveToFile(path)) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

// A title of white words with a dark outline and shadow over the video:
// one line per text, each centred at its height (in the TV frame).
bool MakeTitle(const std::string& path, const std::vector<std::pair<std::string, int>>& lines,
               std::string& error) {
    // Fails when there is no titler instance. Otherwise the titler's current document is replaced
    // by this one before saving.
    Titler* titler = Titler::Instance();
    if (!titler) {
        error = "no titler to write " + path;
        return false;
    }
    TitleDocument document;
    int y = 0;
    for (const auto& [text, size] : lines) {
        TitleText line;
        line.text = text;
        line.pixelHeight = static_cast<uint32_t>(size);
        line.flags = TitleText::bold | TitleText::outline | TitleText::shadow;
        line.outlineWidth = 3;
        // DejaVu Sans Bold's letters are about 0.68 of the height wide.
        int width = static_cast<int>(text.size() * size * 0.68);
        line.x = std::max(0, (document.frameWidth - width) / 2);
        line.y = y;
        // Lines are spaced at 1.25 times their height, so for lines of 120 and 52 the block is 150
        // + 65 = 215 high.
        y += size * 5 / 4;
        document.texts.push_back(line);
    }
    // The block of lines sits a little above the middle.
    int top = (document.frameHeight - y) * 2 / 5;
    for (TitleText& line : document.texts)
        line.y += top;
    titler->Library().Document() = document;
    if (!titler->SaveTitle(path)) {
        error = "cannot write the title " + path;
        return false;
    }
    return true;
}

} // namespace

// Fills out with full paths and writes each file, stopping at the first failure with error naming
// it. scenes is cleared first, so it holds only this tape's scenes. small chooses the 320 x 240
// tape and the picture; otherwise picture is cleared and two titles are written.
bool MakeDemoMaterial(const std::string& folder, DemoMaterial& out, std::string& error,
                      bool small) {
    out.small = small;
    out.tape = JoinPath(folder, "tape1.avi");
    out.sound = JoinPath(folder, "whoosh.wav");
    out.picture = JoinPath(folder, "title.bmp");
    out.titles.clear();
    out.scenes.clear();
    if (!MakeTape(out.tape, !small, out.scenes, error) || !MakeSound(out.sound, error))
        return false;
    if (small)
        return MakePicture(out.picture, error);
    out.picture.clear();
    out.titles = {JoinPath(folder, "opening.otl"), JoinPath(folder, "closing.otl")};
    return MakeTitle(out.titles[0], {{"Orvik", 120}, {"A day by the sea", 52}}, error) &&
           MakeTitle(out.titles[1], {{"The End", 96}}, error);
}

namespace {

// The small movie: the tape's scenes with a dissolve, a picture over the
// video, the sound effect and music.
RefPtr<Movie> BuildSmallMovie(const DemoMaterial& m) {
    RefPtr<Movie> movie = new Movie;
    ClipList& list = *movie->GetClipList();
    RefPtr<SourceTape> tape = new SourceTape(m.tape, 0);
    RefPtr<ClipList> album = new ClipList;
    Time at = 0;
    for (size_t i = 0; i < m.scenes.size(); ++i) {
        RefPtr<Scene> scene = new Scene(m.tape, m.scenes[i].first, m.scenes[i].second);
        scene->SetTape(tape.get());
        // Scenes go end to end on track 0. A second Clip of each scene goes into album, from which
        // the tape's scene file is written.
        RefPtr<Clip> clip = new Clip(scene.get(), at, 0);
        list.Add(clip.get());
        album->Add(RefPtr<Clip>(new Clip(scene.get(), 0, 0)).get());
        if (i == 0) {
            // A dissolve into the second scene.
            RefPtr<Clip> t = new Clip(new Transition(1, 50500), at + m.scenes[i].second, 0);
            t->SetDuration(30);
            list.Add(t.get());
        }
        at += m.scenes[i].second;
    }
    // The scene file beside the tape, as the album keeps it.
    tape->SetSceneList(album.get());
    tape->WriteSceneFile();
    tape->SetSceneList(nullptr);

    // The picture on track 1 and the sound effect on track 3 are pinned. The music on track 4 is
    // made as long as the scenes (at).
    RefPtr<Clip> title = new Clip(new GraphicAsset(m.picture, 90, 0), 15, 1);
    title->SetPinned(true);
    list.Add(title.get());
    RefPtr<Clip> whoosh = new Clip(new WaveAsset(m.sound, 0, 30), 60, 3);
    whoosh->SetPinned(true);
    list.Add(whoosh.get());
    RefPtr<Clip> music = new Clip(
        new SonicAsset({"Acoustic", "Summer Walk", "Full", "HardDisk", "Orvik"}, at), 0, 4);
    list.Add(music.get());
    list.FixTimes(nullptr, false, false, false);
    movie->SetViewRange(0, at);
    return movie;
}

// The showcase: the five scenes joined by two dissolves and two wipes, an
// opening and a closing title over the moving video, the sound effect as the
// circle opens, and music that lasts exactly as long as the picture.
RefPtr<Movie> BuildShowMovie(const DemoMaterial& m) {
    RefPtr<Movie> movie = new Movie;
    ClipList& list = *movie->GetClipList();
    RefPtr<SourceTape> tape = new SourceTape(m.tape, 0);
    RefPtr<ClipList> album = new ClipList;
    // The way from each scene into the next: kind, album number, frames.
    struct Join {
        int32_t kind, number;
        Time duration;
    };
    // Four joins for five scenes, so the last scene has none. kind and number are passed to
    // WipePresets as they are.
    const Join joins[] = {{1, 6301, 30}, {3, 6343, 30}, {3, 6342, 30}, {1, 6301, 45}};
    Time at = 0, whooshAt = 0;
    for (size_t i = 0; i < m.scenes.size(); ++i) {
        RefPtr<Scene> scene = new Scene(m.tape, m.scenes[i].first, m.scenes[i].second);
        scene->SetTape(tape.get());
        list.Add(RefPtr<Clip>(new Clip(scene.get(), at, 0)).get());
        album->Add(RefPtr<Clip>(new Clip(scene.get(), 0, 0)).get());
        at += m.scenes[i].second;
        if (i < std::size(joins)) {
            // A transition is laid over the end of the scene it leaves; the
            // next scene starts under it.
            const Join& j = joins[i];
            RefPtr<Clip> t = new Clip(WipePresets::MakeEffect(j.kind, j.number).get(), at, 0);
            t->SetDuration(j.duration);
            list.Add(t.get());
            // at steps back by the join's length, so the next scene starts under the transition.
            // With scenes of 165 units, the first join runs from 165 and the second scene starts
            // at 135.
            at -= j.duration;
            // whooshAt is the start of the third scene, which lies under the second join.
            if (i == 1)
                whooshAt = at;
        }
    }
    tape->SetSceneList(album.get());
    tape->WriteSceneFile();
    tape->SetSceneList(nullptr);

    // length is where the last scene ends, since at is not pulled back after it. The closing title
    // starts 100 before that point.
    const Time length = at;
    struct Over {
        RefPtr<Asset> asset;
        Time at;
        int32_t track;
    };
    const Over overs[] = {
        {new GraphicAsset(m.titles[0], 105, 0), 20, 1},
        {new GraphicAsset(m.titles[1], 90, 0), length - 100, 1},
        {new WaveAsset(m.sound, 0, 30), whooshAt, 3},
        {new SonicAsset({"Acoustic", "Summer Walk", "Full", "HardDisk", "Orvik"}, length), 0, 4},
    };
    for (const Over& o : overs) {
        RefPtr<Clip> clip = new Clip(o.asset.get(), o.at, o.track);
        // Each clip except the music on track 4 is pinned.
        clip->SetPinned(o.track != 4);
        list.Add(clip.get());
    }
    list.FixTimes(nullptr, false, false, false);
    movie->SetViewRange(0, length);
    return movie;
}

} // namespace

// small picks the layout. The material must have been made with the same flag, because the small
// movie uses picture while the showcase uses titles[0] and titles[1].
RefPtr<Movie> BuildDemoMovie(const DemoMaterial& m) {
    return m.small ? BuildSmallMovie(m) : BuildShowMovie(m);
}

} // namespace orvik
