/*
 * Serves one AVI stream through an AviStreamReader, every method under the object's recursive
 * lock. Open checks the kind and, for sound, the format's extra-byte count, then keeps the reader
 * and its info record. Close drops the reader and every cached getter, format and frame value.
 * GetFrame first tries decoding straight into the caller's memory; otherwise it uses a frame
 * getter opened for one size, depth and decode options, reopened when any of them change. Callers'
 * sample indices are relative to the stream's start, which each reading method adds.
 */
#include "media/VfwFile.h"

#include "base/DiagnosticsLog.h"
#include "imaging/Dib.h"
#include "media/AviStreamReader.h"
#include "media/MediaFiles.h"
#include "media/RawFrameDib.h"

#include <algorithm>
#include <cstring>

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(VfwFile, MediaFile, kVersionableSchema | 1)

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// Bytes of one row of an uncompressed picture (rows are 4-byte aligned).
size_t RowBytes(int width, int bitCount) {
    // Example: width 100 at 24 bits is 2400 bits, (2400+31)/32 = 75 words, 300 bytes; width 101
    // gives 2424 bits, 76 words, 304 bytes.
    return ((static_cast<size_t>(width) * static_cast<size_t>(bitCount) + 31) / 32) * 4;
}

} // namespace

VfwFile::VfwFile() = default;

VfwFile::VfwFile(const std::string& name, int32_t kind, int32_t streamIndex) {
    VfwFile::Open(name, kind, streamIndex);
}

VfwFile::~VfwFile() {
    VfwFile::Close();
}

RefObject* VfwFile::Clone() const {
    Lock lock(lock_);
    return new VfwFile(fileName_, kind_, streamIndex_);
}

int VfwFile::Open(const std::string& name, int32_t kind, int32_t streamIndex) {
    Lock lock(lock_);
    Close();
    MediaFile::Open(name, kind, streamIndex);
    if (name.empty())
        return 0;
    // Type 0 marks a kind this class cannot read.
    uint32_t type = kind == kindVideo   ? AviStreamReader::kVideo
                    : kind == kindAudio ? AviStreamReader::kAudio
                                        : 0;
    if (type == 0) {
        LogMessage("VfwFile::Open %s: no stream kind %d\n", name.c_str(), kind);
        openError_ = "no stream of kind " + std::to_string(kind);
        return 0;
    }
    auto reader = std::make_unique<AviStreamReader>();
    std::string why;
    const char* what = kind == kindVideo ? "video" : "sound";
    // Each outcome gives its own reason. The two stream outcomes, where the file itself did open,
    // also set openKnewFile_, which noFile leaves alone.
    switch (reader->Open(name, type, streamIndex, &why)) {
    case AviStreamReader::OpenResult::opened:
        break;
    case AviStreamReader::OpenResult::noFile:
        LogMessage("VfwFile::Open %s: %s\n", name.c_str(), why.c_str());
        openError_ = why;
        return 0;
    case AviStreamReader::OpenResult::noStream:
        LogMessage("VfwFile: can't get stream info %s\n", name.c_str());
        openError_ =
            "the AVI file has no " + std::string(what) + " stream " + std::to_string(streamIndex);
        openKnewFile_ = true;
        return 0;
    case AviStreamReader::OpenResult::unusableStream:
        LogMessage("VfwFile: can't get stream info %s\n", name.c_str());
        LogMessage("VfwFile::Open %s: %s\n", name.c_str(), why.c_str());
        openError_ = "the AVI file's " + std::string(what) + " stream " +
                     std::to_string(streamIndex) + " cannot be used: " + why;
        openKnewFile_ = true;
        return 0;
    }
    if (kind == kindAudio) {
        // The extra bytes a sound format announces must lie inside its chunk.
        const std::vector<uint8_t>& f = reader->StoredFormat();
        if (f.size() >= WaveFormat::kBaseSize &&
            WaveFormat::kBaseSize + (f[16] | f[17] << 8) > f.size()) {
            LogMessage("VfwFile::Open %s: sound format extra bytes pass the end of its chunk\n",
                       name.c_str());
            openError_ = "the AVI file's sound format announces extra bytes past the end of "
                         "its chunk";
            openKnewFile_ = true;
            return 0;
        }
    }
    // The reader is kept only after every check passes; each earlier return destroys it with the
    // unique_ptr.
    info_ = reader->Info();
    reader_ = std::move(reader);
    isOpen_ = true;
    return 1;
}

