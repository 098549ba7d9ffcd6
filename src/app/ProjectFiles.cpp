/*
 * Keeps two small files: a recent-projects list of at most kMax paths, newest first, and an
 * autosave copy of the movie in the state folder. Each list change reads the stored list through
 * Load, edits it in memory and has Store write the whole text back, so the file is the only state.
 * SaveNow and Discard decide whether an autosave copy exists for Waiting and WrittenAt to find.
 */
#include "app/ProjectFiles.h"

#include "base/DiagnosticsLog.h"
#include "model/Movie.h"
#include "platform/fs/Places.h"
#include "platform/fs/SafeFile.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace orvik {

std::string RecentProjects::ListPath() {
    return JoinPath(Places::ConfigFolder(), "recent-projects");
}

// A missing file leaves the stream failed, so the list comes back empty; only lines starting with
// '/' count, repeats are dropped, and reading stops after kMax entries.
std::vector<std::string> RecentProjects::Load() {
    std::vector<std::string> out;
    std::ifstream in(ListPath());
    std::string line;
    while (out.size() < kMax && std::getline(in, line))
        if (!line.empty() && line[0] == '/' && std::find(out.begin(), out.end(), line) == out.end())
            out.push_back(line);
    return out;
}

namespace {

// The settings folder is made first, then the whole text is written in one call; a failure at
// either step is logged and gives false.
bool Store(const std::vector<std::string>& list) {
    std::string text;
    for (const std::string& path : list)
        text += path + "\n";
    std::string error;
    if (!Places::EnsureFolder(Places::ConfigFolder(), &error) ||
        !SafeFile::WriteAll(RecentProjects::ListPath(), text, &error)) {
        LogMessage("RecentProjects: cannot write %s: %s\n", RecentProjects::ListPath().c_str(),
                   error.c_str());
        return false;
    }
    return true;
}

} // namespace

bool RecentProjects::Add(const std::string& path) {
    // A newline in the path would split it into two entries on the next Load.
    if (path.empty() || path.find('\n') != std::string::npos)
        return false;
    // With kMax 4 and a stored a,b,c,d: adding c gives c,a,b,d; adding e gives e,a,b,c,d, cut to
    // e,a,b,c.
    std::vector<std::string> list = Load();
    list.erase(std::remove(list.begin(), list.end(), path), list.end());
    list.insert(list.begin(), path);
    if (list.size() > kMax)
        list.resize(kMax);
    return Store(list);
}

bool RecentProjects::Remove(const std::string& path) {
    std::vector<std::string> list = Load();
    auto end = std::remove(list.begin(), list.end(), path);
    // A path not in the list leaves the file untouched and counts as done.
    if (end == list.end())
        return true;
    list.erase(end, list.end());
    return Store(list);
}

std::string Autosave::Path() {
    return JoinPath(Places::StateFolder(), "autosave.orv");
}

bool Autosave::SaveNow(Movie& movie) {
    if (!movie.IsModified()) {
        Discard();
        return false;
    }
    std::string error;
    if (!Places::EnsureFolder(Places::StateFolder(), &error)) {
        LogMessage("Autosave: cannot make %s: %s\n", Places::StateFolder().c_str(), error.c_str());
        return false;
    }
    if (!movie.SaveCopyTo(Path())) {
        LogMessage("Autosave: %s: %s\n", Path().c_str(), movie.LastError().c_str());
        return false;
    }
    return true;
}

void Autosave::Discard() {
    std::error_code ec;
    // The error_code overload keeps a missing file from throwing; nothing is reported.
    std::filesystem::remove(Path(), ec);
}

bool Autosave::Waiting() {
    return IsReadableFile(Path());
}

std::string Autosave::WrittenAt() {
    std::error_code ec;
    auto when = std::filesystem::last_write_time(Path(), ec);
    if (ec)
        return std::string();
    // The file clock and the system clock may differ, so the time is carried across by the gap
    // between their present readings.
    auto system = std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        when - std::filesystem::file_time_type::clock::now() + std::chrono::system_clock::now());
    std::time_t t = std::chrono::system_clock::to_time_t(system);
    std::tm local{};
    localtime_r(&t, &local);
    char text[64];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

} // namespace orvik
