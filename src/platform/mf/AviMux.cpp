#include "platform/mf/AviMux.h"

#include "platform/mf/EventCode.h"
#include "platform/mf/FileSink.h"
#include "platform/sys/PlatformLog.h"

#include <numeric>

namespace orvik::mf {

AviMux::AviMux()
    : BaseFilter("AVI Mux"), inputs_{InputPin(*this, "Input 01"), InputPin(*this, "Input 02")},
      output_(*this, "AVI Out") {}

AviMux::~AviMux() {
    std::lock_guard lock(mutex_);
    CloseLocked();
}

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
    bool video =
        type.IsVideo() && type.formatType == FormatType::kVideoInfo && type.FrameDuration() > 0;
    bool sound = type.IsPcm();
    if (!video && !sound)
        return kTypeNotAccepted;
    // One stream of each kind.
    InputPin& other = &pin == &inputs_[0] ? inputs_[1] : inputs_[0];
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

Result AviMux::DecideBufferSize(OutputPin&, AllocatorProperties& properties) {
    // The file is written here; the file writer gets no bytes.
    properties.buffers = 1;
    properties.bufferSize = 16;
    return kOk;
}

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
    for (InputPin& in : inputs_) {
        if (!in.IsConnected())
            continue;
        MediaType t = in.ConnectionMediaType();
        if (t.IsVideo()) {
            // Frames per second as rate / scale: 10^7 / frame duration.
            uint32_t rate = static_cast<uint32_t>(kUnitsPerSecond);
            uint32_t scale = static_cast<uint32_t>(t.FrameDuration());
            if (rate_ != 0 && scale_ != 0) {
                rate = rate_;
                scale = scale_;
            }
            uint32_t g = std::gcd(rate, scale);
            BitmapInfoHeader h = t.video.header;
            writer_->SetVideoStream(h.compression, h, rate / g, scale / g);
        } else {
            writer_->SetSoundStream(t.wave);
        }
    }
    written_ = 0;
    ended_[0] = ended_[1] = false;
    closeOk_ = true;
    error_.clear();
    return true;
}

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
    Result r = BaseFilter::Stop();
    std::lock_guard lock(mutex_);
    CloseLocked();
    return r;
}

Flow AviMux::Receive(InputPin& pin, MediaSample& sample) {
    MediaType t = pin.ConnectionMediaType();
    std::lock_guard lock(mutex_);
    if (!writer_)
        return Flow::kFlushing;
    bool ok = t.IsVideo() ? writer_->WriteVideo(sample.Pointer(), sample.ActualDataLength(),
                                                sample.IsSyncPoint())
                          : writer_->WriteSound(sample.Pointer(), sample.ActualDataLength());
    RefTime start = 0, stop = 0;
    if (sample.GetTime(start, stop))
        written_ = std::max(written_, stop);
    return ok ? Flow::kOk : Flow::kError;
}

Result AviMux::EndOfStream(InputPin& pin) {
    bool all;
    {
        std::lock_guard lock(mutex_);
        ended_[&pin == &inputs_[0] ? 0 : 1] = true;
        all = true;
        for (int i = 0; i < 2; ++i)
            if (inputs_[i].IsConnected() && !ended_[i])
                all = false;
        if (all)
            CloseLocked();
    }
    if (!all)
        return kOk;
    if (!LastCloseOk())
        NotifyEvent(kEcErrorAbort, kWriteFailed, 0);
    return output_.DeliverEndOfStream();
}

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
