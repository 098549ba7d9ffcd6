#pragma once

#include "platform/mf/BasicAudio.h"
#include "platform/mf/RendererFilter.h"
#include "platform/mf/SystemClock.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace orvik::mf {

// The sound renderer: plays PCM (8 or 16 bits, one or two channels)
// through SDL2's audio queue and is the graph's clock while it plays: its
// time follows the sound the device has played, and runs on with the
// system time when nothing is queued, never going back. Without a sound
// card SDL's "dummy" driver plays silently at the same pace (SDL chooses
// it through SDL_AUDIODRIVER; the "disk" driver is never chosen here).
// When no device opens the renderer logs it and drops the sound.
//
// DoRenderSample runs on the upstream streaming thread and waits (bounded,
// and let go by a flush or a stop) while more than a quarter second is
// queued: that is the stream's back-pressure.
class SdlAudioRenderer : public RendererFilter, public BasicAudio {
public:
    SdlAudioRenderer();
    ~SdlAudioRenderer() override;

    void* QueryInterface(const InterfaceId& id) override;

    Result Pause() override;
    Result Run(RefTime start) override;
    Result Stop() override;
    Result BeginFlush(InputPin& pin) override;
    Result EndFlush(InputPin& pin) override;

    Result put_Volume(long volume) override;
    Result get_Volume(long* volume) override;
    Result put_Balance(long balance) override;
    Result get_Balance(long* balance) override;

    // The SDL driver in use while open ("dummy" without a sound card).
    std::string Driver() const;
    bool DeviceOpen() const;

    struct Timing;

protected:
    Result CheckInputType(const MediaType& type) override;
    Result DoRenderSample(MediaSample& sample) override;

private:
    void CloseDevice();

    std::shared_ptr<Timing> timing_;
    std::shared_ptr<SystemClock> clock_;
    std::atomic<long> volume_{0};
    std::atomic<long> balance_{0};
    std::atomic<bool> flushing_{false};
};

} // namespace orvik::mf
