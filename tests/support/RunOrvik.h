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

// What a shell command (ffprobe, sox, sha256sum) writes on its standard
// output; empty when it cannot run.
std::string Shell(const std::string& command);

} // namespace orvik::test
