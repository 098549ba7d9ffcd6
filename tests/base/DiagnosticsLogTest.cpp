/*
 * Tests the diagnostics log. OpenLog starts a file in a home folder with a banner and machine
 * lines, LogMessage formats printf-style lines into it only while it is open, and CloseLog ends
 * it. A plain open truncates the last run's file, while an open with the append flag keeps it and
 * rotates it aside at kLogRotateBytes. Threads and a forked process writing at once must each land
 * whole lines, and overlong messages are cut to a fixed length that keeps their line end.
 */
#include "base/DiagnosticsLog.h"

#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace orvik {

namespace {

// Splits text at newlines into lines without their line ends; a last line with no newline is still
// kept, and empty text gives no lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        out.push_back(line);
    return out;
}

} // namespace

TEST(DiagnosticsLog, BannerAndMachineLinesThenMessages) {
    // Logged before OpenLog, so the exact count of 11 lines below proves it was dropped rather
    // than held back.
    LogMessage("dropped before the log opens\n");
    ASSERT_TRUE(OpenLog(test::Home(), 412));
    LogMessage("ClipList::TrimStart: clip not found\n");
    LogMessage("%s %d\n", "value", 5);
    std::string path = LogPath();
    EXPECT_EQ(path, test::InHome("Message.log"));
    CloseLog();
    LogMessage("dropped after it closes\n");

    std::vector<std::string> lines = Lines(test::ReadFile(path));
    ASSERT_EQ(lines.size(), 11u);
    EXPECT_TRUE(
        std::regex_match(lines[0], std::regex("Torvane Orvik Debug Message Log, created "
                                              "\\d\\d/\\d\\d/\\d\\d at \\d\\d:\\d\\d:\\d\\d")))
        << lines[0];
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "Caderna Application software version 4.12");
    EXPECT_TRUE(std::regex_match(lines[3], std::regex("\\S+ \\d+\\.\\d+ \\(Build \\d+\\).*")))
        << lines[3];
    EXPECT_EQ(lines[6], "DirectX 0 - version is 0.0.0.0");
    EXPECT_TRUE(
        std::regex_match(lines[7], std::regex("(\\*\\* )?DirectSound driver (NOT )?supported")));
    EXPECT_TRUE(
        std::regex_match(lines[8], std::regex("(\\*\\* )?DirectDraw driver (NOT )?supported")));
    // The message's own newline ends the line; no second one is added, or blank lines would shift
    // these indexes.
    EXPECT_EQ(lines[9], "ClipList::TrimStart: clip not found");
    EXPECT_EQ(lines[10], "value 5");
}

TEST(DiagnosticsLog, EachStartTruncatesTheLastRunsLog) {
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    LogMessage("first run\n");
    CloseLog();
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    CloseLog();
    // The second plain open wiped the first run's text even though it logged nothing.
    EXPECT_EQ(test::ReadFile(test::InHome("Message.log")).find("first run"), std::string::npos);
}

// Runs that append (the command line's) grow the log only up to a size: it
// is then moved aside as Message.old.log, replacing the one before, and
// begins again; it once grew by a kilobyte a run without end.
TEST(DiagnosticsLog, AnAppendedLogIsRotatedAtItsSizeKeepingOneOld) {
    const std::string log = test::InHome("Message.log"), old = test::InHome("Message.old.log");
    for (const char* run : {"first", "second"}) {
        SCOPED_TRACE(run);
        ASSERT_TRUE(OpenLog(test::Home(), 0, "Orvik", true));
        LogMessage("%s run\n", run);
        // Short of the size the log still grows.
        while (std::filesystem::file_size(log) < size_t(kLogRotateBytes))
            LogMessage("%s\n", std::string(400, 'x').c_str());
        CloseLog();
        // This reopen finds the log at or past kLogRotateBytes, so it moves the log to
        // Message.old.log and starts a new one.
        ASSERT_TRUE(OpenLog(test::Home(), 0, "Orvik", true));
        LogMessage("after the %s run\n", run);
        CloseLog();
        const std::string now = test::ReadFile(log), kept = test::ReadFile(old);
        // 4096 bytes is a loose ceiling: a fresh banner and one message, far below the filled
        // size.
        EXPECT_LT(now.size(), 4096u);
        EXPECT_NE(now.find(std::string("after the ") + run), std::string::npos);
        // The run's first message follows the banner behind a newline, so the kept file is the
        // whole rotated log.
        EXPECT_NE(kept.find("\n" + std::string(run) + " run\n"), std::string::npos);
        EXPECT_GE(kept.size(), size_t(kLogRotateBytes));
    }
    // One old log is kept: the second run's took the first's place.
    EXPECT_EQ(test::ReadFile(old).find("\nfirst run\n"), std::string::npos);
}

