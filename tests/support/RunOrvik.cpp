/*
 * Runs the built orvik program, and any shell command, for the tests: standard output comes back
 * through a pipe, standard error through a file in the test's home, and the exit status is decoded
 * from the wait status. MadeOnce keeps what a slow orvik run makes in a cache folder beside the
 * binaries. An exclusive file lock lets parallel test programs wait while one of them makes it. A
 * stamp of the binary's modification time, size and command line decides when it is made again.
 * SmallDemo builds on MadeOnce and then resaves the copied project.
 */
#include "support/RunOrvik.h"

#include "support/TestHome.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvik::test {

namespace {
// Each single quote inside becomes '\'' (close, escaped quote, reopen), so it's turns into
// 'it'\''s' and reaches the program unchanged.
std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}
} // namespace

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char buffer[4096];
    size_t n;
    // Reads in blocks until the pipe closes; the bytes are appended as they are, so binary output
    // survives.
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        out.append(buffer, n);
    pclose(p);
    return out;
}

ProgramResult RunOrvik(const std::vector<std::string>& args, const std::string& input) {
    std::string command = Quote(std::string(ORVIK_BIN_DIR) + "/orvik");
    for (const std::string& a : args)
        command += " " + Quote(a);
    std::string errFile = InHome("orvik-stderr.txt");
    std::string inFile = InHome("orvik-stdin.txt");
    // Standard input always comes from this file, which is empty when no input is given, so orvik
    // never reads the test runner's own input.
    std::ofstream(inFile) << input;
    command += " <" + Quote(inFile) + " 2>" + Quote(errFile);
    ProgramResult r;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
    int status = pclose(p);
    // A process killed by a signal reports -1, never a made-up exit code.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = ReadFile(errFile);
    return r;
}

ProgramResult MadeOnce(const std::string& recipe, const std::vector<std::string>& args,
                       const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path cache = fs::path(ORVIK_BIN_DIR) / ".." / "test-cache";
    const fs::path made = cache / recipe;
    const std::string program = std::string(ORVIK_BIN_DIR) + "/orvik";
    std::error_code ec;
    fs::create_directories(cache, ec);
    struct stat st {};
    // The binary's times and size go into the stamp, so a missing binary fails here, before the
    // lock is taken.
    if (::stat(program.c_str(), &st) != 0)
        return {-1, "", program + ": not built"};
    std::string command = Quote(program);
    for (const std::string& a : args) {
        // Only the first "{}" of an argument is replaced: "--out={}" becomes "--out=" followed by
        // the cache folder's path.
        const size_t at = a.find("{}");
        command +=
            " " +
            Quote(at == std::string::npos ? a : a.substr(0, at) + made.string() + a.substr(at + 2));
    }
    // The program it was made with: a rebuilt one makes it again.
    const std::string stamp = std::to_string(st.st_mtim.tv_sec) + "." +
                              std::to_string(st.st_mtim.tv_nsec) + " " +
                              std::to_string(st.st_size) + " " + command + "\n";
    // Test programs run side by side: one makes it, the others wait.
    const std::string lockPath = (cache / (recipe + ".lock")).string();
    int lock = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // The flock call blocks while another test program holds the lock for this recipe.
    if (lock < 0 || ::flock(lock, LOCK_EX) != 0) {
        if (lock >= 0)
            ::close(lock);
        return {-1, "", lockPath + ": cannot lock"};
    }
    const fs::path stampPath = cache / (recipe + ".stamp");
    ProgramResult result{0, "", ""};
    // The old stamp is removed first, so a failed making leaves no stamp and the next call tries
    // again.
    if (ReadFile(stampPath.string()) != stamp) {
        fs::remove(stampPath, ec);
        fs::remove_all(made, ec);
        fs::create_directories(made, ec);
        // In a home of its own: every test's home is as a fresh one.
        const fs::path home = cache / (recipe + "-home");
        fs::remove_all(home, ec);
        fs::create_directories(home, ec);
        const std::string errFile = (cache / (recipe + "-stderr.txt")).string();
        const int raw = std::system(("ORVIK_HOME=" + Quote(home.string()) + " " + command +
                                     " </dev/null >/dev/null 2>" + Quote(errFile))
                                        .c_str());
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.err = ReadFile(errFile);
        fs::remove_all(home, ec);
        // The stamp is written only after a successful making.
        if (result.status == 0)
            std::ofstream(stampPath) << stamp;
    }
    // The copy is made while the lock is still held, so no other program can remake the folder
    // halfway through.
    if (result.status == 0) {
        fs::create_directories(folder, ec);
        fs::copy(made, folder, fs::copy_options::recursive, ec);
    }
    ::close(lock);
    // By this point ec reflects only the folder's creation and the copy, because the successful
    // create_directories call cleared it.
    if (result.status == 0 && ec)
        return {-1, "", folder + ": " + ec.message()};
    return result;
}

ProgramResult SmallDemo(const std::string& folder) {
    ProgramResult made = MadeOnce("small-demo", {"demo", "--small", "{}"}, folder);
    if (made.status != 0)
        return made;
    // Saved in its new place, the project names the copy's media.
    const std::string nothing = InHome("small-demo-resave.txt");
    // The edit is run with an empty script of lines, so that it only saves the project again in
    // its new place.
    std::ofstream(nothing).close();
    return RunOrvik({"edit", folder + "/demo.orv", nothing});
}

} // namespace orvik::test
