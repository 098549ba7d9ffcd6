/*
 * Holds what a board and its recording thread share: a check that the target path is not taken, a
 * queue of captured sound that the sound library's thread fills and the recording thread drains,
 * and a stop-and-done handshake under `lock` and `wake`. The board asks for the end with
 * StopThread, and the recording thread answers with Finish, which sets `done` and wakes the
 * waiting board.
 */
#include "platform/board/BoardRecording.h"

#include "platform/audio/SoundInput.h"
#include "platform/sys/PlatformLog.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

namespace orvik {

bool BoardRecording::PathFree(const std::string& path, std::string& error) {
    std::error_code ec;
    if (path.empty()) {
        error = "no file to record into";
        return false;
    }
    // symlink_status looks at a link itself, so a link counts as there even when it points
    // nowhere.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, ec))) {
        error = path + " exists already";
        return false;
    }
    return true;
}

void BoardRecording::Listen(const std::shared_ptr<BoardRecording>& recording, SoundInput& input) {
    // The callback holds only a weak pointer, so it does not keep the recording alive, and samples
    // that arrive after the recording is gone are ignored.
    std::weak_ptr<BoardRecording> weak = recording;
    recording->listening_ = input.Listen([weak](const int16_t* samples, size_t count) {
        if (auto r = weak.lock()) {
            std::lock_guard<std::mutex> guard(r->soundLock_);
            r->sound_.insert(r->sound_.end(), samples, samples + count);
        }
    });
}

void BoardRecording::TakeSound(std::vector<int16_t>& out) {
    std::lock_guard<std::mutex> guard(soundLock_);
    // For example, with 1470 wanted and 1000 queued, 1000 are copied, the last 470 are zeros, and
    // the queue is left empty.
    const auto have = static_cast<std::ptrdiff_t>(std::min(out.size(), sound_.size()));
    std::copy(sound_.begin(), sound_.begin() + have, out.begin());
    std::fill(out.begin() + have, out.end(), 0);
    sound_.erase(sound_.begin(), sound_.begin() + have);
}

void BoardRecording::Finish(const RecordingReport& given) {
    RecordingReport report = given;
    std::error_code ec;
    // Only a file this thread made is removed, and the note and the zero count apply only when
    // that removal succeeded.
    if (!report.ok && created && std::filesystem::remove(path, ec)) {
        report.error += "; the part recorded is not kept";
        report.frames = 0;
    }
    if (onEnd)
        onEnd(report);
    {
        std::lock_guard<std::mutex> guard(lock);
        done = true;
    }
    wake.notify_all();
}

void BoardRecording::StopThread(std::thread& thread, int timeoutMs, const char* who) {
    bool finished = false;
    {
        std::unique_lock<std::mutex> guard(lock);
        stop = true;
        wake.notify_all();
        // `stop` is set under the lock before the notify, so the recording thread's wait sees it;
        // wait_for returns whether `done` was true when the wait ended.
        finished = wake.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return done; });
    }
    if (thread.joinable()) {
        if (finished) {
            thread.join();
        } else {
            // The thread keeps its recording alive until it ends.
            PlatformLog("%s: Thread shutdown timeout\n", who);
            thread.detach();
        }
    }
    listening_.reset();
}

bool BoardRecording::IsDone() {
    std::lock_guard<std::mutex> guard(lock);
    return done;
}

} // namespace orvik
