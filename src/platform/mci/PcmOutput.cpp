/*
 * Opens an SDL2 audio device for 44.1 kHz 16-bit stereo whose callback is the owner's feed, and
 * closes it again. Open and Close only exchange device_ and subsystem_ under lock_. The SDL calls
 * that can wait on the sound thread run outside that lock.
 */
#include "platform/mci/PcmOutput.h"

#include <SDL.h>

#include <utility>

namespace orvik {

PcmOutput::PcmOutput(Feed feed, void* owner, Order order)
    : feed_(feed), owner_(owner), order_(order) {}

PcmOutput::~PcmOutput() {
    Close();
}

bool PcmOutput::Open() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // SIGINT and SIGTERM stay the program's
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return false;
    SDL_AudioSpec want{};
    want.freq = 44100;
    // A little-endian feed gets AUDIO_S16LSB on any host; native order uses the host's own 16-bit
    // format.
    want.format = order_ == Order::littleEndian ? AUDIO_S16LSB : AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 2048;
    want.callback = feed_;
    want.userdata = owner_;
    SDL_AudioSpec have{};
    // No changes are allowed (flag 0), so SDL converts whenever the hardware differs from want.
    SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
    bool taken = false;
    {
        std::lock_guard guard(lock_);
        // Only the first Open to get here keeps its device; subsystem_ marks that this object
        // holds one SDL audio initialisation.
        if (!subsystem_) {
            subsystem_ = true;
            device_ = device;
            taken = true;
        }
    }
    if (!taken) {
        // Another Open took the place meanwhile.
        if (device)
            SDL_CloseAudioDevice(device);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    // A failed device still leaves subsystem_ set, so a later Close quits the subsystem once.
    if (!device)
        return false;
    // Unpausing starts the callback, which from then on calls the feed.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void PcmOutput::Close() {
    uint32_t device = 0;
    bool subsystem = false;
    {
        std::lock_guard guard(lock_);
        // Swapping takes both values out under the lock, so a second Close finds zeros and does
        // nothing.
        std::swap(device, device_);
        std::swap(subsystem, subsystem_);
    }
    // Closing waits for the sound thread's block, which takes the owner's
    // lock: no lock is held here.
    if (device)
        SDL_CloseAudioDevice(device);
    if (subsystem)
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool PcmOutput::IsOpen() const {
    std::lock_guard guard(lock_);
    return device_ != 0;
}

} // namespace orvik
