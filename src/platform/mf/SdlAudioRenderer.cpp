/*
 * Plays PCM sound through an SDL audio device and serves as the graph's clock. Pause, leaving the
 * stopped state, starts SDL's audio subsystem, opens a device in the connected wave format and
 * resets the queue count; Run unpauses it; Stop and the destructor close it. DoRenderSample scales
 * each block by the volume, queues it and waits while too much is queued. Timing is the state
 * shared with the clock, which asks Timing::Now for the time; it turns the bytes the device has
 * played into time and falls back to the monotonic system time, never letting the answer go back.
 */
#include "platform/mf/SdlAudioRenderer.h"

#include "platform/audio/OutputLevel.h"

#include <SDL2/SDL.h>

#include "platform/sys/PlatformLog.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace orvik::mf {

// The device and the sound clock's state, shared with the clock (which may
// be asked for the time from any thread, and outlive the renderer in the
// graph's hands for a moment).
struct SdlAudioRenderer::Timing {
    // Guards every field below; each SDL call on the device is made while holding it, because the
    // clock may read the device from any thread.
    std::mutex mutex;
    // Zero means no device is open; DoRenderSample then drops the sound and Now runs on the system
    // time alone.
    SDL_AudioDeviceID device = 0;
    // Records that this object's SDL_InitSubSystem succeeded, so CloseDevice makes exactly one
    // matching SDL_QuitSubSystem.
    bool sdlStarted = false;
    // Set whenever a driver was chosen, even when the device then fails to open.
    std::string driver;
    uint32_t bytesPerSecond = 0;
    uint64_t queued = 0;   // bytes queued since the device opened
    bool playing = false;  // unpaused
    RefTime audioBase = 0; // clock time of the first byte queued
    RefTime last = 0;      // last time answered
    // The monotonic time of the last answer; zero only before the first call, which is how Now
    // knows it has no earlier answer to run on from.
    RefTime lastSteady = 0;

    // Starts from the last answer moved on by the steady time since then; while the device plays
    // and still has sound queued, the card's position wins instead. Example: 176400 bytes per
    // second, 352800 queued, 88200 left gives 264600 played, that is 1.5 seconds after audioBase.
    RefTime Now() {
        std::lock_guard lock(mutex);
        RefTime steady = SystemClock::MonotonicNowPublic();
        RefTime t = last + (lastSteady ? steady - lastSteady : 0);
        if (device && playing && bytesPerSecond) {
            uint64_t left = SDL_GetQueuedAudioSize(device);
            // Guards against the device reporting more left than was counted, which would wrap the
            // unsigned difference.
            uint64_t played = queued > left ? queued - left : 0;
            // Only while sound is queued does the card's position lead.
            if (left > 0)
                t = audioBase + static_cast<RefTime>(played * kUnitsPerSecond / bytesPerSecond);
        }
        // The first call has no last answer to run on from, so it answers the system time itself.
        if (!lastSteady)
            t = steady;
        // The card's position can fall behind the extrapolated time (for example after a flush
        // clears the queue); clamping to the last answer keeps the clock from going back.
        t = std::max(t, last);
        last = t;
        lastSteady = steady;
        return t;
    }
};

SdlAudioRenderer::SdlAudioRenderer()
    : RendererFilter("Audio Renderer", "Audio Input pin"), timing_(std::make_shared<Timing>()) {
    // The clock holds its own reference to Timing, so it can answer the time after the renderer
    // itself is gone.
    clock_ = std::make_shared<SystemClock>([timing = timing_] { return timing->Now(); });
}

SdlAudioRenderer::~SdlAudioRenderer() {
    CloseDevice();
}

// The clock is handed out as a separate object owned through clock_, not as a base of the
// renderer.
void* SdlAudioRenderer::QueryInterface(const InterfaceId& id) {
    if (id == BasicAudio::kIid)
        return static_cast<BasicAudio*>(this);
    if (id == ReferenceClock::kIid)
        return static_cast<ReferenceClock*>(clock_.get());
    return RendererFilter::QueryInterface(id);
}

