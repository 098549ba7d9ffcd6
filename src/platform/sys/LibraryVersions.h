#pragma once

#include <string>
#include <vector>

namespace orvik {

// The outside libraries the program runs with, as each platform layer that
// wraps one reports them ("FFmpeg libavcodec", "59.37.100"): the loaded
// library's own version where it tells it, else the one the program was
// built against. For the About box and `orvik --version`.
struct LibraryVersion {
    std::string name, version;
};

// Every layer's libraries, by name.
std::vector<LibraryVersion> LibraryVersions();

// "1.2.3".
std::string DottedVersion(unsigned major, unsigned minor, unsigned patch);

// A layer's report, made once as a static object of that layer (every
// layer is linked whole, so each report is there before main runs).
class LibraryVersionReport {
public:
    explicit LibraryVersionReport(std::vector<LibraryVersion> (*report)());
};

} // namespace orvik
