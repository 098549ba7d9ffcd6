/*
 * Stands in for a playback board driver and records what it plays onto an AVI tape.
 * SendDriverMessage receives every message and journals it. List messages build picture and sound
 * edit lists from fixed-size entry records that are checked against their source AVI files. Play
 * starts a thread that steps through list time one picture at a time, copying the covering entry's
 * picture or a black one, plus the matching sound, to the tape. All shared state sits in Shared
 * under one mutex. Close stops playback, closes the tape and writes a JSON list of played runs and
 * gaps beside it.
 */
#include "platform/board/BoardPlayer.h"

#include "platform/archive/ArchiveException.h"
#include "platform/audio/OutputLevel.h"
#include "platform/avi/AviFile.h"
#include "platform/avi/AviWriter.h"
#include "platform/avi/FourCC.h"
#include "platform/avi/WaveFormat.h"
#include "platform/codec/VideoCompressor.h"
#include "platform/fs/File.h"
#include "platform/json/Json.h"
#include "platform/sys/PlatformLog.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <unistd.h>

namespace orvik {

namespace board {

namespace {

// Little-endian helpers, so the record's byte order does not depend on the host.
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void Put64(uint8_t* p, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t Get32(const uint8_t* p) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}
uint64_t Get64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

} // namespace

// Lays an entry into a kEntrySize record: the NUL-terminated path from offset 0, then
// little-endian fields at fixed offsets. The type goes to both 260 and 280, and 284 is zeroed. A
// path too long to keep its terminator, or one containing a NUL, is refused because it would read
// back as a different path.
bool WriteEntry(const Entry& e, uint8_t* r) {
    if (e.path.size() + 1 > kPathSize || e.path.find('\0') != std::string::npos)
        return false;
    // Zeroing supplies the path's terminator and all padding.
    std::memset(r, 0, kEntrySize);
    std::memcpy(r, e.path.data(), e.path.size());
    Put32(r + 260, e.type);
    Put64(r + 264, static_cast<uint64_t>(e.in));
    Put64(r + 272, static_cast<uint64_t>(e.out));
    Put32(r + 280, e.type);
    Put32(r + 284, 0);
    Put64(r + 288, static_cast<uint64_t>(e.listStart));
    Put64(r + 296, static_cast<uint64_t>(e.listEnd));
    Put64(r + 304, e.reply);
    return true;
}

// Reverses WriteEntry, taking the path up to the first NUL. It fails when the first kPathSize
// bytes hold no NUL. Offsets 280 and 284 are not read.
bool ReadEntry(const uint8_t* r, Entry& e) {
    const void* zero = std::memchr(r, 0, kPathSize);
    if (!zero)
        return false;
    e.path.assign(reinterpret_cast<const char*>(r),
                  static_cast<size_t>(static_cast<const uint8_t*>(zero) - r));
    e.type = Get32(r + 260);
    e.in = static_cast<int64_t>(Get64(r + 264));
    e.out = static_cast<int64_t>(Get64(r + 272));
    e.listStart = static_cast<int64_t>(Get64(r + 288));
    e.listEnd = static_cast<int64_t>(Get64(r + 296));
    e.reply = Get64(r + 304);
    return true;
}

} // namespace board

namespace {

using namespace board;
using Clock = std::chrono::steady_clock;
constexpr int64_t kUnits = 10000000; // 100-ns units a second
// How long StopPlaying waits for the playing thread before detaching it.
constexpr int kPlayStopTimeoutMs = 10000;

// Names used only in journal lines.
const char* MessageName(uint32_t message) {
    switch (message) {
    case kOpen:
        return "open";
    case kHalt:
        return "halt";
    case kPlay:
        return "play";
    case kSeek:
        return "seek";
    case kPause:
        return "pause";
    case kSetMode:
        return "mode";
    case kStatus:
        return "status";
    case kOutput:
        return "output";
    case kWindow:
        return "window";
    case kRefresh:
        return "refresh";
    case kList:
        return "list";
    default:
        return "unknown";
    }
}

std::string Hex(uint64_t v) {
    char text[32];
    snprintf(text, sizeof text, "0x%" PRIx64, v);
    return text;
}

// Shows a record as 32-bit words in host order, dropping a tail shorter than four bytes. Words
// above 0xFFFF appear in hex, for example {3,0x10000}.
std::string Words(const uint8_t* record, size_t size) {
    std::string s = "{";
    for (size_t i = 0; i + 4 <= size; i += 4) {
        uint32_t w = 0;
        std::memcpy(&w, record + i, 4);
        s += (i ? "," : "") + (w > 0xFFFF ? Hex(w) : std::to_string(w));
    }
    return s + "}";
}

// One entry in journal form, with the type as its four-character code.
std::string EntryText(const Entry& e) {
    return "'" + e.path + "' " + FourCCText(e.type) + " in=" + std::to_string(e.in) +
           " out=" + std::to_string(e.out) + " list=" + std::to_string(e.listStart) + "-" +
           std::to_string(e.listEnd) + " reply=" + Hex(e.reply);
}

// Whole stream samples from the start of a time in 100-ns units.
int64_t ToSamples(int64_t units, int64_t rate) {
    // The 128-bit product cannot overflow, and adding kUnits / 2 rounds to the nearest sample.
    // Example: 10,000,000 units at 48000 gives 48000, and 5,000,000 units at 44100 gives 22050.
    return static_cast<int64_t>((static_cast<__int128>(units) * rate + kUnits / 2) / kUnits);
}

} // namespace

// What the message side and the playing thread share, under `lock`.
struct BoardPlayer::Shared {
    // Guards every field below. wake serves both the pacing waits in Play and WaitUntilStopped.
    std::mutex lock;
    std::condition_variable wake;
    bool open = false;
    // Every journal line, kept even when journalFd is -1 because the file could not be made.
    std::vector<std::string> journal;
    int journalFd = -1;
    std::string journalError;

