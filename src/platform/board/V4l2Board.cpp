/*
 * Drives a Video4Linux2 capture device as the board. Open checks the device and lists each pixel
 * code and size it offers. ChooseV4l2Format then picks motion-JPEG, or else YUYV, near the
 * standard's size, and Open sets that format and the standard's picture rate on the device. The
 * descriptor lives in a shared handle that each Recording holds. StartRecording sets the picture
 * controls and runs Record on its own thread, which maps the device's buffers and writes each
 * dequeued picture, with one picture's share of sound, into an AVI. StopRecording waits for that
 * thread and puts an idle, done Recording in its place so the handle stays open between
 * recordings.
 */
#include "platform/board/V4l2Board.h"

#include "platform/audio/SoundInput.h"
#include "platform/avi/AviWriter.h"
#include "platform/avi/FourCC.h"
#include "platform/avi/WaveFormat.h"
#include "platform/board/BoardRecording.h"
#include "platform/board/TestPatternBoard.h"
#include "platform/codec/VideoCompressor.h"
#include "platform/sys/PlatformLog.h"

#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace orvik {

namespace {

// How long StopRecording lets the recording's thread run on after a stop, in milliseconds, before
// it logs and leaves it.
constexpr int kV4l2StopTimeoutMs = 10000;
constexpr int kSoundRate = TestPatternBoard::kSoundRate;
constexpr int kSoundChannels = TestPatternBoard::kSoundChannels;
// The number of capture buffers asked of the device; the driver may grant another count, and
// Record uses the count it granted.
constexpr uint32_t kBuffers = 4;

// Repeats the call while a signal interrupts it, so callers see only other failures; errno is left
// from the last try.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r;
}

// Both codes carry one whole JPEG picture per buffer, which goes into the file unchanged as a
// straight choice.
bool IsMotionJpeg(uint32_t code) {
    return code == V4L2_PIX_FMT_MJPEG || code == V4L2_PIX_FMT_JPEG;
}

// Preset 1 … 5 picks a codec quality from the table, and a preset outside the range is clamped: 0
// gives 5000, 9 gives 9500.
int V4l2QualityOf(int preset) {
    static const int kQualities[] = {5000, 6500, 8000, 9000, 9500};
    return kQualities[std::clamp(preset, 1, 5) - 1];
}

