/*
 * Adapts a StockReader to the MediaFile interface for one video or sound stream. Every method runs
 * under the object's recursive lock, so one reader is never used from two threads at once. Open
 * resets through Close, records name, kind and stream in the base, then opens the reader, leaving
 * any reason in openError_. Video frames are decoded into a new Dib of the asked size and depth.
 * Sound is read as interleaved 16-bit frames, and ReadSource maps byte offsets to frames of two
 * bytes per channel.
 */
#include "media/StockFile.h"

#include "base/DiagnosticsLog.h"
#include "imaging/Dib.h"

#include <algorithm>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(StockFile, MediaFile, kVersionableSchema | 1)

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

} // namespace

StockFile::StockFile() = default;

StockFile::StockFile(const std::string& name, int32_t kind, int32_t streamIndex) {
    // The result is not kept; IsOpen tells whether the stream opened.
    StockFile::Open(name, kind, streamIndex);
}

StockFile::~StockFile() {
    StockFile::Close();
}

RefObject* StockFile::Clone() const {
    Lock lock(lock_);
    // The clone opens the same stream anew and shares no reader state with this object.
    return new StockFile(fileName_, kind_, streamIndex_);
}

int StockFile::Open(const std::string& name, int32_t kind, int32_t streamIndex) {
    Lock lock(lock_);
    // Closing first drops any reader from an earlier Open. An empty name returns 0 with the base
    // state set and no reason given.
    Close();
    MediaFile::Open(name, kind, streamIndex);
    if (name.empty())
        return 0;
    if (kind != kindVideo && kind != kindAudio) {
        openError_ = "no stream of kind " + std::to_string(kind);
        return 0;
    }
    std::string why;
    if (!reader_.Open(name, kind == kindVideo ? StockReader::Kind::video : StockReader::Kind::sound,
                      streamIndex, &why)) {
        LogMessage("StockFile::Open %s: %s\n", name.c_str(), why.c_str());
        openError_ = why;
        return 0;
    }
    isOpen_ = true;
    return 1;
}

void StockFile::Close() {
    Lock lock(lock_);
    reader_.Close();
    MediaFile::Close();
}

std::string StockFile::GetCodecName() {
    Lock lock(lock_);
    return reader_.CodecName();
}

std::string StockFile::GetContainerName() {
    Lock lock(lock_);
    return reader_.ContainerName();
}

int StockFile::GetRotation() {
    Lock lock(lock_);
    return reader_.Rotation();
}

Rect StockFile::GetStoredFrameRect() {
    Lock lock(lock_);
    return Rect(0, 0, reader_.StoredWidth(), reader_.StoredHeight());
}

Rect StockFile::GetFrameRect() {
    Lock lock(lock_);
    return Rect(0, 0, reader_.Width(), reader_.Height());
}

int64_t StockFile::GetSoundFrames() {
    Lock lock(lock_);
    // Only sound streams count sound frames; for video, GetSampleCount gives the frame count
    // instead.
    return kind_ == kindAudio ? reader_.SoundFrames() : 0;
}

int64_t StockFile::GetSampleCount() {
    Lock lock(lock_);
    return kind_ == kindAudio ? reader_.SoundFrames() : reader_.FrameCount();
}

double StockFile::GetRate() {
    Lock lock(lock_);
    if (kind_ == kindAudio)
        return reader_.SampleRate();
    int64_t num = 0, den = 1;
    // Video rate as a fraction, e.g. 30000/1001 gives about 29.97. It is 0 when the reader gives
    // no rate or the denominator is not positive.
    return reader_.Rate(num, den) && den > 0 ? static_cast<double>(num) / den : 0.0;
}

bool StockFile::GetRateFraction(int64_t& rate, int64_t& scale) {
    Lock lock(lock_);
    if (kind_ == kindAudio) {
        rate = reader_.SampleRate();
        scale = 1;
        return rate > 0;
    }
    return reader_.Rate(rate, scale);
}

std::string StockFile::GetFrameError() const {
    Lock lock(lock_);
    return frameError_;
}

RefPtr<Dib> StockFile::GetFrame(int64_t index, BitmapInfoHeader* header, uint8_t* bits) {
    Lock lock(lock_);
    if (!reader_.IsOpen() || kind_ != kindVideo)
        return nullptr;
    // Defaults to the stream's own size at 24 bits. A header with positive width and nonzero
    // height overrides this, and any depth other than 32 becomes 24.
    int width = reader_.Width(), height = reader_.Height(), bitCount = 24;
    if (header && header->width > 0 && header->height != 0) {
        width = header->width;
        height = header->AbsHeight();
        bitCount = header->bitCount == 32 ? 32 : 24;
    }
    RefPtr<Dib> picture = new Dib;
    if (!picture->Create(width, height, bitCount))
        return nullptr;
    StockReader::Target target{picture->Bits(), width, height, bitCount,
                               static_cast<int64_t>(picture->ImageSize() / height)};
    frameError_.clear();
    // A negative index reads frame 0. frameError_ is cleared first so it holds only this call's
    // reason.
    if (!reader_.Picture(std::max<int64_t>(index, 0), target, &frameError_)) {
        LogMessage("StockFile::GetFrame %s: frame %lld: %s\n", fileName_.c_str(),
                   static_cast<long long>(index), frameError_.c_str());
        return nullptr;
    }
    // With the caller's header and bits, the decoded picture is copied into the caller's memory;
    // otherwise the new Dib itself is returned.
    if (header && bits) {
        RefPtr<Dib> into(new Dib);
        into->Attach(header, bits);
        return into->Copy(*picture) ? into : nullptr;
    }
    return picture;
}

std::optional<WaveFormat> StockFile::GetWaveFormat() {
    Lock lock(lock_);
    if (kind_ != kindAudio || !reader_.IsOpen())
        return std::nullopt;
    // Always 16-bit PCM, matching what Read and ReadSource deliver.
    return WaveFormat::MakePcm(static_cast<uint32_t>(reader_.SampleRate()),
                               static_cast<uint16_t>(reader_.Channels()), 16);
}

int64_t StockFile::Read(int64_t sample, int64_t count, void* buffer, uint32_t bufferBytes) {
    Lock lock(lock_);
    if (kind_ != kindAudio || !reader_.IsOpen() || !buffer)
        return 0;
    const int64_t frameBytes = 2 * reader_.Channels();
    // The count is capped to whole frames that fit the buffer, e.g. stereo (4 bytes a frame) into
    // 4098 bytes gives at most 1024 frames.
    count = std::min<int64_t>(count, bufferBytes / frameBytes);
    return reader_.Sound(sample, count, static_cast<int16_t*>(buffer), nullptr);
}

uint32_t StockFile::ReadSource(uint64_t byteOffset, void* buffer, uint32_t bytes) {
    Lock lock(lock_);
    if (kind_ != kindAudio || !reader_.IsOpen() || !buffer)
        return 0;
    const uint64_t frameBytes = 2 * static_cast<uint64_t>(reader_.Channels());
    // The byte offset rounds down to a frame: stereo, offset 10 is frame 2. The bytes returned are
    // the frames got times frameBytes.
    const int64_t got = reader_.Sound(static_cast<int64_t>(byteOffset / frameBytes),
                                      static_cast<int64_t>(bytes / frameBytes),
                                      static_cast<int16_t*>(buffer), nullptr);
    return static_cast<uint32_t>(got * frameBytes);
}

} // namespace orvik
