// `orvik edit` killed at moments spread over its whole run: the project is
// the old one or the new one every time, and the next start leaves no litter
// (no working folder of a killed run, no temporary file of a killed save).
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/archive/Archive.h"
#include "platform/fs/File.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvik {

namespace {

namespace fs = std::filesystem;

constexpr int kKills = 100;

// The clip table of a project as read straight from its bytes (not through
// an open, which would tidy up beside it); "unreadable" when it is not whole.
std::string Describe(const std::string& project) {
    File f;
    if (!f.Open(project, File::readOnly))
        return "missing";
    RefPtr<Movie> movie = new Movie;
    uint64_t mark = RefObject::OrphanMark();
    try {
        Archive ar(f, Archive::load);
        movie->Serialize(ar);
    } catch (const std::exception& e) {
        RefObject::ReleaseOrphansSince(mark);
        return std::string("unreadable: ") + e.what();
    }
    return movie->GetClipList()->DumpText();
}

// Starts `orvik edit PROJECT SCRIPT` with its output thrown away.
pid_t StartEdit(const std::string& project, const std::string& script) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        std::string program = std::string(ORVIK_BIN_DIR) + "/orvik";
        execl(program.c_str(), program.c_str(), "edit", project.c_str(), script.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Lets the run go on for at most `ms` milliseconds (until it ends by itself)
// and kills it then; true when it was killed.
bool KillAfter(pid_t pid, int ms) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    bool killed = false;
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) == 0) {
            kill(pid, SIGKILL);
            killed = true;
        }
        close(fd);
    } else {
        kill(pid, SIGKILL);
        killed = true;
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return killed && WIFSIGNALED(status);
}

std::vector<std::string> Litter(const std::string& cache, const std::string& folder) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(cache, ec))
        if (e.path().filename().string().rfind("run-", 0) == 0)
            found.push_back(e.path().string());
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".saving")
            found.push_back(e.path().string());
    return found;
}

} // namespace

TEST(EditKilled, LeavesTheOldOrTheNewProjectAndNoLitterAfterTheNextStart) {
    const std::string dir = test::InHome("demo");
    ASSERT_EQ(test::RunOrvik({"demo", "--small", dir}).status, 0);
    const std::string project = dir + "/demo.orv";
    const std::string script = test::InHome("script.txt");
    std::ofstream(script) << "select 4\ntrim end -15\ncomment \"cut shorter\"\nselect 6\ndelete\n";
    const std::string oldBytes = test::ReadFile(project);
    const std::string oldMovie = Describe(project);
    ASSERT_EQ(oldMovie.find("unreadable"), std::string::npos) << oldMovie;

    // Two runs to their end: the new project, and how long a run takes.
    int runMs = 0;
    for (int i = 0; i < 2; ++i) {
        std::ofstream(project, std::ios::binary | std::ios::trunc) << oldBytes;
        auto begin = std::chrono::steady_clock::now();
        ASSERT_FALSE(KillAfter(StartEdit(project, script), 60000));
        runMs =
            std::max(runMs, static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                 std::chrono::steady_clock::now() - begin)
                                                 .count()));
    }
    const std::string newMovie = Describe(project);
    ASSERT_NE(newMovie, oldMovie);

    const std::string cache = test::InHome("cache");
    int killed = 0, leftNew = 0, sawLitter = 0;
    for (int i = 0; i < kKills; ++i) {
        std::ofstream(project, std::ios::binary | std::ios::trunc) << oldBytes;
        // Moments spread evenly over twice a run's time (runs vary), in a
        // shuffled order: the later ones meet the save, or the end.
        int ms = runMs * 2 * ((i * 37) % kKills) / kKills;
        killed += KillAfter(StartEdit(project, script), ms) ? 1 : 0;
        std::string now = Describe(project);
        EXPECT_TRUE(now == oldMovie || now == newMovie)
            << "kill " << i << " after " << ms << " ms left:\n"
            << now;
        leftNew += now == newMovie ? 1 : 0;
        sawLitter += Litter(cache, dir).empty() ? 0 : 1;
    }
    // Both ends were met: runs killed before they saved, and runs that saved.
    EXPECT_GE(killed, kKills / 10) << "a run takes " << runMs << " ms";
    EXPECT_GT(leftNew, 0) << "a run takes " << runMs << " ms";

    // The next start cleans up after every killed run.
    test::ProgramResult next = test::RunOrvik({"dump", project});
    EXPECT_EQ(next.status, 0) << next.err;
    std::vector<std::string> left = Litter(cache, dir);
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front() << " ("
                              << sawLitter << " kills left litter)";
}

} // namespace orvik