    // The accepted lists: pictures and sound.
    std::vector<Entry> pictures, sound;
    // The list being loaded.
    bool building = false;
    // Cleared by a refused commit, so that the list's end is refused as a whole.
    bool buildingOk = true;
    std::vector<Entry> entries;
    // Zero until the first accepted entry fixes whether the list holds pictures or sound.
    uint32_t buildingType = 0;

    // Set by seek, advanced by the thread at each picture, and read by status and by the next
    // play.
    int64_t positionMs = 0;
    bool playing = false;
    // Asks the playing thread to end. StopPlaying clears it again once the thread has gone.
    bool stop = false;
    bool outputOn = false;

    // The tape (used by the playing thread while it plays, else by the
    // message side).
    std::unique_ptr<AviWriter> tape;
    // The compressor stays open for the tape's video format. blackSample is the single black
    // picture written for every gap.
    std::unique_ptr<VideoCompressor> black;
    std::vector<uint8_t> blackSample;
    bool tapeFailed = false;
    std::string tapeError;
    // Pictures and samples written so far, which are also the tape positions of the next runs.
    int64_t tapeFrames = 0;
    int64_t tapeSamples = 0;
    std::string played; // JSON items of what was played, in order
    // JSON items for tape times filled with black or silence, each with its reason.
    std::string gaps;
};

BoardPlayer::BoardPlayer(Options options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()) {
    if (!options_.journalPath.empty()) {
        // O_EXCL and O_NOFOLLOW make an existing file or link at the path a failure rather than a
        // target. O_APPEND puts each line at the end.
        shared_->journalFd =
            ::open(options_.journalPath.c_str(),
                   O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_APPEND | O_CLOEXEC, 0644);
        if (shared_->journalFd < 0) {
            shared_->journalError = options_.journalPath + ": " + std::strerror(errno);
            PlatformLog("BoardPlayer: no journal: %s\n", shared_->journalError.c_str());
        }
    }
}

BoardPlayer::~BoardPlayer() {
    Close();
    if (shared_->journalFd >= 0)
        ::close(shared_->journalFd);
}

// Keeps the line in memory first, under the lock, so Journal() shows it even if the file write
// fails. A write failure is only logged.
void BoardPlayer::Note(const std::string& line) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->journal.push_back(line);
    if (shared_->journalFd >= 0) {
        std::string text = line + '\n';
        if (::write(shared_->journalFd, text.data(), text.size()) < 0)
            PlatformLog("BoardPlayer: the journal %s: %s\n", options_.journalPath.c_str(),
                        std::strerror(errno));
    }
}

// Accepts any driver name and only marks the player open, which SendDriverMessage requires.
bool BoardPlayer::Open(const std::string& driverName) {
    Note("open driver '" + driverName + "'");
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->open = true;
    return true;
}

