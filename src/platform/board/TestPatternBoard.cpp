/*
 * Imitates the capture board without its hardware. Each recording runs on its own thread, which
 * draws colour bars with a moving box and a band holding the frame number in binary, adjusts the
 * picture by the script's cuts and fades, compresses it to motion-JPEG and writes it into a new
 * AVI, with one picture's worth of captured sound when sound is on. StartRecording checks the path
 * and builds a shared Recording, StopRecording asks the thread to stop and waits for it, and the
 * thread reports its end through Finish. ReadFrameNumber recovers the number from a drawn
 * picture's band. Preview and grab mode only set flags.
 */
#include "platform/board/TestPatternBoard.h"

#include "platform/audio/SoundInput.h"
#include "platform/avi/AviWriter.h"
#include "platform/avi/FourCC.h"
#include "platform/avi/WaveFormat.h"
#include "platform/board/BoardRecording.h"
#include "platform/codec/VideoCompressor.h"
#include "platform/sys/PlatformLog.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>

namespace orvik {

namespace {

using Clock = std::chrono::steady_clock;

// How long StopRecording waits for the recording thread before letting it run on.
constexpr int kStopTimeoutMs = 10000;

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// The colour bars at three quarters, left to right.
const Rgb kBars[] = {{191, 191, 191}, {191, 191, 0}, {0, 191, 191}, {0, 191, 0},
                     {191, 0, 191},   {191, 0, 0},   {0, 0, 191}};
const Rgb kBox{235, 235, 235};

// What the input stage does to a colour: brightness moves it, contrast
// stretches it about the middle grey, hue turns its colour about the grey
// axis and saturation scales its colour; the fade level darkens the whole.
Rgb Adjust(const Rgb& in, const PictureSettings& look, double level) {
    // The colour is split into luma y (weights 0.299, 0.587, 0.114) and the colour differences u
    // and v, which are adjusted separately and turned back into RGB, with green recovered from the
    // luma. With every setting at 128 and level 1, the angle is 0 and both scales are 1, so the
    // colour comes out unchanged; brightness 160 adds 32 to the luma.
    double y = 0.299 * in.r + 0.587 * in.g + 0.114 * in.b;
    double u = in.b - y, v = in.r - y;
    double angle = (look.hue - 128) / 128.0 * M_PI;
    double s = look.saturation / 128.0;
    double u2 = (u * std::cos(angle) - v * std::sin(angle)) * s;
    double v2 = (u * std::sin(angle) + v * std::cos(angle)) * s;
    double y2 = (y - 128) * (look.contrast / 128.0) + 128 + (look.brightness - 128);
    Rgb out;
    out.r = y2 + v2;
    out.b = y2 + u2;
    out.g = (y2 - 0.299 * out.r - 0.114 * out.b) / 0.587;
    out.r *= level, out.g *= level, out.b *= level;
    return out;
}

uint8_t Byte(double v) {
    // Rounds to the nearest integer and clamps into 0–255.
    return static_cast<uint8_t>(std::clamp(std::lround(v), 0L, 255L));
}

int BandHeight(int height) {
    // The height of the number band: a sixteenth of the picture, but at least 16 rows, so 456 rows
    // give 28.
    return std::max(16, height / 16);
}

int QualityOf(int preset) {
    static const int kQualities[] = {5000, 6500, 8000, 9000, 9500};
    // Presets outside 1–5 are clamped to the nearer end, and preset 3 gives 8000.
    return kQualities[std::clamp(preset, 1, 5) - 1];
}

} // namespace

// The thread works from its own copies of the standard, the script and the settings, so the board
// can change its own copies while a recording runs.
struct TestPatternBoard::Recording : BoardRecording {
    Standard standard;
    BoardScript script;
    PictureSettings picture;

