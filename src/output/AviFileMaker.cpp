/*
 * Makes a movie file from a time range of a clip list. Start copies the range into a list that
 * begins at 0 and creates a uniquely named working file beside the target. It then either hands
 * the job to PieceMaking, when pieces are allowed and a plan exists, or builds a file graph
 * through the factory whose outputs feed a FileWriterConnection. The caller then polls. Poll turns
 * the piece state or the graph state into an outcome, and on success flushes the working file and
 * renames it onto the target. Public methods take lock_; the Locked helpers expect it held.
 * TearDownLocked drops whichever path is active and deletes an unfinished working file.
 */
#include "output/AviFileMaker.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "media/MediaFiles.h"
#include "output/CompressorList.h"
#include "output/FileWriterConnection.h"
#include "output/PatchTotalFrames.h"
#include "output/PieceMaking.h"
#include "platform/fs/Abandoned.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace orvik {

// The factory may be empty; Start then fails on the graph path.
AviFileMaker::AviFileMaker(CompressorList& compressors, FileGraphOwnerFactory factory)
    : compressors_(compressors), factory_(std::move(factory)) {}

AviFileMaker::~AviFileMaker() {
    // Tearing down deletes the working file of a making still in progress.
    std::lock_guard lock(lock_);
    TearDownLocked();
}

// Keeps clips overlapping [start, end), cut to it and moved so the range begins at 0. For example,
// with range 100..200, a clip at 80..150 with trim 10 gets trim 30, lies at 100..150, then at
// 0..50.
RefPtr<ClipList> AviFileMaker::CopyRange(ClipList& list, Time start, Time end) {
    RefPtr<ClipList> copy(new ClipList());
    for (const auto& c : list.GetClips()) {
        // A clip that ends exactly at start or begins exactly at end is left out.
        if (c->GetEnd() <= start || c->GetStart() >= end)
            continue;
        Clip* clip = c->CloneClip();
        if (clip->GetStart() < start) {
            Time cut = start - clip->GetStart();
            // The trim moves with the cut, so the same media frame still plays at the new start.
            clip->SetTrimStart(clip->GetTrimStart() + cut);
            clip->SetStartKeepEnd(start);
        }
        if (clip->GetEnd() > end)
            clip->SetEnd(end);
        clip->SetStart(clip->GetStart() - start);
        copy->Add(clip);
    }
    // Linking runs once, after all clips are in.
    copy->Relink();
    return copy;
}

std::string AviFileMaker::NewWorkingFile(const std::string& path) {
    size_t slash = path.find_last_of('/');
    // A path without '/' gives an empty folder, so the working file is made in the current
    // directory.
    std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    std::string ext = FileWriterConnection::ExtensionOf(name);
    std::string base = name.substr(0, name.size() - ext.size());
    // A making killed before its end cannot remove its file: the next one
    // in the folder does, by the owner the names give.
    RemoveAbandonedWorkingFiles(folder);
    // For example, "/v/movie.avi" gives "/v/.movie.making-<tag>-XXXXXX.avi". Working beside the
    // target keeps the final rename on one file system.
    std::string pattern = folder + "." + base + ".making-" + OwnerTag() + "-XXXXXX" + ext;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps keeps the last ext.size() characters, replaces the six X and creates the file
    // exclusively. A name in use cannot be taken.
    int fd = ::mkstemps(buffer.data(), static_cast<int>(ext.size()));
    if (fd < 0) {
        LogMessage("AviFileMaker: cannot make a working file beside '%s': %s\n", path.c_str(),
                   std::strerror(errno));
        return std::string();
    }
    // An ordinary file's permissions, not the private ones of a temporary
    // (the process's umask read without changing it).
    unsigned mask = 022;
    // Without a readable Umask line, 022 stands. Calling umask() would change the process's mask.
    if (FILE* status = std::fopen("/proc/self/status", "r")) {
        char line[128];
        while (std::fgets(line, sizeof line, status))
            if (std::sscanf(line, "Umask: %o", &mask) == 1)
                break;
        std::fclose(status);
    }
    ::fchmod(fd, static_cast<mode_t>(0666 & ~mask));
    ::close(fd);
    // The file exists, empty and closed. The graph or the pieces write it by name.
    return std::string(buffer.data());
}