bool BoardPlayer::IsOpen() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->open;
}

void BoardPlayer::Close() {
    // Stopping first means the thread no longer touches the tape or compressor, which are used
    // below without the lock.
    StopPlaying();
    Shared& s = *shared_;
    bool wasOpen = false;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        wasOpen = s.open;
        s.open = false;
    }
    // A second Close, or a Close from the destructor after an earlier one, does nothing more.
    if (!wasOpen)
        return;
    Note("close driver");
    if (s.tape) {
        // Only the first tape failure is kept in tapeError.
        if (!s.tape->Close() && !s.tapeFailed) {
            s.tapeFailed = true;
            s.tapeError = s.tape->Error();
        }
        s.tape.reset();
        // The JSON has three parts: the tape's frame count, the played runs and the gaps, in the
        // order they were flushed.
        std::string text = "{\n  \"frames\": " + std::to_string(s.tapeFrames) +
                           ",\n  \"played\": [" + s.played + "\n  ],\n  \"gaps\": [" + s.gaps +
                           "\n  ]\n}\n";
        // Made afresh beside the tape: a file of that name is never written over.
        std::string path = PlayedListPath(options_.recordPath), error;
        File json;
        // createNew makes the open fail when a file of that name exists, and that failure becomes
        // the tape error.
        bool written = json.Open(path, File::createNew, &error);
        if (written) {
            try {
                json.Write(text.data(), text.size());
            } catch (const FileException& e) {
                written = false;
                error = e.what();
            }
        }
        if (!written && !s.tapeFailed) {
            s.tapeFailed = true;
            s.tapeError = path + ": " + error;
        }
    }
    // The compressor is ended and freed only after the tape that used its format is closed.
    if (s.black)
        s.black->End();
    s.black.reset();
}

// Replaces the record path's extension with .json: "/rec/take.avi" gives "/rec/take.json". A dot
// before the last slash does not count, so "/rec.d/take" gives "/rec.d/take.json".
std::string BoardPlayer::PlayedListPath(const std::string& recordPath) {
    std::string base = recordPath;
    size_t dot = base.find_last_of('.');
    size_t slash = base.find_last_of('/');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash))
        base.resize(dot);
    return base + ".json";
}

std::vector<std::string> BoardPlayer::Journal() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->journal;
}

std::string BoardPlayer::JournalError() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->journalError;
}

std::string BoardPlayer::RecordError() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->tapeError;
}

int BoardPlayer::GetOutputMode() const {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->outputOn ? kOutputOn : kOutputOff;
}

bool BoardPlayer::SetOutputMode(int mode) {
    if (mode != kOutputOn && mode != kOutputOff)
        return false;
    Note("advanced control output mode " + std::to_string(mode));
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->outputOn = mode == kOutputOn;
    return true;
}

// Returns false if playing is still true when the timeout runs out.
bool BoardPlayer::WaitUntilStopped(int timeoutMs) {
    std::unique_lock<std::mutex> guard(shared_->lock);
    return shared_->wake.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                  [&] { return !shared_->playing; });
}