    // The last picture made, for grabbing (under pictureLock).
    std::mutex pictureLock;
    std::vector<uint8_t> picture24;
};

TestPatternBoard::Standard TestPatternBoard::ForVideoStandard(int standard) {
    // Standards 1 and 2 give 720×540 at 25 pictures per second, and any other value gives 608×456
    // at 30.
    if (standard == 1 || standard == 2)
        return {720, 540, 25};
    return {608, 456, 30};
}

TestPatternBoard::TestPatternBoard(int videoStandard, BoardScript script, SoundInput* sound)
    : standard_(ForVideoStandard(videoStandard)), script_(std::move(script)), sound_(sound) {}

TestPatternBoard::~TestPatternBoard() {
    StopRecording();
}

bool TestPatternBoard::ShowPreview(const PreviewPlacement&) {
    previewing_ = true;
    return true;
}

void TestPatternBoard::StopPreview() {
    previewing_ = false;
}

bool TestPatternBoard::EnterGrabMode() {
    grabbing_ = true;
    return true;
}

void TestPatternBoard::LeaveGrabMode() {
    grabbing_ = false;
}

bool TestPatternBoard::IsRecording() const {
    // recording_ stays set after its thread has ended, until StopRecording or the next
    // StartRecording, so IsDone tells a finished recording apart from a running one.
    return recording_ && !recording_->IsDone();
}

void TestPatternBoard::DrawFrame(uint8_t* bits, size_t stride, int width, int height,
                                 int64_t number, const PictureSettings& look, double level) {
    const int band = BandHeight(height);
    uint8_t bars[7][3];
    for (int i = 0; i < 7; ++i) {
        Rgb c = Adjust(kBars[i], look, level);
        bars[i][0] = Byte(c.b), bars[i][1] = Byte(c.g), bars[i][2] = Byte(c.r);
    }
    Rgb box = Adjust(kBox, look, level);
    const int boxSize = std::max(8, height / 6);
    // The box moves 6 pixels a frame and wraps. At 608×456 the box is 76 pixels wide, so frame 100
    // puts it at 600 mod 532 = 68.
    const int boxLeft = static_cast<int>((number * 6) % std::max(1, width - boxSize));
    const int boxTop = band + (height - band - boxSize) / 2;
    const int blockWidth = width / kBandBits;
    for (int y = 0; y < height; ++y) {
        // Rows are stored bottom-up, so picture row y goes to buffer row height−1−y, with bytes in
        // blue-green-red order.
        uint8_t* row = bits + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            uint8_t* p = row + 3 * x;
            if (y < band) {
                // The number: white blocks for ones, black for zeros, the
                // most significant first; past the blocks, grey.
                int bit = x / std::max(1, blockWidth);
                // Block `bit` shows bit kBandBits−1−bit of the number, so the most significant bit
                // is on the left.
                uint8_t v = bit < kBandBits ? ((number >> (kBandBits - 1 - bit)) & 1 ? uint8_t{255}
                                                                                     : uint8_t{0})
                                            : uint8_t{128};
                p[0] = p[1] = p[2] = v;
            } else if (x >= boxLeft && x < boxLeft + boxSize && y >= boxTop &&
                       y < boxTop + boxSize) {
                p[0] = Byte(box.b), p[1] = Byte(box.g), p[2] = Byte(box.r);
            } else {
                // x·7/width picks one of the seven bars, and the min keeps the index within them.
                const uint8_t* c = bars[std::min(6, x * 7 / width)];
                p[0] = c[0], p[1] = c[1], p[2] = c[2];
            }
        }
    }
}

int64_t TestPatternBoard::ReadFrameNumber(const uint8_t* bits, size_t stride, int width,
                                          int height) {
    const int band = BandHeight(height);
    const int blockWidth = width / kBandBits;
    // Blocks under 2 pixels wide cannot be sampled clear of their edges.
    if (blockWidth < 2)
        return -1;
    // Reads the band's middle row, counted bottom-up as DrawFrame stores it, at the middle of each
    // block.
    const uint8_t* row = bits + static_cast<size_t>(height - 1 - band / 2) * stride;
    int64_t number = 0;
    for (int bit = 0; bit < kBandBits; ++bit) {
        const uint8_t* p = row + 3 * (bit * blockWidth + blockWidth / 2);
        int grey = (p[0] + p[1] + p[2]) / 3;
        // A mid grey means there is no band here, as with the 128 grey past the blocks. Otherwise,
        // 128 and above reads as 1.
        if (grey > 96 && grey < 160)
            return -1; // neither black nor white: no band
        number = number * 2 + (grey >= 128 ? 1 : 0);
    }
    return number;
}

bool TestPatternBoard::StartRecording(const std::string& path, int qualityPreset, int,
                                      const PictureSettings& picture, bool withAudio,
                                      std::function<void(const RecordingReport&)> onEnd) {
    error_.clear();
    if (IsRecording()) {
        error_ = "a recording runs already";
        return false;
    }
    // Joins or releases an ended recording's thread before thread_ is assigned again, because
    // assigning over a joinable std::thread ends the program.
    StopRecording(); // lets go of an ended recording's thread
    if (!BoardRecording::PathFree(path, error_))
        return false;
    auto r = std::make_shared<Recording>();
    r->path = path;
    r->standard = standard_;
    r->script = script_;
    r->picture = picture;
    r->quality = QualityOf(qualityPreset);
    // Sound is recorded only when it is asked for and an open sound input was given.
    r->withSound = withAudio && sound_ && sound_->IsOpen();
    r->onEnd = std::move(onEnd);
    // Listening starts before the thread does, so sound from the start of the recording is queued.
    if (r->withSound)
        BoardRecording::Listen(r, *sound_);
    recording_ = r;
    thread_ = std::thread(Record, r);
    return true;
}

bool TestPatternBoard::RecordingCounts(uint32_t& frames, uint32_t& dropped) const {
    return recording_ && recording_->CountsSoFar(frames, dropped);
}

void TestPatternBoard::StopRecording() {
    if (!recording_)
        return;
    recording_->StopThread(thread_, kStopTimeoutMs, "TestPatternBoard");
    recording_ = nullptr;
}

