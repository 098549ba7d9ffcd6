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

// Puts the small demo (`orvik demo --small`) into `folder`: a copy of one
// the program made once for every test (kept beside the test programs in
// test-cache/, made again when the program is rebuilt), saved again in its
// new place so that the project names the copy's media, not the cache's.
// The status and standard error are those of the making or of the save.
ProgramResult SmallDemo(const std::string& folder);

// What a shell command (ffprobe, sox, sha256sum) writes on its standard
// output; empty when it cannot run.
std::string Shell(const std::string& command);

} // namespace orvik::test
