/*
 * Writes an AVI file, continuing into extra OpenDML RIFF forms when one form would pass the size
 * limit. Streams are declared after Open and before the first sample. The first WriteVideo or
 * WriteSound writes the header with zeroed counts and reserved room, and later declarations fail.
 * Video frames go straight into the movi list, while sound is buffered and cut into pieces that
 * each end where a video frame ends, so the two interleave. Each chunk is recorded for the first
 * form's idx1 and for per-form standard indexes, and Close writes the last indexes and patches the
 * headers, super indexes and dmlh in place.
 */
#include "platform/avi/AviWriter.h"

#include "platform/avi/FourCC.h"
#include "platform/avi/LittleEndian.h"
#include "platform/avi/RiffIds.h"
#include "platform/codec/PixelAspect.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

namespace orvik {

namespace {

using namespace riff;

// Main header flags, set by MainHeaderBytes: an index is always claimed, and interleaving only
// when both streams are present.
constexpr uint32_t kAvifHasIndex = 0x00000010;
constexpr uint32_t kAvifIsInterleaved = 0x00000100;
// Flag of an idx1 entry for a key chunk; sound chunks are always written as key chunks.
constexpr uint32_t kAviifKeyFrame = 0x00000010;
// In a standard index entry's size: the chunk is not a key frame.
constexpr uint32_t kDeltaFrame = 0x80000000u;

// Fixed payload sizes of the header chunks, written first and patched at Close with the same
// lengths.
constexpr size_t kMainHeaderBytes = 56;
constexpr size_t kStreamHeaderBytes = 56;
constexpr size_t kDmlhBytes = 248;
// The reserved super index is 24 + 16 per entry bytes; with 4 entries that is 88 bytes of JUNK per
// stream.
constexpr size_t kSuperIndexHeader = 24;
constexpr size_t kSuperIndexEntry = 16;
// The video properties: nine fields, then eight per field of the frame (one,
// the pictures being whole frames).
constexpr size_t kVprpBytes = 9 * 4 + 8 * 4;

// "00dc", "01wb", "ix00": two digits of the stream number, then two letters.
uint32_t StreamChunkId(int number, const char* two) {
    // Only numbers 0 to 99 give two digits; here they are 0 or 1. Stream 0 with "dc" gives the ids
    // '0','0','d','c'.
    return MakeFourCC(static_cast<char>('0' + number / 10), static_cast<char>('0' + number % 10),
                      two[0], two[1]);
}

uint32_t IndexChunkId(int number) {
    return MakeFourCC('i', 'x', static_cast<char>('0' + number / 10),
                      static_cast<char>('0' + number % 10));
}

// Saturates to the 32-bit fields: -5 gives 0, and 5000000000 gives UINT32_MAX.
uint32_t Clamp32(int64_t v) {
    return static_cast<uint32_t>(std::clamp<int64_t>(v, 0, UINT32_MAX));
}

} // namespace

// Finalises an open file even without an explicit Close, but Close's result is lost here.
AviWriter::~AviWriter() {
    if (file_.IsOpen())
        Close();
}

// Reopening closes and finalises any current file first; every piece of per-file state is then
// reset, so nothing carries over.
bool AviWriter::Open(const std::string& path, const Options& options) {
    if (file_.IsOpen())
        Close();
    options_ = options;
    options_.riffLimit = std::min(options_.riffLimit, kMaxRiffLimit);
    // At least one super index entry, so a file can still pass the first RIFF limit once.
    options_.superIndexEntries = std::max<uint32_t>(options_.superIndexEntries, 1);
    // A zero chunk period would keep every sound piece end at 0 without video, so WriteSoundPieces
    // would count empty pieces forever.
    options_.soundChunkMicroseconds = std::max<uint32_t>(options_.soundChunkMicroseconds, 1);
    error_.clear();
    video_ = Stream();
    sound_ = Stream();
    soundFormat_ = WaveFormat();
    aspectX_ = aspectY_ = 0;
    headerWritten_ = false;
    videoEnded_ = false;
    riffCount_ = 0;
    riffAt_ = moviAt_ = avihAt_ = dmlhAt_ = 0;
    // -1 means the file is still a single RIFF form.
    firstRiffFrames_ = -1;
    idx1_.clear();
    pending_.clear();
    pendingStart_ = 0;
    soundPieces_ = 0;
    soundWrittenFrames_ = 0;
    return file_.Open(path, options_.createNew);
}

// A missing file records its own error; a failed file just returns false and adds nothing to
// error_.
bool AviWriter::Usable(const char* operation) {
    if (!file_.IsOpen()) {
        error_ = std::string("AviWriter::") + operation + ": no file is open";
        return false;
    }
    return !file_.Failed();
}

bool AviWriter::CanStillDeclare(const char* operation) {
    if (!Usable(operation))
        return false;
    // This fails the file itself, not just the call, so every later write is refused too.
    if (headerWritten_) {
        file_.Fail(std::string("AviWriter::") + operation + ": '" + file_.Path() +
                   "': streams are fixed once samples are written");
        return false;
    }
    return true;
}

bool AviWriter::SetVideoStream(const AviStreamInfo& info, const std::vector<uint8_t>& format) {
    if (!CanStillDeclare("SetVideoStream"))
        return false;
    BitmapInfoHeader header;
    std::string why;
    // The rate and scale must be nonzero, because both are divided by when the header and sound
    // pieces are computed.
    if (!BitmapInfoHeader::Parse(format.data(), format.size(), header, &why) || info.dwRate == 0 ||
        info.dwScale == 0) {
        error_ = "AviWriter::SetVideoStream: " +
                 (why.empty() ? std::string("the frame rate is 0") : why);
        return false;
    }
    video_.present = true;
    video_.info = info;
    // The stream type is forced to video, whatever the caller put in info.
    video_.info.fccType = kVids;
    video_.format = format;
    return true;
}

bool AviWriter::SetVideoStream(uint32_t handler, const BitmapInfoHeader& header, uint32_t rate,
                               uint32_t scale) {
    AviStreamInfo info;
    info.fccHandler = handler;
    info.dwRate = rate;
    info.dwScale = scale;
    // UINT32_MAX in dwQuality asks for the codec's default.
    info.dwQuality = UINT32_MAX; // the codec's default
    return SetVideoStream(info, header.Bytes());
}

bool AviWriter::SetFrameAspectOf(int32_t width, int32_t height) {
    // Square pixels need no vprp chunk, so nothing is stored and the call succeeds.
    if (PixelAspectRatio(width, height).IsSquare())
        return true;
    const AspectRatio shown = DisplayAspectRatio(width, height);
    return SetFrameAspect(static_cast<uint16_t>(shown.num), static_cast<uint16_t>(shown.den));
}

bool AviWriter::SetFrameAspect(uint16_t x, uint16_t y) {
    if (!CanStillDeclare("SetFrameAspect"))
        return false;
    if (x == 0 || y == 0) {
        error_ = "AviWriter::SetFrameAspect: the aspect ratio is 0";
        return false;
    }
    // Reduced by the gcd, so 32:18 is stored as 16:9; a nonzero aspectX_ later makes WriteHeader
    // add the vprp chunk.
    uint16_t g = static_cast<uint16_t>(std::gcd(x, y));
    aspectX_ = static_cast<uint16_t>(x / g);
    aspectY_ = static_cast<uint16_t>(y / g);
    return true;
}

bool AviWriter::SetSoundStream(const WaveFormat& format) {
    if (!CanStillDeclare("SetSoundStream"))
        return false;
    std::string why;
    // Only uncompressed PCM whose block is whole bytes per channel is accepted. For example,
    // stereo 16-bit at 48000 Hz needs blockAlign 4 and avgBytesPerSec 192000.
    if (format.tag != WaveFormat::kPcm || !format.Validate(&why) || format.bitsPerSample == 0 ||
        format.blockAlign != format.channels * ((format.bitsPerSample + 7) / 8) ||
        format.avgBytesPerSec != format.samplesPerSec * format.blockAlign) {
        error_ = "AviWriter::SetSoundStream: not a plain PCM format" +
                 (why.empty() ? std::string() : " (" + why + ")");
        return false;
    }
    soundFormat_ = format;
    soundFormat_.extra.clear();
    sound_.present = true;
    sound_.info = AviStreamInfo();
    sound_.info.fccType = kAuds;
    // rate/scale is 192000/4 = 48000 in that example, so one stream tick is one sample frame,
    // which is how sound_.ticks is counted.
    sound_.info.dwScale = format.blockAlign;
    sound_.info.dwRate = format.avgBytesPerSec;
    sound_.info.dwSampleSize = format.blockAlign;
    sound_.info.dwQuality = UINT32_MAX;
    sound_.format = soundFormat_.Bytes();
    return true;
}

size_t AviWriter::SuperIndexBytesReserved() const {
    return kSuperIndexHeader + kSuperIndexEntry * options_.superIndexEntries;
}

// Must run before any chunk goes into movi. It fixes the stream numbers (video 0 and sound 1, or
// sound alone as 0) and every file offset that PatchHeaders later writes to.
void AviWriter::WriteHeader() {
    headerWritten_ = true;
    int number = 0;
    if (video_.present) {
        video_.number = number++;
        BitmapInfoHeader h;
        BitmapInfoHeader::Parse(video_.format.data(), video_.format.size(), h);
        // Uncompressed video (compression 0) uses "db" chunks, and any other video uses "dc".
        video_.chunkId = StreamChunkId(video_.number, h.compression == 0 ? "db" : "dc");
    }
    if (sound_.present) {
        sound_.number = number++;
        sound_.chunkId = StreamChunkId(sound_.number, "wb");
    }

    riffAt_ = file_.BeginList(kRiff, kAviForm);
    riffCount_ = 1;
    uint64_t hdrl = file_.BeginList(kList, kHdrl);
    uint64_t avih = file_.BeginChunk(kAvih);
    // avihAt_ and dmlhAt_ point past the 8-byte chunk header, at the payloads that PatchHeaders
    // rewrites.
    avihAt_ = avih + 8;
    // Written now with zero counts; the same bytes are rebuilt at Close with the final numbers.
    std::vector<uint8_t> main = MainHeaderBytes();
    file_.Write(main.data(), main.size());
    file_.EndChunk(avih);
    for (Stream* s : {&video_, &sound_}) {
        if (!s->present)
            continue;
        uint64_t strl = file_.BeginList(kList, kStrl);
        s->strhAt = file_.Position() + 8;
        std::vector<uint8_t> strh = StreamHeaderBytes(*s);
        file_.WriteChunk(kStrh, strh.data(), strh.size());
        file_.WriteChunk(kStrf, s->format.data(), s->format.size());
        // The name is cut at the field's size less one and is written with its terminating zero.
        size_t nameBytes = strnlen(s->info.szName, sizeof s->info.szName - 1);
        if (nameBytes > 0) {
            std::string name(s->info.szName, nameBytes);
            file_.WriteChunk(kStrn, name.c_str(), name.size() + 1);
        }
        // Room for the super index, should the file pass the threshold.
        s->indxAt = file_.Position();
        uint64_t junk = file_.BeginChunk(kJunk);
        file_.WriteZeros(SuperIndexBytesReserved());
        file_.EndChunk(junk);
        if (s == &video_ && aspectX_ != 0) {
            std::vector<uint8_t> vprp = VideoPropertiesBytes();
            file_.WriteChunk(kVprp, vprp.data(), vprp.size());
        }
        file_.EndChunk(strl);
    }
    uint64_t odml = file_.BeginList(kList, kOdml);
    uint64_t dmlh = file_.BeginChunk(kDmlh);
    dmlhAt_ = dmlh + 8;
    file_.WriteZeros(kDmlhBytes);
    file_.EndChunk(dmlh);
    file_.EndChunk(odml);
    file_.EndChunk(hdrl);
    // Every sample chunk goes into this list; moviAt_ is its start, which the indexes use for
    // their offsets.
    moviAt_ = file_.BeginList(kList, kMovi);
}

bool AviWriter::WriteVideo(const void* data, size_t size, bool keyFrame) {
    if (!Usable("WriteVideo"))
        return false;
    if (!video_.present) {
        error_ = "AviWriter::WriteVideo: the file has no video stream";
        return false;
    }
    // Checked before the header is written, so an oversized first frame still leaves the streams
    // declarable.
    if (size > kMaxChunkBytes) {
        file_.Fail("AviWriter::WriteVideo: a sample of " + std::to_string(size) +
                   " bytes is too large for '" + file_.Path() + "'");
        return false;
    }
    if (!headerWritten_)
        WriteHeader();
    // The sound of this frame's time goes before it when it is there.
    WriteSoundPieces(false);
    WriteChunkOf(video_, data, size, keyFrame, 1);
    WriteSoundPieces(false);
    return !file_.Failed();
}

bool AviWriter::WriteSound(const void* data, size_t bytes) {
    if (!Usable("WriteSound"))
        return false;
    if (!sound_.present) {
        error_ = "AviWriter::WriteSound: the file has no sound stream";
        return false;
    }
    if (!headerWritten_)
        WriteHeader();
    // The consumed prefix is dropped only once it is at least half the buffer: with 1000 bytes and
    // a start of 600 it is erased, which keeps the copying amortised.
    if (pendingStart_ > 0 && pendingStart_ >= pending_.size() / 2) {
        pending_.erase(pending_.begin(), pending_.begin() + static_cast<ptrdiff_t>(pendingStart_));
        pendingStart_ = 0;
    }
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // A trailing part of a block stays pending until later bytes complete it, since pieces count
    // only whole sample frames.
    pending_.insert(pending_.end(), p, p + bytes);
    WriteSoundPieces(false);
    return !file_.Failed();
}

void AviWriter::EndVideo() {
    // Once video has ended, sound pieces no longer wait for frames that will not come.
    videoEnded_ = true;
    if (file_.IsOpen() && headerWritten_)
        WriteSoundPieces(false);
}

void AviWriter::EndSound() {
    // Does nothing on a failed file, without sound, or when every pending byte has already been
    // written.
    if (!file_.IsOpen() || file_.Failed() || !sound_.present || pending_.size() == pendingStart_)
        return;
    if (!headerWritten_)
        WriteHeader();
    WriteSoundPieces(true);
}

int64_t AviWriter::SoundFrames() const {
    if (!sound_.present || soundFormat_.blockAlign == 0)
        return 0;
    // Counts written frames plus whole frames still pending, so a partial block is not counted.
    return soundWrittenFrames_ +
           static_cast<int64_t>((pending_.size() - pendingStart_) / soundFormat_.blockAlign);
}

int64_t AviWriter::SoundPieceEnd(int64_t piece) const {
    // Piece k holds the sound up to the end of video frame k (or of the k-th
    // chunk period without video), in sample frames.
    unsigned __int128 rate = soundFormat_.samplesPerSec;
    unsigned __int128 num = video_.present ? video_.info.dwScale : options_.soundChunkMicroseconds;
    unsigned __int128 den = video_.present ? video_.info.dwRate : 1000000u;
    // The 128-bit arithmetic keeps piece * rate * scale from overflowing. At 48000 Hz with
    // 30000/1001 video, piece 0 ends at 1601 and piece 1 at 3203. Without video and with 40000 µs
    // chunks, each piece holds 1920 frames.
    unsigned __int128 end = static_cast<unsigned __int128>(piece + 1) * rate * num / den;
    return static_cast<int64_t>(std::min<unsigned __int128>(end, INT64_MAX));
}

void AviWriter::WriteSoundPieces(bool final) {
    if (!sound_.present || file_.Failed())
        return;
    const uint32_t block = soundFormat_.blockAlign;
    // Sound further ahead of the video than this is written without waiting
    // for the frames, so a caller that gives all sound first does not make
    // the writer hold it all.
    const size_t maxWaiting = std::max<size_t>(size_t(soundFormat_.avgBytesPerSec) * 2, 65536);
    for (;;) {
        int64_t waitingFrames = static_cast<int64_t>((pending_.size() - pendingStart_) / block);
        int64_t end = SoundPieceEnd(soundPieces_);
        int64_t frames = end - soundWrittenFrames_;
        // Too little sound waits for more. A final flush instead writes what is left as a shorter
        // piece, and it stops when nothing is left.
        if (waitingFrames < frames || frames < 0) {
            if (final && waitingFrames > 0)
                frames = waitingFrames; // the last, shorter piece
            else
                return;
        }
        bool allowed = final || !video_.present || videoEnded_ || soundPieces_ <= video_.chunks ||
                       pending_.size() - pendingStart_ > maxWaiting;
        if (!allowed)
            return;
        // A piece whose end equals what is already written only advances the count, so later ends
        // stay aligned to the frame grid.
        if (frames > 0) {
            size_t bytes = static_cast<size_t>(frames) * block;
            WriteChunkOf(sound_, pending_.data() + pendingStart_, bytes, true, frames);
            pendingStart_ += bytes;
            soundWrittenFrames_ += frames;
        }
        ++soundPieces_;
        // A final flush ends once a piece has taken every waiting frame; otherwise it goes on
        // writing full pieces.
        if (file_.Failed() || (final && waitingFrames == frames))
            return;
    }
}

void AviWriter::WriteChunkOf(Stream& s, const void* data, size_t size, bool key, int64_t ticks) {
    // Rolling over first puts this chunk at the start of the new form rather than past the limit.
    StartNextRiffIfFull(s, size);
    if (file_.Failed())
        return;
    uint64_t at = file_.Position();
    file_.WriteChunk(s.chunkId, data, size);
    uint32_t bytes = static_cast<uint32_t>(size);
    // The part index keeps the payload position (past the 8-byte header), while idx1 below keeps
    // the header's offset from the "movi" type word. A chunk right after that word gets offset 4.
    s.part.push_back({at + 8, bytes, key});
    s.partTicks += ticks;
    s.chunks += 1;
    s.ticks += ticks;
    s.bytes += size;
    s.maxChunk = std::max(s.maxChunk, bytes);
    // idx1 covers only the first RIFF form; later forms rely on the part and super indexes.
    if (riffCount_ == 1) {
        uint64_t moviForm = moviAt_ + 8;
        idx1_.push_back(
            {s.chunkId, key ? kAviifKeyFrame : 0u, static_cast<uint32_t>(at - moviForm), bytes});
    }
}

void AviWriter::StartNextRiffIfFull(const Stream& s, size_t size) {
    // What the form would hold with this chunk and its closing indexes.
    uint64_t bytes = file_.Position() - riffAt_ + 8 + size + (size & 1);
    bool anyChunk = false;
    for (const Stream* t : {&video_, &sound_}) {
        size_t n = t->part.size() + (t == &s ? 1 : 0);
        if (n > 0)
            bytes += 8 + kSuperIndexHeader + 8 * n;
        anyChunk = anyChunk || !t->part.empty();
    }
    if (riffCount_ == 1)
        bytes += 8 + 16 * (idx1_.size() + 1);
    // A form with no chunk yet is never closed, so a chunk larger than the limit cannot open an
    // endless run of empty forms.
    if (bytes <= options_.riffLimit || !anyChunk)
        return;

    WritePartIndexes();
    file_.EndChunk(moviAt_);
    if (riffCount_ == 1) {
        WriteIdx1();
        // The main header describes only the first form, so its frame count is fixed here; dmlh
        // gets the total.
        firstRiffFrames_ = video_.present ? video_.chunks : sound_.chunks;
    }
    file_.EndChunk(riffAt_);
    riffAt_ = file_.BeginList(kRiff, kAvixForm);
    moviAt_ = file_.BeginList(kList, kMovi);
    ++riffCount_;
}

void AviWriter::WritePartIndexes() {
    for (Stream* s : {&video_, &sound_}) {
        if (!s->present || s->part.empty())
            continue;
        // The reserved JUNK has room for only superIndexEntries entries, so one more form fails
        // the file rather than overrunning the reservation.
        if (s->super.size() >= options_.superIndexEntries) {
            file_.Fail("AviWriter: '" + file_.Path() +
                       "' has more RIFF forms than its index holds (" +
                       std::to_string(options_.superIndexEntries) + ")");
            return;
        }
        // Offsets count from the "movi" list of the form; a form stays below
        // 4 GiB, so they fit 32 bits.
        uint64_t base = moviAt_;
        uint64_t at = file_.BeginChunk(IndexChunkId(s->number));
        file_.WriteLE16(2);       // longs per entry
        file_.WriteLE16(1u << 8); // sub-type 0, type 1: an index of chunks
        file_.WriteLE32(static_cast<uint32_t>(s->part.size()));
        file_.WriteLE32(s->chunkId);
        // The base offset is the movi list start, and entry offsets below are relative to it, so
        // they fit 32 bits.
        file_.WriteLE64(base);
        file_.WriteLE32(0);
        std::vector<uint8_t> entries(s->part.size() * 8);
        for (size_t i = 0; i < s->part.size(); ++i) {
            const IndexEntry& e = s->part[i];
            PutLE32(&entries[i * 8], static_cast<uint32_t>(e.offset - base));
            // The top bit of the size marks a delta frame; sizes stay below it because of
            // kMaxChunkBytes.
            PutLE32(&entries[i * 8 + 4], e.size | (e.key ? 0u : kDeltaFrame));
        }
        file_.Write(entries.data(), entries.size());
        file_.EndChunk(at);
        s->super.push_back(
            {at, static_cast<uint32_t>(file_.Position() - at), Clamp32(s->partTicks)});
        s->part.clear();
        s->partTicks = 0;
    }
}

void AviWriter::WriteIdx1() {
    uint64_t at = file_.BeginChunk(kIdx1);
    std::vector<uint8_t> block;
    // Entries are encoded 4096 at a time into a 64 KiB buffer instead of one buffer for the whole
    // index.
    constexpr size_t kPerBlock = 4096;
    for (size_t first = 0; first < idx1_.size(); first += kPerBlock) {
        size_t n = std::min(kPerBlock, idx1_.size() - first);
        block.assign(n * 16, 0);
        for (size_t i = 0; i < n; ++i) {
            const Idx1Entry& e = idx1_[first + i];
            PutLE32(&block[i * 16], e.ckid);
            PutLE32(&block[i * 16 + 4], e.flags);
            PutLE32(&block[i * 16 + 8], e.offset);
            PutLE32(&block[i * 16 + 12], e.size);
        }
        file_.Write(block.data(), block.size());
    }
    file_.EndChunk(at);
    // idx1 is written only once, so its memory is released.
    idx1_.clear();
    idx1_.shrink_to_fit();
}

std::vector<uint8_t> AviWriter::MainHeaderBytes() const {
    std::vector<uint8_t> b(kMainHeaderBytes, 0);
    // Without video, the sound chunk period stands in for the frame time.
    uint32_t microSecPerFrame = options_.soundChunkMicroseconds;
    int32_t width = 0, height = 0;
    if (video_.present) {
        microSecPerFrame = static_cast<uint32_t>(
            std::llround(1e6 * double(video_.info.dwScale) / double(video_.info.dwRate)));
        BitmapInfoHeader h;
        if (BitmapInfoHeader::Parse(video_.format.data(), video_.format.size(), h)) {
            width = h.width;
            height = h.AbsHeight();
        }
    }
    // The average data rate of the whole file (known at the end).
    double seconds = 0;
    if (video_.present)
        seconds = double(video_.chunks) * video_.info.dwScale / video_.info.dwRate;
    if (sound_.present)
        seconds = std::max(seconds, double(sound_.ticks) / soundFormat_.samplesPerSec);
    uint64_t bytes = video_.bytes + sound_.bytes;
    uint32_t maxBytesPerSec =
        seconds > 0 ? Clamp32(int64_t(std::ceil(double(bytes) / seconds))) : 0;
    uint32_t flags = kAvifHasIndex;
    if (video_.present && sound_.present)
        flags |= kAvifIsInterleaved;
    // The frame count is the first form's count once the file has split, otherwise every video
    // chunk (or every sound chunk without video).
    int64_t frames = firstRiffFrames_ >= 0 ? firstRiffFrames_
                     : video_.present      ? video_.chunks
                                           : sound_.chunks;
    // Big enough for the largest chunk with its header.
    uint32_t buffer = std::max(video_.maxChunk, sound_.maxChunk);
    buffer = buffer ? buffer + 8 : 0;

    PutLE32(&b[0], microSecPerFrame);
    PutLE32(&b[4], maxBytesPerSec);
    PutLE32(&b[8], 0); // padding granularity
    PutLE32(&b[12], flags);
    PutLE32(&b[16], Clamp32(frames));
    PutLE32(&b[20], 0); // initial frames
    PutLE32(&b[24], (video_.present ? 1u : 0u) + (sound_.present ? 1u : 0u));
    PutLE32(&b[28], buffer);
    PutLE32(&b[32], static_cast<uint32_t>(width));
    PutLE32(&b[36], static_cast<uint32_t>(height));
    return b;
}

std::vector<uint8_t> AviWriter::StreamHeaderBytes(const Stream& s) const {
    std::vector<uint8_t> b(kStreamHeaderBytes, 0);
    const AviStreamInfo& i = s.info;
    AviStreamInfo::Rect frame = i.rcFrame;
    // An empty rcFrame on the video stream is filled from the bitmap's width and height.
    if (&s == &video_ && frame.right <= frame.left && frame.bottom <= frame.top) {
        BitmapInfoHeader h;
        if (BitmapInfoHeader::Parse(s.format.data(), s.format.size(), h))
            frame = {0, 0, h.width, h.AbsHeight()};
    }
    PutLE32(&b[0], i.fccType);
    PutLE32(&b[4], i.fccHandler);
    PutLE32(&b[8], i.dwFlags);
    PutLE16(&b[12], i.wPriority);
    PutLE16(&b[14], i.wLanguage);
    PutLE32(&b[16], 0); // initial frames
    PutLE32(&b[20], i.dwScale);
    PutLE32(&b[24], i.dwRate);
    PutLE32(&b[28], 0); // start
    // The length is in stream ticks: frames for video and sample frames for sound.
    PutLE32(&b[32], Clamp32(s.ticks));
    PutLE32(&b[36], s.maxChunk);
    PutLE32(&b[40], i.dwQuality);
    PutLE32(&b[44], i.dwSampleSize);
    PutLE16(&b[48], static_cast<uint16_t>(frame.left));
    PutLE16(&b[50], static_cast<uint16_t>(frame.top));
    PutLE16(&b[52], static_cast<uint16_t>(frame.right));
    PutLE16(&b[54], static_cast<uint16_t>(frame.bottom));
    return b;
}

std::vector<uint8_t> AviWriter::SuperIndexBytes(const Stream& s) const {
    // The buffer is as long as the reservation, so unused entries stay zero and the patch fills
    // the JUNK exactly.
    std::vector<uint8_t> b(SuperIndexBytesReserved(), 0);
    PutLE16(&b[0], 4); // longs per entry
    b[2] = 0;          // sub-type
    b[3] = 0;          // type: an index of indexes
    PutLE32(&b[4], static_cast<uint32_t>(s.super.size()));
    PutLE32(&b[8], s.chunkId);
    for (size_t i = 0; i < s.super.size(); ++i) {
        uint8_t* e = &b[kSuperIndexHeader + i * kSuperIndexEntry];
        // The 64-bit file offset is split into low and high words.
        PutLE32(e, static_cast<uint32_t>(s.super[i].offset));
        PutLE32(e + 4, static_cast<uint32_t>(s.super[i].offset >> 32));
        PutLE32(e + 8, s.super[i].size);
        PutLE32(e + 12, s.super[i].duration);
    }
    return b;
}

std::vector<uint8_t> AviWriter::VideoPropertiesBytes() const {
    std::vector<uint8_t> b(kVprpBytes, 0);
    BitmapInfoHeader h;
    BitmapInfoHeader::Parse(video_.format.data(), video_.format.size(), h);
    // A negative width is clamped to 0.
    const uint32_t width = static_cast<uint32_t>(std::max(0, h.width));
    const uint32_t height = static_cast<uint32_t>(h.AbsHeight());
    // Rounds rate/scale to the nearest whole number: (60000 + 1000) / 2002 gives 30 for
    // 30000/1001, and 50/2 gives 25 for 25/1.
    const uint32_t refresh = static_cast<uint32_t>(
        (2ull * video_.info.dwRate + video_.info.dwScale - 1) / (2ull * video_.info.dwScale));
    PutLE32(&b[0], 0); // video format: unknown
    PutLE32(&b[4], 0); // video standard: unknown
    PutLE32(&b[8], refresh);
    PutLE32(&b[12], width);  // horizontal total
    PutLE32(&b[16], height); // vertical total
    // The frame's aspect ratio: x in the high word, y in the low one.
    PutLE32(&b[20], (uint32_t(aspectX_) << 16) | aspectY_);
    PutLE32(&b[24], width);
    PutLE32(&b[28], height);
    PutLE32(&b[32], 1); // fields per frame: progressive
    // The one field: compressed height and width, valid height and width,
    // valid x and y offsets, x offset and first valid line.
    PutLE32(&b[36], height);
    PutLE32(&b[40], width);
    PutLE32(&b[44], height);
    PutLE32(&b[48], width);
    return b;
}

// Rewrites, in place, the headers written with zero counts. The JUNK reservations become "indx"
// chunks only for OpenDML files, and the first dmlh field gets the frame total across all forms.
void AviWriter::PatchHeaders(bool openDml) {
    std::vector<uint8_t> main = MainHeaderBytes();
    file_.Patch(avihAt_, main.data(), main.size());
    for (const Stream* s : {&video_, &sound_}) {
        if (!s->present)
            continue;
        std::vector<uint8_t> strh = StreamHeaderBytes(*s);
        file_.Patch(s->strhAt, strh.data(), strh.size());
        if (openDml) {
            std::vector<uint8_t> indx = SuperIndexBytes(*s);
            uint8_t id[4];
            PutLE32(id, kIndx);
            file_.Patch(s->indxAt, id, 4);
            file_.Patch(s->indxAt + 8, indx.data(), indx.size());
        }
    }
    int64_t total = video_.present ? video_.chunks : sound_.chunks;
    file_.PatchLE32(dmlhAt_, Clamp32(total));
}

bool AviWriter::Close() {
    // A closed writer reports success only if nothing recorded an error.
    if (!file_.IsOpen())
        return error_.empty() && !file_.Failed();
    if (!file_.Failed()) {
        // Even a file without samples gets its header, so it ends as a complete empty AVI.
        if (!headerWritten_)
            WriteHeader();
        // Flushing sound can itself start a new form, so openDml is read only afterwards.
        WriteSoundPieces(true);
        bool openDml = riffCount_ > 1;
        if (openDml)
            WritePartIndexes();
        file_.EndChunk(moviAt_);
        // A single-form file gets idx1 here; a split file already wrote it when its first form
        // closed.
        if (!openDml)
            WriteIdx1();
        file_.EndChunk(riffAt_);
        PatchHeaders(openDml);
    }
    // The sound buffer is released even when the file has failed.
    pending_.clear();
    pending_.shrink_to_fit();
    pendingStart_ = 0;
    return file_.Close();
}

} // namespace orvik
