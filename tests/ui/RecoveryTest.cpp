// Recovery after a real kill: the desktop runs in a child process (this
// test program again, offscreen, in the same home), makes an edit, waits for
// its autosave and is killed with SIGKILL. The next start offers the
// autosaved movie back and the edit is there, unsaved, in its project.
#include "DesktopDriver.h"
#include "app/ProjectFiles.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/gui/Toolkit.h"
#include "support/TestHome.h"
#include "ui/Desktop.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"

#include <QMessageBox>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace orvik {

namespace {

using namespace test;

constexpr const char* kChildTest = "RecoveryChild.DISABLED_EditsAndWaitsToBeKilled";

// The run to be killed, started by the test below only (disabled, so the
// suite does not run it on its own): the project the environment names, in
// the home it names, gets one scene of the album; once the autosave has it,
// "autosaved" goes to standard output and the run goes on until the kill.
TEST(RecoveryChild, DISABLED_EditsAndWaitsToBeKilled) {
    const char* project = std::getenv("ORVIK_TEST_KILLED_PROJECT");
    const char* home = std::getenv("ORVIK_TEST_KILLED_HOME");
    ASSERT_TRUE(project && home);
    // The fresh home of this run would be left behind by the kill.
    std::filesystem::remove_all(Home());
    setenv("ORVIK_HOME", home, 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::unique_ptr<gui::Toolkit> toolkit = gui::Toolkit::CreateQt();
    ASSERT_NE(toolkit, nullptr);
    Desktop desktop(*toolkit);
    ASSERT_TRUE(desktop.Start(project));
    DesktopEditor& editor = desktop.Window()->Editor();
    ASSERT_TRUE(editor.Drop("scene 0", editor.VideoEnd(), -1)) << editor.LastError();
    bool told = false;
    toolkit->StartTimer(20, [&] {
        if (told || !Autosave::Waiting())
            return;
        told = true;
        printf("autosaved\n");
        fflush(stdout);
    });
    toolkit->Run();
}

class RecoveryTest : public DesktopFixture {};

TEST_F(RecoveryTest, AnEditAutosavedBeforeAKillComesBackOnTheNextStart) {
    const std::string project = EmptyProject("killed.orv");
    const std::string saved = ReadFile(project);

    // The child's environment: this one, its home and project named, the
    // autosave made frequent.
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        env.emplace_back(*e);
    env.push_back("ORVIK_TEST_KILLED_PROJECT=" + project);
    env.push_back("ORVIK_TEST_KILLED_HOME=" + Home());
    env.push_back("ORVIK_AUTOSAVE_MS=100");
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    std::string filter = std::string("--gtest_filter=") + kChildTest;
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {self.data(), disabled.data(), filter.data(), nullptr};

    int out[2];
    ASSERT_EQ(pipe(out), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, self.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    ASSERT_EQ(spawned, 0);

    // Its output until it says the autosave has the edit (or it ends, or a
    // generous deadline passes).
    std::string said;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);
    while (said.find("autosaved\n") == std::string::npos &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 1000) <= 0)
            continue;
        char bytes[512];
        const ssize_t n = read(out[0], bytes, sizeof bytes);
        if (n <= 0)
            break;
        said.append(bytes, static_cast<size_t>(n));
    }
    close(out[0]);
    const bool autosaved = said.find("autosaved\n") != std::string::npos;
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(autosaved) << said;
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(ReadFile(project), saved) << "the edit was never saved";
    ASSERT_TRUE(Autosave::Waiting());

    // The next start offers the edit back: it is the project's, unsaved.
    std::string asked;
    auto yes = AnswerNextDialog([&asked](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            asked = box->text().toStdString();
        PressButton(w, QMessageBox::Yes);
    });
    ASSERT_TRUE(Start(project));
    ASSERT_TRUE(WaitAnswered(yes));
    EXPECT_NE(asked.find("did not end properly"), std::string::npos) << asked;
    Movie& movie = window->Editor().GetMovie();
    EXPECT_EQ(movie.GetClipList()->GetCount(), 1);
    EXPECT_EQ(movie.GetPathName(), project);
    EXPECT_TRUE(movie.IsModified());
}

} // namespace

} // namespace orvik
