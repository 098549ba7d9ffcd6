#pragma once

#include "base/RefPtr.h"
#include "model/ClipList.h"
#include "model/MovieFormat.h"
#include "output/FileGraphOwner.h"
#include "output/FileMaker.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace orvik {

class CompressorList;
class FileWriterConnection;
class PieceMaking;

// Makes a movie file by running the movie's graph in file output: the
// picture and sound outputs go to the file writer instead of the screen and
// the speakers, as fast as the graph can go. The file is written beside the
// output path under a working name and takes the output's name only when
// the writer closed it cleanly, so a failed or stopped making leaves any
// earlier file at that path as it was. Every operation takes the maker's
// lock: the panel polls while the graph's threads run.
class AviFileMaker : public FileMaker {
public:
    enum class Outcome { kIdle, kRunning, kDone, kFailed };

    AviFileMaker(CompressorList& compressors, FileGraphOwnerFactory factory);
    ~AviFileMaker() override;

    bool Start(const MovieFormat& format, ClipList& list, Time rangeStart, Time rangeEnd) override;
    bool Pause() override;
    bool Play() override;
    // Stops the making; a file not finished is removed, the output left alone.
    bool Stop() override;
    bool IsRunning();
    Time GetPosition() override;
    double EstimateFinalBytes() override;
    // Movie frames and bytes written so far.
    Time GetFileGraphPosition();
    int64_t GetFileGraphBytes();

    // Follows the running graph: when its streams have ended and the writer
    // closed the file cleanly, the file takes the output's name (kDone);
    // a graph that stopped on an error, or a writer that did not close
    // cleanly, ends the making as failed with the reason in Error().
    Outcome Poll();
    Outcome GetOutcome();
    std::string Error();
    // What the finished file holds (after kDone).
    std::string Container();
    std::string SoundCodec();
    // The length of the stretch being made, in movie frames.
    Time Duration();
    // Whether a motion-JPEG AVI file may be made in pieces (untouched scene
    // pictures copied, the rest rendered on both cores); on by default. Off,
    // every picture goes through one graph and the compressor.
    void SetPieces(bool on);
    // Pictures of the last making copied from the scenes' files as they are,
    // and the pieces it was made in (1: one graph).
    int64_t CopiedFrames();
    int PieceCount();

    // The stretch [start, end) of `list` as a list of its own starting at 0.
    static RefPtr<ClipList> CopyRange(ClipList& list, Time start, Time end);
    // A new empty working file beside `path` (same folder and extension),
    // created so that no other file is overwritten; empty on failure.
    static std::string NewWorkingFile(const std::string& path);
    // The process id in the name of a making's working file
    // (.BASE.making-PID-START-XXXXXX.EXT), with its start time; 0 for any
    // other name.
    static long WorkingFileOwner(const std::string& name, unsigned long long* start = nullptr);
    // Removes the working files in `folder` (ending with a slash, or empty
    // for the current one) whose makings have gone; answers how many.
    static int RemoveAbandonedWorkingFiles(const std::string& folder);

private:
    void FailLocked(const std::string& why);
    void TearDownLocked();
    bool FinishLocked();
    bool PlaceLocked();

    CompressorList& compressors_;
    FileGraphOwnerFactory factory_;
    std::recursive_mutex lock_;
    RefPtr<ClipList> list_;
    std::unique_ptr<FileGraphOwner> playerWnd_;
    MovieFormat format_;
    std::unique_ptr<FileWriterConnection> connection_;
    std::unique_ptr<PieceMaking> pieces_;
    bool piecesAllowed_ = true;
    int64_t copiedFrames_ = 0;
    int pieceCount_ = 1;
    std::string workingPath_;
    Outcome outcome_ = Outcome::kIdle;
    std::string error_;
    std::string container_, soundCodec_;
    Time duration_ = 0;
};

} // namespace orvik