long AviFileMaker::WorkingFileOwner(const std::string& name, unsigned long long* start) {
    // .BASE.making-PID-START-XXXXXX[.EXT]
    static const std::string kMark = ".making-";
    // rfind takes the last mark. mark of at least 2 requires at least one base character after the
    // leading dot.
    size_t mark = name.rfind(kMark);
    if (name.size() < 2 || name[0] != '.' || mark == std::string::npos || mark < 2)
        return 0;
    long pid = 0;
    unsigned long long started = 0;
    size_t at = mark + kMark.size();
    // ParseOwnerTag returns how many characters it consumed, 0 when no tag is there.
    size_t tag = ParseOwnerTag(name, at, pid, started);
    if (tag == 0)
        return 0;
    at += tag;
    // Six alphanumeric characters from mkstemps must follow the '-'.
    if (at + 7 > name.size() || name[at] != '-')
        return 0;
    for (size_t i = at + 1; i < at + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return 0;
    std::string ext = name.substr(at + 7);
    // The extension is optional, but when present it is a dot and at least one alphanumeric
    // character.
    if (!ext.empty()) {
        if (ext.size() < 2 || ext[0] != '.')
            return 0;
        for (size_t i = 1; i < ext.size(); ++i)
            if (!std::isalnum(static_cast<unsigned char>(ext[i])))
                return 0;
    }
    if (start)
        *start = started;
    // 0 means the name is not a working file. start is written only on success.
    return pid;
}

int AviFileMaker::RemoveAbandonedWorkingFiles(const std::string& folder) {
    return RemoveAbandonedFiles(
        folder, [](const std::string& name, uint64_t, long& pid, unsigned long long& start) {
            // Names not of the working file's shape report no owner and are not claimed.
            pid = WorkingFileOwner(name, &start);
            return pid != 0;
        });
}

void AviFileMaker::TearDownLocked() {
    // The graph goes before the connection. The graph's connect callback holds a raw pointer to
    // the connection, so the connection must outlive it.
    pieces_.reset();
    if (playerWnd_) {
        playerWnd_->Cleanup();
        playerWnd_.reset();
    }
    connection_.reset();
    list_ = RefPtr<ClipList>();
    // Only a working file still named here is removed. PlaceLocked clears the name after the
    // rename, so a placed file survives.
    if (!workingPath_.empty()) {
        ReleaseMediaFiles();
        ::unlink(workingPath_.c_str());
        workingPath_.clear();
    }
}

void AviFileMaker::FailLocked(const std::string& why) {
    // Only the first failure is logged, but error_ keeps the latest reason.
    if (outcome_ != Outcome::kFailed)
        LogMessage("AviFileMaker: %s\n", why.c_str());
    error_ = why;
    outcome_ = Outcome::kFailed;
    TearDownLocked();
}

bool AviFileMaker::Start(const MovieFormat& format, ClipList& list, Time rangeStart,
                         Time rangeEnd) {
    std::lock_guard lock(lock_);
    // Any earlier making is discarded and its working file deleted. The old outcome stays until
    // this Start succeeds or fails.
    TearDownLocked();
    error_.clear();
    format_ = format;
    list_ = CopyRange(list, rangeStart, rangeEnd);
    duration_ = rangeEnd - rangeStart;
    LogMessage("AviFileMaker::Start %s\n", format_.path.c_str());
    LogMessage("%s", list_->DumpText().c_str());

    workingPath_ = NewWorkingFile(format_.path);
    if (workingPath_.empty()) {
        FailLocked("cannot write into the folder of " + format_.path);
        return false;
    }
    // Defaults for the single-graph path: one piece, no frames copied.
    copiedFrames_ = 0;
    pieceCount_ = 1;
    // A range past the clips is made whole, black to its end.
    const bool pastClips = duration_ > list_->GetEnd();
    if (piecesAllowed_ && !pastClips) {
        std::vector<PieceMaking::Piece> plan = PieceMaking::Plan(format_, *list_, duration_);
        // An empty plan falls back to the single graph.
        if (!plan.empty()) {
            pieces_ = std::make_unique<PieceMaking>(format_, list_, duration_, std::move(plan),
                                                    workingPath_, compressors_, factory_);
            copiedFrames_ = pieces_->CopiedFrames();
            pieceCount_ = static_cast<int>(pieces_->PieceCount());
            LogMessage("AviFileMaker: in %d pieces, %lld of %d pictures copied\n", pieceCount_,
                       static_cast<long long>(copiedFrames_), duration_);
            pieces_->Start();
            // The pieces path always reports an avi container, with PCM sound only when audio is
            // included.
            container_ = "avi";
            soundCodec_ = format_.includeAudio ? "PCM" : "";
            outcome_ = Outcome::kRunning;
            return true;
        }
    }
    connection_ = std::make_unique<FileWriterConnection>(format_, workingPath_, compressors_);
    playerWnd_ = factory_ ? factory_() : nullptr;
    if (playerWnd_ && pastClips)
        playerWnd_->SetLeastEnd(duration_);
    FileWriterConnection* connection = connection_.get();
    // MakeFile calls back with the graph and its video and audio filters. The connection joins
    // them to the file writer.
    bool built = playerWnd_ &&
                 playerWnd_->MakeFile(format_, *list_,
                                      [connection](mf::FilterGraph& graph, mf::BaseFilter* video,
                                                   mf::BaseFilter* audio) {
                                          return connection->Connect(graph, video, audio);
                                      });
    if (!built) {
        LogMessage("AviFileMaker::Start: could not create file graph\n");
        FailLocked("could not create the file graph");
        return false;
    }
    if (!playerWnd_->StartFile()) {
        LogMessage("AviFileMaker::Start: could not start file graph\n");
        const std::string why = playerWnd_->StartError();
        // The graph's own start error is preferred when it gives one.
        FailLocked(why.empty() ? "could not start the file graph" : why);
        return false;
    }
    container_ = connection_->Container();
    soundCodec_ = connection_->SoundCodec();
    outcome_ = Outcome::kRunning;
    return true;
}

bool AviFileMaker::Pause() {
    std::lock_guard lock(lock_);
    // Nothing is paused. It only reports whether a making is active.
    return playerWnd_ != nullptr || pieces_ != nullptr;
}

bool AviFileMaker::Play() {
    std::lock_guard lock(lock_);
    if (pieces_)
        return true;
    // Pieces run on their own. The graph path restarts its graph.
    return playerWnd_ && playerWnd_->StartFile();
}

bool AviFileMaker::Stop() {
    std::lock_guard lock(lock_);
    bool had = playerWnd_ != nullptr || pieces_ != nullptr;
    TearDownLocked();
    // Only a running making becomes idle. A done or failed outcome stays.
    if (outcome_ == Outcome::kRunning)
        outcome_ = Outcome::kIdle;
    return had;
}

bool AviFileMaker::IsRunning() {
    std::lock_guard lock(lock_);
    if (pieces_)
        return pieces_->GetState() == PieceMaking::State::kRunning;
    return playerWnd_ && playerWnd_->IsRunning();
}

Time AviFileMaker::GetFileGraphPosition() {
    std::lock_guard lock(lock_);
    if (pieces_)
        return pieces_->Position();
    if (!connection_)
        return 0;
    // The connection's media time is converted to a Time.
    return Timecode::FromMediaTime(connection_->Position());
}

int64_t AviFileMaker::GetFileGraphBytes() {
    std::lock_guard lock(lock_);
    if (pieces_)
        return pieces_->Bytes();
    return connection_ ? connection_->Bytes() : 0;
}

Time AviFileMaker::GetPosition() {
    std::lock_guard lock(lock_);
    if (!IsRunning())
        return -1;
    Time position = GetFileGraphPosition();
    // A position at or past the end reports the last frame. For example, duration 250 with
    // position 250 gives 249.
    if (duration_ > 0 && position >= duration_)
        position = duration_ - 1;
    return position;
}

double AviFileMaker::EstimateFinalBytes() {
    std::lock_guard lock(lock_);
    if (pieces_) {
        // The file grows only while the pieces are joined.
        const int64_t joined = pieces_->JoinedFrames();
        // No estimate until more than 10 seconds of frames are joined and at least a quarter of
        // the duration.
        if (duration_ == 0 || joined <= 10 * Timecode::GetFramesPerSecond() ||
            joined * 4 < duration_)
            return 0;
        // For example, at 25 fps, 300 of 1000 frames joined holding 60 MB gives an estimate of 200
        // MB.
        return static_cast<double>(pieces_->Bytes()) * duration_ / static_cast<double>(joined);
    }
    Time position = GetPosition();
    if (duration_ == 0 || position <= 10 * Timecode::GetFramesPerSecond())
        return 0;
    double ratio = static_cast<double>(duration_) / position;
    double estimate = static_cast<double>(GetFileGraphBytes()) * ratio;
    // 100 / ratio is the percent made, and it must exceed 24. For example, duration 1000 at
    // position 300 gives 30 percent and bytes * 3.33, while position 240 gives 24 percent and 0.
    return static_cast<int>(100 / ratio) > 24 ? estimate : 0;
}

bool AviFileMaker::FinishLocked() {
    // A graph that stopped without aborting still fails if the writer did not close the file
    // cleanly.
    if (!connection_->ClosedCleanly()) {
        std::string why = connection_->Error();
        // The writer names the working file; the person knows the output.
        if (size_t at = why.find(workingPath_); !workingPath_.empty() && at != std::string::npos)
            why.replace(at, workingPath_.size(), format_.path);
        FailLocked("the file was not finished" + (why.empty() ? std::string() : ": " + why));
        return false;
    }
    // Same order as TearDownLocked: the graph first, then the connection it points to.
    playerWnd_->Cleanup();
    playerWnd_.reset();
    connection_.reset();
    // Only audio-only AVI output has its working file patched before placing.
    if (format_.includeAudio && !format_.includeVideo && container_ == "avi")
        PatchTotalFrames(workingPath_);
    return PlaceLocked();
}

bool AviFileMaker::PlaceLocked() {
    int fd = ::open(workingPath_.c_str(), O_RDONLY);
    // The data reaches the disk before the rename makes it visible under the target's name.
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    // No reader may hold the old file while the new one takes its name.
    ReleaseMediaFiles();
    // rename replaces an existing target in one step. On failure the working file is still named,
    // so FailLocked deletes it.
    if (::rename(workingPath_.c_str(), format_.path.c_str()) != 0) {
        FailLocked("cannot put the file in place at " + format_.path + ": " + std::strerror(errno));
        return false;
    }
    // Cleared at once, so a later teardown does not delete the placed file.
    workingPath_.clear();
    list_ = RefPtr<ClipList>();
    outcome_ = Outcome::kDone;
    return true;
}

AviFileMaker::Outcome AviFileMaker::Poll() {
    std::lock_guard lock(lock_);
    // Done, failed and idle outcomes are returned unchanged, without checking anything.
    if (outcome_ != Outcome::kRunning)
        return outcome_;
    if (pieces_) {
        switch (pieces_->GetState()) {
        case PieceMaking::State::kFailed:
            FailLocked(pieces_->Error());
            break;
        case PieceMaking::State::kDone:
            pieces_.reset();
            // PlaceLocked sets kDone, or kFailed when the rename fails.
            PlaceLocked();
            break;
        default:
            break;
        }
        return outcome_;
    }
    // A running outcome with no graph left means it was torn down.
    if (!playerWnd_) {
        FailLocked("the making stopped");
        return outcome_;
    }
    if (playerWnd_->Aborted()) {
        std::string why = connection_ ? connection_->Error() : std::string();
        // The writer names the working file; the person knows the output.
        if (size_t at = why.find(workingPath_); !workingPath_.empty() && at != std::string::npos)
            why.replace(at, workingPath_.size(), format_.path);
        FailLocked(why.empty() ? "the graph stopped on an error" : why);
        return outcome_;
    }
    // A graph that stopped without aborting has finished, so the file is checked and placed.
    if (!playerWnd_->IsRunning())
        FinishLocked();
    return outcome_;
}

AviFileMaker::Outcome AviFileMaker::GetOutcome() {
    std::lock_guard lock(lock_);
    return outcome_;
}

std::string AviFileMaker::Error() {
    std::lock_guard lock(lock_);
    return error_;
}

std::string AviFileMaker::Container() {
    std::lock_guard lock(lock_);
    return container_;
}

std::string AviFileMaker::SoundCodec() {
    std::lock_guard lock(lock_);
    return soundCodec_;
}

Time AviFileMaker::Duration() {
    std::lock_guard lock(lock_);
    return duration_;
}

void AviFileMaker::SetPieces(bool on) {
    std::lock_guard lock(lock_);
    // Takes effect at the next Start.
    piecesAllowed_ = on;
}

int64_t AviFileMaker::CopiedFrames() {
    std::lock_guard lock(lock_);
    // Set by Start for the pieces path and kept after the making ends.
    return copiedFrames_;
}

int AviFileMaker::PieceCount() {
    std::lock_guard lock(lock_);
    return pieceCount_;
}

} // namespace orvik
