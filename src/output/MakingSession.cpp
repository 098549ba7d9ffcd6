/*
 * Runs one making of a movie file through a FileConformer. PrepareFormat settles the format, Start
 * hands the clips to the conformer, and Follow ticks it once a turn until it ends or a CancelFlag
 * is raised, reporting MakingProgress snapshots with a pace and time left. BackgroundMaking runs
 * such a session on a thread of its own against a serialized copy of the movie; the thread and the
 * caller share a mutex-guarded Report that Poll copies out, and Cancel or Stop end it early.
 */
#include "output/MakingSession.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "base/Timecode.h"
#include "base/WorkerLatch.h"
#include "base/XMemFile.h"
#include "model/ClipList.h"
#include "output/PlayerFileGraph.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

namespace orvik {

namespace {

// The movie as it is now, as bytes: the making reads its own copy of it on
// its thread while the person may go on looking at (and changing) the movie.
std::vector<uint8_t> StoreMovie(ClipList& list) {
    // An empty vector means the copy failed; BackgroundMaking::Start then starts nothing.
    try {
        XMemFile out;
        Archive ar(out, Archive::store);
        ar.SetPurpose(Archive::ownMemory);
        list.Serialize(ar);
        ar.Close();
        return out.Bytes();
    } catch (const ArchiveException& e) {
        LogMessage("MakeMoviePanel: the movie cannot be copied: %s\n", e.what());
    } catch (const FileException& e) {
        LogMessage("MakeMoviePanel: the movie cannot be copied: %s\n", e.what());
    }
    return {};
}

// The copy, with clips and assets of its own.
RefPtr<ClipList> LoadMovie(const std::vector<uint8_t>& bytes) {
    // Relink runs after the load and before the copy is handed out; a null result means the copy
    // could not be read.
    try {
        RefPtr<ClipList> copy = new ClipList;
        XMemFile in(bytes.data(), bytes.size());
        Archive ar(in, Archive::load);
        ar.SetPurpose(Archive::ownMemory);
        copy->Serialize(ar);
        ar.Close();
        copy->Relink();
        return copy;
    } catch (const ArchiveException& e) {
        LogMessage("MakeMoviePanel: the movie's copy cannot be read: %s\n", e.what());
    } catch (const FileException& e) {
        LogMessage("MakeMoviePanel: the movie's copy cannot be read: %s\n", e.what());
    }
    return RefPtr<ClipList>();
}

} // namespace

// --- CancelFlag ----------------------------------------------------------------------------

void CancelFlag::Raise() {
    {
        // The flag is set under the lock and the waiters are woken after it, so a WaitFor in
        // progress returns at once.
        std::lock_guard<std::mutex> hold(lock_);
        raised_ = true;
    }
    wake_.notify_all();
}

bool CancelFlag::Raised() const {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (raised_)
            return true;
    }
    // The optional source is asked outside the lock and only when the flag itself is not set.
    return source_ && source_();
}

void CancelFlag::WaitFor(std::chrono::milliseconds time) {
    std::unique_lock<std::mutex> hold(lock_);
    // Wakes only on the flag itself; a cancel that comes through source_ is seen at the next
    // Raised, after the full wait.
    wake_.wait_for(hold, time, [&] { return raised_; });
}

// --- MakingProgress ------------------------------------------------------------------------

double MakingProgress::FramesPerSecond() const {
    // 0 until both some frames are done and some time has passed.
    return framesDone > 0 && seconds > 0 ? static_cast<double>(framesDone) / seconds : 0.0;
}

double MakingProgress::SecondsLeft() const {
    const double pace = FramesPerSecond();
    if (pace <= 0)
        return -1;
    // -1 means no pace is known yet; frames past the total count as none left.
    return static_cast<double>(std::max<int64_t>(framesTotal - framesDone, 0)) / pace;
}

std::string MakingProgress::PaceText() const {
    const double pace = FramesPerSecond();
    const double left = SecondsLeft();
    if (pace <= 0 || left < 0)
        return std::string();
    char text[96];
    // Rounded up to whole seconds: 125.2 s left gives 126, shown as "2 min 06 s left"; under 60 s
    // only seconds are shown.
    const long secs = std::lround(std::ceil(left));
    if (secs >= 60)
        snprintf(text, sizeof text, "%.0f pictures a second, %ld min %02ld s left", pace, secs / 60,
                 secs % 60);
    else
        snprintf(text, sizeof text, "%.0f pictures a second, %ld s left", pace, secs);
    return text;
}

