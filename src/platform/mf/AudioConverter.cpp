/*
 * A transform filter that resamples and converts PCM through one SwrContext. StartStreaming builds
 * the context from the two connection types and resets the counters. Transform counts the input
 * frames, and Convert writes what the resampler makes, capped so the running output never passes
 * the rounded exact count. EndOfStream drains the rest and pads with silence up to that count.
 * Sample times are a base from the first stamped input plus the output frames so far, and EndFlush
 * resets both the resampler and the counters.
 */
#include "platform/mf/AudioConverter.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cstring>

namespace orvik::mf {

namespace {

AVSampleFormat SampleFormatOf(const WaveFormat& f) {
    // Only 8 and 16 bits pass Readable, so anything that is not 8 bits is signed 16-bit.
    return f.bitsPerSample == 8 ? AV_SAMPLE_FMT_U8 : AV_SAMPLE_FMT_S16;
}

} // namespace

AudioConverter::~AudioConverter() {
    swr_free(&swr_);
}

bool AudioConverter::Readable(const MediaType& type) {
    // Accepts 8 or 16 bits, one or two channels, and 1 to 384000 Hz.
    return type.IsPcm() && (type.wave.bitsPerSample == 8 || type.wave.bitsPerSample == 16) &&
           (type.wave.channels == 1 || type.wave.channels == 2) && type.wave.samplesPerSec > 0 &&
           type.wave.samplesPerSec <= 384000;
}

Result AudioConverter::CheckInputType(const MediaType& in) {
    return Readable(in) ? kOk : kTypeNotAccepted;
}

Result AudioConverter::CheckTransform(const MediaType& in, const MediaType& out) {
    if (!Readable(out))
        return kTypeNotAccepted;
    // Nothing to convert is left to a direct connection.
    return out.wave == in.wave ? kTypeNotAccepted : kOk;
}

Result AudioConverter::GetOutputType(int position, MediaType& out) {
    if (position != 0)
        return kFalse;
    // Only one type is offered, 44.1 kHz stereo 16-bit; any position other than 0 ends the list.
    out = MediaType::Audio(WaveFormat::MakePcm(44100, 2, 16));
    return kOk;
}

Result AudioConverter::DecideOutputBuffers(AllocatorProperties& properties) {
    MediaType out = output_.ConnectionMediaType();
    MediaType in = input_.ConnectionMediaType();
    // Room for one second of input converted, and the resampler's delay.
    uint64_t frames = static_cast<uint64_t>(out.wave.samplesPerSec) * 11 / 10 + 4096;
    // Example for 22050 to 44100 Hz stereo 16-bit: 44100 × 11 / 10 + 4096 = 52606 frames, 210424
    // bytes at blockAlign 4; when downsampling, one output second plus the delay suffices.
    if (in.wave.samplesPerSec > out.wave.samplesPerSec)
        frames = static_cast<uint64_t>(out.wave.samplesPerSec) + 4096;
    properties.buffers = 4;
    properties.bufferSize = frames * out.wave.blockAlign;
    return kOk;
}

Result AudioConverter::StartStreaming() {
    // The formats are copied here for Convert, which reads them on every sample.
    in_ = input_.ConnectionMediaType().wave;
    out_ = output_.ConnectionMediaType().wave;
    // A context from an earlier run is freed first; swr_alloc_set_opts2 allocates a new one into
    // swr_.
    swr_free(&swr_);
    AVChannelLayout inLayout, outLayout;
    av_channel_layout_default(&inLayout, in_.channels);
    av_channel_layout_default(&outLayout, out_.channels);
    int r = swr_alloc_set_opts2(
        &swr_, &outLayout, SampleFormatOf(out_), static_cast<int>(out_.samplesPerSec), &inLayout,
        SampleFormatOf(in_), static_cast<int>(in_.samplesPerSec), 0, nullptr);
    if (r < 0 || swr_init(swr_) < 0) {
        swr_free(&swr_);
        return kFail;
    }
    // With no base yet, the next sample's time decides it.
    Reset();
    return kOk;
}

void AudioConverter::StopStreaming() {
    swr_free(&swr_);
}

void AudioConverter::Reset() {
    // Closing and reinitialising drops the samples buffered in the resampler but keeps its
    // options.
    if (swr_) {
        swr_close(swr_);
        swr_init(swr_);
    }
    haveBase_ = false;
    base_ = 0;
    inFrames_ = 0;
    outFrames_ = 0;
}

int64_t AudioConverter::Convert(const uint8_t* input, int inFrames, MediaSample& out,
                                bool draining) {
    // The number of whole output frames the sample can hold.
    int room = static_cast<int>(out.Size() / out_.blockAlign);
    uint8_t* dst = out.Pointer();
    const uint8_t* src = input;
    // A null input with zero frames asks the resampler for what it still holds; a negative answer
    // counts as nothing made.
    int made = swr_convert(swr_, &dst, room, input ? &src : nullptr, inFrames);
    if (made < 0)
        made = 0;
    // inFrames_ × out rate ÷ in rate, rounded to nearest: 1001 frames from 22050 to 44100 gives
    // 2002, and 1 frame from 44100 to 22050 gives (22050 + 22050) / 44100 = 1.
    int64_t expected = (inFrames_ * out_.samplesPerSec + in_.samplesPerSec / 2) / in_.samplesPerSec;
    // Never past the exact count; at the end, silence up to it.
    int64_t allowed = std::max<int64_t>(0, expected - outFrames_);
    int64_t frames = std::min<int64_t>(made, allowed);
    // Pads only when draining, and only as far as the sample has room; 8-bit silence is the
    // midpoint 128, 16-bit silence is 0.
    if (draining && frames < allowed) {
        int64_t pad = std::min<int64_t>(allowed - frames, room - frames);
        uint8_t silence = out_.bitsPerSample == 8 ? 128 : 0;
        std::memset(dst + frames * out_.blockAlign, silence, pad * out_.blockAlign);
        frames += pad;
    }
    // Both times come from cumulative frame counts, so consecutive samples abut and rounding
    // errors do not add up from sample to sample.
    RefTime start = base_ + FramesToTime(outFrames_, out_.samplesPerSec);
    outFrames_ += frames;
    RefTime stop = base_ + FramesToTime(outFrames_, out_.samplesPerSec);
    out.SetTime(start, stop);
    out.SetActualDataLength(frames * out_.blockAlign);
    // Every output sample is marked as a sync point.
    out.SetSyncPoint(true);
    return frames;
}

Result AudioConverter::Transform(MediaSample& in, MediaSample& out) {
    if (!swr_)
        return kUnexpected;
    RefTime start = 0, stop = 0;
    // Only the first sample's time sets the base; a later discontinuity keeps the existing base,
    // and an untimed first sample leaves it at 0.
    if (!haveBase_ || in.IsDiscontinuity()) {
        if (!haveBase_ && in.GetTime(start, stop))
            base_ = start;
        haveBase_ = true;
    }
    int frames = static_cast<int>(in.ActualDataLength() / in_.blockAlign);
    // Input is counted before converting, so the expected total already includes this sample.
    inFrames_ += frames;
    int64_t made = Convert(in.Pointer(), frames, out, false);
    // kFalse when this sample gave no output frame, as while the resampler fills its delay.
    return made > 0 ? kOk : kFalse;
}

Result AudioConverter::EndOfStream(InputPin& pin) {
    // What the resampler still holds goes out before the end.
    SamplePtr out;
    bool deliver = false;
    // The delivery buffer is fetched before the streaming lock is taken, and it is delivered after
    // the lock is released.
    if (Succeeded(output_.GetDeliveryBuffer(out))) {
        std::lock_guard lock(streamingMutex_);
        // Draining happens only while streaming with a live context; the base class then passes
        // the end downstream.
        deliver = streaming_ && swr_ && Convert(nullptr, 0, *out, true) > 0;
    }
    if (deliver)
        output_.Deliver(*out);
    out.reset();
    return TransformFilter::EndOfStream(pin);
}

Result AudioConverter::EndFlush(InputPin& pin) {
    {
        std::lock_guard lock(streamingMutex_);
        // A flush restarts the resampler and the timing, so the next sample sets a new base.
        Reset();
    }
    return TransformFilter::EndFlush(pin);
}

} // namespace orvik::mf