// Checks one entry against its source file before it joins a list. Pictures must be MJPG, compared
// case-insensitively, at the board's width and height. Sound must be PCM with the tape's rate,
// channels and bits. The in and out times must lie within the stream.
bool BoardPlayer::CheckEntry(const Entry& e, std::string& why) const {
    if (e.type != kPictures && e.type != kSound) {
        why = "not a picture or sound entry";
        return false;
    }
    AviFile file;
    if (!file.Open(e.path)) {
        why = "the file does not open: " + file.Error();
        return false;
    }
    AviStream* stream = file.FindStream(e.type, 0);
    if (!stream) {
        why = std::string("the file has no ") + (e.type == kPictures ? "pictures" : "sound");
        return false;
    }
    if (e.type == kPictures) {
        const BitmapInfoHeader* v = stream->Video();
        uint32_t code = v ? FourCCUpper(v->compression) : 0;
        if (!v || code != MakeFourCC("MJPG") || v->width != options_.width ||
            v->AbsHeight() != options_.height) {
            why = "the pictures are not the board's motion-JPEG at " +
                  std::to_string(options_.width) + " x " + std::to_string(options_.height);
            return false;
        }
    } else {
        const WaveFormat* w = stream->Sound();
        if (!w || w->tag != WaveFormat::kPcm ||
            w->samplesPerSec != static_cast<uint32_t>(options_.soundRate) ||
            w->channels != options_.soundChannels || w->bitsPerSample != options_.soundBits) {
            why = "the sound is not PCM of the tape's format";
            return false;
        }
    }
    double rate = stream->Rate();
    // Stream length in 100-ns units, rounded. Example: 300 frames at 29.97 give 100,100,100.
    int64_t length =
        rate > 0 ? static_cast<int64_t>(static_cast<double>(stream->Length()) * kUnits / rate + 0.5)
                 : 0;
    // Sound is read in whole samples, the nearest to each time: an out a
    // fraction of a sample past the last one (a 29.97 movie's second of
    // sound) asks for no sample the stream lacks.
    const bool pastEnd = stream->Sound()
                             ? ToSamples(e.out, stream->Sound()->samplesPerSec) > stream->Length()
                             : e.out > length;
    // An entry must have positive length starting at or after 0.
    if (e.in < 0 || e.out <= e.in || pastEnd) {
        why = "in " + std::to_string(e.in) + " and out " + std::to_string(e.out) +
              " do not lie within the stream's " + std::to_string(length);
        return false;
    }
    // The list span must equal the source span, so every entry plays at its own speed.
    if (e.listEnd - e.listStart != e.out - e.in) {
        why = "its list length differs from its length in the file";
        return false;
    }
    return true;
}

// Handles one list message, chosen by flags. Returns 0 on success, 2 when no entry record is
// given, 3 for a refused entry, 4 for a refused list and 1 for unknown flags.
uint32_t BoardPlayer::HandleList(uint32_t flags, uint8_t* record, size_t size, std::string& line) {
    Shared& s = *shared_;
    const bool hasEntry = record && size >= kEntrySize;
    if (flags == kListReset) {
        // Reset ends any playback before it drops both accepted lists and any list being built.
        StopPlaying();
        std::lock_guard<std::mutex> guard(s.lock);
        s.pictures.clear();
        s.sound.clear();
        s.building = false;
        s.entries.clear();
        line += " reset";
        return 0;
    }
    if (flags == kListBegin) {
        std::lock_guard<std::mutex> guard(s.lock);
        s.building = true;
        s.buildingOk = true;
        s.entries.clear();
        s.buildingType = 0;
        line += " begin";
        return 0;
    }
    if (flags == kListCheck || flags == kListCommit) {
        if (!hasEntry) {
            line += " without an entry record";
            return 2;
        }
        Entry e;
        bool terminated = ReadEntry(record, e);
        std::string why;
        // CheckEntry opens files, so it runs before the lock is taken.
        bool ok = terminated && CheckEntry(e, why);
        if (!terminated)
            why = "the path is not terminated within 260 bytes";
        std::lock_guard<std::mutex> guard(s.lock);
        if (ok && !s.building) {
            ok = false;
            why = "no list begun";
        }
        if (ok && s.buildingType != 0 && s.buildingType != e.type) {
            ok = false;
            why = "pictures and sound in one list";
        }
        // Entries must join end to end: the first starts at 0 and each next one at the previous
        // listEnd.
        int64_t runsOn = s.entries.empty() ? 0 : s.entries.back().listEnd;
        if (ok && e.listStart != runsOn) {
            ok = false;
            why = "it starts at " + std::to_string(e.listStart) + ", not where the list is (" +
                  std::to_string(runsOn) + ")";
        }
        // Byte 304 is the low byte of the reply field. The accepted bit is set or cleared there so
        // the caller sees the verdict in its own record.
        record[304] = static_cast<uint8_t>(ok ? (record[304] | kEntryAccepted)
                                              : (record[304] & ~kEntryAccepted));
        // A check only reports the verdict. A commit also appends the entry or spoils the list.
        if (flags == kListCommit) {
            if (ok) {
                s.entries.push_back(e);
                s.buildingType = e.type;
            } else if (s.building) {
                s.buildingOk = false;
            }
        }
        line += std::string(flags == kListCheck ? " check " : " add ") +
                (terminated ? EntryText(e) : std::string("(path not terminated)")) +
                (ok ? " accepted" : " refused: " + why);
        return ok ? 0 : 3;
    }
    if (flags == kListEnd) {
        std::lock_guard<std::mutex> guard(s.lock);
        // A list is valid only if it was begun, had no refused commit and is not empty. It
        // replaces the accepted list of its own kind and leaves the other kind alone.
        bool valid = s.building && s.buildingOk && !s.entries.empty();
        if (valid) {
            if (s.buildingType == kPictures)
                s.pictures = s.entries;
            else
                s.sound = s.entries;
        }
        if (hasEntry)
            record[304] = static_cast<uint8_t>(valid ? (record[304] | kListValid)
                                                     : (record[304] & ~kListValid));
        line += std::string(" end ") + (valid ? "valid" : "refused") + " (" +
                std::to_string(s.entries.size()) + " entries)";
        // Building ends whether or not the list was accepted.
        s.building = false;
        s.entries.clear();
        return valid ? 0 : 4;
    }
    line += " unknown list flags";
    return 1;
}