// A command-line run appends to the log the desktop writes; two processes
// writing at once land every line whole.
TEST(DiagnosticsLog, TwoProcessesAppendingKeepEveryLineWhole) {
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    LogMessage("desktop started\n");
    std::string path = LogPath();
    const std::string tail(300, 'y');
    // The child inherits the open log, closes its copy and reopens in append mode, so both
    // processes write the same file.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child is a second run appending to the same log.
        CloseLog();
        if (!OpenLog(test::Home(), 0, "Orvik", true))
            _exit(2);
        for (int i = 0; i < 400; ++i)
            LogMessage("child %d %s\n", i, tail.c_str());
        CloseLog();
        _exit(0);
    }
    for (int i = 0; i < 400; ++i)
        LogMessage("parent %d %s\n", i, tail.c_str());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    CloseLog();

    std::vector<std::string> lines = Lines(test::ReadFile(path));
    // Index 9 is just past the banner and machine lines, so the appending child truncated nothing.
    EXPECT_EQ(lines[9], "desktop started"); // the appending run truncated nothing
    int parent = 0, childLines = 0;
    // A line is whole only with its tag, a number and exactly 300 y's; text from the other process
    // inside it fails the match.
    std::regex whole("(parent|child) \\d+ y{300}");
    for (const std::string& line : lines) {
        if (line.rfind("parent ", 0) == 0 || line.rfind("child ", 0) == 0) {
            EXPECT_TRUE(std::regex_match(line, whole)) << line.substr(0, 40);
            (line[0] == 'p' ? parent : childLines)++;
        }
    }
    EXPECT_EQ(parent, 400);
    EXPECT_EQ(childLines, 400);
}

TEST(DiagnosticsLog, LongMessagesAreCutSafelyAndKeepTheirLineEnd) {
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    std::string path = LogPath();
    std::string huge(5000, 'x');
    LogMessage("long: %s\n", huge.c_str());
    LogMessage("after\n");
    CloseLog();
    std::vector<std::string> lines = Lines(test::ReadFile(path));
    ASSERT_GE(lines.size(), 2u);
    // The 5000 x's plus the prefix pass the limit; the message is cut to 510 characters and still
    // ends in its newline, so the next message keeps its own line.
    EXPECT_EQ(lines[lines.size() - 2].size(), 510u); // 511 characters with the line end
    EXPECT_EQ(lines.back(), "after");
}

TEST(DiagnosticsLog, UnwritableFolderLeavesTheLogClosed) {
    // A plain file where a folder is expected makes opening the log inside it fail.
    std::string file = test::InHome("not-a-folder");
    FILE* f = fopen(file.c_str(), "w");
    fclose(f);
    EXPECT_FALSE(OpenLog(file, 0));
    EXPECT_FALSE(IsLogOpen());
    LogMessage("nobody hears this\n"); // no crash, nothing written
}

TEST(DiagnosticsLog, ThreadsWriteWholeMessages) {
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    std::string path = LogPath();
    std::vector<std::thread> threads;
    // Four threads of 500 messages each give the 2000 counted below.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                LogMessage("thread %d message %d with some words to widen it\n", t, i);
        });
    for (auto& t : threads)
        t.join();
    CloseLog();
    int messages = 0;
    for (const std::string& line : Lines(test::ReadFile(path))) {
        if (line.rfind("thread ", 0) != 0)
            continue;
        ++messages;
        EXPECT_TRUE(std::regex_match(
            line, std::regex("thread \\d message \\d+ with some words to widen it")))
            << line;
    }
    EXPECT_EQ(messages, 2000);
}

} // namespace orvik