void VfwFile::Close() {
    Lock lock(lock_);
    reader_.reset();
    info_ = AviStreamInfo{};
    // Clearing the getter state makes the next GetFrame open a getter on the new reader.
    getterWidth_ = getterHeight_ = getterBits_ = 0;
    getterOpen_ = false;
    soundFormat_.reset();
    lastFrame_ = nullptr;
    MediaFile::Close();
}

AviStreamInfo VfwFile::GetStreamInfo() const {
    Lock lock(lock_);
    return info_;
}

uint32_t VfwFile::GetCompression() {
    Lock lock(lock_);
    return info_.fccHandler;
}

Rect VfwFile::GetFrameRect() {
    Lock lock(lock_);
    return Rect(info_.rcFrame.left, info_.rcFrame.top, info_.rcFrame.right, info_.rcFrame.bottom);
}

int64_t VfwFile::GetSoundFrames() {
    Lock lock(lock_);
    if (!reader_ || kind_ != kindAudio)
        return 0;
    const WaveFormat* f = reader_->Sound();
    // Stream length is in sound blocks, so frames are blocks times samples per block; 0 when the
    // reader gives no sound format.
    return f ? reader_->Length() * f->SamplesPerBlock() : 0;
}

int64_t VfwFile::GetSampleCount() {
    Lock lock(lock_);
    return reader_ ? reader_->Length() : 0;
}

double VfwFile::GetRate() {
    Lock lock(lock_);
    return reader_ ? reader_->Rate() : 0.0;
}

bool VfwFile::GetRateFraction(int64_t& rate, int64_t& scale) {
    Lock lock(lock_);
    return reader_ && reader_->RateFraction(rate, scale);
}

int64_t VfwFile::GetFirstSample() {
    Lock lock(lock_);
    return reader_ ? reader_->Start() : 0;
}

int64_t VfwFile::GetDataRate() {
    Lock lock(lock_);
    if (!reader_ || kind_ != kindVideo)
        return 0;
    const int64_t frames = reader_->Length();
    if (frames <= 0)
        return 0;
    // Example: a 10,000,000-byte file with 1,000,000 bytes of sound, 300 frames at 30 per second
    // gives 9,000,000 / 300 × 30 = 900,000 bytes per second.
    double bytes = static_cast<double>(reader_->FileSize());
    // The sound stream, read by a reader of its own. Its samples are the
    // sound format's blocks.
    RefPtr<MediaFile> sound = OpenMediaFile(fileName_, kindAudio, 0);
    // OpenMediaFile never returns null, so checking IsOpen is enough. With no sound stream 0, the
    // whole file size counts as video.
    if (sound->IsOpen()) {
        if (std::optional<WaveFormat> f = sound->GetWaveFormat())
            bytes -= static_cast<double>(sound->GetSampleCount()) * f->blockAlign;
    }
    double rate = bytes / static_cast<double>(frames) * reader_->Rate();
    return rate > 0 ? static_cast<int64_t>(rate) : 0;
}

