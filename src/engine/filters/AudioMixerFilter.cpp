/*
 * Sums the overlapping PCM of several input pins and re-blocks the result into equal output
 * buffers. InputStop fixes the shared format from the first input that has one, and sets each
 * sample's stop from its length. Process takes the next pending pin, adds every other pending pin
 * that overlaps it into it, and trims what those pins have given. It then drops anything before
 * the last delivered end and hands the pin to Deliver. Deliver gathers the bytes in buffer_ and
 * sends whole blocks timed from runningTime_. OnSeek restarts the blocking, and BeforeEndOfStream
 * flushes what is left.
 */
#include "engine/filters/AudioMixerFilter.h"

#include "engine/filters/FilterFailure.h"
#include "engine/filters/InstanceName.h"

#include "base/DiagnosticsLog.h"

#include <algorithm>
#include <cstring>

namespace orvik {

using namespace mf;

namespace {} // namespace

AudioMixerFilter::AudioMixerFilter() : Answering(InstanceName<AudioMixerFilter>("AudMxr"), 0) {}

Result AudioMixerFilter::DecideBufferSize(OutputPin& pin, AllocatorProperties& properties) {
    // One buffer of a second for the last, partial block.
    const WaveFormat& f = pin.ConnectionMediaType().wave;
    properties.buffers = 1;
    // For 16-bit stereo at 44100 Hz the block align is 4, giving 176400 bytes; 4096 is the floor
    // for tiny formats.
    properties.bufferSize =
        std::max<size_t>(static_cast<size_t>(f.blockAlign) * f.samplesPerSec, 4096);
    return kOk;
}

void AudioMixerFilter::MixInto(uint8_t* dst, const uint8_t* src, int64_t frames,
                               const WaveFormat& format) {
    const int64_t values = frames * format.channels;
    // 8-bit samples are unsigned and centred on 128, so 200 + 100 − 128 gives 172, and sums beyond
    // the range clamp to 0 or 255.
    if (format.bitsPerSample == 8) {
        for (int64_t i = 0; i < values; ++i)
            dst[i] = static_cast<uint8_t>(std::clamp(dst[i] + src[i] - 128, 0, 255));
    } else if (format.bitsPerSample == 16) {
        auto* d = reinterpret_cast<int16_t*>(dst);
        const auto* s = reinterpret_cast<const int16_t*>(src);
        for (int64_t i = 0; i < values; ++i)
            d[i] = static_cast<int16_t>(std::clamp(d[i] + s[i], -32767, 32767));
    }
}

int64_t AudioMixerFilter::Frames(RefTime t) const {
    return TimeToFrames(t, format_.samplesPerSec);
}

RefTime AudioMixerFilter::Time(int64_t frames) const {
    return FramesToTime(frames, format_.samplesPerSec);
}

RefTime AudioMixerFilter::InputStop(MixerInputPin& pin, MediaSample& sample, RefTime start,
                                    RefTime) {
    WaveFormat f = pin.ConnectionMediaType().wave;
    // Without a block align or a rate the length cannot be converted, so the stop equals the
    // start.
    if (f.blockAlign == 0 || f.samplesPerSec == 0)
        return start;
    {
        // Every input's thread comes here: the format is read and set under
        // the filter lock.
        std::lock_guard lock(mutex_);
        if (format_.blockAlign == 0)
            format_ = f;
    }
    // For example, 4410 bytes at a block align of 4 give 1102 whole frames.
    return start + FramesToTime(sample.ActualDataLength() / f.blockAlign, f.samplesPerSec);
}

bool AudioMixerFilter::TrimStart(MixerInputPin& pin, RefTime t) {
    // A pin that ends at or before t keeps nothing, and its sample is left untouched.
    if (pin.stop <= t)
        return false;
    const size_t ba = format_.blockAlign;
    const size_t length = pin.sample->ActualDataLength();
    // The bytes to cut are the frames from the pin's start to t, times the block align, clamped to
    // the data present: 10 ms at 44100 Hz gives 441 frames, or 1764 bytes.
    const size_t cut =
        std::min(length, static_cast<size_t>(std::max<int64_t>(Frames(t - pin.start), 0)) * ba);
    // memmove is used because the source and destination overlap within the same buffer.
    std::memmove(pin.sample->Pointer(), pin.sample->Pointer() + cut, length - cut);
    pin.sample->SetActualDataLength(length - cut);
    pin.start = t;
    pin.sample->SetTime(pin.start, pin.stop);
    return length - cut > 0;
}

void AudioMixerFilter::Process() {
    MixerInputPin* p = Next();
    if (!p)
        return;
    const size_t ba = format_.blockAlign;
    bool discarded = false;
    for (auto& up : inputs_) {
        MixerInputPin& q = *up;
        // The pin itself, idle pins and pins starting after p ends are skipped.
        if (&q == p || !q.IsPending() || q.start >= p->stop)
            continue;
        mixing_ = true;
        const RefTime from = std::max(p->start, q.start), to = std::min(p->stop, q.stop);
        int64_t n = Frames(to - from);
        const int64_t atP = Frames(from - p->start), atQ = Frames(from - q.start);
        // The count is also limited to the frames each sample actually holds from its offset.
        n = std::min({n, static_cast<int64_t>(p->sample->ActualDataLength() / ba) - atP,
                      static_cast<int64_t>(q.sample->ActualDataLength() / ba) - atQ});
        if (n > 0)
            MixInto(p->sample->Pointer() + atP * ba, q.sample->Pointer() + atQ * ba, n, format_);
        // q keeps only what follows the mixed stretch, and is discarded when nothing is left.
        if (!TrimStart(q, to)) {
            Discard(q);
            discarded = true;
        }
    }
    // p stays pending for a later call, and mixing_ stays true. A surviving q now starts at p's
    // stop, so the `q.start >= p->stop` test skips it and nothing is added twice.
    if (discarded)
        return;
    mixing_ = false;
    // Any part of p before the end of the last delivered sample is cut off, so the output never
    // overlaps itself.
    if (p->start >= lastEnd_ || TrimStart(*p, lastEnd_)) {
        lastEnd_ = p->stop;
        Deliver(*p);
    } else {
        Discard(*p);
    }
}

void AudioMixerFilter::Deliver(MixerInputPin& pin) {
    if (!pin.IsPending())
        return;
    MediaSample& s = *pin.sample;
    const size_t ba = format_.blockAlign;
    // An empty sample, or a format not yet known, is dropped.
    if (s.ActualDataLength() == 0 || ba == 0) {
        Discard(pin);
        return;
    }
    if (first_) {
        // The block size is the sample's capacity rounded down to whole frames, and output time
        // starts at the first delivered pin's start.
        bufferSize_ = ba * (s.Size() / ba);
        buffer_.clear();
        runningTime_ = pin.start;
        first_ = false;
    }
    buffer_.insert(buffer_.end(), s.Pointer(), s.Pointer() + s.ActualDataLength());
    // Until a full block has gathered, the sample is released without being sent.
    if (buffer_.size() < bufferSize_) {
        Discard(pin); // absorbed into the block
        return;
    }
    // A sample smaller than the block size takes what fits; the rest waits
    // for the next one, so no byte is lost and times stay continuous.
    const size_t out = std::min(bufferSize_, ba * (s.Size() / ba));
    std::memcpy(s.Pointer(), buffer_.data(), out);
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(out));
    s.SetActualDataLength(out);
    // Times come from runningTime_, not from the pin, so the output stays continuous: 176400 bytes
    // at a block align of 4 give 44100 frames, one second at 44100 Hz.
    pin.start = runningTime_;
    pin.stop = runningTime_ + Time(static_cast<int64_t>(out / ba));
    runningTime_ = pin.stop;
    s.SetTime(pin.start, pin.stop);
    // A pending discontinuity is marked on the next sample sent and then cleared.
    s.SetDiscontinuity(std::exchange(discontinuity_, false));
    // The state change and the notification wake the threads waiting on changed_.
    pin.state = MixerInputPin::kRelease;
    changed_.notify_all();
}

