// The File menu on the offscreen platform: New, Save As of a new movie into
// a folder that is not there yet, the recent projects, an open that asks
// about unsaved changes (also when a later start hands a project over), a
// missing tape found by the folder the person names, and the autosave
// offered back after a run that did not end.
#include "app/ProjectFiles.h"
#include "DesktopDriver.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "platform/gui/Toolkit.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/Desktop.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/MoviePanes.h"

#include <QImage>
#include <QLineEdit>
#include <QMessageBox>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orvik {

namespace {

using namespace test;
namespace fs = std::filesystem;

class ProjectFilesTest : public DesktopFixture {
protected:
    Movie& TheMovie() { return window->Editor().GetMovie(); }
    // One scene of the album dropped at the movie's end.
    bool AddScene() { return window->Editor().Drop("scene 0", window->Editor().VideoEnd(), -1); }
    // Answers the next message box with `button`, keeping its text.
    std::shared_ptr<DialogAnswer> Answer(QMessageBox::StandardButton button, std::string* text) {
        return AnswerNextDialog([button, text](QWidget* w) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box && text)
                *text = box->text().toStdString();
            PressButton(w, button);
        });
    }
    // How many pixels of the video row past the time `end` have the colour
    // of the first clip, on the timeline as it is drawn now.
    int ClipPixelsPast(Time end) {
        Click("timelineView");
        EXPECT_TRUE(RunPosted(*toolkit));
        QWidget* timeline = Find("timeline");
        EXPECT_TRUE(PaintCounter(timeline).Repainted());
        const QImage image = timeline->grab().toImage();
        const int y = TimelinePane::kRulerHeight + TimelinePane::kRowHeight / 2;
        const QRgb clip = image.pixel(3, y);
        const double span = TheMovie().GetViewSpan();
        const int after = static_cast<int>(end * image.width() / span) + 2;
        int shown = 0;
        for (int x = after; x < image.width(); ++x)
            shown += image.pixel(x, y) == clip;
        return shown;
    }
    // The demo's tape copied to tapes/holiday.avi.
    std::string HolidayTape() {
        fs::create_directories(InHome("tapes"));
        const std::string tape = InHome("tapes/holiday.avi");
        fs::copy_file(demo.tape, tape);
        return tape;
    }
    // `orvik play` of the project finds every file.
    testing::AssertionResult PlaysWhole(const std::string& project) {
        ProgramResult played = RunOrvik({"play", "--fast", "--to", "5", project});
        if (played.status != 0 || played.err.find("cannot find") != std::string::npos)
            return testing::AssertionFailure() << played.err;
        return testing::AssertionSuccess();
    }
    // A project of one scene of `tape`, made by the edit language.
    std::string ProjectOf(const std::string& tape, const std::string& name) {
        const std::string project = EmptyProject(name);
        const std::string script = InHome("script.txt");
        std::ofstream(script) << "insert scene " << tape << " 0 30 at 0\n";
        ProgramResult r = RunOrvik({"edit", project, script});
        EXPECT_EQ(r.status, 0) << r.err;
        return project;
    }
};