// Saturates the colour conversion's results, which can fall below 0 or above 255 at the range's
// edges.
uint8_t Clamp8(int v) {
    return static_cast<uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

// The device, shared by the board and a recording's thread, so that a thread
// left running past a stop never uses a closed descriptor.
struct V4l2DeviceHandle {
    int fd = -1;
    explicit V4l2DeviceHandle(int f) : fd(f) {}
    ~V4l2DeviceHandle() {
        if (fd >= 0)
            close(fd);
    }
};

// Runs the same nearest-size search twice: first over motion-JPEG offers, then over YUYV offers
// only if the first finds none. Offers with a zero or negative size never count.
V4l2Choice ChooseV4l2Format(const std::vector<V4l2Offer>& offers, int width, int height) {
    V4l2Choice choice;
    auto pick = [&](auto accept) {
        const V4l2Offer* best = nullptr;
        int64_t bestDistance = 0;
        for (const V4l2Offer& o : offers) {
            if (!accept(o.fourcc) || o.width <= 0 || o.height <= 0)
                continue;
            // The distance is the sum of the width and height differences. For 640 × 480 wanted,
            // 720 × 576 scores 80 + 96 = 176 and 640 × 360 scores 120, so 640 × 360 wins.
            int64_t distance = std::abs(o.width - width) + std::abs(o.height - height);
            // On a tie the offer with more pixels replaces the earlier one, so for 640 × 480
            // wanted, 680 × 480 beats 600 × 480 (both 40 away). With equal pixels the first one
            // listed stays.
            if (!best || distance < bestDistance ||
                (distance == bestDistance &&
                 int64_t{o.width} * o.height > int64_t{best->width} * best->height)) {
                best = &o;
                bestDistance = distance;
            }
        }
        return best;
    };
    const V4l2Offer* best = pick(IsMotionJpeg);
    // Records whether the motion-JPEG pass found an offer, before best is reused for the YUYV
    // pass.
    choice.straight = best != nullptr;
    if (!best)
        best = pick([](uint32_t code) { return code == V4L2_PIX_FMT_YUYV; });
    if (!best) {
        // Builds the list of offered codes for the error text, naming each code once however many
        // sizes it came with.
        std::string offered;
        for (const V4l2Offer& o : offers) {
            std::string one = FourCCText(o.fourcc);
            if (offered.find(one) == std::string::npos)
                offered += (offered.empty() ? "" : ", ") + one;
        }
        choice.error = "the device offers no motion-JPEG or YUYV pictures (" +
                       (offered.empty() ? std::string("none at all") : "only " + offered) + ")";
        return choice;
    }
    choice.ok = true;
    choice.fourcc = best->fourcc;
    choice.width = best->width;
    choice.height = best->height;
    return choice;
}

// Maps 0 … 255 linearly onto the control's range, rounded to nearest, then to the nearest step
// counted from minimum. For a range of −64 … 64 in steps of 1, value 128 gives −64 + llround(128 ×
// 128 / 255) = −64 + 64 = 0.
int32_t MapPictureSetting(int value, int32_t minimum, int32_t maximum, int32_t step) {
    // An empty or inverted range has only one usable value.
    if (maximum <= minimum)
        return minimum;
    value = std::clamp(value, 0, 255);
    double span = static_cast<double>(maximum) - minimum;
    int64_t v = minimum + std::llround(value * span / 255.0);
    if (step > 1)
        v = minimum + (v - minimum + step / 2) / step * step;
    // This last clamp keeps a value rounded up past maximum inside the range.
    return static_cast<int32_t>(std::clamp<int64_t>(v, minimum, maximum));
}

// Each four input bytes give two pixels that share one U and one V. Input row y goes to output row
// height − 1 − y, which turns the device's top-down rows bottom-up.
void YuyvToBgr(const uint8_t* yuyv, size_t yuyvStride, int width, int height, uint8_t* bgr,
               size_t bgrStride) {
    for (int y = 0; y < height; ++y) {
        const uint8_t* in = yuyv + static_cast<size_t>(y) * yuyvStride;
        uint8_t* out = bgr + static_cast<size_t>(height - 1 - y) * bgrStride;
        for (int x = 0; x + 1 < width; x += 2, in += 4) {
            int u = in[1] - 128, v = in[3] - 128;
            for (int k = 0; k < 2; ++k) {
                // Fixed point of 1.164 (Y − 16) + 1.596 V and so on.
                int c = 298 * (in[2 * k] - 16) + 128;
                uint8_t* p = out + 3 * (x + k);
                p[0] = Clamp8((c + 516 * u) >> 8);
                p[1] = Clamp8((c - 100 * u - 208 * v) >> 8);
                p[2] = Clamp8((c + 409 * v) >> 8);
            }
        }
    }
}

// Adds what Record needs to the shared recording state: the device handle, the chosen format and
// the picture rate. These are copied from the board when a recording starts.
struct V4l2Board::Recording : BoardRecording {
    std::shared_ptr<V4l2DeviceHandle> device;
    V4l2Choice choice;
    int rate = 25;
};

std::unique_ptr<V4l2Board> V4l2Board::Open(const std::string& device, int videoStandard,
                                           SoundInput* sound, std::string& error) {
    std::error_code ec;
    // Checked first so that a missing device gets its own reason rather than a failed open.
    if (device.empty() || !std::filesystem::exists(device, ec)) {
        error = "no video device " + (device.empty() ? std::string("named") : device);
        return nullptr;
    }
    // Opened non-blocking, so VIDIOC_DQBUF returns EAGAIN instead of waiting; Record does its
    // waiting in poll.
    int fd = open(device.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = "cannot open video device " + device + ": " + strerror(errno);
        return nullptr;
    }
    // From here on the handle owns fd, so each early return below destroys it and closes the
    // descriptor.
    auto shared = std::make_shared<V4l2DeviceHandle>(fd);
    v4l2_capability cap{};
    if (Ioctl(fd, VIDIOC_QUERYCAP, &cap) < 0) {
        error = device + " is not a video device";
        return nullptr;
    }
    // device_caps describes this node when the driver fills it in; otherwise the whole device's
    // capabilities are used.
    uint32_t caps = (cap.capabilities & V4L2_CAP_DEVICE_CAPS) ? cap.device_caps : cap.capabilities;
    if (!(caps & V4L2_CAP_VIDEO_CAPTURE) || !(caps & V4L2_CAP_STREAMING)) {
        error = device + " (" + reinterpret_cast<const char*>(cap.card) +
                ") cannot stream captured video";
        return nullptr;
    }

    // What the device offers, at each size it names (or, for a range of
    // sizes, at the wanted size brought into the range).
    const TestPatternBoard::Standard st = TestPatternBoard::ForVideoStandard(videoStandard);
    std::vector<V4l2Offer> offers;
    // Walks the formats by index until the driver refuses one, and walks each format's frame sizes
    // the same way.
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc desc{};
        desc.index = i;
        desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        if (Ioctl(fd, VIDIOC_ENUM_FMT, &desc) < 0)
            break;
        bool sized = false;
        for (uint32_t j = 0;; ++j) {
            v4l2_frmsizeenum size{};
            size.index = j;
            size.pixel_format = desc.pixelformat;
            if (Ioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0)
                break;
            sized = true;
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                offers.push_back({desc.pixelformat, static_cast<int>(size.discrete.width),
                                  static_cast<int>(size.discrete.height)});
            } else {
                // For a stepwise or continuous range, makes one offer at the standard's size
                // fitted into the range. The size loop then stops, since such a range is reported
                // as a single entry.
                const v4l2_frmsize_stepwise& s = size.stepwise;
                // Clamps into the range and rounds down to a step counted from lo. For 720 in 160
                // … 1280 with step 16, 160 + 560 / 16 × 16 = 720; with step 32, 160 + 17 × 32 =
                // 704.
                auto fit = [](int want, uint32_t lo, uint32_t hi, uint32_t step) {
                    int64_t v = std::clamp<int64_t>(want, lo, hi);
                    if (step > 1)
                        v = lo + (v - lo) / step * step;
                    return static_cast<int>(v);
                };
                offers.push_back({desc.pixelformat,
                                  fit(st.width, s.min_width, s.max_width, s.step_width),
                                  fit(st.height, s.min_height, s.max_height, s.step_height)});
                break;
            }
        }
        // A format without size enumeration is offered at the standard's size, and S_FMT then
        // settles the size.
        if (!sized)
            offers.push_back({desc.pixelformat, st.width, st.height});
    }
    V4l2Choice choice = ChooseV4l2Format(offers, st.width, st.height);
    if (!choice.ok) {
        error = device + ": " + choice.error;
        return nullptr;
    }
    v4l2_format fmt{};
    fmt.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    fmt.fmt.pix.width = static_cast<uint32_t>(choice.width);
    fmt.fmt.pix.height = static_cast<uint32_t>(choice.height);
    fmt.fmt.pix.pixelformat = choice.fourcc;
    fmt.fmt.pix.field = V4L2_FIELD_NONE;
    // The driver may alter the request. A changed pixel code is refused, as is an odd YUYV width,
    // which YuyvToBgr cannot fully convert. A changed size is accepted and taken below.
    if (Ioctl(fd, VIDIOC_S_FMT, &fmt) < 0 || fmt.fmt.pix.pixelformat != choice.fourcc ||
        (choice.fourcc == V4L2_PIX_FMT_YUYV && (fmt.fmt.pix.width % 2) != 0)) {
        error = device + " refuses " + FourCCText(choice.fourcc) + " pictures of " +
                std::to_string(choice.width) + " x " + std::to_string(choice.height);
        return nullptr;
    }
    // Record and the codec use the size the driver settled on, not the size asked for.
    choice.width = static_cast<int>(fmt.fmt.pix.width);
    choice.height = static_cast<int>(fmt.fmt.pix.height);

    // The picture rate: the standard's when the device takes it.
    int rate = st.rate;
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    // The period is asked for only when the device lets it be set; the rate then comes from the
    // period the driver reports back.
    if (Ioctl(fd, VIDIOC_G_PARM, &parm) == 0 &&
        (parm.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        parm.parm.capture.timeperframe.numerator = 1;
        parm.parm.capture.timeperframe.denominator = static_cast<uint32_t>(st.rate);
        Ioctl(fd, VIDIOC_S_PARM, &parm);
        const v4l2_fract& t = parm.parm.capture.timeperframe;
        // Rounded to whole pictures per second, at least 1: a period of 1001 / 30000 gives
        // lround(29.97) = 30.
        if (t.numerator > 0 && t.denominator > 0)
            rate = std::max(1, static_cast<int>(std::lround(double(t.denominator) / t.numerator)));
    }

    // The constructor is private, so Open, with its checks, is the only way to get a board.
    std::unique_ptr<V4l2Board> board(new V4l2Board());
    board->device_ = device;
    board->fd_ = fd;
    board->rate_ = rate;
    board->choice_ = choice;
    board->sound_ = sound;
    // The board and its recordings share the descriptor.
    board->recording_ = nullptr;
    // An idle, done Recording keeps the shared handle alive; StartRecording and StopRecording pass
    // the handle on to each next Recording.
    auto holder = std::make_shared<Recording>();
    holder->device = shared;
    holder->done = true;
    board->recording_ = holder;
    PlatformLog("V4l2Board: %s (%s), %s %d x %d at %d\n", device.c_str(),
                reinterpret_cast<const char*>(cap.card), FourCCText(choice.fourcc).c_str(),
                choice.width, choice.height, rate);
    return board;
}

