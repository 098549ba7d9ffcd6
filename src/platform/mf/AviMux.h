#pragma once

#include "platform/avi/AviWriter.h"
#include "platform/mf/BaseFilter.h"
#include "platform/mf/ConfigInterleaving.h"
#include "platform/mf/MediaSeeking.h"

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
};

} // namespace orvik::mf