TEST_F(ProjectFilesTest, ANewMovieIsSavedUnderTheNameAskedForInAFolderMadeForIt) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the file dialog's own thread is not instrumented";
#endif
    ASSERT_TRUE(Start(EmptyProject("first.orv")));
    ASSERT_TRUE(AddScene());
    // New asks about the change; No drops it.
    std::string asked;
    auto no = Answer(QMessageBox::No, &asked);
    window->OnCommand(DesktopWindow::kNew);
    ASSERT_TRUE(WaitAnswered(no));
    EXPECT_EQ(asked, "Save changes to first.orv?");
    EXPECT_TRUE(TheMovie().GetClipList()->IsEmpty());
    EXPECT_FALSE(TheMovie().HasFile());

    // The new movie's changes are asked about by its title, and Save asks
    // for a name: a folder that is not there yet is made.
    ASSERT_TRUE(AddScene());
    auto cancel = Answer(QMessageBox::Cancel, &asked);
    window->OnCommand(DesktopWindow::kNew);
    ASSERT_TRUE(WaitAnswered(cancel));
    EXPECT_EQ(asked, "Save changes to " + Movie::DefaultTitle() + "?");
    // A name whose folder cannot be made is refused, the name said once.
    const std::string blocked = InHome("first.orv/sub/holiday.orv");
    std::string refused;
    auto chooser = AnswerNextDialog([&refused, blocked, this](QWidget* w) {
        auto* name = w->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_NE(name, nullptr);
        name->setText(QString::fromStdString(blocked));
        QMetaObject::invokeMethod(w, "accept", Qt::DirectConnection);
        Answer(QMessageBox::Ok, &refused);
    });
    window->OnCommand(DesktopWindow::kSave);
    ASSERT_TRUE(WaitAnswered(chooser));
    ASSERT_TRUE(WaitFor([&] { return !refused.empty(); }));
    EXPECT_EQ(refused.find(blocked), refused.rfind(blocked)) << refused;
    EXPECT_EQ(refused.find("Cannot save " + blocked + ": "), 0u) << refused;
    EXPECT_TRUE(TheMovie().IsModified());

    const std::string saved = InHome("Movies/summer/holiday");
    ChooseFile(saved);
    window->OnCommand(DesktopWindow::kSave);
    ASSERT_TRUE(fs::exists(saved + ".orv"));
    EXPECT_EQ(TheMovie().GetPathName(), saved + ".orv");
    EXPECT_FALSE(TheMovie().IsModified());
    EXPECT_TRUE(TheMovie().HasFile());
    EXPECT_NE(Dump(saved + ".orv", true).find("tape1.avi"), std::string::npos);
    EXPECT_FALSE(fs::exists(InHome("Videos/" + Movie::DefaultTitle() + ".orv")));
    // Saved again, it goes to its own file without asking.
    ASSERT_TRUE(AddScene());
    window->OnCommand(DesktopWindow::kSave);
    EXPECT_FALSE(TheMovie().IsModified());
}

TEST_F(ProjectFilesTest, RecentProjectsOpenFromTheFileMenu) {
    const std::string a = EmptyProject("a.orv"), b = ProjectOf(demo.tape, "b.orv");
    ASSERT_TRUE(Start(a));
    EXPECT_EQ(RecentProjects::Load(), std::vector<std::string>{a});
    EXPECT_TRUE(window->OpenProject(b));
    EXPECT_EQ(TheMovie().GetClipList()->GetCount(), 1);
    EXPECT_TRUE(window->OpenProject(a));
    EXPECT_EQ(RecentProjects::Load(), (std::vector<std::string>{a, b}));
    // The second of the list is b.
    window->OnCommand(DesktopWindow::kRecent1 + 1);
    EXPECT_EQ(TheMovie().GetPathName(), b);
    EXPECT_EQ(TheMovie().GetClipList()->GetCount(), 1);
    EXPECT_EQ(RecentProjects::Load(), (std::vector<std::string>{b, a}));
    // A project that has gone leaves the list when it is chosen.
    fs::remove(a);
    auto told = Answer(QMessageBox::Ok, nullptr);
    window->OnCommand(DesktopWindow::kRecent1 + 1);
    ASSERT_TRUE(WaitAnswered(told));
    EXPECT_EQ(TheMovie().GetPathName(), b);
    EXPECT_EQ(TheMovie().GetClipList()->GetCount(), 1);
    EXPECT_EQ(RecentProjects::Load(), std::vector<std::string>{b});
    // A file that is no project leaves the movie as it was too.
    const std::string foreign = InHome("foreign.orv");
    std::ofstream(foreign) << "not a project";
    auto refused = Answer(QMessageBox::Ok, nullptr);
    EXPECT_FALSE(window->OpenProject(foreign));
    ASSERT_TRUE(WaitAnswered(refused));
    EXPECT_EQ(TheMovie().GetPathName(), b);
    EXPECT_EQ(TheMovie().GetClipList()->GetCount(), 1);
}

