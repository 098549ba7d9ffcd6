// `orvik edit` killed at each step of its save in turn, and a few times at
// moments of its run: the project is the old one or the new one every time,
// and the next start leaves no litter (no working folder of a killed run, no
// temporary file of a killed save).
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/archive/Archive.h"
#include "platform/fs/File.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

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

// Starts `orvik edit PROJECT SCRIPT` with its output thrown away; with
// `killAtStep` above 0 the run kills itself at that step of its saves.
pid_t StartEdit(const std::string& project, const std::string& script, long killAtStep = 0) {
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0);
        dup2(null, 1);
        dup2(null, 2);
        if (killAtStep > 0)
            setenv("ORVIK_TEST_KILL_AT_SAVE_STEP", std::to_string(killAtStep).c_str(), 1);
        std::string program = std::string(ORVIK_BIN_DIR) + "/orvik";
        execl(program.c_str(), program.c_str(), "edit", project.c_str(), script.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Waits for the run; true when a SIGKILL ended it, false when it exited 0.
bool EndedByKill(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        EXPECT_EQ(WTERMSIG(status), SIGKILL);
        return true;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    return false;
}

// Kills the run after `ms` milliseconds unless it has ended by then.
void KillAfter(pid_t pid, int ms) {
    int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd >= 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, ms) == 0)
            kill(pid, SIGKILL);
        close(fd);
    } else {
        kill(pid, SIGKILL);
    }
    int status = 0;
    waitpid(pid, &status, 0);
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
    ASSERT_EQ(test::SmallDemo(dir).status, 0);
    const std::string project = dir + "/demo.orv";
    const std::string script = test::InHome("script.txt");
    std::ofstream(script) << "select 4\ntrim end -15\ncomment \"cut shorter\"\nselect 6\ndelete\n";
    const std::string oldBytes = test::ReadFile(project);
    const std::string oldMovie = Describe(project);
    ASSERT_EQ(oldMovie.find("unreadable"), std::string::npos) << oldMovie;

    // A run to its end: the new project.
    ASSERT_FALSE(EndedByKill(StartEdit(project, script)));
    const std::string newMovie = Describe(project);
    ASSERT_NE(newMovie, oldMovie);

    const std::string cache = test::InHome("cache");
    auto check = [&](const std::string& when) {
        std::string now = Describe(project);
        EXPECT_TRUE(now == oldMovie || now == newMovie) << when << " left:\n" << now;
        return now == newMovie;
    };
    // Killed at every step of the save in turn (each file made, write, sync,
    // close, rename and the folder's sync), until a run outlives them all.
    constexpr long kMostSteps = 10000;
    long step = 1;
    int leftOld = 0, leftNew = 0, sawLitter = 0;
    for (; step < kMostSteps; ++step) {
        std::ofstream(project, std::ios::binary | std::ios::trunc) << oldBytes;
        if (!EndedByKill(StartEdit(project, script, step)))
            break;
        (check("killed at save step " + std::to_string(step)) ? leftNew : leftOld) += 1;
        sawLitter += Litter(cache, dir).empty() ? 0 : 1;
    }
    ASSERT_LT(step, kMostSteps) << "every run was killed";
    EXPECT_EQ(Describe(project), newMovie) << "the run past every save step";
    // Both ends were met: kills before the rename, and kills after it.
    EXPECT_GT(leftOld, 0);
    EXPECT_GT(leftNew, 0);
    // Litter is what the kills before the rename leave.
    EXPECT_GT(sawLitter, 0);

    // A few real kills, at moments spread over a run, whatever it was
    // doing then.
    for (int ms : {0, 20, 60, 150}) {
        std::ofstream(project, std::ios::binary | std::ios::trunc) << oldBytes;
        KillAfter(StartEdit(project, script), ms);
        check("killed after " + std::to_string(ms) + " ms");
    }

    // The next start cleans up after every killed run.
    test::ProgramResult next = test::RunOrvik({"dump", project});
    EXPECT_EQ(next.status, 0) << next.err;
    std::vector<std::string> left = Litter(cache, dir);
    EXPECT_TRUE(left.empty()) << left.size() << " left, the first " << left.front() << " ("
                              << sawLitter << " kills left litter)";
}

} // namespace orvik
