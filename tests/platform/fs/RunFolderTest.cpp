// Run folders: made fresh and locked; a later start removes those whose run
// has gone, and nothing else.
#include "platform/fs/RunFolder.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace orvik {

namespace {

namespace fs = std::filesystem;

// A child process that makes a run folder in `parent`, reports its path on
// a pipe and then waits to be killed.
struct ChildRun {
    pid_t pid = -1;
    std::string path;

    explicit ChildRun(const std::string& parent) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid = fork();
        if (pid == 0) {
            close(fds[0]);
            RunFolder folder;
            std::string made = folder.Make(parent) ? folder.Path() : std::string();
            std::ofstream(made + "/_x0000.bmp") << "working file";
            made += "\n";
            if (write(fds[1], made.data(), made.size()) < 0)
                _exit(1);
            for (;;)
                pause();
        }
        close(fds[1]);
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n')
            path += c;
        close(fds[0]);
    }
    void Kill() {
        kill(pid, SIGKILL);
        int status;
        waitpid(pid, &status, 0);
    }
};

// The id of a process that has ended (and been reaped).
long GonePid() {
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST(RunFolder, IsMadeFreshLockedAndRemovedWithItsFiles) {
    std::string cache = test::InHome("cache");
    fs::create_directories(cache);
    RunFolder a, b;
    ASSERT_TRUE(a.Make(cache));
    ASSERT_TRUE(b.Make(cache));
    EXPECT_NE(a.Path(), b.Path());
    std::string name = fs::path(a.Path()).filename().string();
    EXPECT_EQ(RunFolder::OwnerOf(name), static_cast<long>(getpid()));
    std::ofstream(a.Path() + "/_x0000.bmp") << "picture";
    fs::create_symlink(test::Home(), a.Path() + "/link");
    EXPECT_EQ(RunFolder::RemoveAbandoned(cache), 0); // both are this run's
    EXPECT_TRUE(a.Remove());
    EXPECT_FALSE(fs::exists(a.Path()));
    EXPECT_TRUE(fs::exists(cache)); // the link inside was removed, not followed
    EXPECT_TRUE(fs::exists(b.Path()));
}

TEST(RunFolder, AStartRemovesOnlyTheFoldersOfRunsThatHaveGone) {
    std::string cache = test::InHome("cache");
    fs::create_directories(cache);
    ChildRun killed(cache), live(cache);
    ASSERT_FALSE(killed.path.empty());
    ASSERT_FALSE(live.path.empty());
    killed.Kill();

    std::string elsewhere = test::InHome("precious");
    fs::create_directories(elsewhere);
    std::ofstream(elsewhere + "/_x0001.avi") << "a user's video";
    const std::string link = cache + "/run-" + std::to_string(GonePid()) + "-abcdef";
    fs::create_symlink(elsewhere, link);           // a link, never followed
    fs::create_directories(cache + "/run-Ab12Cd"); // the older form, left by a run
    fs::create_directories(cache + "/Temp");       // the desktop's
    fs::create_directories(cache + "/run-notes");  // another name
    fs::create_directories(cache + "/running-" + std::to_string(getpid()) + "-abcdef");

    EXPECT_EQ(RunFolder::RemoveAbandoned(cache), 2);
    EXPECT_FALSE(fs::exists(killed.path));
    EXPECT_FALSE(fs::exists(cache + "/run-Ab12Cd"));
    EXPECT_TRUE(fs::exists(live.path + "/_x0000.bmp"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(test::ReadFile(elsewhere + "/_x0001.avi"), "a user's video");
    EXPECT_TRUE(fs::exists(cache + "/Temp"));
    EXPECT_TRUE(fs::exists(cache + "/run-notes"));
    live.Kill();
    EXPECT_EQ(RunFolder::RemoveAbandoned(cache), 1);
    EXPECT_FALSE(fs::exists(live.path));
}

} // namespace orvik