TEST_F(ProjectFilesTest, AHandedOverProjectAsksAboutUnsavedChangesFirst) {
    const std::string a = EmptyProject("a.orv"), b = ProjectOf(demo.tape, "b.orv");
    ASSERT_TRUE(Start(a));
    ASSERT_TRUE(AddScene());
    ASSERT_TRUE(AddScene());
    // A's two scenes reach past where B's one ends.
    const Time bEnd = 30;
    ASSERT_GT(ClipPixelsPast(bEnd), 0);
    std::string asked;
    auto cancel = Answer(QMessageBox::Cancel, &asked);
    ProgramResult later = RunOrvik({b});
    ASSERT_EQ(later.status, 0) << later.err;
    EXPECT_NE(later.err.find("handed"), std::string::npos) << later.err;
    ASSERT_TRUE(WaitAnswered(cancel));
    ASSERT_TRUE(RunPosted(*toolkit));
    EXPECT_EQ(asked, "Save changes to a.orv?");
    EXPECT_EQ(TheMovie().GetPathName(), a);
    EXPECT_EQ(TheMovie().GetClipList()->GetCount(), 2);
    EXPECT_TRUE(TheMovie().IsModified());
    // No: B replaces it, and the views show B's one clip.
    auto no = Answer(QMessageBox::No, nullptr);
    ASSERT_EQ(RunOrvik({b}).status, 0);
    ASSERT_TRUE(WaitAnswered(no));
    ASSERT_TRUE(RunPosted(*toolkit));
    EXPECT_EQ(TheMovie().GetPathName(), b);
    EXPECT_EQ(window->Editor().TrackClips(DesktopEditor::kVideoTrack, true).size(), 1u);
    EXPECT_FALSE(TheMovie().IsModified());
    // The timeline draws B's clip and nothing of A's after it: the colour
    // of the clip's start is nowhere else on the video row.
    const Time end = TheMovie().GetClipList()->GetNth(0)->GetEnd();
    ASSERT_EQ(end, bEnd);
    EXPECT_EQ(ClipPixelsPast(end), 0) << "the timeline still draws clips past B's one clip";
}

TEST_F(ProjectFilesTest, AMissingTapeIsFoundInTheFolderThePersonNames) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the file dialog's own thread is not instrumented";
#endif
    const std::string tape = HolidayTape();
    fs::create_directories(InHome("projects"));
    const std::string project = ProjectOf(tape, "projects/relink.orv");
    fs::create_directories(InHome("moved"));
    fs::rename(tape, InHome("moved/holiday.avi"));

    ASSERT_TRUE(Start(EmptyProject("start.orv")));
    // Yes, look for it; then the folder it went to.
    std::string asked;
    const std::string moved = InHome("moved");
    auto look = AnswerNextDialog([&asked, moved](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            asked = box->text().toStdString();
        PressButton(w, QMessageBox::Yes);
        ChooseFile(moved);
    });
    ASSERT_TRUE(window->OpenProject(project));
    ASSERT_TRUE(WaitAnswered(look));
    EXPECT_NE(asked.find(tape), std::string::npos) << asked;
    ASSERT_EQ(TheMovie().GetClipList()->GetCount(), 1);
    EXPECT_EQ(TheMovie().GetClipList()->GetNth(0)->GetFileName(), InHome("moved/holiday.avi"));
    EXPECT_TRUE(TheMovie().GetClipList()->MissingFiles().empty());
    // Saved, the project plays from there without asking.
    window->OnCommand(DesktopWindow::kSave);
    EXPECT_TRUE(PlaysWhole(project));
}

