// `orvik` and `orvik PROJECT` as the desktop start: one running copy, later
// starts hand it their project and end.
#include "app/OrvikApp.h"
#include "model/Movie.h"
#include "support/Background.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>

namespace orvik {

namespace {

using test::Background;

std::string SaveEmptyMovie(const std::string& name) {
    RefPtr<Movie> movie = new Movie;
    movie->SetViewRange(10, 300);
    std::string path = test::InHome(name);
    EXPECT_TRUE(movie->SaveToFile(path)) << movie->LastError();
    return path;
}

} // namespace

TEST(DesktopSession, ASecondStartHandsItsProjectToTheFirstAndEnds) {
    std::string project = SaveEmptyMovie("handed.orv");
    Background first({});
    ASSERT_TRUE(first.Started());
    ASSERT_TRUE(test::WaitFor([&] { return first.ErrHas("the movie is a new one"); }, 60000))
        << first.Err();

    test::ProgramResult second = test::RunOrvik({project});
    EXPECT_EQ(second.status, 0) << second.err;
    EXPECT_NE(second.err.find("handed " + project + " to the running"), std::string::npos)
        << second.err;
    EXPECT_TRUE(test::WaitFor([&] { return first.ErrHas("the movie is " + project); }, 60000))
        << first.Err();

    // A start without a project only finds the running copy.
    test::ProgramResult third = test::RunOrvik({});
    EXPECT_EQ(third.status, 0) << third.err;
    EXPECT_NE(third.err.find("already running"), std::string::npos) << third.err;

    // Ctrl+C ends through the normal exit, with a stopped command's status:
    // the socket is gone and the next start sees no crash.
    EXPECT_EQ(first.Stop(SIGINT), 130) << first.Err();
    EXPECT_EQ(test::RunOrvik({"settings", "Preferences/Reset"}).out, "0\n");
    Background again({});
    ASSERT_TRUE(again.Started());
    ASSERT_TRUE(test::WaitFor([&] { return again.ErrHas("the movie is a new one"); }, 60000))
        << again.Err();
    EXPECT_EQ(test::RunOrvik({"settings", "Preferences/Reset"}).out, "1\n"); // running
    EXPECT_EQ(again.Stop(SIGTERM), 130) << again.Err();
    std::string log = test::ReadFile(test::InHome("state/Message.log"));
    EXPECT_NE(log, "");
    EXPECT_EQ(log.find("did not end normally"), std::string::npos);
}

TEST(DesktopSession, AKilledRunIsSeenByTheNextStart) {
    {
        Background first({});
        ASSERT_TRUE(first.Started());
        ASSERT_TRUE(test::WaitFor([&] { return first.ErrHas("the movie is a new one"); }, 60000))
            << first.Err();
        EXPECT_EQ(first.Stop(SIGKILL), 128 + SIGKILL);
    }
    // The socket the killed run left behind does not block the next start.
    Background next({});
    ASSERT_TRUE(next.Started());
    ASSERT_TRUE(test::WaitFor([&] { return next.ErrHas("the movie is a new one"); }, 60000))
        << next.Err();
    EXPECT_EQ(next.Stop(SIGTERM), 130) << next.Err();
    std::string log = test::ReadFile(test::InHome("state/Message.log"));
    EXPECT_NE(log.find("did not end normally"), std::string::npos) << log;
    EXPECT_NE(log.find("__reset"), std::string::npos) << log;
}

// SIGTERM ends the desktop while a modal question waits for its answer (the
// driver warning of start-up, which runs an event loop of its own), asking
// nothing and leaving the question unanswered: the warning still comes next
// time.
TEST(DesktopSession, SigtermEndsItWhileAQuestionIsUp) {
    // The warning is asked for by a file in the folder the desktop starts in.
    std::ofstream(test::InHome(OrvikApp::kShowDriverDialogFile)) << "\n";
    for (int start = 0; start < 2; ++start) {
        SCOPED_TRACE(start);
        Background desktop({}, test::Home(), {"QT_QPA_PLATFORM=offscreen"});
        ASSERT_TRUE(desktop.Started());
        ASSERT_TRUE(test::WaitFor(
            [&] {
                return test::ReadFile(test::InHome("state/Message.log"))
                           .find("OrvikApp::DirectXCertified(): ") != std::string::npos;
            },
            60000))
            << desktop.Err();
        // A generous deadline for a loaded machine; by hand it ends within a
        // second.
        EXPECT_EQ(desktop.Stop(SIGTERM, 20000), 130) << desktop.Err();
        EXPECT_EQ(desktop.Out(), "");
        std::filesystem::remove(test::InHome("state/Message.log"));
    }
    EXPECT_EQ(test::RunOrvik({"settings", "Install/Warn DirectX Certified"}).out, "1\n");
}

TEST(DesktopSession, ADamagedStartProjectEndsWithItsNameAndIsLeftAlone) {
    std::string path = test::InHome("damaged.orv");
    std::string bytes = "not a movie at all";
    {
        FILE* f = fopen(path.c_str(), "wb");
        ASSERT_TRUE(f);
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
    }
    test::ProgramResult r = test::RunOrvik({path});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find(path), std::string::npos) << r.err;
    EXPECT_EQ(test::ReadFile(path), bytes);
}

} // namespace orvik
