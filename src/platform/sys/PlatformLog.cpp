/*
 * Holds one atomic sink pointer. PlatformLog formats into a stack buffer and passes the text to
 * the sink; while no sink is set it returns before formatting anything.
 */
#include "platform/sys/PlatformLog.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace orvik {

namespace {

std::atomic<PlatformLogSink> currentSink{nullptr};

} // namespace

void SetPlatformLogSink(PlatformLogSink sink) {
    // The release store pairs with the acquire load in PlatformLog, so a thread that sees the new
    // sink also sees the setup done before it was installed.
    currentSink.store(sink, std::memory_order_release);
}

int FormatLogText(char (&buffer)[kLogLineSize], const char* format, va_list args) {
    // vsnprintf answers the full length the text would need, which may exceed what the buffer
    // holds.
    int n = vsnprintf(buffer, sizeof buffer, format, args);
    if (n < 0)
        return -1;
    size_t len = static_cast<size_t>(n);
    // For example, a 600-character result keeps 511 characters. If the format ends in '\n', the
    // 511th character is overwritten with '\n' so the cut line still ends a line.
    if (len >= sizeof buffer) {
        len = sizeof buffer - 1;
        size_t f = strlen(format);
        if (f > 0 && format[f - 1] == '\n')
            buffer[len - 1] = '\n';
    }
    return static_cast<int>(len);
}

void PlatformLog(const char* format, ...) {
    PlatformLogSink sink = currentSink.load(std::memory_order_acquire);
    if (!sink)
        return;
    char buffer[kLogLineSize];
    va_list args;
    va_start(args, format);
    int len = FormatLogText(buffer, format, args);
    va_end(args);
    if (len >= 0)
        sink(buffer, static_cast<size_t>(len));
}

} // namespace orvik
