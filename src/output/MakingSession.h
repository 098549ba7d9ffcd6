#pragma once

#include "base/Time.h"
#include "output/FileConformer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace orvik {

class ClipList;
class CompressorList;
class SettingsBase;

// A request to stop a making: raised from any thread (a Cancel button), or
// seen in a source the making polls (the flag of a stop signal). The making
// waits on it between its turns, so that a raise wakes it at once.
class CancelFlag {
public:
    CancelFlag() = default;
    explicit CancelFlag(std::function<bool()> source) : source_(std::move(source)) {}
    CancelFlag(const CancelFlag&) = delete;
    CancelFlag& operator=(const CancelFlag&) = delete;

    void Raise();
    bool Raised() const;
    // Waits `time`, or less when the flag is raised meanwhile.
    void WaitFor(std::chrono::milliseconds time);

private:
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool raised_ = false;
    std::function<bool()> source_;
};

// How far a making is, after one of its turns.
struct MakingProgress {
    // The making goes on after this turn.
    bool busy = false;
    // The sound is being prepared (CD audio, music), before the pictures.
    bool conforming = false;
    // Done of the whole: the preparing pass, then the stretch made.
    Time position = 0;
    Time length = 0;
    // The file's final size as the maker foresees it, in bytes; 0 until it
    // can tell.
    double estimate = 0;
    // Pictures of the file made, of those the stretch makes.
    int64_t framesDone = 0;
    int64_t framesTotal = 0;
    // Seconds since the pictures started.
    double seconds = 0;

    // Pictures made a second so far; 0 before the first.
    double FramesPerSecond() const;
    // Seconds until the last picture at that pace; -1 while unknown.
    double SecondsLeft() const;
    // The pace and the time left for a person: "420 pictures a second, 3 s
    // left"; empty while unknown.
    std::string PaceText() const;
};

// One making of a movie into a file, as `orvik make-movie` and the Make
// Movie panel both run it: prepare the format (a first making takes the
// movie's own size, rate and sound), check the output, then run the file
// conformer turn by turn until the file is made, the making failed or it was
// cancelled, telling a progress callback after each turn.
//
// The session and its conformer belong to the thread that runs it; only the
// cancel flag is shared.
class MakingSession {
public:
    using Outcome = FileConformer::Outcome;
    using ProgressCallback = std::function<void(const MakingProgress&)>;
    // The pause between two turns of a running making.
    static constexpr std::chrono::milliseconds kTurn{20};

    // The making plays the movie through the graph `factory` makes (by
    // default the player's file-output graph).
    explicit MakingSession(CompressorList& compressors, FileGraphOwnerFactory factory = {});
    MakingSession(const MakingSession&) = delete;
    MakingSession& operator=(const MakingSession&) = delete;

    FileConformerQX& Conformer() { return conformer_; }
    MovieFormat& Format() { return conformer_.format; }
    const MovieFormat& Format() const { return conformer_.format; }

    // The format a making starts from, from `settings`: on the first making
    // of all, the one derived from `clips` for `output` (empty: the path the
    // settings keep) is kept in the settings first.
    void PrepareFormat(SettingsBase* settings, ClipList& clips, const std::string& output = {});
    // Where the format PrepareFormat gave comes from, to tell the person:
    // "from the movie's clips", or kept from an earlier making (and, when the
    // clips now suggest another size or rate, which).
    const std::string& FormatReason() const { return formatReason_; }
    // Shapes `format` as the quality slider at `preset` (0-3) does, or by
    // the sharing preset preset - kSliderPresets (MovieFormat::SharingPresets);
    // the slider itself and the format's path stay as they were.
    static constexpr int32_t kSliderPresets = 4;
    static void ApplyPreset(MovieFormat& format, SettingsBase& settings, int32_t preset);
    // Pictures a stretch of `length` makes at the format's rate.
    static int64_t FramesOf(const MovieFormat& format, Time length);
    // Whether the output may be written for `clips`; the reason when not.
    bool Check(ClipList& clips, std::string& why) const;

    // Starts making the stretch [start, end) of `clips` (end 0: to the end).
    // False, with the reason in Message(), when the making is refused.
    bool Start(ClipList& clips, Time start = 0, Time end = 0);
    // Runs the started making to its end on this thread: a turn of the
    // conformer, the progress told, a pause of kTurn, until it ends or
    // `cancel` is raised (the making is then cancelled).
    Outcome Follow(CancelFlag& cancel, const ProgressCallback& progress);
    Outcome GetOutcome() const { return conformer_.GetOutcome(); }
    const std::string& Message() const { return conformer_.Message(); }

private:
    MakingProgress Progress();

    FileConformerQX conformer_;
    std::string formatReason_;
    int64_t framesTotal_ = 0;
    bool picturesStarted_ = false;
    std::chrono::steady_clock::time_point picturesSince_;
};

// A making on a thread of its own, over a copy of the movie taken when it
// starts, so that the person may go on looking at (and changing) the movie
// meanwhile. Its owner polls what the making reports and may cancel it; the
// thread ends by itself when the making does. Polled, cancelled and stopped
// from one thread.
class BackgroundMaking {
public:
    using Outcome = FileConformer::Outcome;
    struct Report {
        bool finished = false;
        Outcome outcome = Outcome::kBusy;
        std::string message;
        MakingProgress progress;
    };

    // Copies `movie` and starts making `format` from the copy; null when the
    // movie cannot be copied (nothing starts then). `project` is refused as
    // the output; an existing output is replaced only with `overwrite`.
    static std::unique_ptr<BackgroundMaking> Start(CompressorList& compressors,
                                                   const MovieFormat& format, ClipList& movie,
                                                   const std::string& project, bool overwrite);
    // Stops the making and waits for its thread.
    ~BackgroundMaking();
    BackgroundMaking(const BackgroundMaking&) = delete;
    BackgroundMaking& operator=(const BackgroundMaking&) = delete;

    // Asks the making to stop; it reports kCancelled when it has.
    void Cancel();
    // Cancels and waits for the thread.
    void Stop();
    // What the making reported last (until its first turn: nothing done of
    // the movie's length).
    Report Poll() const;

    // The file made and the length of the movie it was made from.
    const std::string& Path() const { return path_; }
    Time Duration() const { return duration_; }

private:
    struct Shared;
    BackgroundMaking(std::string path, Time duration);

    std::string path_;
    Time duration_ = 0;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
};

} // namespace orvik
