#pragma once

#include <cstdint>
#include <mutex>

namespace orvik {

// The sound output of the media-control devices: 44.1 kHz 16-bit stereo
// through SDL2, filled block by block by the owner's feed on the sound
// library's thread. Without a sound output (or on a failing one) nothing is
// heard and the owner plays on its clock alone.
//
// Open and Close take only this object's lock, never the owner's: the sound
// library's thread holds its device lock while it calls the feed, which
// takes the owner's lock, so the owner calls them with no lock of its own
// held. Close waits for a block in progress.
class PcmOutput {
public:
    using Feed = void (*)(void* owner, uint8_t* stream, int bytes);
    // The byte order of the samples the feed writes.
    enum class Order { littleEndian, native };

    PcmOutput(Feed feed, void* owner, Order order);
    ~PcmOutput();
    PcmOutput(const PcmOutput&) = delete;
    PcmOutput& operator=(const PcmOutput&) = delete;

    // Opens the output and starts it; false when there is none (or it is
    // open already).
    bool Open();
    void Close();
    bool IsOpen() const;

private:
    const Feed feed_;
    void* const owner_;
    const Order order_;
    mutable std::mutex lock_;
    uint32_t device_ = 0;
    bool subsystem_ = false;
};

} // namespace orvik