// Only 8- or 16-bit PCM in mono or stereo passes; those are the only two sample layouts
// DoRenderSample knows how to scale.
Result SdlAudioRenderer::CheckInputType(const MediaType& type) {
    return type.IsPcm() && (type.wave.bitsPerSample == 8 || type.wave.bitsPerSample == 16) &&
                   (type.wave.channels == 1 || type.wave.channels == 2)
               ? kOk
               : kTypeNotAccepted;
}

Result SdlAudioRenderer::Pause() {
    // The device opens only when leaving the stopped state with a connected input; a pause from
    // running only pauses playback below.
    if (State() == FilterState::kStopped && input_.IsConnected()) {
        WaveFormat f = input_.ConnectionMediaType().wave;
        std::lock_guard lock(timing_->mutex);
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // SIGINT and SIGTERM stay the program's
        // A failed init leaves sdlStarted false, so no driver is chosen and no device opens; the
        // renderer then drops sound.
        if (!timing_->sdlStarted && SDL_InitSubSystem(SDL_INIT_AUDIO) == 0)
            timing_->sdlStarted = true;
        const char* driver = timing_->sdlStarted ? SDL_GetCurrentAudioDriver() : nullptr;
        // The disk driver is refused unless the ORVIK_ALLOW_DISK_AUDIO environment variable is
        // set, whatever its value.
        if (driver && std::strcmp(driver, "disk") == 0 && !SDL_getenv("ORVIK_ALLOW_DISK_AUDIO")) {
            // The disk driver writes a file somewhere: never by chance.
            PlatformLog("SdlAudioRenderer: the disk driver is not used\n");
            driver = nullptr;
        }
        if (driver) {
            SDL_AudioSpec want{}, have{};
            want.freq = static_cast<int>(f.samplesPerSec);
            want.format = f.bitsPerSample == 8 ? AUDIO_U8 : AUDIO_S16LSB;
            want.channels = static_cast<Uint8>(f.channels);
            want.samples = 1024;
            // With no allowed changes SDL converts to the wanted format itself, so the queued
            // bytes keep the connection's layout and avgBytesPerSec stays the right rate for the
            // clock.
            timing_->device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
            if (!timing_->device)
                PlatformLog("SdlAudioRenderer: no sound device: %s\n", SDL_GetError());
            timing_->driver = driver;
        }
        timing_->bytesPerSecond = f.avgBytesPerSec;
        // A fresh count makes the first queued sample set audioBase again.
        timing_->queued = 0;
        timing_->playing = false;
    }
    {
        std::lock_guard lock(timing_->mutex);
        // Runs for every pause, including one from running, so the device stops draining and the
        // clock stops reading the card.
        if (timing_->device)
            SDL_PauseAudioDevice(timing_->device, 1);
        timing_->playing = false;
    }
    return RendererFilter::Pause();
}

Result SdlAudioRenderer::Run(RefTime start) {
    {
        // The device is unpaused before the base filter runs so the sound is already playing when
        // samples start being presented.
        std::lock_guard lock(timing_->mutex);
        if (timing_->device)
            SDL_PauseAudioDevice(timing_->device, 0);
        timing_->playing = true;
    }
    return RendererFilter::Run(start);
}

Result SdlAudioRenderer::Stop() {
    // Set before the base Stop so a DoRenderSample waiting in its back-pressure loop leaves it;
    // the device closes only after the base Stop lets the streaming thread go.
    flushing_ = true;
    Result r = RendererFilter::Stop();
    CloseDevice();
    flushing_ = false;
    return r;
}

void SdlAudioRenderer::CloseDevice() {
    std::lock_guard lock(timing_->mutex);
    if (timing_->device)
        SDL_CloseAudioDevice(timing_->device);
    timing_->device = 0;
    timing_->playing = false;
    // SDL's subsystem init is counted, so quitting only when this object started it keeps other
    // users of SDL audio intact.
    if (timing_->sdlStarted)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    timing_->sdlStarted = false;
}