RefPtr<Dib> VfwFile::GetFrame(int64_t index, BitmapInfoHeader* header, uint8_t* bits) {
    Lock lock(lock_);
    if (!reader_ || kind_ != kindVideo)
        return nullptr;
    // The caller's index counts from the stream's first sample.
    const int64_t sample = reader_->Start() + index;

    // Straight into the caller's memory when it is a plain bottom-up picture
    // of 24 or 32 bits and the stream's pictures stand alone.
    if (header && bits && header->compression == Dib::compressionRgb && header->height > 0 &&
        (header->bitCount == 24 || header->bitCount == 32)) {
        // Rows are laid out at the padded width that RowBytes gives.
        AviStreamReader::Target target{bits, header->width, header->height, header->bitCount,
                                       RowBytes(header->width, header->bitCount)};
        bool tried = false;
        std::string why;
        // A false result with tried unset means the direct path did not apply, so the getter below
        // is used. With tried set, the decode itself failed.
        if (reader_->DecodeInto(sample, target, &why, &tried, plainChroma_)) {
            RefPtr<Dib> dib(new Dib);
            dib->Attach(header, bits);
            return dib;
        }
        if (tried) {
            LogMessage("VfwFile::GetFrame failed\n");
            frameError_ = why;
            return nullptr;
        }
    }

    // The frame getter, for the size (and depth) wanted.
    int width = 0, height = 0, bitCount = 24;
    if (header) {
        width = header->width;
        // Height is taken as positive. Width 0 (no header) asks the getter for the stream's own
        // size.
        height = header->height < 0 ? -header->height : header->height;
        bitCount = header->bitCount == 32 ? 32 : 24;
    }
    // Any change of size, depth, coarseFrames_ or plainChroma_ since the getter was opened closes
    // it so it reopens below.
    if (getterOpen_ &&
        (width != getterWidth_ || height != getterHeight_ || bitCount != getterBits_ ||
         coarseFrames_ != getterCoarse_ || plainChroma_ != getterPlainChroma_)) {
        reader_->CloseFrames();
        getterOpen_ = false;
    }
    if (!getterOpen_) {
        std::string why;
        if (!reader_->OpenFrames(width, height, bitCount, &why, coarseFrames_, plainChroma_)) {
            LogMessage("VfwFile::AVIStreamGetFrameOpen failed\n");
            frameError_ = why;
            return nullptr;
        }
        // The settings are remembered only after a successful open, so a failed open is tried
        // again on the next call.
        getterOpen_ = true;
        getterWidth_ = width;
        getterHeight_ = height;
        getterBits_ = bitCount;
        getterCoarse_ = coarseFrames_;
        getterPlainChroma_ = plainChroma_;
    }
    AviStreamReader::Picture picture;
    std::string why;
    if (!reader_->GetFrame(sample, picture, &why)) {
        LogMessage("VfwFile::GetFrame failed\n");
        frameError_ = why;
        return nullptr;
    }

    // The decoded picture as an image, without copying.
    BitmapInfoHeader wrapHeader;
    // The header describes the getter's own buffer, sized stride times height, so the wrapper
    // reads it in place.
    wrapHeader.width = picture.width;
    wrapHeader.height = picture.height;
    wrapHeader.bitCount = static_cast<uint16_t>(picture.bitCount);
    wrapHeader.sizeImage = static_cast<uint32_t>(picture.stride * picture.height);
    Dib wrapper;
    wrapper.Attach(&wrapHeader, const_cast<uint8_t*>(picture.bits));

    // Copied into the caller's memory, converting to its header's layout.
    if (header && bits) {
        RefPtr<Dib> dib(new Dib);
        dib->Attach(header, bits);
        if (!dib->Copy(wrapper))
            return nullptr;
        return dib;
    }
    // The getter's picture changes with the next call, from any thread: hand
    // out an image that owns its pixels. The last one is reused when nobody
    // holds it any more.
    RefPtr<Dib> frame = lastFrame_;
    // RefCount 2 means only lastFrame_ and the local frame hold it. It is reused only then and
    // only if width, height and depth still match.
    if (!frame || frame->RefCount() != 2 || frame->Width() != picture.width ||
        frame->Height() != picture.height || frame->BitCount() != picture.bitCount) {
        frame = new Dib;
        if (!frame->Create(picture.width, picture.height, picture.bitCount))
            return nullptr;
    }
    // Copies the smaller of the two sizes so neither buffer is overrun when their strides differ.
    std::memcpy(frame->Bits(), picture.bits,
                std::min<size_t>(frame->ImageSize(), wrapHeader.sizeImage));
    lastFrame_ = frame;
    return frame;
}

