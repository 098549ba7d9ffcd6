/*
 * Renders the groups of a tape's segment lists into AVI files on a worker thread. Prepare builds
 * the picture and sound segment lists through TapeSegments and stores their frame totals for size
 * estimates. Start wakes the worker, which takes the earliest segment whose group has no file yet,
 * makes a new empty file for it, runs a renderer from the factory and polls it every kPollMs until
 * it finishes, then moves on. All state is in Shared behind one mutex; the object and the worker
 * lambda both hold Shared, so it outlives whichever lets go last. A stop, a failure or the end of
 * the thread stops the current renderer and deletes its unfinished file.
 */
#include "output/VideoMaker.h"

#include "output/AviFileMaker.h"

#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/CompoundAsset.h"
#include "platform/fs/Abandoned.h"

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace orvik {

struct VideoMaker::Shared {
    RendererFactory factory;
    std::string folder;
    // Chooses the kept prefix for new files; RemoveAbandonedRenders deletes a kept file only while
    // it is still empty.
    bool keep = false; // renders the person keeps after the run
    std::atomic<int32_t> threadState{noThread};

    std::mutex lock;   // guards everything below
    // Cleared when the worker runs out of segments or fails, or on a stop; the worker then sleeps
    // without a time-out until Start sets it again.
    bool wake = false; // there is work: the worker looks at the segments

    MovieFormat videoFormat, audioFormat;
    RefPtr<ClipList> videoSegments;
    Time videoRenderTotal = 0;
    double videoBytesPerSecond = 0;
    RefPtr<ClipList> audioSegments;
    Time audioRenderTotal = 0;
    double audioBytesPerSecond = 0;
    // Set by Start and cleared by the worker when no segment is left or a render fails; IsRunning
    // reports it.
    bool running = false;
    RefPtr<CompoundAsset> currentAsset;
    RefPtr<Clip> currentSegment;
    std::unique_ptr<GroupRenderer> renderer;
    Time currentPosition = 0;
    // Frames rendered so far across finished segments plus the progress of the current one;
    // doneTotal counts finished segments only.
    Time doneProgress = 0;
    Time doneTotal = 0;
    std::string error;
    int rendered = 0;
};

namespace {

constexpr const char* kRenderPrefix = "tape-";
constexpr const char* kKeptRenderPrefix = "tape-kept-";
constexpr const char* kRenderExtension = ".avi";

// The owner of a render's name (PREFIX PID-START-XXXXXX.avi), 0 for any other.
long RenderOwner(const std::string& name, const std::string& prefix, unsigned long long& start) {
    const std::string ext = kRenderExtension;
    long pid = 0;
    if (name.compare(0, prefix.size(), prefix) != 0)
        return 0;
    size_t tag = ParseOwnerTag(name, prefix.size(), pid, start);
    size_t at = prefix.size() + tag;
    // `at` indexes the '-' after the tag, followed by the six characters mkstemps fills in, then
    // the extension.
    if (tag == 0 || name.size() != at + 7 + ext.size() || name[at] != '-' ||
        name.compare(at + 7, ext.size(), ext) != 0)
        return 0;
    for (size_t i = at + 1; i < at + 7; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i])))
            return 0;
    return pid;
}

// A new empty file of the render folder, made so that no file is ever
// written over; empty when none can be made. The file is empty until its
// render is finished and put in its place.
std::string NewRenderFile(const std::string& folder, bool keep) {
    std::string base = folder.empty() ? std::string(".") : folder;
    // Trailing slashes are dropped but a lone "/" is kept: "/tmp/r//" becomes "/tmp/r".
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    VideoMaker::RemoveAbandonedRenders(base);
    std::string pattern = base + "/" + (keep ? kKeptRenderPrefix : kRenderPrefix) + OwnerTag() +
                          "-XXXXXX" + kRenderExtension;
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkstemps replaces the XXXXXX and creates the file exclusively, leaving the ".avi" suffix of
    // four characters alone, so an existing file is never reused.
    int fd = ::mkstemps(buffer.data(), static_cast<int>(std::strlen(kRenderExtension)));
    if (fd < 0)
        return {};
    ::close(fd);
    return buffer.data();
}

// Forgets a group's file and deletes it.
void DropFile(CompoundAsset& group) {
    std::string name = group.GetFileName();
    // The name is forgotten even when removing the file fails; the error is ignored.
    group.SetFileName(std::string());
    std::error_code ec;
    if (!name.empty())
        std::filesystem::remove(name, ec);
}

// The first segment in list order whose group still has no file. Direct segments have no group and
// are passed over; null is returned when every group has a file.
Clip* FirstToRender(ClipList* segments) {
    if (!segments)
        return nullptr;
    for (const auto& s : segments->GetClips())
        if (CompoundAsset* g = TapeSegments::GroupOf(s.get()); g && g->GetFileName().empty())
            return s.get();
    return nullptr;
}

} // namespace

