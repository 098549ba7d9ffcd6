#pragma once

#include "base/RefPtr.h"
#include "base/Time.h"
#include "model/ClipList.h"
#include "model/MovieFormat.h"
#include "output/FileGraphOwner.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvik {

class Clip;
class CompressorList;

// Makes a motion-JPEG AVI file in pieces, as fast as the machine allows:
// the stretches where a scene plays as it was captured (its own size, rate
// and JPEG layout, nothing over it) are copied from its file, picture for
// picture, without decoding; the rest is rendered through the movie's graph
// in pieces, two at a time, beside the sound, which is rendered once for the
// whole movie; then the pieces are joined into the file, interleaved and
// indexed as the graph's own writer does.
//
// A worker thread does it all; the maker's owner polls it. Every file it
// makes on the way is a working file beside the output, removed at the end,
// on failure and on stop (and by a later making when this one was killed).
class PieceMaking {
public:
    struct Piece {
        Time from = 0, to = 0;
        // The scene whose pictures are copied; null for a rendered piece.
        RefPtr<Clip> scene;
    };
    enum class State { kRunning, kDone, kFailed };

    // The pieces of `list` (a stretch starting at 0, `length` frames) in
    // `format`; empty when the making is better done by one graph: not a
    // motion-JPEG AVI of the board's compressor, or nothing to copy and
    // nothing to share between the cores.
    static std::vector<Piece> Plan(const MovieFormat& format, ClipList& list, Time length);

    PieceMaking(const MovieFormat& format, RefPtr<ClipList> list, Time length,
                std::vector<Piece> pieces, std::string outputPath, CompressorList& compressors,
                FileGraphOwnerFactory factory);
    // Stops the worker and removes its files.
    ~PieceMaking();
    PieceMaking(const PieceMaking&) = delete;
    PieceMaking& operator=(const PieceMaking&) = delete;

    void Start();
    // Asks the worker to stop and waits for it.
    void Stop();

    State GetState() const { return state_.load(); }
    std::string Error() const;
    // Done of the whole, in movie frames (0 .. length).
    Time Position() const;
    int64_t Bytes() const { return bytes_.load(); }
    // Pictures copied from the scenes' files.
    int64_t CopiedFrames() const;
    size_t PieceCount() const { return pieces_.size(); }
    // Pictures joined into the file so far.
    int64_t JoinedFrames() const { return joined_.load(); }

private:
    struct Job;
    void Run();
    bool RenderAll();
    bool Join();
    void Fail(const std::string& why);
    void RemoveFiles();

    MovieFormat format_;
    RefPtr<ClipList> list_;
    Time length_ = 0;
    std::vector<Piece> pieces_;
    std::vector<std::string> pieceFiles_; // per piece: its rendered file
    std::string soundFile_;
    std::string outputPath_;
    CompressorList& compressors_;
    FileGraphOwnerFactory factory_;

    std::atomic<State> state_{State::kRunning};
    std::atomic<bool> stop_{false};
    std::atomic<int64_t> rendered_{0}, joined_{0}, bytes_{0};
    int64_t renderTotal_ = 0;
    mutable std::mutex lock_;
    std::string error_;
    std::thread worker_;
};

} // namespace orvik
