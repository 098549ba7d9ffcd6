/*
 * Writes an AVI file itself through AviWriter, from one video input and one PCM sound input, at
 * the path that the filter downstream of the output reports through FileSink. The file opens when
 * the filter leaves the stopped state, and closes on Stop or once every connected input has ended;
 * in the second case end of stream then goes downstream, with an error abort first if closing
 * failed. With a positive interleave, each input's Receive waits on turn_ under mutex_ so the two
 * streams stay within that span of each other in the file. Seeking calls go to both upstream
 * filters.
 */
#include "platform/mf/AviMux.h"

#include "platform/mf/EventCode.h"
#include "platform/mf/FileSink.h"
#include "platform/sys/PlatformLog.h"

#include <numeric>

namespace orvik::mf {

AviMux::AviMux()
    : BaseFilter("AVI Mux"), inputs_{InputPin(*this, "Input 01"), InputPin(*this, "Input 02")},
      output_(*this, "AVI Out") {}

// Closes a file still open, so it is finished even when Stop never came.
AviMux::~AviMux() {
    std::lock_guard lock(mutex_);
    CloseLocked();
}

// Indices 0 and 1 are the inputs and 2 is the output; any other index gives null.
Pin* AviMux::GetPin(int index) {
    if (index == 0 || index == 1)
        return &inputs_[index];
    return index == 2 ? &output_ : nullptr;
}

void* AviMux::QueryInterface(const InterfaceId& id) {
    if (id == ConfigInterleaving::kIid)
        return static_cast<ConfigInterleaving*>(this);
    if (id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(this);
    return BaseFilter::QueryInterface(id);
}

// Only the output answers MediaSeeking, so seeks from downstream reach this filter; the inputs
// answer nothing.
void* AviMux::PinQueryInterface(Pin& pin, const InterfaceId& id) {
    if (&pin == &output_ && id == MediaSeeking::kIid)
        return static_cast<MediaSeeking*>(this);
    return nullptr;
}

Result AviMux::CheckMediaType(Pin& pin, const MediaType& type) {
    if (&pin == &output_)
        return type.major == MajorType::kStream && type.subtype == MediaType::kAvi
                   ? kOk
                   : kTypeNotAccepted;
    // A positive frame duration is needed because it becomes the stream's scale in OpenLocked.
    bool video =
        type.IsVideo() && type.formatType == FormatType::kVideoInfo && type.FrameDuration() > 0;
    bool sound = type.IsPcm();
    if (!video && !sound)
        return kTypeNotAccepted;
    // One stream of each kind.
    InputPin& other = &pin == &inputs_[0] ? inputs_[1] : inputs_[0];
    // A second input of the same major type is refused, so the file holds at most one video and
    // one sound stream.
    if (other.IsConnected() && other.ConnectionMediaType().major == type.major)
        return kTypeNotAccepted;
    return kOk;
}

Result AviMux::GetMediaType(Pin& pin, int position, MediaType& type) {
    if (&pin != &output_ || position != 0)
        return kFalse;
    type = MediaType::Stream(MediaType::kAvi);
    return kOk;
}

// One 16-byte buffer is enough because no sample is ever delivered on the output.
Result AviMux::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    // The file is written here; the file writer gets no bytes.
    properties.buffers = 1;
    properties.bufferSize = 16;
    return kOk;
}

// Needs mutex_ held. Fails when nothing FileSink-capable is downstream or it gives no name; path
// is filled for the caller's log. On an open failure the writer's error is kept in error_ and the
// writer dropped.
bool AviMux::OpenLocked(std::string& path) {
    auto* sink =
        Query<FileSink>(output_.ConnectedTo() ? &output_.ConnectedTo()->Filter() : nullptr);
    if (!sink || sink->GetCurFile(&path) != kOk)
        return false;
    writer_ = std::make_unique<AviWriter>();
    if (!writer_->Open(path)) {
        error_ = writer_->Error();
        writer_.reset();
        return false;
    }
    // Reset per file, so an input no longer connected keeps no role from the last one.
    videoInput_ = soundInput_ = -1;
    for (InputPin& in : inputs_) {
        if (!in.IsConnected())
            continue;
        MediaType t = in.ConnectionMediaType();
        if (t.IsVideo()) {
            videoInput_ = IndexOf(in);
            // Frames per second as rate / scale: 10^7 / frame duration.
            uint32_t rate = static_cast<uint32_t>(kUnitsPerSecond);
            uint32_t scale = static_cast<uint32_t>(t.FrameDuration());
            // A nonzero pair from SetFrameRate overrides the frame duration. Example: duration
            // 400000 gives 10000000 / 400000, the gcd is 400000, so the file gets 25 / 1.
            if (rate_ != 0 && scale_ != 0) {
                rate = rate_;
                scale = scale_;
            }
            uint32_t g = std::gcd(rate, scale);
            BitmapInfoHeader h = t.video.header;
            writer_->SetVideoStream(h.compression, h, rate / g, scale / g);
            // The board's frames are shown 4:3: players learn it from the
            // video properties.
            writer_->SetFrameAspectOf(h.width, h.AbsHeight());
            // Kept for the interleave arithmetic of SoundLimit and SoundBefore.
            fileRate_ = rate / g;
            fileScale_ = scale / g;
        } else {
            soundInput_ = IndexOf(in);
            writer_->SetSoundStream(t.wave);
            soundRate_ = t.wave.samplesPerSec;
            // At least 1 because Receive divides soundBytes_ by it.
            soundBlock_ = std::max<uint32_t>(1, t.wave.blockAlign);
        }
    }
    soundBytes_ = 0;
    written_ = 0;
    ended_[0] = ended_[1] = false;
    closeOk_ = true;
    error_.clear();
    return true;
}

// Does nothing without a writer, so Stop after the inputs' end of stream closes once; the result
// stays readable through LastCloseOk and LastError.
void AviMux::CloseLocked() {
    if (!writer_)
        return;
    closeOk_ = writer_->Close();
    if (!closeOk_) {
        error_ = writer_->Error();
        PlatformLog("AviMux: %s\n", error_.c_str());
    }
    writer_.reset();
}

Result AviMux::Pause() {
    // Opens only when leaving stopped; on failure BaseFilter::Pause is not called and the state
    // stays stopped.
    if (State() == FilterState::kStopped) {
        std::string path;
        std::lock_guard lock(mutex_);
        if (!OpenLocked(path)) {
            PlatformLog("AviMux: cannot open the output file \"%s\"\n", path.c_str());
            return kWriteFailed;
        }
    }
    return BaseFilter::Pause();
}

Result AviMux::Stop() {
    // The inputs are inactive from here on, so a Receive waiting for its
    // turn gives up when woken below.
    Result r = BaseFilter::Stop();
    std::lock_guard lock(mutex_);
    // Closing here finishes the file even when the inputs never sent end of stream.
    CloseLocked();
    turn_.notify_all();
    return r;
}

// True when the input other need not be waited for: interleave off, one stream absent, or other
// ended, flushing or inactive.
bool AviMux::FreeOf(int other) const {
    return leave_ <= 0 || videoInput_ < 0 || soundInput_ < 0 || other < 0 || ended_[other] ||
           inputs_[other].IsFlushing() || !inputs_[other].IsActive();
}

int64_t AviMux::SoundLimit() const {
    // Up to the interleave past the end of the frames written:
    // (frames × scale / rate + leave / 10^7) seconds of sound, rounded down.
    using Wide = __int128;
    // Example: 50 frames at 25 / 1 with leave 5000000 and 48000 Hz give (2 s + 0.5 s) × 48000 =
    // 120000 sample frames; the wide type keeps frames × 10^7 × rate from overflowing.
    const Wide frames = writer_ ? writer_->VideoFrames() : 0;
    const Wide units = frames * fileScale_ * kUnitsPerSecond + Wide(leave_) * fileRate_;
    return static_cast<int64_t>(units * soundRate_ / (Wide(fileRate_) * kUnitsPerSecond));
}

int64_t AviMux::SoundBefore(int64_t frame) const {
    // As the writer cuts the sound: the sample frames up to frame × scale /
    // rate seconds, rounded down.
    using Wide = __int128;
    // Example: frame 50 at 25 / 1 and 48000 Hz gives 50 × 48000 / 25 = 96000 sample frames.
    return static_cast<int64_t>(Wide(frame) * fileScale_ * soundRate_ / fileRate_);
}

template <class F>
bool AviMux::WaitForTurn(std::unique_lock<std::mutex>& lock, InputPin& pin, F ready) {
    for (;;) {
        if (!writer_ || !pin.IsActive() || pin.IsFlushing())
            return false;
        if (ready())
            return true;
        turn_.wait(lock);
    }
}

Flow AviMux::Receive(InputPin& pin, MediaSample& sample) {
    const int self = IndexOf(pin);
    std::unique_lock lock(mutex_);
    // The file is already closed, by Stop or by the last end of stream.
    if (!writer_)
        return Flow::kFlushing;
    bool ok = true;
    if (self == videoInput_) {
        // The sound up to this frame's start is given first.
        const int other = soundInput_;
        if (!WaitForTurn(lock, pin, [&] {
                // Sound written is counted in sample frames, soundBytes_ / soundBlock_, against
                // the sound due before the frames already written.
                return FreeOf(other) ||
                       soundBytes_ / soundBlock_ >= SoundBefore(writer_->VideoFrames());
            }))
            return Flow::kFlushing;
        ok = writer_->WriteVideo(sample.Pointer(), sample.ActualDataLength(), sample.IsSyncPoint());
    } else {
        // The sound in parts, each as far as the frames written let it run.
        const int other = videoInput_;
        const uint8_t* p = sample.Pointer();
        size_t left = sample.ActualDataLength();
        while (ok && left > 0) {
            size_t room = 0;
            if (!WaitForTurn(lock, pin, [&] {
                    if (FreeOf(other)) {
                        room = left;
                        return true;
                    }
                    // The limit is turned into bytes; room 0 waits until more video frames are
                    // written.
                    int64_t limit = SoundLimit() * soundBlock_;
                    room = limit > soundBytes_ ? static_cast<size_t>(limit - soundBytes_) : 0;
                    return room > 0;
                }))
                return Flow::kFlushing;
            size_t n = std::min(left, room);
            ok = writer_->WriteSound(p, n);
            p += n;
            left -= n;
            soundBytes_ += static_cast<int64_t>(n);
            // Woken after each part so a waiting video Receive can check whether enough sound is
            // in.
            turn_.notify_all();
        }
    }
    RefTime start = 0, stop = 0;
    if (sample.GetTime(start, stop))
        written_ = std::max(written_, stop);
    turn_.notify_all();
    // Only the first failure is kept.
    if (!ok && writer_ && error_.empty())
        error_ = writer_->Error(); // the making's failure names it (a full disk)
    return ok ? Flow::kOk : Flow::kError;
}

Result AviMux::BeginFlush(InputPin&) {
    // The pin is flushing already: a Receive of it waiting for its turn
    // gives up, and one of the other input waits for it no longer.
    std::lock_guard lock(mutex_);
    turn_.notify_all();
    return kOk;
}

Result AviMux::EndOfStream(InputPin& pin) {
    bool all;
    {
        std::lock_guard lock(mutex_);
        const int self = IndexOf(pin);
        // Once one stream has ended, FreeOf lets the other write without waiting.
        ended_[self] = true;
        // The other stream is written as it comes from now on; what the
        // writer holds back of the sound goes in now, not at the end.
        if (writer_ && self == videoInput_)
            writer_->EndVideo();
        else if (writer_ && self == soundInput_)
            writer_->EndSound();
        turn_.notify_all();
        all = true;
        // An unconnected input counts as ended.
        for (int i = 0; i < 2; ++i)
            if (inputs_[i].IsConnected() && !ended_[i])
                all = false;
        if (all)
            CloseLocked();
    }
    if (!all)
        return kOk;
    // Read after the lock is released, because LastCloseOk takes mutex_ itself.
    if (!LastCloseOk())
        NotifyEvent(kEcErrorAbort, kWriteFailed, 0);
    return output_.DeliverEndOfStream();
}

// Takes effect at the next open; zero in either keeps the rate from the frame duration.
void AviMux::SetFrameRate(uint32_t rate, uint32_t scale) {
    std::lock_guard lock(mutex_);
    rate_ = rate;
    scale_ = scale;
}

bool AviMux::LastCloseOk() const {
    std::lock_guard lock(mutex_);
    return closeOk_;
}

std::string AviMux::LastError() const {
    std::lock_guard lock(mutex_);
    return error_;
}

// A null pointer leaves that value as it was.
Result AviMux::put_Interleaving(const RefTime* leave, const RefTime* preroll) {
    std::lock_guard lock(mutex_);
    if (leave)
        leave_ = *leave;
    if (preroll)
        preroll_ = *preroll;
    return kOk;
}

Result AviMux::get_Interleaving(RefTime* leave, RefTime* preroll) {
    std::lock_guard lock(mutex_);
    if (leave)
        *leave = leave_;
    if (preroll)
        *preroll = preroll_;
    return kOk;
}

Result AviMux::GetCapabilities(uint32_t* capabilities) {
    uint32_t all = kAllCapabilities;
    for (InputPin& in : inputs_)
        if (auto* up = Query<MediaSeeking>(in.ConnectedTo())) {
            // c starts at 0, so an upstream filter whose call fails clears every capability; with
            // no upstream seekers all capabilities are reported.
            uint32_t c = 0;
            up->GetCapabilities(&c);
            all &= c;
        }
    *capabilities = all;
    return kOk;
}

Result AviMux::SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                            uint32_t stopFlags) {
    for (InputPin& in : inputs_)
        if (auto* up = Query<MediaSeeking>(in.ConnectedTo())) {
            // Each upstream gets its own copies, so one cannot change what the next receives; the
            // caller's values are not written back. A failure returns at once, after earlier
            // inputs have already moved.
            RefTime c = current ? *current : 0, s = stop ? *stop : 0;
            Result r = up->SetPositions(current ? &c : nullptr, currentFlags, stop ? &s : nullptr,
                                        stopFlags);
            if (Failed(r))
                return r;
        }
    return kOk;
}