// --- MakingSession -------------------------------------------------------------------------

MakingSession::MakingSession(CompressorList& compressors, FileGraphOwnerFactory factory)
    : conformer_(
          compressors, factory ? std::move(factory) : [] { return MakePlayerFileGraph(); }) {}

void MakingSession::PrepareFormat(SettingsBase* settings, ClipList& clips,
                                  const std::string& output) {
    // A first making takes its format from the movie's own clips; later ones
    // keep the settings' and say so when the clips would now suggest another.
    formatReason_.clear();
    // The derived format starts from the settings, so the fields DeriveFormat does not set keep
    // the settings' values; it is dropped when the clips yield none.
    std::optional<MovieFormat> derived;
    if (settings && !clips.IsEmpty()) {
        derived.emplace();
        derived->LoadFromSettings(settings);
        if (!FileConformer::DeriveFormat(clips, output.empty() ? derived->path : output, *derived))
            derived.reset();
    }
    const auto sizeAndRate = [](const MovieFormat& f) {
        return std::to_string(f.width) + "x" + std::to_string(f.height) + " at " +
               MovieFormat::RateText(f.rate, f.scale) + " frames a second";
    };
    // Only the first making (settings not yet initialized) saves the derived format, before
    // Refresh loads it back into the conformer.
    if (settings && settings->GetMakeFileInitialized() == 0 && derived) {
        derived->SaveToSettings(settings);
        formatReason_ = "from the movie's clips";
    }
    conformer_.Refresh();
    if (formatReason_.empty() && derived) {
        const MovieFormat& kept = conformer_.format;
        formatReason_ = "kept from an earlier making";
        // Rates are compared by cross-multiplying, so 25/1 and 50/2 count as equal.
        if (derived->width != kept.width || derived->height != kept.height ||
            int64_t(derived->rate) * kept.scale != int64_t(kept.rate) * derived->scale)
            formatReason_ += "; this movie's clips suggest " + sizeAndRate(*derived) +
                             " (--size and --rate choose)";
    }
}

void MakingSession::ApplyPreset(MovieFormat& format, SettingsBase& settings, int32_t preset) {
    // Numbers from kSliderPresets up select a sharing preset, counted from 0 at kSliderPresets.
    if (preset >= kSliderPresets) {
        format.ApplySharingPreset(static_cast<size_t>(preset - kSliderPresets));
        return;
    }
    // The slider is set only for ApplyPreset and then restored, and the path is put back, so only
    // the format's other fields change.
    int32_t kept = settings.GetSliderControl();
    settings.SetSliderControl(preset);
    std::string path = format.path;
    format.ApplyPreset(&settings);
    format.path = path;
    settings.SetSliderControl(kept);
}

// Rounded to the nearest frame: 10 s at 30000/1001 is 299.7, giving 300. A scale of zero or less
// gives 0.
int64_t MakingSession::FramesOf(const MovieFormat& format, Time length) {
    if (format.scale <= 0)
        return 0;
    double seconds = static_cast<double>(Timecode::ToMediaTime(length)) / Timecode::kUnitsPerSecond;
    return static_cast<int64_t>(seconds * format.rate / format.scale + 0.5);
}

bool MakingSession::Check(ClipList& clips, std::string& why) const {
    return conformer_.CheckOutput(clips, why);
}

bool MakingSession::Start(ClipList& clips, Time start, Time end) {
    // Clearing picturesStarted_ makes the pace clock start again for this making; a refused start
    // gives a total of 0.
    picturesStarted_ = false;
    const bool started = conformer_.Go(clips, start, end);
    framesTotal_ = started ? FramesOf(conformer_.format, conformer_.GetRangeLength()) : 0;
    return started;
}

// One tick and one progress report per turn; the wait ends early when the flag is raised, and a
// making still busy when the loop stops is cancelled before the outcome is returned.
MakingSession::Outcome MakingSession::Follow(CancelFlag& cancel, const ProgressCallback& progress) {
    while (conformer_.GetOutcome() == Outcome::kBusy) {
        if (cancel.Raised())
            break;
        conformer_.OnProgressTimer();
        if (progress)
            progress(Progress());
        cancel.WaitFor(kTurn);
    }
    if (conformer_.GetOutcome() == Outcome::kBusy)
        conformer_.Cancel();
    return conformer_.GetOutcome();
}