void AudioMixerFilter::OnSeek() {
    // Clearing first_ makes the next delivered pin set a new block size and running time.
    lastEnd_ = 0;
    buffer_.clear();
    first_ = true;
}

void AudioMixerFilter::BeforeEndOfStream() {
    for (;;) {
        std::vector<uint8_t> rest;
        RefTime start;
        size_t ba;
        {
            std::lock_guard lock(mutex_);
            ba = format_.blockAlign;
            // The loop ends once buffer_ is empty.
            if (buffer_.empty() || ba == 0)
                return;
            // The bytes are taken under the lock, and the delivery buffer is fetched outside it.
            rest.swap(buffer_);
            start = runningTime_;
        }
        SamplePtr sample;
        Result r = output_.GetDeliveryBuffer(sample);
        if (Failed(r)) {
            LogFilterFailure(r, "AudioMixerFilter::GetDeliveryBuffer");
            return;
        }
        // Only whole frames that fit in the delivery buffer are copied.
        size_t n = std::min(rest.size(), ba * (sample->Size() / ba));
        std::memcpy(sample->Pointer(), rest.data(), n);
        sample->SetActualDataLength(n);
        RefTime stop;
        {
            std::lock_guard lock(mutex_);
            stop = start + Time(static_cast<int64_t>(n / ba));
            runningTime_ = stop;
            // What did not fit goes first next time round.
            buffer_.insert(buffer_.begin(), rest.begin() + static_cast<std::ptrdiff_t>(n),
                           rest.end());
            sample->SetDiscontinuity(std::exchange(discontinuity_, false));
        }
        sample->SetTime(start, stop);
        sample->SetSyncPoint(true);
        // The flush stops at the first flow result that is not OK.
        if (output_.Deliver(*sample) != Flow::kOk)
            return;
    }
}

} // namespace orvik
