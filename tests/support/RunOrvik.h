#pragma once

#include <string>
#include <vector>

namespace orvik::test {

struct ProgramResult {
    int status = -1; // exit status
    std::string out; // standard output
    std::string err; // standard error
};

// Runs the built `orvik` program with `args` in the test's ORVIK_HOME.
ProgramResult RunOrvik(const std::vector<std::string>& args, const std::string& input = "");

// Runs `orvik ARGS` once for every test (again when the program is rebuilt),
// "{}" in ARGS standing for a folder of its own kept beside the test
// programs in test-cache/RECIPE, and copies what it made there into
// `folder`. For what takes long to make and many tests start from (a
// recording from the test board takes its seconds). The status and
// standard error are those of the making.
ProgramResult MadeOnce(const std::string& recipe, const std::vector<std::string>& args,
                       const std::string& folder);

// The small demo (`orvik demo --small`) in `folder`, made once; saved again
// in its new place, so that the project names the copy's media, not the
// cache's.
ProgramResult SmallDemo(const std::string& folder);

// What a shell command (ffprobe, sox, sha256sum) writes on its standard
// output; empty when it cannot run.
std::string Shell(const std::string& command);

} // namespace orvik::test