V4l2Board::~V4l2Board() {
    // Waits for a running recording. A thread left running keeps its own Recording and device
    // handle, since Record is static and holds them by shared pointer.
    StopRecording();
}

bool V4l2Board::ShowPreview(const PreviewPlacement&) {
    // The device's pictures are seen in the recording; there is no overlay.
    return true;
}

void V4l2Board::StopPreview() {}

// Sends each picture setting to the matching device control, scaled into that control's range. A
// control the device refuses is logged, and the remaining controls are still tried.
void V4l2Board::ApplyPicture(const PictureSettings& picture) {
    const std::pair<uint32_t, int> controls[] = {{V4L2_CID_BRIGHTNESS, picture.brightness},
                                                 {V4L2_CID_CONTRAST, picture.contrast},
                                                 {V4L2_CID_SHARPNESS, picture.sharpness},
                                                 {V4L2_CID_HUE, picture.hue},
                                                 {V4L2_CID_SATURATION, picture.saturation}};
    for (const auto& [id, value] : controls) {
        v4l2_queryctrl q{};
        q.id = id;
        if (Ioctl(fd_, VIDIOC_QUERYCTRL, &q) < 0 || (q.flags & V4L2_CTRL_FLAG_DISABLED))
            continue; // the device has no such control
        v4l2_control c{};
        c.id = id;
        c.value = MapPictureSetting(value, q.minimum, q.maximum, q.step);
        if (Ioctl(fd_, VIDIOC_S_CTRL, &c) < 0)
            PlatformLog("V4l2Board: %s refuses control %s\n", device_.c_str(),
                        reinterpret_cast<const char*>(q.name));
    }
}