int VideoMaker::RemoveAbandonedRenders(const std::string& folder) {
    std::string base = folder.empty() ? std::string(".") : folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    // A render lives as long as its run: the run's own segments are all
    // that play it (the next run renders afresh). One the person keeps
    // stays once it is finished.
    int removed = RemoveAbandonedFiles(
        base, [](const std::string& name, uint64_t size, long& pid, unsigned long long& start) {
            // The kept prefix is tried first, because every kept name also begins with the plain
            // prefix.
            pid = RenderOwner(name, kKeptRenderPrefix, start);
            if (pid != 0)
                return size == 0;
            pid = RenderOwner(name, kRenderPrefix, start);
            // A plain render of any size counts; the pid and start go back to
            // RemoveAbandonedFiles.
            return pid != 0;
        });
    return removed + AviFileMaker::RemoveAbandonedWorkingFiles(base + "/");
}

void VideoMaker::KeepRenders(bool keep) {
    std::lock_guard<std::mutex> guard(shared_->lock);
    shared_->keep = keep;
}

VideoMaker::VideoMaker(RendererFactory factory, std::string renderFolder, TapeRenders& renders)
    : shared_(std::make_shared<Shared>()), renders_(renders) {
    shared_->factory = std::move(factory);
    shared_->folder = std::move(renderFolder);
    // Set before the thread starts, so GetThreadState never reports noThread for a worker that is
    // starting.
    shared_->threadState = threadRunning;
    // The worker holds the shared state: one let go after a time-out never
    // uses freed memory.
    worker_.Start([shared = shared_](WorkerState& state) { Worker(*shared, state); }, shared_);
}

VideoMaker::~VideoMaker() {
    {
        std::lock_guard<std::mutex> guard(shared_->lock);
        StopLocked(*shared_);
        // Stop and the stop request are made under the lock, so the worker sees them together when
        // it next takes the lock.
        shared_->threadState = stopRequested;
    }
    // Logged as "VideoMaker: Thread shutdown timeout" when it does not end.
    worker_.Stop(kShutdownTimeoutMs);
}

VideoMaker::ThreadState VideoMaker::GetThreadState() const {
    return static_cast<ThreadState>(shared_->threadState.load());
}

// The stretch bounds are not used; the whole list is split. Pictures and sound get separate
// formats, one with video only and one with audio only.
void VideoMaker::Prepare(const MovieFormat& format, ClipList& list, Time, Time) {
    Shared& s = *shared_;
    std::lock_guard<std::mutex> guard(s.lock);
    // Stops an earlier render under way, deleting its unfinished file, before the lists are
    // replaced.
    if (s.running)
        StopLocked(s);
    s.error.clear();
    s.videoFormat = format;
    s.videoFormat.includeVideo = 1;
    s.videoFormat.includeAudio = 0;
    s.videoSegments = new ClipList();
    TapeSegments::CreateVideoSegmentList(*s.videoSegments, list, s.videoFormat, renders_);
    s.videoRenderTotal = TapeSegments::RenderTotal(*s.videoSegments);
    s.videoBytesPerSecond = s.videoFormat.EstimateBytesPerSecond();

    s.audioFormat = format;
    s.audioFormat.includeVideo = 0;
    s.audioFormat.includeAudio = 1;
    s.audioSegments = new ClipList();
    TapeSegments::CreateAudioSegmentList(*s.audioSegments, list, s.audioFormat, renders_);
    s.audioRenderTotal = TapeSegments::RenderTotal(*s.audioSegments);
    s.audioBytesPerSecond = s.audioFormat.EstimateBytesPerSecond();

    s.currentSegment = nullptr;
    s.currentAsset = nullptr;
    // Preparing does not start the worker; Start must follow.
    s.running = false;
}

void VideoMaker::Start() {
    Shared& s = *shared_;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.running = true;
        s.error.clear();
        // Progress restarts at 0 for each run.
        s.currentPosition = s.doneProgress = s.doneTotal = 0;
        s.wake = true;
    }
    worker_.Wake();
}

bool VideoMaker::IsRunning() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->running;
}

void VideoMaker::StopLocked(Shared& s) {
    if (s.renderer) {
        s.renderer->Stop();
        s.renderer.reset();
        if (s.currentAsset)
            DropFile(*s.currentAsset); // unfinished
    }
    s.currentAsset = nullptr;
    s.currentSegment = nullptr;
    s.videoSegments = nullptr;
    s.audioSegments = nullptr;
    s.running = false;
    s.wake = false;
}

void VideoMaker::Stop() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    StopLocked(*shared_);
}

double VideoMaker::RenderBytes() {
    Shared& s = *shared_;
    std::lock_guard<std::mutex> guard(s.lock);
    // The totals are in frames, so dividing by frames per second gives seconds. Example: 250
    // frames at 25 fps and 2e6 bytes a second make 2e7 bytes. The max(1, …) keeps a zero rate from
    // dividing by zero.
    return s.videoRenderTotal / double(std::max(1, Timecode::GetFramesPerSecond())) *
               s.videoBytesPerSecond +
           s.audioRenderTotal / double(std::max(1, Timecode::GetFramesPerSecond())) *
               s.audioBytesPerSecond;
}