MakingProgress MakingSession::Progress() {
    MakingProgress p;
    p.busy = conformer_.GetOutcome() == Outcome::kBusy;
    p.conforming = conformer_.state == Conformer::kConforming;
    p.position = conformer_.ProgressPosition();
    p.length = conformer_.ProgressLength();
    const bool making = conformer_.state == Conformer::kMaking;
    p.estimate = making ? conformer_.GetMaker().EstimateFinalBytes() : 0.0;
    p.framesTotal = framesTotal_;
    // The pace clock starts the first time a snapshot sees the pictures being made (or the making
    // already done), so the conforming pass does not count against the pace.
    if (making || conformer_.GetOutcome() == Outcome::kDone) {
        const auto now = std::chrono::steady_clock::now();
        if (!picturesStarted_) {
            picturesStarted_ = true;
            picturesSince_ = now;
        }
        // Capped so that rounding in FramesOf never reports more frames than the total.
        p.framesDone = std::min(FramesOf(conformer_.format, p.position), framesTotal_);
        p.seconds = std::chrono::duration<double>(now - picturesSince_).count();
    }
    return p;
}

// --- BackgroundMaking ----------------------------------------------------------------------

struct BackgroundMaking::Shared {
    // Shared is held by both the thread and the BackgroundMaking, so the report outlives whichever
    // ends first.
    std::mutex lock;
    Report report;
    CancelFlag cancel;

    static void Run(std::shared_ptr<Shared> shared, CompressorList* compressors, MovieFormat format,
                    std::vector<uint8_t> movie, std::string project, bool overwrite) {
        RefPtr<ClipList> list = LoadMovie(movie);
        // A copy that cannot be read still ends the making, as failed, so Poll's caller sees
        // finished.
        if (!list) {
            std::lock_guard<std::mutex> hold(shared->lock);
            shared->report.outcome = Outcome::kFailed;
            shared->report.message = "the movie could not be read";
            shared->report.finished = true;
            return;
        }
        MakingSession session(*compressors);
        // The session works on its own format and on the copy, never on the caller's movie.
        session.Format() = format;
        session.Conformer().SetProjectPath(project);
        session.Conformer().SetOverwrite(overwrite);
        // Refused (the output is the project, a folder, short of room): the
        // reason comes back as the outcome.
        session.Start(*list);
        session.Follow(shared->cancel, [&](const MakingProgress& progress) {
            {
                std::lock_guard<std::mutex> hold(shared->lock);
                shared->report.progress = progress;
            }
            // The desktop's tests hold the making here, with its progress
            // told, to see the window answer while it runs.
            WorkerLatch::Pass("movie.make");
        });
        // Nothing of the making may outlive the conformer's teardown.
        list = RefPtr<ClipList>();
        std::lock_guard<std::mutex> hold(shared->lock);
        // The final outcome and message replace the progress-only report, under the same lock Poll
        // takes.
        shared->report.outcome = session.GetOutcome();
        shared->report.message = session.Message();
        shared->report.finished = true;
    }
};

BackgroundMaking::BackgroundMaking(std::string path, Time duration)
    : path_(std::move(path)), duration_(duration), shared_(std::make_shared<Shared>()) {
    // Seeding the length lets a Poll before the first tick already show how long the movie is.
    shared_->report.progress.length = duration;
}

std::unique_ptr<BackgroundMaking>
BackgroundMaking::Start(CompressorList& compressors, const MovieFormat& format, ClipList& movie,
                        const std::string& project, bool overwrite) {
    // The movie is serialized here on the caller's thread; the thread gets only bytes, a copy of
    // the format and a pointer to the compressor list, which must stay alive until the thread is
    // joined.
    std::vector<uint8_t> copy = StoreMovie(movie);
    if (copy.empty())
        return nullptr;
    std::unique_ptr<BackgroundMaking> making(new BackgroundMaking(format.path, movie.GetEnd()));
    making->thread_ = std::thread(&Shared::Run, making->shared_, &compressors, format,
                                  std::move(copy), project, overwrite);
    return making;
}

BackgroundMaking::~BackgroundMaking() {
    // Destruction cancels and then waits for the thread to end.
    Stop();
}

void BackgroundMaking::Cancel() {
    shared_->cancel.Raise();
}

void BackgroundMaking::Stop() {
    Cancel();
    // Calling Stop again is harmless once the thread has been joined.
    if (thread_.joinable())
        thread_.join();
}

BackgroundMaking::Report BackgroundMaking::Poll() const {
    // A copy is returned, taken under the lock, so the caller never reads the report while the
    // thread writes it.
    std::lock_guard<std::mutex> hold(shared_->lock);
    return shared_->report;
}

} // namespace orvik