bool V4l2Board::StartRecording(const std::string& path, int qualityPreset, int,
                               const PictureSettings& picture, bool withAudio,
                               std::function<void(const RecordingReport&)> onEnd) {
    error_.clear();
    // recording_ is never null after Open, since an idle, done Recording stands in between
    // recordings.
    if (!recording_->IsDone()) {
        error_ = "a recording runs already";
        return false;
    }
    // Ends the previous, finished recording so thread_ can be assigned below; assigning to a
    // std::thread that is still joinable terminates the program.
    StopRecording();
    if (!BoardRecording::PathFree(path, error_))
        return false;
    // Set before the thread starts, so the first pictures already carry the settings.
    ApplyPicture(picture);
    auto r = std::make_shared<Recording>();
    r->device = recording_->device;
    r->path = path;
    r->choice = choice_;
    r->rate = rate_;
    r->quality = V4l2QualityOf(qualityPreset);
    // Sound is recorded only when it is asked for and a sound input is present and open; otherwise
    // the file has no sound stream.
    r->withSound = withAudio && sound_ && sound_->IsOpen();
    r->onEnd = std::move(onEnd);
    if (r->withSound)
        BoardRecording::Listen(r, *sound_);
    recording_ = r;
    thread_ = std::thread(Record, r);
    return true;
}

bool V4l2Board::RecordingCounts(uint32_t& frames, uint32_t& dropped) const {
    return recording_ && recording_->CountsSoFar(frames, dropped);
}

void V4l2Board::StopRecording() {
    // Held as a local so this Recording stays alive while StopThread waits, even though recording_
    // is replaced afterward.
    std::shared_ptr<Recording> r = recording_;
    if (!r)
        return;
    r->StopThread(thread_, kV4l2StopTimeoutMs, "V4l2Board");
    // Keeps the device for the next recording.
    auto idle = std::make_shared<Recording>();
    idle->device = r->device;
    idle->done = true;
    recording_ = idle;
}

