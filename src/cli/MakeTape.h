#pragma once

#include <string>
#include <vector>

namespace orvik {

class ClipList;
class HeadlessRun;

// `orvik make-movie --tape …`: the movie played to tape through the board
// (its arguments without --tape).
// Stop signals are watched already.
int RunMakeTape(const std::vector<std::string>& args);

// The movie of `project` opened in `run` to be made: its clips, or null when
// the run did not start or when the project is unreadable or empty, or its
// media files are missing without `allowMissing`; each refusal is on stderr,
// naming the project as the person did (`named`) and the media files'
// refusal naming `command`.
ClipList* OpenMovieToMake(HeadlessRun& run, const std::string& project, const std::string& named,
                          const std::string& command, bool allowMissing);

} // namespace orvik
