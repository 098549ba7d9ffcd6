#include "engine/filters/AudioStream.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "engine/filters/AudioSource.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "media/MediaTrouble.h"
#include "model/VolumeList.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace orvik {

using namespace mf;

namespace {

void FillSilence(uint8_t* data, size_t bytes, const WaveFormat& format) {
    std::memset(data, format.bitsPerSample == 8 ? 128 : 0, bytes);
}

} // namespace

AudioStream::AudioStream(AudioSource& source, int number)
    : SourceStream(source, "Audio Stream 0"), source_(source) {
    (void)number; // the diagnostics name "AudioStream%d" is the thread's
}

AudioStream::~AudioStream() {
    StopThread();
}

void AudioStream::ApplyGain(int32_t from, int32_t to, uint8_t* data, int64_t frames,
                            const WaveFormat& format) {
    if (frames <= 0 || (from == 500 && to == 500))
        return;
    const int channels = format.channels;
    if (from == 0 && to == 0) {
        FillSilence(data, static_cast<size_t>(frames) * format.blockAlign, format);
        return;
    }
    // The gain of frame i is interpolated from the two ends, not summed up
    // from a truncated step: over a second of frames the step's truncation
    // would leave the ramp short of its end level and the next sample would
    // jump.
    const int64_t g0 = static_cast<int64_t>(from) * 16384 / 500;
    const int64_t g1 = static_cast<int64_t>(to) * 16384 / 500;
    auto gain = [&](int64_t i) { return g0 + (g1 - g0) * i / frames; };
    if (format.bitsPerSample == 8) {
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t g = gain(i);
            for (int c = 0; c < channels; ++c, ++data) {
                int64_t v = (g * (static_cast<int64_t>(*data) - 128)) >> 14;
                *data = static_cast<uint8_t>(std::clamp<int64_t>(v, -127, 127) + 128);
            }
        }
    } else if (format.bitsPerSample == 16) {
        auto* p = reinterpret_cast<int16_t*>(data);
        for (int64_t i = 0; i < frames; ++i) {
            const int64_t g = gain(i);
            for (int c = 0; c < channels; ++c, ++p) {
                int64_t v = (g * *p) >> 14;
                *p = static_cast<int16_t>(std::clamp<int64_t>(v, -32767, 32767));
            }
        }
    }
}

int32_t AudioStream::LevelAt(const VolumeList& list, RefTime t) {
    const std::vector<VolumeSetting>* points = list.Points();
    if (!points || points->empty())
        return VolumeSetting::kDefaultLevel;
    const auto& p = *points;
    size_t i = 0;
    while (i < p.size() && Timecode::ToMediaTime(p[i].time) < t)
        ++i;
    if (i == 0)
        return p.front().level;
    if (i == p.size())
        return p.back().level;
    const RefTime t0 = Timecode::ToMediaTime(p[i - 1].time);
    const RefTime t1 = Timecode::ToMediaTime(p[i].time);
    if (t1 <= t0)
        return p[i - 1].level;
    return static_cast<int32_t>((p[i - 1].level * (t1 - t) + p[i].level * (t - t0)) / (t1 - t0));
}

void AudioStream::ApplyEnvelope(const VolumeList& list, RefTime pos, uint8_t* data, int64_t frames,
                                const WaveFormat& format) {
    const int64_t rate = format.samplesPerSec;
    const RefTime end = pos + FramesToTime(frames, rate);
    const std::vector<VolumeSetting>* points = list.Points();
    RefTime t = pos;
    int64_t done = 0;
    // One ramp per stretch between the envelope's points: a point inside the
    // sample starts a new ramp, so no frame after it keeps the old gain.
    while (done < frames) {
        RefTime next = end;
        if (points) {
            for (const VolumeSetting& s : *points) {
                RefTime m = Timecode::ToMediaTime(s.time);
                if (m > t) {
                    next = std::min(next, m);
                    break;
                }
            }
        }
        int64_t upto = next >= end ? frames : std::min(frames, TimeToFrames(next - pos, rate));
        ApplyGain(LevelAt(list, t), LevelAt(list, next), data + done * format.blockAlign,
                  upto - done, format);
        done = std::max(done, upto);
        t = next;
        if (next >= end)
            break;
    }
}

Result AudioStream::OnThreadStart() {
    std::lock_guard lock(source_.lock_);
    position_ = source_.position_->Start();
    return kOk;
}