Result SdlAudioRenderer::BeginFlush(InputPin& pin) {
    flushing_ = true;
    {
        std::lock_guard lock(timing_->mutex);
        // Dropping the queued sound and zeroing the count makes the first sample after the flush
        // set a new audioBase for the new position.
        if (timing_->device) {
            SDL_ClearQueuedAudio(timing_->device);
            timing_->queued = 0;
        }
    }
    return RendererFilter::BeginFlush(pin);
}

Result SdlAudioRenderer::EndFlush(InputPin& pin) {
    flushing_ = false;
    return RendererFilter::EndFlush(pin);
}

std::string SdlAudioRenderer::Driver() const {
    std::lock_guard lock(timing_->mutex);
    return timing_->driver;
}

bool SdlAudioRenderer::DeviceOpen() const {
    std::lock_guard lock(timing_->mutex);
    return timing_->device != 0;
}

// Accepts only kMinVolume through kMaxVolume; out of range leaves the volume as it was.
Result SdlAudioRenderer::put_Volume(long volume) {
    if (volume < kMinVolume || volume > kMaxVolume)
        return kInvalidArg;
    volume_ = volume;
    return kOk;
}

Result SdlAudioRenderer::get_Volume(long* volume) {
    *volume = volume_;
    return kOk;
}

// Accepts -10000 through 10000 and stores it.
Result SdlAudioRenderer::put_Balance(long balance) {
    if (balance < -10000 || balance > 10000)
        return kInvalidArg;
    balance_ = balance;
    return kOk;
}

Result SdlAudioRenderer::get_Balance(long* balance) {
    *balance = balance_;
    return kOk;
}

Result SdlAudioRenderer::DoRenderSample(MediaSample& sample) {
    WaveFormat f = input_.ConnectionMediaType().wave;
    uint8_t* data = sample.Pointer();
    size_t bytes = sample.ActualDataLength();
    // Zero volume means unity gain and leaves the data untouched; otherwise the gain is 10 to the
    // power volume/2000, so -2000 gives 0.1. Scaling works in place on the sample's buffer.
    if (long v = volume_; v != 0) {
        double gain = std::pow(10.0, static_cast<double>(v) / 2000.0);
        if (f.bitsPerSample == 16)
            for (size_t i = 0; i + 1 < bytes; i += 2) {
                int16_t s = static_cast<int16_t>(data[i] | data[i + 1] << 8);
                long x = std::clamp<long>(std::lround(s * gain), -32768, 32767);
                data[i] = static_cast<uint8_t>(x & 0xFF);
                data[i + 1] = static_cast<uint8_t>((x >> 8) & 0xFF);
            }
        else
            for (size_t i = 0; i < bytes; ++i)
                data[i] = static_cast<uint8_t>(
                    std::clamp<long>(std::lround((data[i] - 128) * gain) + 128, 0, 255));
    }
    {
        std::lock_guard lock(timing_->mutex);
        // With no device the sample counts as presented and the sound is lost.
        if (!timing_->device)
            return kOk;
        if (timing_->queued == 0) {
            // The card's position counts from the sound's own time.
            RefTime start = 0, stop = 0;
            sample.GetTime(start, stop);
            // Maps the sample's stream time to clock time, so the card's position counts from
            // where this sound belongs.
            timing_->audioBase = StartTime() + start;
        }
        SDL_QueueAudio(timing_->device, data, static_cast<Uint32>(bytes));
        OutputLevel::TellBlock(data, bytes, f.bitsPerSample);
        timing_->queued += bytes;
    }
    // Back-pressure: at most a quarter second queued ahead. The wait is in
    // short steps so that a flush or a stop lets it go promptly.
    for (;;) {
        uint32_t left;
        {
            std::lock_guard lock(timing_->mutex);
            // A paused or closed device never drains, so waiting then would never end.
            if (!timing_->device || !timing_->playing)
                break;
            left = SDL_GetQueuedAudioSize(timing_->device);
        }
        // Example: at 176400 bytes per second the wait ends once 44100 bytes or fewer are left, a
        // quarter second.
        if (flushing_ || left <= f.avgBytesPerSec / 4)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return kOk;
}

} // namespace orvik::mf