// Runs on the recording's own thread. It requests and maps buffers, opens the codec for YUYV,
// creates the file and its streams, and starts streaming, then takes pictures until stop is set or
// a step fails. A failing step sets ok false with a reason and skips the later steps; cleanup
// always runs, and Finish comes last.
void V4l2Board::Record(std::shared_ptr<Recording> r) {
    RecordingReport report;
    std::string error;
    const int fd = r->device->fd;
    const V4l2Choice& c = r->choice;
    struct Mapped {
        void* start = MAP_FAILED;
        size_t length = 0;
    };
    std::vector<Mapped> mapped;
    bool streaming = false;
    AviWriter writer;
    std::unique_ptr<VideoCompressor> codec;
    std::vector<uint8_t> picture;
    // One picture's share of sound, counted over all channels: at 25 pictures per second, 22050 /
    // 25 = 882 per channel, so 1764 values.
    const size_t soundPerPicture =
        static_cast<size_t>(kSoundRate / std::max(1, r->rate)) * kSoundChannels;
    std::vector<int16_t> sound(soundPerPicture);
    bool ok = true;

    v4l2_requestbuffers req{};
    req.count = kBuffers;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    // A driver may grant fewer buffers than asked, but none at all is an error.
    if (Ioctl(fd, VIDIOC_REQBUFS, &req) < 0 || req.count == 0) {
        ok = false;
        error = std::string("the device gives no capture buffers: ") + strerror(errno);
    }
    for (uint32_t i = 0; ok && i < req.count; ++i) {
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        b.index = i;
        Mapped m;
        // If QUERYBUF fails, m.start stays MAP_FAILED and the check below reports a mapping
        // failure. Each mapped buffer is queued so the device can fill it once streaming starts.
        if (Ioctl(fd, VIDIOC_QUERYBUF, &b) == 0) {
            m.length = b.length;
            m.start = mmap(nullptr, b.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, b.m.offset);
        }
        if (m.start == MAP_FAILED || Ioctl(fd, VIDIOC_QBUF, &b) < 0) {
            ok = false;
            error = std::string("the device's buffers do not map: ") + strerror(errno);
            break;
        }
        mapped.push_back(m);
    }
    // Only YUYV needs the codec, plus a buffer for the converted 24-bit picture.
    if (ok && !c.straight) {
        codec = VideoCompressor::Open(VideoCompressor::kTypeVideo, MakeFourCC("MJPG"), &error);
        ok = codec != nullptr;
        if (ok) {
            codec->SetQuality(r->quality);
            ok = codec->Begin(c.width, c.height, static_cast<uint32_t>(r->rate), 1);
            if (!ok)
                error = codec->Error();
            picture.resize(static_cast<size_t>(c.width) * 3 * c.height);
        }
    }
    // A recording is a new file: one already there (or a link) stays as it was.
    AviWriter::Options fresh;
    fresh.createNew = true;
    if (ok && !writer.Open(r->path, fresh)) {
        ok = false;
        error = writer.Error();
    }
    r->created = ok;
    if (ok) {
        // For straight motion-JPEG there is no codec, so the header is filled in by hand from the
        // device's size.
        BitmapInfoHeader header = codec ? codec->Output() : BitmapInfoHeader();
        if (!codec) {
            header.width = c.width;
            header.height = c.height;
            header.planes = 1;
            header.bitCount = 24;
            header.compression = MakeFourCC("MJPG");
            header.sizeImage = static_cast<uint32_t>(c.width) * 3 * c.height;
        }
        // The sound stream is added only for a recording with sound, as 16-bit PCM at 22050 Hz in
        // two channels.
        ok = writer.SetVideoStream(MakeFourCC("MJPG"), header, static_cast<uint32_t>(r->rate), 1) &&
             (!r->withSound ||
              writer.SetSoundStream(WaveFormat::MakePcm(kSoundRate, kSoundChannels, 16)));
        if (!ok)
            error = writer.Error();
    }
    if (ok) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Streaming starts only after the file and its streams are ready.
        streaming = Ioctl(fd, VIDIOC_STREAMON, &type) == 0;
        if (!streaming) {
            ok = false;
            error = std::string("the device does not start: ") + strerror(errno);
        }
    }

    // −1 means no picture has been seen yet, so the first picture counts no drops.
    int64_t expected = -1; // the next sequence number
    while (ok) {
        {
            std::lock_guard<std::mutex> guard(r->lock);
            // Checked under the recording's lock once per picture or per poll timeout, so a stop
            // is seen within about 100 ms.
            if (r->stop)
                break;
        }
        pollfd p{fd, POLLIN, 0};
        // Waits at most 100 ms so that a stop is noticed even when the device delivers nothing.
        int n = poll(&p, 1, 100);
        if (n < 0 && errno == EINTR)
            continue;
        // A failed poll, or an error or hang-up on the descriptor, such as an unplugged camera,
        // ends the recording.
        if (n < 0 || (n > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL)))) {
            ok = false;
            error = "the device went away";
            break;
        }
        if (n == 0)
            continue;
        v4l2_buffer b{};
        b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        b.memory = V4L2_MEMORY_MMAP;
        if (Ioctl(fd, VIDIOC_DQBUF, &b) < 0) {
            // EAGAIN means poll woke but no buffer was ready; the descriptor is non-blocking, so
            // this is not a failure.
            if (errno == EAGAIN)
                continue;
            ok = false;
            error = std::string("reading a picture failed: ") + strerror(errno);
            break;
        }
        // Gaps in the driver's sequence numbers are pictures the device dropped: after 7, a buffer
        // numbered 10 adds 2.
        if (expected >= 0 && b.sequence > expected)
            report.droppedFrames += static_cast<uint32_t>(b.sequence - expected);
        expected = int64_t{b.sequence} + 1;
        // Sound is taken for every dequeued buffer, before the picture is judged, whether or not
        // the picture is written.
        if (r->withSound)
            r->TakeSound(sound);
        const uint8_t* data = static_cast<const uint8_t*>(mapped[b.index].start);
        // A whole YUYV picture has two bytes per pixel, and a shorter one cannot be converted.
        // Motion-JPEG sizes vary, so only an empty JPEG picture is refused.
        const size_t full = static_cast<size_t>(c.width) * 2 * c.height;
        if ((b.flags & V4L2_BUF_FLAG_ERROR) || b.bytesused == 0 ||
            (!c.straight && b.bytesused < full)) {
            ++report.droppedFrames; // a damaged or short picture
        } else {
            bool written = false;
            if (c.straight) {
                // Each JPEG picture stands alone, so each is written as a key frame.
                written = writer.WriteVideo(data, b.bytesused, true);
            } else {
                YuyvToBgr(data, static_cast<size_t>(c.width) * 2, c.width, c.height, picture.data(),
                          static_cast<size_t>(c.width) * 3);
                DecodeTarget target;
                target.width = c.width;
                target.height = c.height;
                target.bitCount = 24;
                target.stride = static_cast<size_t>(c.width) * 3;
                target.bits = picture.data();
                VideoCompressor::Sample sample;
                // Any result from Compress other than one sample counts as a failure, and neither
                // the picture nor its sound is written.
                written = codec->Compress(target, sample) == 1 &&
                          writer.WriteVideo(sample.data, sample.size, sample.keyFrame);
            }
            // Sound goes in right after its picture, keeping each picture and its share of sound
            // together in the file.
            if (written && r->withSound)
                written = writer.WriteSound(sound.data(), sound.size() * sizeof(int16_t));
            if (!written) {
                ok = false;
                // Takes the writer's reason; when the writer has none and a codec exists, takes
                // the codec's.
                error = writer.Error().empty() && codec ? codec->Error() : writer.Error();
            } else {
                ++report.frames;
            }
        }
        // Counts are published after every buffer so that RecordingCounts shows progress during
        // the recording.
        r->Counted(report);
        // Each buffer goes back to the device, written or not, so the driver always has buffers to
        // fill.
        Ioctl(fd, VIDIOC_QBUF, &b);
    }
    // Cleanup order: stop streaming, unmap, then free the buffers, all before the codec ends and
    // the file closes.
    if (streaming) {
        int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Ioctl(fd, VIDIOC_STREAMOFF, &type);
    }
    for (Mapped& m : mapped)
        munmap(m.start, m.length);
    // REQBUFS with a count of 0 releases the driver's buffers so the next recording can request
    // them again.
    if (!mapped.empty() || req.count > 0) {
        v4l2_requestbuffers none{};
        none.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        none.memory = V4L2_MEMORY_MMAP;
        Ioctl(fd, VIDIOC_REQBUFS, &none);
    }
    if (codec)
        codec->End();
    // A failed close only changes the result of an otherwise good recording; an earlier error
    // stays the one reported.
    if (writer.IsOpen() && !writer.Close() && ok) {
        ok = false;
        error = writer.Error();
    }
    report.ok = ok;
    report.error = error;
    if (!ok)
        PlatformLog("V4l2Board: recording %s failed: %s\n", r->path.c_str(), error.c_str());
    // Runs last, after the file is closed, so whoever receives the end finds the file complete.
    r->Finish(report);
}

} // namespace orvik