RefPtr<Dib> VfwFile::GetRawFrame(int64_t index) {
    Lock lock(lock_);
    if (!reader_ || kind_ != kindVideo)
        return nullptr;
    const int64_t sample = reader_->Start() + index;
    uint32_t size = 0;
    if (!reader_->SampleBytes(sample, size)) {
        LogMessage("VfwFile::AVIStreamSampleSize failed\n");
        return nullptr;
    }
    std::vector<uint8_t> bytes(size);
    // A zero-size sample skips the read; RawFrameDib accepts the empty byte list.
    if (size != 0 && !reader_->Read(sample, 1, bytes.data(), bytes.size(), nullptr, nullptr)) {
        LogMessage("VfwFile::Read failed, pos: %d, count: %d\n", static_cast<int>(sample), 1);
        return nullptr;
    }
    // The frame is paired with the format stored for that same frame.
    std::vector<uint8_t> format = GetFormat(index);
    if (format.empty())
        return nullptr;
    return RefPtr<Dib>(new RawFrameDib(std::move(format), std::move(bytes)));
}

std::vector<uint8_t> VfwFile::GetFormat(int64_t index) {
    Lock lock(lock_);
    std::vector<uint8_t> format;
    if (!reader_ || !reader_->ReadFormat(reader_->Start() + index, format) || format.empty()) {
        LogMessage("VfwFile::AVIStreamReadFormat failed\n");
        return {};
    }
    return format;
}

std::optional<WaveFormat> VfwFile::GetWaveFormat() {
    Lock lock(lock_);
    if (kind_ != kindAudio || !reader_)
        return std::nullopt;
    // The format is read once and cached until Close.
    if (!soundFormat_) {
        const WaveFormat* f = reader_->Sound();
        if (!f) {
            LogMessage("VfwFile::GetWaveFormatEx() couldn't read WAVEFORMATEX?\n");
            return std::nullopt;
        }
        soundFormat_ = *f;
    }
    return soundFormat_;
}

int64_t VfwFile::Read(int64_t sample, int64_t count, void* buffer, uint32_t bufferBytes) {
    Lock lock(lock_);
    if (!reader_)
        return 0;
    // Count and result are in stream samples, not bytes.
    const int64_t at = reader_->Start() + sample;
    int64_t samples = 0;
    if (!reader_->Read(at, count, buffer, bufferBytes, nullptr, &samples)) {
        LogMessage("VfwFile::Read failed, pos: %d, count: %d\n", static_cast<int>(at),
                   static_cast<int>(count));
        return 0;
    }
    return samples;
}

uint32_t VfwFile::ReadSource(uint64_t byteOffset, void* buffer, uint32_t bytes) {
    Lock lock(lock_);
    if (!reader_) {
        LogMessage("VfwFile::ReadSource _pstream is NULL\n");
        return 0;
    }
    std::optional<WaveFormat> f = GetWaveFormat();
    if (!f || !buffer)
        return 0;
    const uint64_t block = f->blockAlign;
    // Example: blockAlign 4, byteOffset 10, bytes 4096 gives first block 2 and 1024 blocks; the
    // offset's remainder is dropped.
    const uint64_t first = byteOffset / block;
    int64_t count = static_cast<int64_t>(bytes / block);
    const int64_t length = reader_->Length();
    // Reading at or after the end of the stream is not an error: there is
    // nothing more.
    if (count <= 0 || first >= static_cast<uint64_t>(length))
        return 0;
    // Clipped to the stream's end: length 1000 and first 990 leave 10 blocks.
    count = std::min<int64_t>(count, length - static_cast<int64_t>(first));
    const int64_t at = reader_->Start() + static_cast<int64_t>(first);
    size_t got = 0;
    if (!reader_->Read(at, count, buffer, bytes, &got, nullptr)) {
        LogMessage("VfwFile::Read failed, pos: %d, count: %d\n", static_cast<int>(at),
                   static_cast<int>(count));
        return 0;
    }
    // Returns the bytes actually read, which can be fewer than asked.
    return static_cast<uint32_t>(got);
}

} // namespace orvik
