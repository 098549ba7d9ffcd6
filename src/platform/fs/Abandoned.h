#pragma once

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

} // namespace orvik