bool TestPatternBoard::GrabFrame(std::vector<uint8_t>& bits, int& width, int& height) {
    width = standard_.width;
    height = standard_.height;
    // Returns the last picture written when there is one; otherwise draws frame 0 with default
    // settings.
    if (recording_) {
        std::lock_guard<std::mutex> guard(recording_->pictureLock);
        if (!recording_->picture24.empty()) {
            bits = recording_->picture24;
            return true;
        }
    }
    bits.assign(static_cast<size_t>(width) * 3 * height, 0);
    DrawFrame(bits.data(), static_cast<size_t>(width) * 3, width, height, 0, PictureSettings(),
              1.0);
    return true;
}

void TestPatternBoard::Record(std::shared_ptr<Recording> r) {
    RecordingReport report;
    const Standard st = r->standard;
    const size_t stride = static_cast<size_t>(st.width) * 3;
    std::vector<uint8_t> picture(stride * st.height);
    // The number of sound samples per picture, all channels together. The integer division drops
    // any fraction of a sample.
    const size_t soundPerPicture =
        static_cast<size_t>(kSoundRate / st.rate) * static_cast<size_t>(kSoundChannels);
    std::vector<int16_t> sound(soundPerPicture);

    std::string error;
    std::unique_ptr<VideoCompressor> codec =
        VideoCompressor::Open(VideoCompressor::kTypeVideo, MakeFourCC("MJPG"), &error);
    AviWriter writer;
    bool ok = codec != nullptr;
    if (ok) {
        codec->SetQuality(r->quality);
        ok = codec->Begin(st.width, st.height, static_cast<uint32_t>(st.rate), 1);
        if (!ok)
            error = codec->Error();
    }
    // A recording is a new file: one already there (or a link) stays as it was.
    AviWriter::Options fresh;
    fresh.createNew = true;
    if (ok && !writer.Open(r->path, fresh)) {
        ok = false;
        error = writer.Error();
    }
    // True only when the writer made the new file, so Finish removes only a file this thread made.
    r->created = ok;
    if (ok)
        ok = writer.SetVideoStream(MakeFourCC("MJPG"), codec->Output(),
                                   static_cast<uint32_t>(st.rate), 1) &&
             (!r->withSound ||
              writer.SetSoundStream(WaveFormat::MakePcm(kSoundRate, kSoundChannels, 16)));

    auto start = Clock::now();
    const auto period = std::chrono::duration<double>(1.0 / st.rate);
    const bool keepLate = r->script.KeepsLate();
    // Picture n is due at start + n periods. The loop ends on a stop or on the first failure.
    for (int64_t n = 0; ok; ++n) {
        {
            std::unique_lock<std::mutex> guard(r->lock);
            auto due = start +
                       std::chrono::duration_cast<Clock::duration>(period * static_cast<double>(n));
            // Returns early when stop is set.
            r->wake.wait_until(guard, due, [&] { return r->stop; });
            if (r->stop)
                break;
        }
        // A picture more than a period late is lost, as on the board.
        auto late = Clock::now() - (start + std::chrono::duration_cast<Clock::duration>(
                                                period * static_cast<double>(n + 1)));
        // A picture is late once the end of its own period has passed: at 30 pictures per second,
        // picture 10 is due at 333 ms and is late once the clock passes 367 ms. Scripted drops are
        // dropped in every case, and late pictures only without late=keep.
        bool dropped = r->script.Dropped(n) || (!keepLate && late > Clock::duration::zero());
        // Moving start by the lateness shifts every later due time, so the pictures that follow
        // are not late as well.
        if (keepLate && late > Clock::duration::zero())
            start += late; // the clock waits for the board
        // Sound is taken for dropped pictures too, so the queue stays in step with the clock.
        if (r->withSound)
            r->TakeSound(sound); // the sound of this picture's time
        if (dropped) {
            ++report.droppedFrames;
            // The counts are published after each picture, so RecordingCounts can read the
            // progress.
            r->Counted(report);
            continue;
        }
        DrawFrame(picture.data(), stride, st.width, st.height, n, r->script.LookAt(n, r->picture),
                  r->script.LevelAt(n));
        DecodeTarget target;
        target.width = st.width;
        target.height = st.height;
        target.bitCount = 24;
        target.stride = stride;
        target.bits = picture.data();
        VideoCompressor::Sample sample;
        if (codec->Compress(target, sample) != 1 ||
            !writer.WriteVideo(sample.data, sample.size, sample.keyFrame) ||
            (r->withSound && !writer.WriteSound(sound.data(), sound.size() * sizeof(int16_t)))) {
            ok = false;
            // Uses the writer's error when it has one, and the codec's otherwise.
            error = writer.Error().empty() ? codec->Error() : writer.Error();
            break;
        }
        ++report.frames;
        r->Counted(report);
        std::lock_guard<std::mutex> guard(r->pictureLock);
        // Copied after the write, for GrabFrame.
        r->picture24 = picture;
    }
    if (codec)
        codec->End();
    // A failed close reports its error only when nothing failed before it.
    if (writer.IsOpen() && !writer.Close() && ok) {
        ok = false;
        error = writer.Error();
    }
    report.ok = ok;
    report.error = error;
    if (!ok)
        PlatformLog("TestPatternBoard: recording %s failed: %s\n", r->path.c_str(), error.c_str());
    // The file is closed: the end is reported, then the board may let go.
    r->Finish(report);
}

} // namespace orvik