TEST_F(ProjectFilesTest, ARenamedTapeIsPickedInTheFolderThePersonNames) {
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the file dialog's own thread is not instrumented";
#endif
    const std::string tape = HolidayTape();
    const std::string project = ProjectOf(tape, "renamed.orv");
    const std::string renamed = InHome("tapes/holiday at the sea.avi");
    fs::rename(tape, renamed);

    ASSERT_TRUE(Start(EmptyProject("start.orv")));
    // Yes, look; its folder holds no file of that name, so the file itself.
    const std::string folder = InHome("tapes");
    auto look = AnswerNextDialog([folder, renamed](QWidget* w) {
        PressButton(w, QMessageBox::Yes);
        AnswerNextDialog([folder, renamed](QWidget* chooser) {
            auto* name = chooser->findChild<QLineEdit*>("fileNameEdit");
            ASSERT_NE(name, nullptr);
            name->setText(QString::fromStdString(folder));
            QMetaObject::invokeMethod(chooser, "accept", Qt::DirectConnection);
            ChooseFile(renamed);
        });
    });
    ASSERT_TRUE(window->OpenProject(project));
    ASSERT_TRUE(WaitAnswered(look));
    ASSERT_EQ(TheMovie().GetClipList()->GetCount(), 1);
    EXPECT_EQ(TheMovie().GetClipList()->GetNth(0)->GetFileName(), renamed);
    window->OnCommand(DesktopWindow::kSave);
    EXPECT_TRUE(PlaysWhole(project));
}

TEST_F(ProjectFilesTest, ACopiedDemoFolderOpensWithItsOwnMedia) {
    const std::string copy = InHome("copied demo");
    fs::copy(demo.folder, copy, fs::copy_options::recursive);
    ASSERT_TRUE(Start(copy + "/demo.orv"));
    EXPECT_TRUE(TheMovie().GetClipList()->MissingFiles().empty());
    int scenes = 0;
    for (const RefPtr<Clip>& clip : TheMovie().GetClipList()->GetClips()) {
        const std::string file = clip->GetFileName();
        if (file.empty())
            continue;
        EXPECT_EQ(file.rfind(copy + "/", 0), 0u) << file << " is not the copy's";
        scenes += clip->GetKind() == Asset::kindScene;
    }
    EXPECT_GT(scenes, 1);
    EXPECT_FALSE(TheMovie().IsModified());
}

TEST_F(ProjectFilesTest, AnAutosavedEditIsOfferedBackAfterARunThatDidNotEnd) {
    const std::string project = EmptyProject("kept.orv");
    ASSERT_TRUE(Start(project));
    EXPECT_FALSE(window->AutosaveNow()) << "nothing to keep";
    EXPECT_FALSE(Autosave::Waiting());
    ASSERT_TRUE(AddScene());
    // The timer writes the copy (its interval made short here).
    window->SetAutosaveInterval(20);
    ASSERT_TRUE(WaitFor([] { return Autosave::Waiting(); }));
    window->SetAutosaveInterval(0);
    EXPECT_TRUE(TheMovie().IsModified()) << "the autosave is no save";
    EXPECT_EQ(TheMovie().GetPathName(), project);
    // The run ends without closing, as a crash would end it.
    desktop.reset();
    ASSERT_TRUE(Autosave::Waiting());
    EXPECT_TRUE(Dump(project, true).find("tape1.avi") == std::string::npos);

    // The next start offers the edit back: it is the project's, unsaved.
    std::string asked;
    auto yes = Answer(QMessageBox::Yes, &asked);
    ASSERT_TRUE(Start(std::string()));
    ASSERT_TRUE(WaitAnswered(yes));
    EXPECT_NE(asked.find("did not end properly"), std::string::npos) << asked;
    EXPECT_EQ(TheMovie().GetClipList()->GetCount(), 1);
    EXPECT_EQ(TheMovie().GetPathName(), project);
    EXPECT_TRUE(TheMovie().IsModified());
    window->OnCommand(DesktopWindow::kSave);
    EXPECT_NE(Dump(project, true).find("tape1.avi"), std::string::npos);
    EXPECT_FALSE(Autosave::Waiting()) << "saved, nothing is left to recover";

    // Closed as it should, the next start offers nothing.
    ASSERT_TRUE(AddScene());
    ASSERT_TRUE(window->AutosaveNow());
    auto discard = Answer(QMessageBox::No, nullptr);
    window->GetFrame().Close();
    ASSERT_TRUE(WaitAnswered(discard));
    desktop.reset();
    EXPECT_FALSE(Autosave::Waiting());
}

} // namespace
} // namespace orvik