Result AviMux::GetCurrentPosition(RefTime* current) {
    std::lock_guard lock(mutex_);
    *current = written_;
    return kOk;
}

Result AviMux::GetStopPosition(RefTime* stop) {
    // The latest stop among upstream filters; failing ones are skipped, and 0 stands when none
    // answers.
    RefTime latest = 0;
    for (InputPin& in : inputs_)
        if (auto* up = Query<MediaSeeking>(in.ConnectedTo())) {
            RefTime s = 0;
            if (Succeeded(up->GetStopPosition(&s)))
                latest = std::max(latest, s);
        }
    *stop = latest;
    return kOk;
}

Result AviMux::GetDuration(RefTime* duration) {
    // The longest upstream duration, with failures skipped as in GetStopPosition.
    RefTime longest = 0;
    for (InputPin& in : inputs_)
        if (auto* up = Query<MediaSeeking>(in.ConnectedTo())) {
            RefTime d = 0;
            if (Succeeded(up->GetDuration(&d)))
                longest = std::max(longest, d);
        }
    *duration = longest;
    return kOk;
}

Result AviMux::SetRate(double rate) {
    // The first failing upstream filter stops the loop; earlier ones keep the new rate.
    for (InputPin& in : inputs_)
        if (auto* up = Query<MediaSeeking>(in.ConnectedTo()))
            if (Result r = up->SetRate(rate); Failed(r))
                return r;
    return kOk;
}

Result AviMux::GetRate(double* rate) {
    *rate = 1.0;
    return kOk;
}

} // namespace orvik::mf
