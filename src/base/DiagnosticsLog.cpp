/*
 * Writes printf-style messages to one shared Message.log file that any thread, and several
 * processes, may append to. A single process-wide Log holds the descriptor and path under a mutex.
 * OpenLog sets it, routes the platform layer's lines into it and writes the banner and machine
 * lines. LogMessage formats outside the lock and then writes under it. When appending, a file that
 * has grown past kLogRotateBytes is first moved aside.
 */
#include "base/DiagnosticsLog.h"

#include "platform/fs/Places.h"
#include "platform/sys/PlatformLog.h"
#include "platform/sys/SystemProbe.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

namespace {

struct Log {
    std::mutex lock;
    int fd = -1;
    std::string path;
};

Log& TheLog() {
    // Never destroyed: threads may still log while the process exits.
    static Log* log = new Log;
    return *log;
}

// One write call per message on a file opened for appending: every process
// that writes the log (the desktop and command-line runs) lands its lines
// whole at the end, never over another's.
void WriteLocked(Log& log, const char* text, size_t n) {
    if (log.fd < 0)
        return;
    // A write may take only part of the text, so the loop goes on from where it stopped; an
    // interrupted call is simply retried.
    while (n > 0) {
        ssize_t done = write(log.fd, text, n);
        if (done < 0 && errno == EINTR)
            continue;
        // Any other error or a zero-byte write gives up, and the rest of the message is lost.
        if (done <= 0)
            return;
        text += done;
        n -= static_cast<size_t>(done);
    }
}

void Write(const char* format, ...) __attribute__((format(printf, 1, 2)));

void VWrite(const char* format, va_list args) {
    char buffer[kLogLineSize];
    // The caller's va_list is copied, so formatting does not use up the one the caller passed in.
    va_list copy;
    va_copy(copy, args);
    int len = FormatLogText(buffer, format, copy);
    va_end(copy);
    // A formatting error drops the message.
    if (len < 0)
        return;
    Log& log = TheLog();
    // Formatting happens before the lock; only the write itself is serialized.
    std::lock_guard<std::mutex> guard(log.lock);
    WriteLocked(log, buffer, static_cast<size_t>(len));
}

void Write(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWrite(format, args);
    va_end(args);
}

std::string CpuFamilyText(const SystemProbe& p) {
    char text[64];
    // With nothing known about the CPU the text is empty and the log line is blank.
    if (p.cpuVendor.empty() && p.cpuFamily == 0)
        return std::string();
    if (p.cpuIdentified && p.cpuVendor != "GenuineIntel")
        snprintf(text, sizeof text, "Intel Clone CPU Family : %x", p.cpuFamily);
    else if (p.cpuIdentified)
        snprintf(text, sizeof text, "Genuine Intel CPU Family : %x", p.cpuFamily);
    else
        snprintf(text, sizeof text, "CPU Family : %x", p.cpuFamily);
    return text;
}

std::string CpuSpeedText(const SystemProbe& p) {
    if (p.cpuMhz == 0)
        return std::string();
    char text[32];
    snprintf(text, sizeof text, "CPU speed %u MHz", p.cpuMhz);
    return text;
}

std::string CpuFeatureText(const SystemProbe& p) {
    if (!p.cpuIdentified)
        return std::string();
    char text[80];
    // Bit 23 of the feature flags is taken as the MMX flag.
    if (p.cpuFeatures & (1u << 23))
        snprintf(text, sizeof text, " with MMX(TM) technology. Feature flags %.8x", p.cpuFeatures);
    else
        snprintf(text, sizeof text, "Feature flags %.8x", p.cpuFeatures);
    return text;
}

// The platform layers' lines come here while the log is open.
void WriteFromPlatform(const char* text, size_t length) {
    Log& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    WriteLocked(log, text, length);
}

// A log appended to by every run is moved aside as Message.old.log (the one
// before it goes) once it holds kLogRotateBytes, and begins again. Runs that
// start together rotate it once: the one holding the lock moves it while
// the name still gives the full file. Answers the descriptor to write to.
int RotateIfFull(int fd, const std::string& path, int flags) {
    struct stat st {};
    // A file below the limit, or one that cannot be examined, is kept as it is.
    if (fstat(fd, &st) != 0 || st.st_size < kLogRotateBytes)
        return fd;
    if (flock(fd, LOCK_EX) != 0)
        return fd;
    // The name must still lead to the same file the descriptor holds; a run that finds it already
    // moved by another run does not move the new file.
    struct stat named {};
    const bool same = stat(path.c_str(), &named) == 0 && named.st_ino == st.st_ino &&
                      named.st_dev == st.st_dev && named.st_size >= kLogRotateBytes;
    if (same) {
        // The path ends in ".log": "Message.log" becomes "Message.old.log".
        const std::string old = path.substr(0, path.size() - 4) + ".old.log";
        if (rename(path.c_str(), old.c_str()) != 0) {
            flock(fd, LOCK_UN);
            return fd;
        }
    }
    flock(fd, LOCK_UN);
    // The file is reopened by name whether it was moved here or by another run, so writing goes on
    // in the current file.
    int fresh = open(path.c_str(), flags, 0644);
    // If the reopen fails, writing goes on in the moved file.
    if (fresh < 0)
        return fd;
    close(fd);
    return fresh;
}

} // namespace

