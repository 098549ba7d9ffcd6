#pragma once

#include "engine/filters/CXMediaSeeking.h"

#include <mutex>

namespace orvik::mf {
class SourceStream;
}

namespace orvik {

// The seeking of an own source stream: where the stream starts and stops in
// movie time and at which rate it plays. A change of position flushes the
// stream downstream, stops its thread, takes the new positions and starts
// the thread again only when the filter is paused or running (a stopped
// filter starts its threads when it is paused).
//
// Called on the application thread; the positions are guarded by the
// object's own lock, which is never held while the stream is flushed or its
// thread stopped.
class ASourcePosition : public CXMediaSeeking {
public:
    explicit ASourcePosition(double rate = 1.0) : rate_(rate) {}

    // The stream that a change of position restarts (null: none yet).
    void Attach(mf::SourceStream* stream);

    mf::Result GetCapabilities(uint32_t* capabilities) override;
    mf::Result CheckCapabilities(uint32_t* capabilities) override;
    mf::Result IsFormatSupported(TimeFormat) override { return mf::kOk; }
    mf::Result SetTimeFormat(TimeFormat format) override;
    mf::Result GetTimeFormat(TimeFormat* format) override;
    mf::Result SetPositions(mf::RefTime* current, uint32_t currentFlags, mf::RefTime* stop,
                            uint32_t stopFlags) override;
    mf::Result GetCurrentPosition(mf::RefTime* current) override;
    mf::Result GetStopPosition(mf::RefTime* stop) override;
    mf::Result GetDuration(mf::RefTime* duration) override;
    mf::Result SetRate(double rate) override;
    mf::Result GetRate(double* rate) override;

    mf::RefTime Start() const;
    mf::RefTime Stop() const;
    double Rate() const;
    // The end of the clips handed over (0 for none).
    void SetStop(mf::RefTime stop);
    // Stream time of movie time `t`: (t − start) / rate.
    mf::RefTime ToStreamTime(mf::RefTime t) const;

protected:
    // After the new positions are stored, before the stream starts again
    // (application thread, no lock of this object held).
    virtual void OnPositionsChanged(mf::RefTime start) { (void)start; }

private:
    mutable std::mutex mutex_;
    mf::SourceStream* stream_ = nullptr;
    mf::RefTime start_ = 0;
    mf::RefTime stop_ = 0;
    double rate_;
    TimeFormat format_ = TimeFormat::kMediaTime;
};

} // namespace orvik
