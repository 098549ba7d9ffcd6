#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

// The sound card's recording input as one stream that several listeners
// share: the input level meter and a recording both hear the same sound, so
// the device is opened once (a second open of a capture device is refused by
// most drivers, and a recording would go on silent). 16-bit interleaved PCM
// at the rate and channel count asked for at Open.
//
// On a machine without a sound card the sound library's "dummy" driver
// gives silence; its "disk" driver reads the file SDL_DISKAUDIOFILEIN names,
// which tests use to feed known sound.
class SoundInput {
public:
    // Called on the sound library's own thread with each block: `count`
    // interleaved samples (frames × channels). No lock of this class is held
    // during the call; a listener must not remove itself from inside it.
    using Listener = std::function<void(const int16_t* samples, size_t count)>;

    SoundInput();
    ~SoundInput();
    SoundInput(const SoundInput&) = delete;
    SoundInput& operator=(const SoundInput&) = delete;

    // Opens the default recording device; false with the reason in Error().
    bool Open(int rate, int channels);
    void Close();
    bool IsOpen() const { return device_ != 0; }
    const std::string& Error() const { return error_; }
    int Rate() const { return rate_; }
    int Channels() const { return channels_; }

    // Adds a listener; the answer removes it when it goes (on any thread;
    // once the removal returns, the listener is not called again).
    std::shared_ptr<void> Listen(Listener listener);

private:
    struct Shared;
    static void Deliver(void* self, uint8_t* stream, int bytes);

    uint32_t device_ = 0;
    int rate_ = 0;
    int channels_ = 0;
    std::string error_;
    std::shared_ptr<Shared> shared_;
};

} // namespace orvik
