#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orvik {

class ClipList;

// How a project names the files its clips play. A media path is stored
// absolute, where the file format has always kept it, and the project stores
// its own path as it was saved. When a medium lay beside or below the project
// file, the two together give its place relative to the project: a project
// folder that was copied or moved finds its media in the new place, and an
// older program reads the absolute path as it always did. Nothing is added to
// the file for this, so older files and older programs are not touched.

// The path to store for `media` in a project saved as `project` (relative
// paths are taken from the current folder, as the program holds them):
// absolute and lexically normal. A medium beside or below the project's folder
// -- also when a symbolic link leads to either -- is spelled under that
// folder as `project` names it, so that an open finds it relative to it.
std::string StoredMediaPath(const std::string& media, const std::string& project);

// Where a medium stored as `stored` in a project saved as `savedProject` and
// opened from `openedProject` may be now, in the order to try: a path that
// lay beside or below the saved project's folder, at the same place under the
// opened project's folder; then the path itself. A relative path (an older
// file, another writer) is tried against the opened project's folder first
// and then as it stands.
std::vector<std::string> MediaCandidates(const std::string& stored, const std::string& savedProject,
                                         const std::string& openedProject);

// The first of the candidates that exists; when none does, the first of
// them: the file is missing where the project, as it is now, expects it.
std::string ResolveMediaPath(const std::string& stored, const std::string& savedProject,
                             const std::string& openedProject);

// Calls `visit` for every scene, picture, sound and MIDI asset in `list` and
// in the groups it holds that names a file of its own (not a working file the
// project carries), with
// the file's name; `visit` answers the name to give it (the same to keep it).
void ForEachMediaFile(ClipList& list,
                      const std::function<std::string(const std::string& name)>& visit);

// Gives every medium of `list` the path StoredMediaPath gives it for `project`.
void StoreMediaPaths(ClipList& list, const std::string& project);
// Points every medium of `list` at where ResolveMediaPath finds it.
void ResolveMediaPaths(ClipList& list, const std::string& savedProject,
                       const std::string& openedProject);

} // namespace orvik