// Raises stop and wakes the thread's pacing wait, then waits for playing to fall. After a timeout
// the thread is detached instead of joined. stop is cleared at the end so the next play is not cut
// short.
void BoardPlayer::StopPlaying() {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stop = true;
    }
    s.wake.notify_all();
    if (thread_.joinable()) {
        bool ended = WaitUntilStopped(kPlayStopTimeoutMs);
        if (ended) {
            thread_.join();
        } else {
            // The thread holds what it uses.
            PlatformLog("BoardPlayer: Thread shutdown timeout\n");
            thread_.detach();
        }
    }
    std::lock_guard<std::mutex> guard(s.lock);
    s.stop = false;
}

namespace {

// Returns the first entry whose half-open span [listStart, listEnd) holds t, or null.
const Entry* Covering(const std::vector<Entry>& list, int64_t t) {
    for (const Entry& e : list)
        if (e.listStart <= t && t < e.listEnd)
            return &e;
    return nullptr;
}

// Quotes text as a JSON string, escaped by AppendJsonText.
std::string JsonText(const std::string& text) {
    std::string out = "\"";
    bool replaced = false;
    AppendJsonText(out, text, replaced);
    return out + "\"";
}

// A run of pictures (or sound samples) taken from one entry, or a gap.
struct Run {
    const Entry* entry = nullptr;
    int64_t tapeStart = 0;
    int64_t sourceStart = 0;
    int64_t count = 0;
    const char* why = "";
};

} // namespace

