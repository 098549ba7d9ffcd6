/*
 * Collects the version lists that each layer registers through a static LibraryVersionReport and
 * merges them into one list sorted by library name.
 */
#include "platform/sys/LibraryVersions.h"

#include <algorithm>

namespace orvik {

namespace {

using Report = std::vector<LibraryVersion> (*)();

// A function-local static is created on first use, so reports registered from other files' static
// constructors find it ready whatever their start-up order.
std::vector<Report>& Reports() {
    static std::vector<Report> reports;
    return reports;
}

} // namespace

LibraryVersionReport::LibraryVersionReport(Report report) {
    Reports().push_back(report);
}

std::vector<LibraryVersion> LibraryVersions() {
    std::vector<LibraryVersion> all;
    for (Report report : Reports())
        for (LibraryVersion& v : report())
            all.push_back(std::move(v));
    // std::sort is not stable, so entries with equal names come out in unspecified order.
    std::sort(all.begin(), all.end(),
              [](const LibraryVersion& a, const LibraryVersion& b) { return a.name < b.name; });
    return all;
}

std::string DottedVersion(unsigned major, unsigned minor, unsigned patch) {
    return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

} // namespace orvik
