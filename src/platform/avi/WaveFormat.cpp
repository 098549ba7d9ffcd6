/*
 * Reads, checks and writes the sound format record. Parse reads the little-endian fields into a
 * fresh record, runs Validate, and only then replaces `out`, so a refused block leaves `out` as it
 * was. EffectiveTag looks through an extensible record to the plain tag held in its subformat
 * GUID. Validate and SamplesPerBlock decide by that tag. Bytes writes the same 18-byte layout that
 * Parse reads, followed by the extra bytes.
 */
#include "platform/avi/WaveFormat.h"

#include "platform/avi/LittleEndian.h"

#include <algorithm>

namespace orvik {

namespace {

// The standard subformat GUIDs end with these 12 bytes; their first two bytes
// are the tag of the plain format.
const uint8_t kGuidTail[12] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00,
                               0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// The formats whose frames are counted by bits per sample; for these Validate refuses a bit count
// of 0.
bool CountsBits(uint16_t tag) {
    switch (tag) {
    case WaveFormat::kPcm:
    case WaveFormat::kFloat:
    case WaveFormat::kALaw:
    case WaveFormat::kMuLaw:
    case WaveFormat::kMsAdpcm:
    case WaveFormat::kImaAdpcm:
        return true;
    default:
        return false;
    }
}

} // namespace

bool WaveFormat::Parse(const uint8_t* data, size_t size, WaveFormat& out, std::string* error) {
    if (!data || size < 14) {
        if (error)
            *error = "sound format shorter than 14 bytes";
        return false;
    }
    WaveFormat f;
    f.tag = GetLE16(data);
    f.channels = GetLE16(data + 2);
    f.samplesPerSec = GetLE32(data + 4);
    f.avgBytesPerSec = GetLE32(data + 8);
    f.blockAlign = GetLE16(data + 12);
    // A 14- or 15-byte block has no bits field, so it stays 0, and Validate then refuses such a
    // block for the counted formats.
    if (size >= 16)
        f.bitsPerSample = GetLE16(data + 14);
    if (size >= kBaseSize) {
        // The stored count is capped at the bytes present: a 20-byte block claiming 10 extra bytes
        // yields 2.
        size_t extra = std::min<size_t>(GetLE16(data + 16), size - kBaseSize);
        f.extra.assign(data + kBaseSize, data + kBaseSize + extra);
    }
    if (!f.Validate(error))
        return false;
    // `out` is touched only after the record passed Validate.
    out = std::move(f);
    return true;
}

bool WaveFormat::Validate(std::string* error) const {
    const char* why = nullptr;
    // Only the first failed check is reported, so the order of the checks decides the reason
    // given.
    if (channels == 0 || channels > kMaxChannels)
        why = "sound format channel count out of range";
    else if (samplesPerSec == 0)
        why = "sound format sample rate is 0";
    else if (samplesPerSec > kMaxSamplesPerSec)
        why = "sound format sample rate is beyond any sound card";
    else if (blockAlign == 0)
        why = "sound format block align is 0";
    else if (avgBytesPerSec == 0)
        why = "sound format byte rate is 0";
    else if (bitsPerSample == 0 && CountsBits(EffectiveTag()))
        why = "sound format bit count is 0";
    else if (tag == kExtensible && extra.size() < 22)
        why = "extensible sound format without its subformat";
    if (why && error)
        *error = why;
    return !why;
}

uint16_t WaveFormat::EffectiveTag() const {
    if (tag != kExtensible || extra.size() < 22)
        return tag;
    // The GUID's first two bytes, read little-endian, are taken as the plain tag only when bytes 2
    // and 3 are zero and the last 12 match kGuidTail; otherwise the extensible tag itself is
    // returned.
    const uint8_t* guid = extra.data() + 6;
    if (!std::equal(kGuidTail, kGuidTail + 12, guid + 4))
        return tag;
    if (guid[2] != 0 || guid[3] != 0)
        return tag;
    return GetLE16(guid);
}

uint32_t WaveFormat::SamplesPerBlock() const {
    switch (EffectiveTag()) {
    case kPcm:
    case kFloat:
    case kALaw:
    case kMuLaw:
        return 1;
    case kImaAdpcm: {
        // 4 header bytes per channel, then 4 bits per sample; the header
        // holds the first sample.
        if (blockAlign < 4u * channels)
            return 0;
        // For example, mono with blockAlign 1024 gives (1024 - 4) * 8 / 4 + 1 = 2041 samples per
        // block.
        uint32_t computed = (blockAlign - 4u * channels) * 8u / (4u * channels) + 1;
        // A nonzero count stored in the first extra bytes is used, but never above the count the
        // block size allows.
        if (extra.size() >= 2 && GetLE16(extra.data()) != 0)
            return std::min<uint32_t>(GetLE16(extra.data()), computed);
        return computed;
    }
    case kMsAdpcm: {
        // 7 header bytes per channel holding two samples, then 4 bits each.
        if (blockAlign < 7u * channels)
            return 0;
        // For example, mono with blockAlign 1024 gives (1024 - 7) * 2 + 2 = 2036 samples per
        // block.
        uint32_t computed = (blockAlign - 7u * channels) * 2u / channels + 2;
        if (extra.size() >= 2 && GetLE16(extra.data()) != 0)
            return std::min<uint32_t>(GetLE16(extra.data()), computed);
        return computed;
    }
    default:
        return 0;
    }
}

std::vector<uint8_t> WaveFormat::Bytes() const {
    // The extra bytes are capped at 65535 because their count is stored in 16 bits.
    size_t extraSize = std::min<size_t>(extra.size(), 0xFFFF);
    std::vector<uint8_t> b(kBaseSize + extraSize);
    PutLE16(&b[0], tag);
    PutLE16(&b[2], channels);
    PutLE32(&b[4], samplesPerSec);
    PutLE32(&b[8], avgBytesPerSec);
    PutLE16(&b[12], blockAlign);
    PutLE16(&b[14], bitsPerSample);
    PutLE16(&b[16], static_cast<uint16_t>(extraSize));
    std::copy(extra.begin(), extra.begin() + static_cast<ptrdiff_t>(extraSize), b.begin() + 18);
    return b;
}

WaveFormat WaveFormat::MakePcm(uint32_t rate, uint16_t channels, uint16_t bits) {
    WaveFormat f;
    f.tag = kPcm;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    // Bytes per sample are rounded up and multiplied by the channels: 2 channels of 24 bits give
    // 6, and at 48000 Hz that makes 288000 bytes per second.
    f.blockAlign = static_cast<uint16_t>(channels * ((bits + 7) / 8));
    f.avgBytesPerSec = rate * f.blockAlign;
    return f;
}

WaveFormat WaveFormat::MakeFloat(uint32_t rate, uint16_t channels) {
    // Float has the sizes of 32-bit PCM; only the tag differs.
    WaveFormat f = MakePcm(rate, channels, 32);
    f.tag = kFloat;
    return f;
}

} // namespace orvik
