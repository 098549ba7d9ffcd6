#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace orvik {

// Files and folders a run keeps while it works (a save's temporary file, a
// command-line run's working folder) carry the process id in their names and
// are locked (flock) by their run for as long as it uses them. A later start
// removes what a killed or crashed run left behind: only what is neither
// locked nor named after a process that still runs. A process id used again
// by another program keeps the litter for a while; it never removes what a
// live run holds.

// Takes the owner lock on `fd` for as long as the descriptor stays open.
bool TakeOwnerLock(int fd);

// Whether `path` (a file or a folder, not a link) was left by process `pid`
// that has gone: the path is not a link, nobody holds its owner lock and no
// process `pid` runs. `pid` 0 stands for a name without one: the lock alone
// decides.
bool IsAbandoned(const std::string& path, long pid);

// Reads the decimal process id at the start of `text` up to `end`; 0 when
// there is none.
long ParseProcessId(const std::string& text, char end);

// Working files that are renamed into place at the end (a making's file
// beside its output, a tape run's render) name their owner instead:
// "PID-START", START the process's start time in clock ticks after boot
// (/proc/PID/stat), which tells a process id used again by another program.
std::string OwnerTag();
// Reads an owner tag at `at` in `text`: its length, 0 when there is none.
size_t ParseOwnerTag(const std::string& text, size_t at, long& pid, unsigned long long& start);
// Whether the owner a tag names has gone: no process has the id, or the one
// that has it started at another time.
bool OwnerHasGone(long pid, unsigned long long start);
// Removes the regular files of `folder` (never a link, never a folder) that
// `owner` reads as working files of an owner that has gone, answering how
// many. `owner` gets a name and the file's size and answers false for a name
// that is not one of its working files.
using WorkingFileOwner = std::function<bool(const std::string& name, uint64_t size, long& pid,
                                            unsigned long long& start)>;
int RemoveAbandonedFiles(const std::string& folder, const WorkingFileOwner& owner);

} // namespace orvik