// Runs on its own thread with copies of the options and of both lists, taken at the start, so list
// changes during playback do not reach it. Playback ends at the last picture entry's listEnd, or
// at the last sound entry's listEnd when there are no pictures.
void BoardPlayer::Play(std::shared_ptr<Shared> s, Options o, int64_t fromMs) {
    std::vector<Entry> pictures, sound;
    {
        std::lock_guard<std::mutex> guard(s->lock);
        pictures = s->pictures;
        sound = s->sound;
    }
    const int64_t end =
        !pictures.empty() ? pictures.back().listEnd : (!sound.empty() ? sound.back().listEnd : 0);
    const int rate = std::max(1, o.rate);
    // Bytes per sample frame: 2 channels of 16 bits give 4.
    const int blockAlign = o.soundChannels * o.soundBits / 8;

    // The tape is made on the first play and closed with the driver.
    if (!o.recordPath.empty() && !s->tape && !s->tapeFailed) {
        std::string error;
        s->black = VideoCompressor::Open(VideoCompressor::kTypeVideo, MakeFourCC("MJPG"), &error);
        auto tape = std::make_unique<AviWriter>();
        // The compressor is set to rate pictures a second, as rate over 1.
        bool ok = s->black && s->black->Begin(o.width, o.height, static_cast<uint32_t>(rate), 1);
        if (ok) {
            // An all-zero 24-bit picture of the board's size is compressed once. Compress must
            // return 1 for the result to be kept as the black sample.
            std::vector<uint8_t> picture(static_cast<size_t>(o.width) * 3 * o.height, 0);
            DecodeTarget target;
            target.width = o.width;
            target.height = o.height;
            target.bitCount = 24;
            target.stride = static_cast<size_t>(o.width) * 3;
            target.bits = picture.data();
            VideoCompressor::Sample sample;
            ok = s->black->Compress(target, sample) == 1;
            if (ok)
                s->blackSample.assign(sample.data, sample.data + sample.size);
        }
        if (ok)
            ok = tape->Open(o.recordPath,
                            [] {
                                AviWriter::Options made;
                                made.createNew = true;
                                return made;
                            }()) &&
                 tape->SetVideoStream(MakeFourCC("MJPG"), s->black->Output(),
                                      static_cast<uint32_t>(rate), 1) &&
                 tape->SetSoundStream(WaveFormat::MakePcm(static_cast<uint32_t>(o.soundRate),
                                                          static_cast<uint16_t>(o.soundChannels),
                                                          static_cast<uint16_t>(o.soundBits)));
        std::lock_guard<std::mutex> guard(s->lock);
        if (ok) {
            s->tape = std::move(tape);
        } else {
            s->tapeFailed = true;
            s->tapeError =
                !tape->Error().empty() ? tape->Error() : (s->black ? s->black->Error() : error);
            PlatformLog("BoardPlayer: the tape %s cannot be made: %s\n", o.recordPath.c_str(),
                        s->tapeError.c_str());
        }
    }

    // Source files are opened on first use and kept for this play. A path that failed to open
    // stays in the map, so it gives null streams from then on.
    std::map<std::string, std::unique_ptr<AviFile>> files;
    auto streamOf = [&](const Entry& e) -> AviStream* {
        auto& f = files[e.path];
        if (!f) {
            f = std::make_unique<AviFile>();
            f->Open(e.path);
        }
        return f->IsOpen() ? f->FindStream(e.type, 0) : nullptr;
    };
    Run pictureRun, soundRun;
    // Writes a finished run as a JSON item to played or gaps and clears it. Empty runs are
    // skipped.
    auto flush = [&](Run& run, const char* list) {
        if (run.count == 0)
            return;
        std::string item;
        if (run.entry) {
            item = "\n    {\"list\": \"" + std::string(list) +
                   "\", \"path\": " + JsonText(run.entry->path) +
                   ", \"in\": " + std::to_string(run.entry->in) +
                   ", \"out\": " + std::to_string(run.entry->out) +
                   ", \"tapeStart\": " + std::to_string(run.tapeStart) +
                   ", \"sourceStart\": " + std::to_string(run.sourceStart) + ", \"" +
                   (std::string(list) == "vids" ? "frames" : "samples") +
                   "\": " + std::to_string(run.count) + "}";
            std::lock_guard<std::mutex> guard(s->lock);
            s->played += (s->played.empty() ? "" : ",") + item;
        } else {
            item = "\n    {\"list\": \"" + std::string(list) +
                   "\", \"tapeStart\": " + std::to_string(run.tapeStart) + ", \"" +
                   (std::string(list) == "vids" ? "frames" : "samples") +
                   "\": " + std::to_string(run.count) + ", \"why\": \"" + run.why + "\"}";
            std::lock_guard<std::mutex> guard(s->lock);
            s->gaps += (s->gaps.empty() ? "" : ",") + item;
        }
        run = Run();
    };
    // Grows the current run when the new piece continues it: the same entry, the next tape
    // position, and either the next source position or, for gaps, the same reason. Otherwise it
    // flushes the run and starts a new one.
    auto extend = [&](Run& run, const char* list, const Entry* e, const char* why, int64_t tapeAt,
                      int64_t sourceAt, int64_t count) {
        bool same = run.count > 0 && run.entry == e && run.tapeStart + run.count == tapeAt &&
                    (e ? run.sourceStart + run.count == sourceAt : std::strcmp(run.why, why) == 0);
        if (!same) {
            flush(run, list);
            run.entry = e;
            run.tapeStart = tapeAt;
            run.sourceStart = sourceAt;
            run.why = why;
        }
        run.count += count;
    };

    std::vector<uint8_t> buffer, pcm;
    const auto started = Clock::now();
    // The first picture at or after fromMs. At rate 25, fromMs 1000 gives picture 25 and fromMs
    // 1001 gives picture 26.
    const int64_t first = (fromMs * rate + 999) / 1000;
    int64_t i = first;
    for (;; ++i) {
        // Start time of picture i. At rate 25, picture 25 starts at 10,000,000 units.
        const int64_t t = i * kUnits / rate;
        if (t >= end)
            break;
        bool outputOn = false;
        {
            std::unique_lock<std::mutex> guard(s->lock);
            if (!o.fast) {
                // Deadlines are counted from the start of this play, so a late picture does not
                // push back the ones after it. The wait ends early when stop is raised.
                auto due = started + std::chrono::duration_cast<Clock::duration>(
                                         std::chrono::duration<double>(double(i - first) / rate));
                s->wake.wait_until(guard, due, [&] { return s->stop; });
            }
            if (s->stop)
                break;
            s->positionMs = t / 10000;
            outputOn = s->outputOn;
        }
        AviWriter* tape = s->tape.get();
        // With no tape the loop still paces and advances positionMs.
        if (!tape)
            continue;
        // The picture of this time, unchanged, or black.
        // The entry of the picture's middle, so that list times truncated to
        // 100-ns units never pick the neighbour's picture.
        const int64_t middle = (2 * i + 1) * kUnits / (2 * rate);
        const Entry* e = Covering(pictures, middle);
        bool wrote = false, failed = false;
        if (e && outputOn) {
            AviStream* stream = streamOf(*e);
            double srcRate = stream ? stream->Rate() : 0;
            // Takes the source frame whose span holds the middle. Subtracting 0.5 before rounding
            // gives the lower frame. Example: in 0, middle 200,000 units at 25 frames a second
            // gives 0.5 - 0.5, so frame 0.
            int64_t frame =
                srcRate > 0
                    ? std::llround(double(e->in + (middle - e->listStart)) * srcRate / kUnits - 0.5)
                    : -1;
            uint32_t bytes = 0;
            if (frame >= 0 && stream->SampleBytes(stream->Start() + frame, bytes)) {
                // The buffer is at least one byte so that data() is usable for an empty sample.
                buffer.resize(std::max<size_t>(bytes, 1));
                size_t got = 0;
                int64_t n = 0;
                if (stream->Read(stream->Start() + frame, 1, buffer.data(), buffer.size(), &got,
                                 &n) &&
                    n == 1) {
                    wrote = true;
                    // Every picture is written as a key frame.
                    failed = !tape->WriteVideo(buffer.data(), got, true);
                    extend(pictureRun, "vids", e, "", s->tapeFrames, frame, 1);
                }
            }
        }
        if (!wrote) {
            failed = !tape->WriteVideo(s->blackSample.data(), s->blackSample.size(), true);
            // The reason recorded for the gap: output off comes first, then a covered but
            // unreadable picture, then no entry at all.
            extend(pictureRun, "vids", nullptr,
                   !outputOn ? "output off" : (e ? "unreadable picture" : "nothing listed"),
                   s->tapeFrames, 0, 1);
        }
        // The sound of this picture's time.
        const int64_t a = ToSamples(t, o.soundRate);
        // Samples [a, b) belong to this picture. At 25 pictures a second and 48000 Hz, picture 0
        // gets samples 0 to 1920.
        const int64_t b = ToSamples((i + 1) * kUnits / rate, o.soundRate);
        // The block starts silent, so any stretch that is not read stays zero.
        pcm.assign(static_cast<size_t>((b - a) * blockAlign), 0);
        for (int64_t pos = a; pos < b;) {
            const Entry* se = nullptr;
            for (const Entry& x : sound)
                if (ToSamples(x.listStart, o.soundRate) <= pos &&
                    pos < ToSamples(x.listEnd, o.soundRate)) {
                    se = &x;
                    break;
                }
            if (!se) {
                // A gap runs to the start of the next entry, or to the end of this block.
                int64_t next = b;
                for (const Entry& x : sound) {
                    int64_t xs = ToSamples(x.listStart, o.soundRate);
                    if (xs > pos)
                        next = std::min(next, xs);
                }
                extend(soundRun, "auds", nullptr, "nothing listed", s->tapeSamples + (pos - a), 0,
                       next - pos);
                pos = next;
                continue;
            }
            const int64_t eStart = ToSamples(se->listStart, o.soundRate);
            const int64_t stop = std::min(b, ToSamples(se->listEnd, o.soundRate));
            // The source sample is the entry's in time, in samples, plus the distance already
            // covered inside the entry.
            const int64_t from = ToSamples(se->in, o.soundRate) + (pos - eStart);
            AviStream* stream = streamOf(*se);
            size_t got = 0;
            int64_t n = 0;
            if (stream)
                stream->Read(stream->Start() + from, stop - pos,
                             pcm.data() + (pos - a) * blockAlign,
                             static_cast<size_t>((stop - pos) * blockAlign), &got, &n);
            extend(soundRun, "auds", se, "", s->tapeSamples + (pos - a), from, stop - pos);
            pos = stop;
        }
        // Sound is written even after a failed picture write. A failure of either ends the play,
        // keeping the first error.
        failed = !tape->WriteSound(pcm.data(), pcm.size()) || failed;
        // What the board's output carries reaches the output meters.
        if (outputOn)
            OutputLevel::TellBlock(pcm.data(), pcm.size(), o.soundBits);
        if (failed) {
            std::lock_guard<std::mutex> guard(s->lock);
            if (!s->tapeFailed) {
                s->tapeFailed = true;
                s->tapeError = tape->Error();
            }
            break;
        }
        ++s->tapeFrames;
        // Each picture adds its own b - a samples, so the sound follows the picture times without
        // drift.
        s->tapeSamples += b - a;
    }
    // The last open runs are flushed whether play ended, was stopped or failed.
    flush(pictureRun, "vids");
    flush(soundRun, "auds");
    {
        std::lock_guard<std::mutex> guard(s->lock);
        // Reaching the end moves the position to the list end. A stop keeps the position of the
        // last picture reached.
        if (i * kUnits / rate >= end)
            s->positionMs = end / 10000;
        s->playing = false;
    }
    // Wakes WaitUntilStopped in StopPlaying.
    s->wake.notify_all();
}