void LogMessage(const char* format, ...) {
    va_list args;
    va_start(args, format);
    VWrite(format, args);
    va_end(args);
}

bool OpenLog(const std::string& folder, int updateVersion, const std::string& appTitle,
             bool append) {
    // Any log already open is closed first, so a second call replaces it.
    CloseLog();
    if (!Places::EnsureFolder(folder))
        return false;
    std::string path = JoinPath(folder, "Message.log");
    // O_NOFOLLOW refuses a symbolic link as the log; O_CLOEXEC keeps the descriptor out of child
    // processes.
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | (append ? 0 : O_TRUNC);
    int fd = open(path.c_str(), flags, 0644);
    if (fd < 0)
        return false;
    // Rotation applies only when appending; a truncated file starts empty.
    if (append)
        fd = RotateIfFull(fd, path, flags);
    if (fd < 0)
        return false;
    {
        Log& log = TheLog();
        std::lock_guard<std::mutex> guard(log.lock);
        log.fd = fd;
        log.path = path;
    }
    // The sink is set only after the descriptor, so platform lines from here on reach the file.
    SetPlatformLogSink(WriteFromPlatform);

    time_t now = time(nullptr);
    struct tm local;
    localtime_r(&now, &local);
    char date[16], clock[16];
    strftime(date, sizeof date, "%m/%d/%y", &local);
    strftime(clock, sizeof clock, "%H:%M:%S", &local);
    Write("Torvane %s Debug Message Log, created %s at %s\n\n", appTitle.c_str(), date, clock);
    // A negative level is shown as 0.00; 215 is shown as "2.15".
    if (updateVersion < 0)
        updateVersion = 0;
    Write("Caderna Application software version %d.%02d\n", updateVersion / 100,
          updateVersion % 100);

    SystemProbe p = SystemProbe::Read();
    if (p.distribution.empty())
        Write("%s %d.%d (Build %d)\n", p.kernelName.empty() ? "Linux" : p.kernelName.c_str(),
              p.kernelMajor, p.kernelMinor, p.kernelPatch & 0xFFFF);
    else
        Write("%s %d.%d (Build %d) %s\n", p.kernelName.empty() ? "Linux" : p.kernelName.c_str(),
              p.kernelMajor, p.kernelMinor, p.kernelPatch & 0xFFFF, p.distribution.c_str());
    Write("%s\n", CpuFamilyText(p).c_str());
    Write("%s%s\n", CpuSpeedText(p).c_str(), CpuFeatureText(p).c_str());
    // No DirectX on this platform: the version reads as zeros.
    Write("DirectX %d - version is %d.%d.%d.%d\n", 0, 0, 0, 0, 0);
    Write(p.hasSoundDevice ? "DirectSound driver supported\n"
                           : "** DirectSound driver NOT supported\n");
    Write(p.hasDisplay ? "DirectDraw driver supported\n" : "** DirectDraw driver NOT supported\n");
    return true;
}

void CloseLog() {
    // The sink is removed first; any write that still arrives finds fd −1 under the lock and is
    // dropped.
    SetPlatformLogSink(nullptr);
    Log& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    if (log.fd >= 0)
        close(log.fd);
    log.fd = -1;
    log.path.clear();
}

bool IsLogOpen() {
    Log& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    return log.fd >= 0;
}

std::string LogPath() {
    Log& log = TheLog();
    std::lock_guard<std::mutex> guard(log.lock);
    return log.path;
}

} // namespace orvik
