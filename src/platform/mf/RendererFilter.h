#pragma once

#include "platform/mf/BaseFilter.h"
#include "platform/mf/ClockAlarm.h"
#include "platform/mf/ConditionSink.h"
#include "platform/mf/PosPassThru.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace orvik::mf {

// The base of renderers and writers: one input pin. While paused it holds
// the first sample it gets (the graph's pause completes then) and blocks the
// stream; while running it presents each sample at its stream time on the
// graph's clock (at once without a clock: file output runs as fast as it
// can) and counts the samples that came after their time. Begin-flush and
// stop let a held or waiting sample go at once. The end of stream becomes
// the graph's completion event once per run, when running.
//
// Receive waits on the upstream streaming thread under no filter lock but
// its own wait lock, which is let go before DoRenderSample and before any
// event goes to the graph.
class RendererFilter : public BaseFilter {
public:
    RendererFilter(std::string className, std::string pinName = "In");
    ~RendererFilter() override;

    int PinCount() const override { return 1; }
    Pin* GetPin(int index) override { return index == 0 ? &input_ : nullptr; }
    InputPin& Input() { return input_; }

    Result Stop() override;
    Result Pause() override;
    Result Run(RefTime start) override;
    Result GetState(int timeoutMs, FilterState* state) override;
    bool TakesPartInCompletion() override { return input_.IsConnected(); }
    void* QueryInterface(const InterfaceId& id) override;

    Result CheckMediaType(Pin& pin, const MediaType& type) override;
    Result GetMediaType(Pin& pin, int position, MediaType& type) override;
    Flow Receive(InputPin& pin, MediaSample& sample) override;
    Result EndOfStream(InputPin& pin) override;
    Result BeginFlush(InputPin& pin) override;
    Result EndFlush(InputPin& pin) override;

    int64_t RenderedSamples() const { return rendered_.load(); }
    int64_t LateSamples() const { return late_.load(); }
    // Pauses completed by a sample arriving (one a pause or a seek).
    int64_t Prerolls() const { return prerolls_.load(); }
    // The stream times of the first late samples (at most kLateTimesKept)
    // and how late each came, to tell where a stream falls behind.
    struct Lateness {
        RefTime start;
        RefTime behind;
    };
    static constexpr size_t kLateTimesKept = 200;
    std::vector<Lateness> LateTimes() const;
    // True while a sample is held (paused) or waits for its time.
    bool HoldsSample() const;
    int64_t CompletionsSent() const { return completions_.load(); }
    // Sees every sample just before it is presented, on the streaming
    // thread (a headless run writes the frames or the sound it is given).
    // Set while the graph is stopped or paused.
    using SampleTap = std::function<void(MediaSample&)>;
    void SetSampleTap(SampleTap tap);
    // Sees the sample a paused renderer holds, once per pause or seek, on
    // the streaming thread: the picture a paused video window shows (after
    // a seek or a frame step). Set while the graph is stopped or paused.
    void SetPrerollTap(SampleTap tap);
    // Samples presented more than this after their time count as late.
    void SetLateThreshold(RefTime threshold) { lateThreshold_ = threshold; }

protected:
    virtual Result CheckInputType(const MediaType& type) = 0;
    // The types the renderer prefers, offered to an upstream pin.
    virtual Result GetPreferredType(int, MediaType&) { return kFalse; }
    // Presents one sample (the upstream streaming thread, no lock held).
    virtual Result DoRenderSample(MediaSample& sample) = 0;
    // The end of the stream reached the renderer (the streaming thread, no
    // lock held), before the completion is sent.
    virtual void OnEndOfStream() {}
    // Samples later than this behind their time count as late.
    virtual RefTime LateThreshold() const { return lateThreshold_.load(); }

    InputPin input_;
    PosPassThru seeking_;

private:
    // Sends the completion when the stream has ended while running; called
    // with the wait lock held, answers whether to send it after letting go.
    bool TakeCompletionLocked();

    std::shared_ptr<ConditionSink> sync_ = std::make_shared<ConditionSink>();
    // Under sync_->mutex:
    bool holding_ = false;
    bool prerolled_ = false;
    bool flushing_ = false;
    bool endOfStream_ = false;
    bool completed_ = false;
    ClockAdvice alarm_; // the sample's time, while Receive waits for it
    std::atomic<int64_t> rendered_{0};
    std::atomic<int64_t> late_{0};
    std::atomic<int64_t> prerolls_{0};
    std::vector<Lateness> lateTimes_; // under sync_->mutex
    std::atomic<int64_t> completions_{0};
    std::atomic<RefTime> lateThreshold_{0};
    std::mutex tapMutex_;
    SampleTap tap_;
    SampleTap prerollTap_;
};

} // namespace orvik::mf
