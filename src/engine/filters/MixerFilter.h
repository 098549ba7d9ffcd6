#pragma once

#include "base/RefPtr.h"
#include "engine/filters/ClipFeed.h"
#include "engine/filters/IMixer.h"
#include "engine/filters/MixerInputPin.h"
#include "engine/filters/MixerPosPassThru.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "platform/mf/BaseFilter.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace orvik {

// The base of the filters that join several streams (video mixer, audio
// mixer, keyer, multiplexor): a time-ordered merge gate. Each input holds at
// most one pending sample; nothing is released until every connected input
// has a sample pending or has ended; then Process decides. A released
// sample is delivered by its own input's thread, never by another.
//
// Threads: each input's upstream streaming thread enters Process under the
// filter lock and waits on the filter's condition outside it; seeks (the
// application thread) hold the lock while they flip the flushing state and
// the gates, and hold no lock while they flush downstream or seek
// upstream. No lock is held while a sample, a flush or an end of stream is
// passed downstream.
class MixerFilter : public mf::Answering<mf::BaseFilter, IMixer> {
public:
    MixerFilter(std::string name, int inputs);
    ~MixerFilter() override;

    int PinCount() const override;
    mf::Pin* GetPin(int index) override;
    MixerInputPin& Input(int index) { return *inputs_[static_cast<size_t>(index)]; }
    int InputCount() const { return static_cast<int>(inputs_.size()); }
    mf::OutputPin& Output() { return output_; }

    void* QueryInterface(const mf::InterfaceId& id) override;
    void* PinQueryInterface(mf::Pin& pin, const mf::InterfaceId& id) override;
    mf::Result Stop() override;
    mf::Result Run(mf::RefTime start) override;

    mf::Result CheckMediaType(mf::Pin& pin, const mf::MediaType& type) override;
    mf::Result GetMediaType(mf::Pin& pin, int position, mf::MediaType& type) override;
    mf::Result CompleteConnect(mf::Pin& pin, mf::Pin& peer) override;
    mf::Result DecideBufferSize(mf::OutputPin& pin, mf::AllocatorProperties& properties) override;
    mf::Flow Receive(mf::InputPin& pin, mf::MediaSample& sample) override;
    mf::Result EndOfStream(mf::InputPin& pin) override;
    mf::Result BeginFlush(mf::InputPin& pin) override;
    mf::Result EndFlush(mf::InputPin& pin) override;
    mf::Result NewSegment(mf::InputPin& pin, mf::RefTime start, mf::RefTime stop,
                          double rate) override;
    mf::Result Notify(mf::OutputPin& pin, const mf::Quality& quality) override;

    mf::Result SetSuggestedMediaType(const mf::MediaType& type) override;
    mf::Result SetClipList(ClipList* feed) override;

    // A seek through the output's seeking (application thread).
    mf::Result Seek(mf::RefTime* current, uint32_t currentFlags, mf::RefTime* stop,
                    uint32_t stopFlags);
    // One more input, "Input%d" (while stopped).
    mf::Result AddInput();
    // Whether input `input`'s thread waits at the seek gate (tests, log).
    bool HeldAtGate(int input);

protected:
    // The merge step, under the filter lock.
    virtual void Process();
    // The stop of a sample as the merge sees it (the audio mixer counts its
    // frames).
    virtual mf::RefTime InputStop(MixerInputPin& pin, mf::MediaSample& sample, mf::RefTime start,
                                  mf::RefTime stop);
    // Under the lock, when a sample becomes pending.
    virtual void OnPending(MixerInputPin& pin) { (void)pin; }
    // Under the lock, at a seek.
    virtual void OnSeek() {}
    // On the thread that forwards the end of stream, no lock held, before
    // the end of stream goes downstream.
    virtual void BeforeEndOfStream() {}
    // Which of two pending inputs with equal starts goes first.
    virtual bool LaterStopFirst() const { return false; }

    // Under the lock, at the start of a merge step: the input to serve, or
    // null when none is (flushing, not every input ready, or every input
    // ended: then the end is made due).
    MixerInputPin* Next();
    // With the lock held by `lock`: sends the due end downstream (the lock
    // let go first).
    mf::Result DeliverEndIfDue(std::unique_lock<std::mutex>& lock);
    void Align(MixerInputPin& pin);
    void Discard(MixerInputPin& pin);
    virtual void Deliver(MixerInputPin& pin);
    // The movie times of stream times (segment start and rate of the seek).
    mf::RefTime MovieTime(mf::RefTime streamTime) const;
    double Rate() const;
    mf::RefTime SegmentStart() const;

    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<MixerInputPin>> inputs_;
    mf::OutputPin output_;
    std::unique_ptr<MixerPosPassThru> passThru_;
    std::optional<mf::MediaType> suggested_;

    std::mutex clipMutex_;
    ClipFeed clips_; // under clipMutex_

    // Under mutex_:
    bool flushing_ = false;
    bool gatesClosed_ = false;
    bool endDue_ = false; // every input has ended: the end goes downstream
    bool discontinuity_ = false;
    bool mixing_ = false;
    int currentPin_ = -1;

private:
    bool Leaving(const MixerInputPin& pin) const;
    // The input to serve, or null (not everyone is ready); `ending` tells
    // that only ended inputs remain.
    MixerInputPin* Select(bool* ending);
    // When every input has ended: the end is due.
    void HandleEnd();
};

} // namespace orvik