double VideoMaker::RenderedBytes() {
    Shared& s = *shared_;
    std::lock_guard<std::mutex> guard(s.lock);
    double bytes = 0;
    // Segment lists dropped by a stop add nothing, so the count must be read before Stop.
    for (ClipList* list : {s.videoSegments.get(), s.audioSegments.get()}) {
        if (!list)
            continue;
        for (const auto& seg : list->GetClips()) {
            CompoundAsset* g = TapeSegments::GroupOf(seg.get());
            std::error_code ec;
            if (g && !g->GetFileName().empty()) {
                auto size = std::filesystem::file_size(g->GetFileName(), ec);
                // A file whose size cannot be read is skipped, not counted as 0 or treated as an
                // error.
                if (!ec)
                    bytes += static_cast<double>(size);
            }
        }
    }
    return bytes;
}

Time VideoMaker::GetRenderTotal() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->videoRenderTotal + shared_->audioRenderTotal;
}

RefPtr<Clip> VideoMaker::GetCurrentSegment() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->currentSegment;
}

Time VideoMaker::GetCurrentPosition() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->currentPosition;
}

Time VideoMaker::GetDoneProgress() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->doneProgress;
}

RefPtr<ClipList> VideoMaker::GetVideoSegments() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->videoSegments;
}

RefPtr<ClipList> VideoMaker::GetAudioSegments() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->audioSegments;
}

std::string VideoMaker::Error() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->error;
}

int VideoMaker::RenderedCount() {
    std::lock_guard<std::mutex> guard(shared_->lock);
    return shared_->rendered;
}

void VideoMaker::Worker(Shared& s, WorkerState& state) {
    // The lock is held for the whole loop except inside wait, so the owner's calls see each step
    // complete.
    std::unique_lock<std::mutex> guard(s.lock);
    auto fail = [&](const std::string& why) {
        // The group's file is no render of it: delete it and forget it, so
        // it is neither played nor taken again later.
        if (s.renderer) {
            s.renderer->Stop();
            s.renderer.reset();
        }
        if (s.currentAsset)
            DropFile(*s.currentAsset);
        s.error = why;
        LogMessage("VideoMaker: %s\n", why.c_str());
        s.currentAsset = nullptr;
        s.currentSegment = nullptr;
        s.running = false;
        s.wake = false;
    };
    // Lets go of the lock while it waits for a wake-up, a stop or (with a
    // time-out) the next look; false on a stop.
    auto wait = [&](std::chrono::milliseconds timeout) {
        guard.unlock();
        if (timeout.count() >= 0)
            state.WaitForWake(timeout);
        else
            state.WaitForWake();
        guard.lock();
        return !state.StopRequested();
    };
    for (;;) {
        if (state.StopRequested())
            break;
        if (!s.wake) {
            // No time-out: only Start or a stop wakes it.
            wait(std::chrono::milliseconds(-1));
            continue;
        }
        if (s.renderer && s.currentSegment) {
            if (s.renderer->IsRunning()) {
                Time progress = s.renderer->Progress();
                s.currentPosition = s.currentSegment->GetStart() + progress;
                s.doneProgress = s.doneTotal + progress;
                // A stop wakes it early.
                wait(std::chrono::milliseconds(kPollMs));
                continue;
            }
            // A renderer that stopped running is asked once whether it succeeded; on failure its
            // file is dropped through fail.
            bool ok = s.renderer->Finish();
            s.renderer.reset();
            if (!ok) {
                fail("rendering " + s.currentAsset->GetFileName() + " failed");
                continue;
            }
            s.currentPosition = s.currentSegment->GetEnd();
            s.doneTotal += s.currentSegment->GetDuration();
            s.doneProgress = s.doneTotal;
            ++s.rendered;
        }
        Clip* video = FirstToRender(s.videoSegments.get());
        Clip* audio = FirstToRender(s.audioSegments.get());
        Clip* next = video;
        bool sound = false;
        // Sound is chosen only when it starts strictly earlier. Example: picture and sound both at
        // 100 render the picture first.
        if (audio && (!video || audio->GetStart() < video->GetStart())) {
            next = audio;
            sound = true;
        }
        if (!next) {
            s.currentAsset = nullptr;
            s.currentSegment = nullptr;
            s.running = false;
            s.wake = false;
            continue;
        }
        s.currentSegment = next;
        s.currentAsset = TapeSegments::GroupOf(next);
        s.currentPosition = next->GetStart();
        std::string path = NewRenderFile(s.folder, s.keep);
        if (path.empty()) {
            fail("no file can be made in " + s.folder);
            continue;
        }
        // The name is set before the renderer starts, so a failed start deletes the file through
        // fail and the next FirstToRender does not skip this group.
        s.currentAsset->SetFileName(path);
        s.renderer = s.factory ? s.factory(sound ? s.audioFormat : s.videoFormat) : nullptr;
        ClipList* clips = s.currentAsset->GetClips();
        if (!s.renderer || !clips || !s.renderer->Start(path, *clips, next->GetDuration()))
            fail("rendering " + path + " cannot start");
    }
    // A render under way at the end is unfinished: its file goes.
    StopLocked(s);
    s.threadState = noThread;
}

} // namespace orvik
