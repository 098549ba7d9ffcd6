/*
 * Builds media types for video, sound, MIDI and plain streams, names their parts for the log, and
 * compares them. Video derives the header's compression and image size, the fixed-size flag and
 * the bit rate from its arguments. Audio takes everything from the wave format.
 */
#include "platform/mf/MediaType.h"

#include "platform/avi/FourCC.h"

#include <algorithm>
#include <cstdio>

namespace orvik::mf {

MediaType MediaType::Video(uint32_t subtype, int32_t width, int32_t height, uint16_t bits,
                           RefTime frameDuration) {
    MediaType t;
    t.major = MajorType::kVideo;
    t.subtype = subtype;
    t.formatType = FormatType::kVideoInfo;
    t.video.avgTimePerFrame = frameDuration;
    BitmapInfoHeader& h = t.video.header;
    h.width = width;
    h.height = height;
    h.bitCount = bits;
    bool rgb = subtype == kRgb24 || subtype == kRgb32 || subtype == kArgb32;
    // RGB subtypes store compression 0; every other subtype stores itself as the compression code.
    h.compression = rgb ? 0 : subtype;
    uint64_t rows = static_cast<uint64_t>(h.AbsHeight());
    // I420 and YV12 take width × rows plus two planes of half width by half rows, each half
    // rounded up: 640×480 gives 307200 + 2·320·240 = 460800 bytes. Other non-RGB subtypes take
    // width × rows × bits / 8, so 640×480 at 16 bits gives 614400. The products are computed in 64
    // bits before the cast to 32.
    if (rgb)
        h.sizeImage = static_cast<uint32_t>(h.Stride() * rows);
    else if (subtype == kI420 || subtype == kYv12)
        h.sizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * rows +
                                            2 * ((width + 1) / 2) * ((rows + 1) / 2));
    else
        h.sizeImage = static_cast<uint32_t>(static_cast<uint64_t>(width) * rows * bits / 8);
    // Only RGB, I420, YV12 and YUY2 are fixed-size; any other subtype gets sampleSize 0 and
    // temporalCompression set.
    t.fixedSizeSamples = rgb || subtype == kI420 || subtype == kYv12 || subtype == kYuy2;
    t.sampleSize = t.fixedSizeSamples ? h.sizeImage : 0;
    t.temporalCompression = !t.fixedSizeSamples;
    // Bits per frame times frames per second, clamped to 32 bits: a 100000-byte frame lasting a
    // fifth of kUnitsPerSecond gives 100000·8·5 = 4000000. A zero or negative duration leaves
    // bitRate 0.
    if (frameDuration > 0)
        t.video.bitRate = static_cast<uint32_t>(std::min<uint64_t>(
            0xFFFFFFFFu, static_cast<uint64_t>(h.sizeImage) * 8 * kUnitsPerSecond / frameDuration));
    return t;
}

MediaType MediaType::Audio(const WaveFormat& format) {
    MediaType t;
    t.major = MajorType::kAudio;
    t.subtype = format.EffectiveTag();
    t.formatType = FormatType::kWaveFormat;
    t.wave = format;
    // Only PCM is fixed-size, but sampleSize takes blockAlign for every format.
    t.fixedSizeSamples = format.IsPcm();
    t.sampleSize = format.blockAlign;
    return t;
}

MediaType MediaType::Midi() {
    MediaType t;
    t.major = MajorType::kMidi;
    t.subtype = kMidiStream;
    return t;
}

MediaType MediaType::Stream(uint32_t subtype) {
    MediaType t;
    t.major = MajorType::kStream;
    t.subtype = subtype;
    return t;
}

bool MediaType::IsRgb() const {
    return IsVideo() && (subtype == kRgb24 || subtype == kRgb32 || subtype == kArgb32);
}

const char* MediaType::MajorName() const {
    switch (major) {
    case MajorType::kVideo:
        return "Video";
    case MajorType::kAudio:
        return "Audio";
    case MajorType::kMidi:
        return "Midi";
    case MajorType::kStream:
        return "Stream";
    case MajorType::kNone:
        break;
    }
    return "None";
}

std::string MediaType::SubtypeName() const {
    // Sound subtypes unknown to this switch print the low 16 bits as four hex digits: tag 0x161
    // gives WAVE_0161. Other majors use the video names below, where 0 gives an empty name.
    if (major == MajorType::kAudio) {
        switch (subtype) {
        case WaveFormat::kPcm:
            return "PCM";
        case WaveFormat::kFloat:
            return "IEEE_FLOAT";
        case 0x50:
            return "MPEG1";
        case 0x55:
            return "MP3";
        default: {
            char text[16];
            std::snprintf(text, sizeof text, "WAVE_%04X", subtype & 0xFFFF);
            return text;
        }
        }
    }
    switch (subtype) {
    case kRgb24:
        return "RGB24";
    case kRgb32:
        return "RGB32";
    case kArgb32:
        return "ARGB32";
    case 0:
        return "";
    default:
        return FourCCText(subtype);
    }
}

const char* MediaType::FormatName() const {
    switch (formatType) {
    case FormatType::kVideoInfo:
        return "VideoInfo";
    case FormatType::kWaveFormat:
        return "WaveFormatEx";
    case FormatType::kNone:
        break;
    }
    return "None";
}

std::string MediaType::Describe() const {
    char text[160];
    if (formatType == FormatType::kVideoInfo)
        std::snprintf(text, sizeof text, "%s / %s / %s %dx%d %d bits, %lld per frame", MajorName(),
                      SubtypeName().c_str(), FormatName(), video.header.width, video.header.height,
                      video.header.bitCount, static_cast<long long>(video.avgTimePerFrame));
    else if (formatType == FormatType::kWaveFormat)
        std::snprintf(text, sizeof text, "%s / %s / %s %u Hz %u ch %u bits", MajorName(),
                      SubtypeName().c_str(), FormatName(), wave.samplesPerSec, wave.channels,
                      wave.bitsPerSample);
    else
        std::snprintf(text, sizeof text, "%s / %s / %s", MajorName(), SubtypeName().c_str(),
                      FormatName());
    return text;
}

bool MediaType::operator==(const MediaType& other) const {
    if (major != other.major || subtype != other.subtype || formatType != other.formatType)
        return false;
    // Types with no format block are equal once major, subtype and format type match.
    if (formatType == FormatType::kVideoInfo)
        return video == other.video;
    if (formatType == FormatType::kWaveFormat)
        return wave == other.wave;
    return true;
}

} // namespace orvik::mf