// Handles one driver message and journals it together with its outcome. Returns 0 on success, 1
// when the player is not open or the message is unknown, and HandleList's code for list messages.
uint32_t BoardPlayer::SendDriverMessage(uint32_t message, uint32_t flags, void* recordPtr,
                                        size_t recordSize) {
    uint8_t* record = static_cast<uint8_t*>(recordPtr);
    Shared& s = *shared_;
    std::string line =
        std::to_string(message) + " " + MessageName(message) + " flags=" + Hex(flags);
    // Reads 32-bit word i of the record in host order, or 0 when the record is too short.
    auto word = [&](size_t i) -> uint32_t {
        uint32_t w = 0;
        if (record && recordSize >= 4 * (i + 1))
            std::memcpy(&w, record + 4 * i, 4);
        return w;
    };
    if (!IsOpen()) {
        Note(line + " refused: the driver is not open");
        return 1;
    }
    uint32_t result = 0;
    // List records are described by HandleList instead of being dumped as words.
    if (message != kList && record)
        line += " record=" + Words(record, recordSize);
    switch (message) {
    // These messages are accepted and have no effect.
    case kOpen:
    case kWindow:
    case kRefresh:
    case kSetMode:
        break;
    case kHalt:
    case kPause:
        StopPlaying();
        break;
    case kOutput: {
        std::lock_guard<std::mutex> guard(s.lock);
        // Output is on only when word 2 equals 8. Any other value turns it off.
        s.outputOn = word(2) == 8;
        line += s.outputOn ? " on" : " off";
        break;
    }
    case kStatus: {
        uint32_t item = word(2), answer = 0;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            // An unknown item answers 0. The answer goes into word 1 when the record has room for
            // it.
            if (item == kStatusPosition)
                answer = static_cast<uint32_t>(s.positionMs);
            else if (item == kStatusMode)
                answer = s.playing ? kModePlaying : kModeStopped;
        }
        if (record && recordSize >= 8)
            std::memcpy(record + 4, &answer, 4);
        line += " answer=" + std::to_string(answer);
        break;
    }
    case kSeek: {
        StopPlaying();
        std::lock_guard<std::mutex> guard(s.lock);
        // Position in milliseconds comes from word 1. Playback is stopped first so the thread
        // cannot overwrite it.
        s.positionMs = word(1);
        break;
    }
    case kPlay: {
        // Any earlier thread ends first. playing is set before the new thread starts, so status
        // reports playing at once and a later StopPlaying waits for it.
        StopPlaying();
        int64_t from = 0;
        {
            std::lock_guard<std::mutex> guard(s.lock);
            from = s.positionMs;
            s.playing = true;
        }
        // The thread gets its own reference to Shared and its own copy of the options, so both
        // outlive this object if the thread is detached.
        thread_ = std::thread([shared = shared_, o = options_, from] { Play(shared, o, from); });
        break;
    }
    case kList:
        result = HandleList(flags, record, recordSize, line);
        break;
    default:
        result = 1;
        line += " unknown message";
        break;
    }
    Note(line);
    return result;
}

} // namespace orvik
