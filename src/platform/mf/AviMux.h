#pragma once

#include "platform/avi/AviWriter.h"
#include "platform/mf/BaseFilter.h"
#include "platform/mf/ConfigInterleaving.h"
#include "platform/mf/MediaSeeking.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace orvik::mf {

// The AVI multiplexer: two inputs, each taking one picture stream (any
// compression with a picture header) or one PCM sound stream, and an output
// to the file writer, whose file it writes through AviWriter. The file is
// opened when the filter leaves the stopped state (its name asked of the
// file writer downstream) and closed when every connected input has ended
// (then the end of stream goes to the file writer) or at Stop.
//
// Each input receives on its own upstream streaming thread; the writer is
// used under the mux lock, which no call out of the filter holds. Seeking
// passes upstream through every connected input; the current position is
// the time written so far.
//
// With an interleave set (put_Interleaving) and both a picture and a sound
// input, the two are written in time order by the file's own clock (frames
// at the file's rate, sound by its samples): a sound Receive gives the
// writer sound only up to the interleave past the frames written, and a
// picture Receive waits until the sound has reached its frame's start. The
// stream that runs ahead waits in its Receive, holding its one sample (the
// upstream thread waits with it, so nothing queues here), until the other
// catches up, ends, flushes, or the filter stops. With the writer cutting
// the sound at the frames' edges, a file carries at most one interleave of
// sound before the pictures of its time, and a picture at most one frame
// (and a part of a sample) before its sound.
class AviMux : public BaseFilter, public ConfigInterleaving, public MediaSeeking {
public:
    AviMux();
    ~AviMux() override;

    int PinCount() const override { return 3; }
    Pin* GetPin(int index) override;
    void* QueryInterface(const InterfaceId& id) override;

    Result Pause() override;
    Result Stop() override;

    Result CheckMediaType(Pin& pin, const MediaType& type) override;
    Result GetMediaType(Pin& pin, int position, MediaType& type) override;
    Result DecideBufferSize(OutputPin& pin, AllocatorProperties& properties) override;
    Flow Receive(InputPin& pin, MediaSample& sample) override;
    Result EndOfStream(InputPin& pin) override;
    Result BeginFlush(InputPin& pin) override;
    void* PinQueryInterface(Pin& pin, const InterfaceId& id) override;

    Result put_Interleaving(const RefTime* leave, const RefTime* preroll) override;
    Result get_Interleaving(RefTime* leave, RefTime* preroll) override;

    Result GetCapabilities(uint32_t* capabilities) override;
    Result SetPositions(RefTime* current, uint32_t currentFlags, RefTime* stop,
                        uint32_t stopFlags) override;
    Result GetCurrentPosition(RefTime* current) override;
    Result GetStopPosition(RefTime* stop) override;
    Result GetDuration(RefTime* duration) override;
    Result SetRate(double rate) override;
    Result GetRate(double* rate) override;

    // The picture rate the file records (pictures per second = rate /
    // scale), before the run; without it the rate comes from the frame
    // duration, which is rounded to 100 ns (29.97 would not come out whole).
    void SetFrameRate(uint32_t rate, uint32_t scale);
    // Whether the last file was closed without a failure; the reason if not.
    bool LastCloseOk() const;
    std::string LastError() const;

private:
    bool OpenLocked(std::string& path);
    void CloseLocked();
    int IndexOf(const InputPin& pin) const { return &pin == &inputs_[0] ? 0 : 1; }
    // Under the lock: whether a stream waiting for input `other` may go on:
    // no interleaving, or `other` not connected, ended, flushing or stopped.
    bool FreeOf(int other) const;
    // Under the lock: the sound the pictures written so far let through, in
    // sample frames, and the sound that reaches the start of frame `frame`.
    int64_t SoundLimit() const;
    int64_t SoundBefore(int64_t frame) const;
    // Under the lock held by `lock`: waits until `ready` holds; false when
    // the pin stopped streaming (flush, stop, the file closed) first.
    template <class F> bool WaitForTurn(std::unique_lock<std::mutex>& lock, InputPin& pin, F ready);

    InputPin inputs_[2];
    OutputPin output_;
    mutable std::mutex mutex_;
    std::unique_ptr<AviWriter> writer_;
    bool ended_[2] = {false, false};
    RefTime leave_ = 0, preroll_ = 0;
    RefTime written_ = 0;
    uint32_t rate_ = 0, scale_ = 0;
    bool closeOk_ = true;
    std::string error_;
    // Interleaving, under mutex_ (set when the file opens): the inputs of the
    // pictures and of the sound (-1 when not connected), the file's picture
    // rate (rate / scale per second), the sound's sample rate and block, and
    // the sound bytes given to the writer. A Receive waiting for its turn
    // waits on turn_; every write, end of stream, flush and stop wakes it.
    int videoInput_ = -1, soundInput_ = -1;
    uint32_t fileRate_ = 0, fileScale_ = 1;
    uint32_t soundRate_ = 0, soundBlock_ = 1;
    int64_t soundBytes_ = 0;
    std::condition_variable turn_;
};

} // namespace orvik::mf
