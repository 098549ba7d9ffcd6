#pragma once

#include "platform/board/CaptureDriver.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace orvik {

class SoundInput;

// What a board's recording thread and the board share; the thread holds it,
// so a thread that outlives a stop still has what it uses. A board's own
// recording adds what its thread needs.
struct BoardRecording {
    std::string path;
    int quality = 8000;
    bool withSound = false;
    std::function<void(const RecordingReport&)> onEnd;

    std::mutex lock;
    std::condition_variable wake;
    bool stop = false; // under lock
    bool done = false; // under lock
    // The thread made the file at `path` (it was not there before); set on
    // the recording thread before it writes.
    bool created = false;
    // The pictures kept and dropped so far: the recording thread tells them
    // as it goes (Counted), the board reads them on its own thread.
    std::atomic<uint32_t> framesSoFar{0};
    std::atomic<uint32_t> droppedSoFar{0};
    void Counted(const RecordingReport& report) {
        framesSoFar.store(report.frames);
        droppedSoFar.store(report.droppedFrames);
    }
    bool CountsSoFar(uint32_t& frames, uint32_t& dropped) const {
        frames = framesSoFar.load();
        dropped = droppedSoFar.load();
        return true;
    }

    // Whether a recording may go to `path`: never over a file (or a link)
    // that is there. `error` says why not.
    static bool PathFree(const std::string& path, std::string& error);
    // Keeps what `input` hears, on the sound library's thread, until the
    // recording thread takes it.
    static void Listen(const std::shared_ptr<BoardRecording>& recording, SoundInput& input);
    // Fills `out` with the oldest sound heard, and silence where the card
    // has not delivered it yet.
    void TakeSound(std::vector<int16_t>& out);
    // On the recording thread at its end: tells onEnd, then that it is done.
    // A recording that failed (a full disk) removes the file it made: cut
    // off without its index and counts it is no AVI anything reads back,
    // and none of its pictures are counted as kept.
    void Finish(const RecordingReport& report);
    // Asks `thread` to stop and waits up to `timeoutMs` for its end: joins
    // it, or logs "`who`: Thread shutdown timeout" and lets it run on. The
    // sound stops coming either way.
    void StopThread(std::thread& thread, int timeoutMs, const char* who);
    bool IsDone();

private:
    std::mutex soundLock_;
    std::deque<int16_t> sound_; // under soundLock_
    std::shared_ptr<void> listening_;
};

} // namespace orvik