int64_t AudioStream::Silence(MediaSample& sample, RefTime target, const WaveFormat& format) {
    if (source_.movieLength_ > 0)
        target = std::min<RefTime>(target, source_.movieLength_);
    if (const RefTime stop = source_.position_->Stop(); stop > 0)
        target = std::min(target, stop); // a play up to a time
    if (position_ >= target)
        return 0;
    int64_t frames = static_cast<int64_t>(sample.Size() / format.blockAlign);
    if (position_ + FramesToTime(frames, format.samplesPerSec) > target)
        frames = TimeToFrames(target - position_, format.samplesPerSec);
    if (frames <= 0)
        return 0;
    FillSilence(sample.Pointer(), sample.Size(), format);
    return frames;
}

Result AudioStream::Stamp(MediaSample& sample, int64_t frames, const WaveFormat& format) {
    RefTime next = position_ + FramesToTime(frames, format.samplesPerSec);
    if (Failed(sample.SetActualDataLength(static_cast<size_t>(frames) * format.blockAlign)))
        LogMessage("AudioStream::SetActualDataLength\n");
    sample.SetTime(source_.position_->ToStreamTime(position_),
                   source_.position_->ToStreamTime(next));
    sample.SetSyncPoint(true);
    position_ = next;
    return kOk;
}

int64_t AudioStream::ReadClip(const Clip& clip, RefTime fileTime, int64_t frames, uint8_t* out,
                              const WaveFormat& format) {
    // A CD or MIDI clip made into a sound file plays that file (from its
    // start: the file holds just the clip's stretch).
    std::string name = clip.GetPlaybackFileName();
    if (!reader_ || name != readerName_) {
        reader_ = OpenMediaFile(name, MediaFile::kindAudio, 0);
        readerName_ = name;
    }
    if (!reader_->IsOpen()) {
        // A file that cannot be read is silence for its clip; the clips
        // after it still play.
        LogMessage("AudioStream: can't read file\n");
        return 0;
    }
    const int64_t got = reader_->ReadAudioAt(
        format, static_cast<uint32_t>(frames * format.blockAlign), out, fileTime, true);
    if (got == 0 && frames >= 32) {
        // Nothing where the file has sound for the whole read (damaged
        // since it was added): told, not only silent. A read of a few
        // frames at a clip's end may give none when converted to another
        // rate, and one past the file's last sample gives none at all.
        std::optional<WaveFormat> own = reader_->GetWaveFormat();
        if (own && own->samplesPerSec > 0 && format.samplesPerSec > 0 && fileTime >= 0) {
            const __int128 first =
                (static_cast<__int128>(fileTime) * own->samplesPerSec + 5000000) / 10000000;
            const __int128 wanted =
                static_cast<__int128>(frames) * own->samplesPerSec / format.samplesPerSec;
            if (first + wanted <= reader_->GetSampleCount())
                MediaTrouble::Sound(name, std::string());
        }
    }
    return got;
}

void AudioStream::Shape(uint8_t* data, int64_t frames, const WaveFormat& format) {
    if (source_.volumeList_)
        ApplyEnvelope(*source_.volumeList_, position_, data, frames, format);
}

Result AudioStream::FillBuffer(MediaSample& sample) {
    std::unique_lock lock(source_.lock_);
    const WaveFormat format = source_.type_.wave;
    if (format.blockAlign == 0 || sample.Size() < format.blockAlign)
        return kFail;
    const int64_t capacity = static_cast<int64_t>(sample.Size() / format.blockAlign);
    const Clip* clip = source_.FindClip(position_);
    if (!clip) {
        int64_t f = Silence(sample, source_.movieLength_, format);
        return f > 0 ? Stamp(sample, f, format) : kFalse;
    }
    const RefTime start = clip->GetMediaStart();
    const RefTime end = source_.PlayEnd(*clip);
    if (position_ < start) {
        if (int64_t f = Silence(sample, start, format))
            return Stamp(sample, f, format);
        position_ = start;
    }
    if (source_.playHint_ == 0) {
        // Sound is off: the stream ticks along silently.
        FillSilence(sample.Pointer(), 10u * format.blockAlign, format);
        Stamp(sample, 10, format);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(33));
        return kOk;
    }
    int64_t n = capacity;
    if (position_ + FramesToTime(n, format.samplesPerSec) > end)
        n = TimeToFrames(end - position_, format.samplesPerSec);
    if (n <= 0)
        n = 10;
    n = std::min(n, capacity);
    const RefTime fileTime = clip->GetMediaOffset() + (position_ - start);
    int64_t got = ReadClip(*clip, fileTime, n, sample.Pointer(), format);
    if (got <= 0) {
        FillSilence(sample.Pointer(), static_cast<size_t>(n) * format.blockAlign, format);
        got = n;
    }
    got = std::min(got, n);
    Shape(sample.Pointer(), got, format);
    return Stamp(sample, got, format);
}

} // namespace orvik
