#include "platform/audio/SoundInput.h"

#include <SDL.h>

#include <algorithm>
#include <condition_variable>

namespace orvik {

// The listeners, shared with the removal handles so that a handle that
// outlives the input removes nothing it should not.
struct SoundInput::Shared {
    struct Entry {
        uint64_t id = 0;
        std::shared_ptr<Listener> listener;
    };
    std::mutex lock;
    std::condition_variable idle;
    std::vector<Entry> entries;
    uint64_t nextId = 1;
    // The block being delivered: a removal waits until it is through.
    int delivering = 0;
};

SoundInput::SoundInput() : shared_(std::make_shared<Shared>()) {}

SoundInput::~SoundInput() {
    Close();
}

bool SoundInput::Open(int rate, int channels) {
    Close();
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1"); // SIGINT and SIGTERM stay the program's
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = std::string("no sound: ") + SDL_GetError();
        return false;
    }
    SDL_AudioSpec want{};
    want.freq = rate;
    want.format = AUDIO_S16SYS;
    want.channels = static_cast<Uint8>(channels);
    want.samples = 1024;
    want.callback = [](void* self, Uint8* stream, int bytes) { Deliver(self, stream, bytes); };
    want.userdata = shared_.get();
    SDL_AudioSpec have{};
    SDL_AudioDeviceID id = SDL_OpenAudioDevice(nullptr, 1, &want, &have, 0);
    if (id == 0) {
        error_ = std::string("cannot open the sound input: ") + SDL_GetError();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return false;
    }
    device_ = id;
    rate_ = rate;
    channels_ = channels;
    SDL_PauseAudioDevice(id, 0);
    return true;
}

void SoundInput::Close() {
    if (!device_)
        return;
    // Closing waits for the sound thread's callback to return.
    SDL_CloseAudioDevice(device_);
    device_ = 0;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

std::shared_ptr<void> SoundInput::Listen(Listener listener) {
    std::shared_ptr<Shared> shared = shared_;
    uint64_t id = 0;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        id = shared->nextId++;
        shared->entries.push_back({id, std::make_shared<Listener>(std::move(listener))});
    }
    return std::shared_ptr<void>(nullptr, [shared, id](void*) {
        std::unique_lock<std::mutex> guard(shared->lock);
        auto& e = shared->entries;
        e.erase(
            std::remove_if(e.begin(), e.end(), [id](const Shared::Entry& x) { return x.id == id; }),
            e.end());
        // A block being delivered may still call the listener: wait for it.
        shared->idle.wait(guard, [&] { return shared->delivering == 0; });
    });
}

// On the sound library's thread: hands the block to every listener, with no
// lock held while they run.
void SoundInput::Deliver(void* self, uint8_t* stream, int bytes) {
    auto* shared = static_cast<Shared*>(self);
    std::vector<std::shared_ptr<Listener>> listeners;
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        for (const auto& e : shared->entries)
            listeners.push_back(e.listener);
        ++shared->delivering;
    }
    // The channel count is in the samples' layout; frames are counted by the
    // listeners' own channel count, which is the input's.
    const auto* samples = reinterpret_cast<const int16_t*>(stream);
    size_t count = static_cast<size_t>(bytes) / sizeof(int16_t);
    for (const auto& l : listeners)
        (*l)(samples, count);
    {
        std::lock_guard<std::mutex> guard(shared->lock);
        --shared->delivering;
    }
    shared->idle.notify_all();
}

} // namespace orvik
