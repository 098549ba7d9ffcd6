#pragma once

#include "platform/avi/BitmapInfoHeader.h"
#include "platform/avi/WaveFormat.h"
#include "platform/mf/RefTime.h"

#include <cstdint>
#include <string>
#include <vector>

namespace orvik::mf {

enum class MajorType { kNone, kVideo, kAudio, kMidi, kStream };
enum class FormatType { kNone, kVideoInfo, kWaveFormat };

// The picture format of a video type: data rates, the frame duration and
// the picture header.
struct VideoInfo {
    uint32_t bitRate = 0;
    uint32_t bitErrorRate = 0;
    RefTime avgTimePerFrame = 0;
    BitmapInfoHeader header;

    bool operator==(const VideoInfo& o) const {
        const BitmapInfoHeader& a = header;
        const BitmapInfoHeader& b = o.header;
        return bitRate == o.bitRate && avgTimePerFrame == o.avgTimePerFrame && a.width == b.width &&
               a.height == b.height && a.planes == b.planes && a.bitCount == b.bitCount &&
               a.compression == b.compression && a.sizeImage == b.sizeImage;
    }
};

// A media type: major type, subtype and format. Subtypes are four-character
// codes: for video the picture compression (the uncompressed kinds have
// codes of their own below), for sound the format tag in the low 16 bits.
// A video type carries a VideoInfo, a sound type a WaveFormat.
class MediaType {
public:
    // Uncompressed picture subtypes (bottom-up rows of 4-byte-aligned
    // lines, as the picture header describes them).
    static constexpr uint32_t kRgb24 = 0xE4000018;
    static constexpr uint32_t kRgb32 = 0xE4000020;
    static constexpr uint32_t kArgb32 = 0xE4000120;
    // Planar and packed YUV by their four-character codes.
    static constexpr uint32_t kI420 = 0x30323449; // 'I420'
    static constexpr uint32_t kYv12 = 0x32315659; // 'YV12'
    static constexpr uint32_t kYuy2 = 0x32595559; // 'YUY2'
    // The byte stream of a multiplexed file (AVI) and the MIDI stream.
    static constexpr uint32_t kAvi = 0x20495641;        // 'AVI '
    static constexpr uint32_t kMidiStream = 0x4944494D; // 'MIDI'

    MediaType() = default;

    // Video of `subtype`, `width` × `height` (height > 0: bottom-up), `bits`
    // per pixel, one frame lasting `frameDuration`.
    static MediaType Video(uint32_t subtype, int32_t width, int32_t height, uint16_t bits,
                           RefTime frameDuration);
    // Sound in `format` (its tag is the subtype).
    static MediaType Audio(const WaveFormat& format);
    static MediaType Midi();
    static MediaType Stream(uint32_t subtype);

    MajorType major = MajorType::kNone;
    uint32_t subtype = 0;
    FormatType formatType = FormatType::kNone;
    bool fixedSizeSamples = false;
    bool temporalCompression = false;
    uint32_t sampleSize = 0; // bytes of one sample when fixed, else 0
    VideoInfo video;         // when formatType is kVideoInfo
    WaveFormat wave;         // when formatType is kWaveFormat

    bool IsVideo() const { return major == MajorType::kVideo; }
    bool IsAudio() const { return major == MajorType::kAudio; }
    bool IsPcm() const {
        return IsAudio() && formatType == FormatType::kWaveFormat && wave.IsPcm();
    }
    // Uncompressed RGB of 24 or 32 bits.
    bool IsRgb() const;
    // The frame duration of a video type (0 when it gives none).
    RefTime FrameDuration() const {
        return formatType == FormatType::kVideoInfo ? video.avgTimePerFrame : 0;
    }

    // Names for the format key and the log: "Video", "Audio", "Midi",
    // "Stream"; "RGB24", "I420", "PCM", "MPEG1", "MP3", a four-character
    // code; "VideoInfo", "WaveFormatEx", "None".
    const char* MajorName() const;
    std::string SubtypeName() const;
    const char* FormatName() const;
    // One line for the log: major / subtype / format and the main numbers.
    std::string Describe() const;

    bool operator==(const MediaType& other) const;
};

} // namespace orvik::mf
