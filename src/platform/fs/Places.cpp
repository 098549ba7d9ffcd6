/*
 * Works out where the program keeps its configuration, state, cache, videos and runtime files, and
 * where its executable lives. ORVIK_HOME, when set, overrides every place with a fixed subfolder.
 * Otherwise the XDG variables are used, then folders under HOME, and /tmp when HOME is unset. The
 * path helpers treat '\\' as '/' so that names written with either separator split the same way.
 */
#include "platform/fs/Places.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvik {

namespace {

std::string Env(const char* name) {
    const char* v = getenv(name);
    return v ? std::string(v) : std::string();
}

std::string HomeDir() {
    std::string h = Env("HOME");
    return h.empty() ? std::string("/tmp") : h;
}

// Example: with ORVIK_HOME=/data, ConfigFolder is "/data/config" with no "orvik" part. Unset, and
// with XDG_CONFIG_HOME="cfg" (not absolute, so ignored) and HOME=/home/u, it is
// "/home/u/.config/orvik".
std::string Under(const char* orvikSub, const char* xdgVar, const char* fallback) {
    std::string home = Env("ORVIK_HOME");
    if (!home.empty())
        return JoinPath(home, orvikSub);
    std::string base = Env(xdgVar);
    if (base.empty() || base[0] != '/')
        base = JoinPath(HomeDir(), fallback);
    return JoinPath(base, "orvik");
}

} // namespace

std::string Places::ConfigFolder() {
    return Under("config", "XDG_CONFIG_HOME", ".config");
}
std::string Places::StateFolder() {
    return Under("state", "XDG_STATE_HOME", ".local/state");
}
std::string Places::CacheFolder() {
    return Under("cache", "XDG_CACHE_HOME", ".cache");
}

std::string Places::VideosFolder() {
    std::string home = Env("ORVIK_HOME");
    if (!home.empty())
        return JoinPath(home, "Videos");
    return JoinPath(JoinPath(HomeDir(), "Videos"), "Orvik");
}

std::string Places::RuntimeFolder() {
    std::string home = Env("ORVIK_HOME");
    if (!home.empty())
        return JoinPath(home, "run");
    std::string base = Env("XDG_RUNTIME_DIR");
    // Without XDG_RUNTIME_DIR the folder is named per user, for example "/tmp/orvik-1000" for uid
    // 1000.
    if (base.empty())
        return "/tmp/orvik-" + std::to_string(getuid());
    return JoinPath(base, "orvik");
}

std::string Places::ProgramPath() {
    char buf[PATH_MAX];
    // readlink does not add a terminating zero; leaving one byte spare makes room for it.
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0)
        return std::string();
    buf[n] = '\0';
    return buf;
}

std::string Places::ProgramFolder() {
    return FolderOf(ProgramPath());
}

bool Places::EnsureFolder(const std::string& folder, std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // create_directories reports no error when the path already exists, so a plain file of that
    // name is caught by the is_directory check.
    if (ec || !std::filesystem::is_directory(folder)) {
        if (error)
            *error = folder + ": " + (ec ? ec.message() : std::string("not a folder"));
        return false;
    }
    return true;
}

std::string NormalizeSeparators(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

// Examples: "/a" gives "/", "name" gives "", and "a\\b\\c" gives "a/b".
std::string FolderOf(const std::string& path) {
    std::string p = NormalizeSeparators(path);
    size_t slash = p.find_last_of('/');
    if (slash == std::string::npos)
        return std::string();
    if (slash == 0)
        return "/";
    return p.substr(0, slash);
}

std::string FileNameOf(const std::string& path) {
    std::string p = NormalizeSeparators(path);
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string ExtensionOf(const std::string& path) {
    std::string name = FileNameOf(path);
    size_t dot = name.find_last_of('.');
    // A leading dot is not an extension: ".profile" gives "", while "clip.mp4" gives ".mp4", dot
    // included.
    if (dot == std::string::npos || dot == 0)
        return std::string();
    return name.substr(dot);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty())
        return name;
    // Only the folder is normalised; `name` is appended as given.
    std::string f = NormalizeSeparators(folder);
    if (f.back() == '/')
        return f + name;
    return f + "/" + name;
}

bool FileExists(const std::string& path) {
    struct stat st;
    // stat follows links, so a link whose target is missing counts as not existing.
    return ::stat(path.c_str(), &st) == 0;
}

bool IsReadableFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
           ::access(path.c_str(), R_OK) == 0;
}

} // namespace orvik
