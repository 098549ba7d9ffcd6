#pragma once

#include "platform/mf/OutputPin.h"
#include "platform/sys/WorkerThread.h"

#include <functional>

namespace orvik::mf {

// An output pin of a source filter with a streaming thread of its own: the
// thread takes a buffer, has FillBuffer fill it and delivers it, until
// FillBuffer answers kFalse (the end: end of stream is delivered) or fails
// (end of stream is still delivered, then the error is reported to the
// graph as kEcErrorAbort with the result). A delivery answered with
// kFlushing goes on; end of stream, not negotiated or an error from
// downstream stop the pushing (the last two are reported).
//
// The derived class must call StopThread in its destructor: the thread
// calls its FillBuffer. FillBuffer, OnThreadStart and OnThreadStop run on
// the stream's thread with no framework lock held.
class SourceStream : public OutputPin {
public:
    SourceStream(BaseFilter& filter, std::string name);
    ~SourceStream() override;

    // Started by the source filter when it leaves the stopped state, stopped
    // when it returns to it.
    Result StartThread();
    Result StopThread();
    // The first of the three steps of stopping: the stop state and a wake.
    void RequestStopOnly() { thread_.RequestStop(); }
    bool ThreadRunning() const { return thread_.Running(); }

    // A change of position while streaming: begin-flush downstream (which
    // lets a thread blocked there go), stop the thread, make the change,
    // end-flush, and start the thread again if it ran.
    Result Reposition(const std::function<void()>& change);

protected:
    // kOk: deliver the sample; kFalse: the stream has ended; failure: error.
    virtual Result FillBuffer(MediaSample& sample) = 0;
    virtual Result OnThreadStart() { return kOk; }
    virtual void OnThreadStop() {}

private:
    void Loop(WorkerState& state);

    WorkerThread thread_;
};

} // namespace orvik::mf
