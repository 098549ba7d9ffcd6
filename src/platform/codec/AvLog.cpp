#include "platform/codec/AvLog.h"

#include "platform/sys/PlatformLog.h"

extern "C" {
#include <libavutil/log.h>
#include <libavutil/mem.h>
}

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

namespace orvik {

namespace {

// What the library has logged so far: a line may come in pieces, and a line
// said again at once is counted rather than written again.
struct AvLogState {
    std::mutex lock;
    std::string pending;  // the start of a line not yet ended
    int printPrefix = 1;  // av_log_format_line2's own state
    std::string lastLine; // the last line written
    int repeats = 0;      // times it came again since
};

AvLogState& State() {
    // Never destroyed: the library may log while the process exits.
    static AvLogState* state = new AvLogState;
    return *state;
}

void FlushRepeatsLocked(AvLogState& s) {
    if (s.repeats > 0)
        PlatformLog("FFmpeg: last message repeated %d times\n", s.repeats);
    s.repeats = 0;
}

void WriteLineLocked(AvLogState& s, const std::string& line) {
    if (line == s.lastLine) {
        ++s.repeats;
        return;
    }
    FlushRepeatsLocked(s);
    s.lastLine = line;
    PlatformLog("FFmpeg: %s\n", line.c_str());
}

void Callback(void* avcl, int level, const char* format, va_list args) {
    if (level > AV_LOG_WARNING)
        return;
    AvLogState& s = State();
    std::lock_guard<std::mutex> guard(s.lock);
    char text[1024];
    va_list copy;
    va_copy(copy, args);
    int n = av_log_format_line2(avcl, level, format, copy, text, sizeof text, &s.printPrefix);
    va_end(copy);
    if (n < 0)
        return;
    s.pending += text;
    size_t end;
    while ((end = s.pending.find('\n')) != std::string::npos) {
        std::string line = s.pending.substr(0, end);
        s.pending.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty())
            WriteLineLocked(s, line);
    }
    // A line that never ends is written once it is long.
    if (s.pending.size() > 400) {
        WriteLineLocked(s, s.pending);
        s.pending.clear();
    }
}

std::once_flag routed;

} // namespace

void RouteAvLog() {
    std::call_once(routed, [] {
        av_log_set_callback(Callback);
        // One block of FFmpeg's may take at most this: a damaged file's
        // header that claims a gigabyte of extra data or index makes its
        // reader fail (out of memory) rather than take it. A 4K picture of
        // 4:4:4 at 16 bits takes 50 MB.
        av_max_alloc(kLargestBlock);
    });
}

namespace {

// The codec layer is linked whole into every program: the library's lines
// leave the terminal from the start.
[[maybe_unused]] const bool routedAtStart = (RouteAvLog(), true);

} // namespace

} // namespace orvik
