#pragma once

#include "base/RefPtr.h"
#include "platform/avi/WaveFormat.h"
#include "platform/mf/SourceStream.h"

#include <cstdint>
#include <string>

namespace orvik {

class AudioSource;
class Clip;
class MediaFile;
class VolumeList;

// The stream of an AudioSource. Its position and open reader are used by its
// thread under the source's lock.
class AudioStream : public mf::SourceStream {
public:
    AudioStream(AudioSource& source, int number);
    ~AudioStream() override;

    // Scales `frames` frames of `format` at `data` by the gain going from
    // level `from` to level `to` (500 unchanged, 0 silence); a segment of
    // no frames is left alone.
    static void ApplyGain(int32_t from, int32_t to, uint8_t* data, int64_t frames,
                          const WaveFormat& format);
    // Applies `list` to `frames` frames of `format` that start at movie
    // time `pos`, segment by segment between the envelope's points.
    static void ApplyEnvelope(const VolumeList& list, mf::RefTime pos, uint8_t* data,
                              int64_t frames, const WaveFormat& format);
    // The envelope's level at media time `t`, interpolated in media time.
    static int32_t LevelAt(const VolumeList& list, mf::RefTime t);

protected:
    mf::Result OnThreadStart() override;
    mf::Result FillBuffer(mf::MediaSample& sample) override;
    // Under the source's lock, on the stream's thread: the sound of `clip`
    // from `fileTime` in its file, up to `frames` frames into `out`; the
    // frames made (0: silence for the clip's stretch).
    virtual int64_t ReadClip(const Clip& clip, mf::RefTime fileTime, int64_t frames, uint8_t* out,
                             const WaveFormat& format);
    // Under the source's lock: shapes `frames` frames just made at the
    // stream's position (the track's envelope).
    virtual void Shape(uint8_t* data, int64_t frames, const WaveFormat& format);

private:
    // Silence from the position up to `target` (clipped to the movie
    // length); the frames made, 0 when none.
    int64_t Silence(mf::MediaSample& sample, mf::RefTime target, const WaveFormat& format);
    mf::Result Stamp(mf::MediaSample& sample, int64_t frames, const WaveFormat& format);

    AudioSource& source_;
    mf::RefTime position_ = 0;
    RefPtr<MediaFile> reader_;
    std::string readerName_;
};

} // namespace orvik
