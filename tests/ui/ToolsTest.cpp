// The toolbox's tools in their Qt windows, driven as a person would on the
// offscreen platform: what the trimmer, the transition tool, the frame
// grabber and the title tool change in the movie is what `orvik edit` makes
// of the same lines; the volume tool's fades undo and redo by name; a
// grabbed frame is the tape's frame as `orvik probe --frame` decodes it; a
// title made in the composer over the movie's frame renders as its preview
// showed it.
#include "DesktopDriver.h"
#include "base/DiagnosticsLog.h"
#include "base/Timecode.h"
#include "imaging/Dib.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/Transition.h"
#include "model/VolumeList.h"
#include "platform/titling/TitleDocument.h"
#include "services/Titler.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/PictureTools.h"
#include "ui/PlayerPane.h"
#include "ui/TitleComposer.h"
#include "ui/Toolbox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace orvik {

namespace {

using Json = nlohmann::json;
using namespace test;

// Fixture for the tool tests. Each control helper finds its widget by object name with
// `qobject_cast`, which gives null both when the name is missing and when the widget is of another
// class. An ASSERT inside these void helpers ends only the helper, so the calling test goes on and
// fails later at its own checks.
class ToolsTest : public DesktopFixture {
protected:
    // A copy of the demo's project beside it (its files stay where it
    // finds them).
    std::string CopyDemo(const std::string& name) {
        std::string path = demo.folder + "/" + name;
        // The copy lands in the demo's own folder under a new name. `overwrite_existing` replaces
        // a copy left by an earlier run that used the same name.
        std::filesystem::copy_file(demo.folder + "/demo.orv", path,
                                   std::filesystem::copy_options::overwrite_existing);
        return path;
    }
    // `orvik dump --json` without the file's own path.
    static Json DumpJson(const std::string& project) {
        // Each pair of compared projects sits at two different paths, so the dump's own `path` is
        // dropped before any comparison.
        Json j = Json::parse(Dump(project, true));
        j.erase("path");
        // Working copies live in a folder of each run: their names count.
        for (Json& asset : j["assets"])
            if (asset["fields"].value("workingFile", 0) == 1)
                asset["fields"]["fileName"] =
                    std::filesystem::path(asset["fields"]["fileName"].get<std::string>())
                        .filename()
                        .string();
        return j;
    }
    // Every call writes the same script file in the test home, overwriting the last one, and then
    // has `orvik edit` apply it to `project`. A nonzero status reports the error output together
    // with the script.
    static void RunScript(const std::string& project, const std::string& script) {
        const std::string file = InHome("tools-script.txt");
        std::ofstream(file) << script;
        ProgramResult r = RunOrvik({"edit", project, file});
        ASSERT_EQ(r.status, 0) << r.err << "\n" << script;
    }
    // The person's changes of controls.
    static void SetNumber(const char* name, int value) {
        // `setValue` clamps to the spin box's range and emits `valueChanged`, so the tool reacts
        // as it would to a person typing.
        auto* spin = qobject_cast<QSpinBox*>(Find(name));
        ASSERT_NE(spin, nullptr) << name;
        spin->setValue(value);
    }
    static void Choose(const char* name, int index) {
        // `setCurrentIndex` signals only when the index actually changes, so choosing the entry
        // already shown changes nothing.
        auto* combo = qobject_cast<QComboBox*>(Find(name));
        ASSERT_NE(combo, nullptr) << name;
        combo->setCurrentIndex(index);
    }
    static void Type(const char* name, const std::string& text) {
        auto* field = qobject_cast<QLineEdit*>(Find(name));
        ASSERT_NE(field, nullptr) << name;
        // Selecting all first makes the typed keys replace the old text rather than add to it.
        // Return then commits the field.
        field->selectAll();
        QTest::keyClicks(field, QString::fromStdString(text));
        QTest::keyClick(field, Qt::Key_Return);
    }
    static std::string Label(const char* name) {
        // A missing label reads as "(none)", so an equality check fails with readable text instead
        // of dereferencing null.
        auto* label = qobject_cast<QLabel*>(Find(name));
        return label ? label->text().toStdString() : std::string("(none)");
    }
    static std::string Shown(const char* name) {
        // The '&' mnemonic markers are stripped, so a button drawn as "&Undo ..." compares as
        // "Undo ...". A missing button gives an empty string.
        auto* b = qobject_cast<QPushButton*>(Find(name));
        return b ? b->text().remove('&').toStdString() : std::string();
    }
    // Positions count from 0 in the editor's list, as `List().GetNth` shows, while the edit
    // script's `select` counts from 1. That is why the tests write position + 1.
    int32_t PositionOf(Clip* clip) { return window->Editor().PositionOf(clip); }
};

// A bitmap file as ffmpeg decodes it: rows of red, green, blue.
std::vector<uint8_t> DecodeWithFfmpeg(const std::string& bmp) {
    const std::string raw = bmp + ".rgb";
    // `-y` overwrites a `.rgb` file left from an earlier decode. With `rgb24`, each pixel is 3
    // bytes, row after row.
    std::string command =
        "ffmpeg -v error -y -i '" + bmp + "' -f rawvideo -pix_fmt rgb24 '" + raw + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(raw, std::ios::binary);
    // If ffmpeg wrote nothing, the stream fails to open and the vector comes back empty. Callers
    // therefore check the size before comparing two decodes.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(ToolsTest, TheToolboxOpensEachToolByItsButton) {
    ASSERT_TRUE(Start(CopyDemo("box.orv")));
    std::vector<std::string> names;
    for (const ToolEntry& tool : window->GetToolbox().Tools())
        names.push_back(tool.name);
    EXPECT_EQ(names,
              (std::vector<std::string>{"trimmerTool", "transitionToolButton", "volumeToolButton",
                                        "frameGrabberTool", "titleTool", "audioTool", "cdTool",
                                        "voiceoverTool", "musicTool"}));
    // Each pair maps a toolbox button's object name to the object name of the tool window it must
    // show.
    for (auto [button, tool] : {std::pair{"trimmerTool", "trimmer"},
                                {"transitionToolButton", "transitionTool"},
                                {"volumeToolButton", "volumeTool"},
                                {"frameGrabberTool", "frameGrabber"}}) {
        Click(button);
        QWidget* w = Find(tool);
        ASSERT_NE(w, nullptr) << tool;
        EXPECT_TRUE(w->isVisible()) << tool;
    }
    // Another engineer's tool plugs in the same way.
    int opened = 0;
    // The lambda counts clicks through the captured reference. A second tool with the same name is
    // refused even though its label differs, and so is an empty name.
    EXPECT_TRUE(window->GetToolbox().AddTool({"otherTool", "Other", [&opened] { ++opened; }}));
    EXPECT_FALSE(window->GetToolbox().AddTool({"otherTool", "Again", [] {}}));
    EXPECT_FALSE(window->GetToolbox().AddTool({"", "No name", [] {}}));
    Click("otherTool");
    EXPECT_EQ(opened, 1);
}

// Every GUI step below is matched by an edit line in `script`. At the end, the saved project and
// the scripted copy must dump to the same JSON.
TEST_F(ToolsTest, TrimmerAndTransitionToolMakeWhatTheEditLinesMake) {
    const std::string project = CopyDemo("tools.orv");
    const std::string scripted = CopyDemo("scripted.orv");
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    std::ostringstream script;

    // Commands put copies of the clips they change in place: the clips are
    // looked up again after each step.
    auto sceneAt = [&](Time start) -> Clip* {
        // With `false`, the track's clips are searched by start frame; `theTransition` uses `true`
        // to reach the transition. Null means no clip starts at `start`.
        for (Clip* c : editor.TrackClips(0, false))
            if (c->GetStart() == start)
                return c;
        return nullptr;
    };
    auto theTransition = [&]() -> Clip* {
        for (Clip* c : editor.TrackClips(0, true))
            if (c->IsTransition())
                return c;
        return nullptr;
    };

    // The trimmer on the scene at 60: its out point five frames earlier,
    // its in point five later.
    Click("trimmerTool");
    ASSERT_NE(sceneAt(60), nullptr);
    // The position is taken once. The trimmed clip is read back at the same position through
    // `GetNth`, because a command replaces the clip in place.
    const int32_t scene = PositionOf(sceneAt(60));
    ASSERT_TRUE(editor.Click(scene, 0));
    script << "select " << scene + 1 << "\n";
    // Both trims shorten the clip. For example, an in point of 90 and a length of 40 become 95 and
    // 30.
    const Time trimStart = sceneAt(60)->GetTrimStart(), duration = sceneAt(60)->GetDuration();
    EXPECT_EQ(Label("trimIn"), Timecode::Format(trimStart));
    // One step value drives both trim buttons, so each click moves its edge by 5.
    SetNumber("trimStep", 5);
    Click("trimEndBack");
    script << "trim end -5\n";
    Click("trimStartForward");
    script << "trim start +5\n";
    Clip* trimmed = editor.List().GetNth(scene);
    EXPECT_EQ(trimmed->GetTrimStart(), trimStart + 5);
    EXPECT_EQ(trimmed->GetDuration(), duration - 10);
    EXPECT_EQ(Label("trimIn"), Timecode::Format(trimStart + 5));
    EXPECT_EQ(Label("trimLength"), Timecode::Format(duration - 10));

    // The transition tool on the demo's transition: another kind, a shorter
    // length, and the other way round.
    Click("transitionToolButton");
    ASSERT_NE(theTransition(), nullptr);
    // The second scene's start is where the demo's transition sits. The replacement transition is
    // scripted back at that frame.
    const Time cut = editor.TrackClips(0, false)[1]->GetStart();
    ASSERT_TRUE(editor.Click(PositionOf(theTransition()), 0));
    script << "select " << PositionOf(theTransition()) + 1 << "\n";
    std::vector<RefPtr<Transition>> effects = Transition::AlbumEffects();
    auto effectOf = [](Clip* c) { return dynamic_cast<Transition*>(c->GetAsset()); };
    ASSERT_NE(effectOf(theTransition()), nullptr);
    int other = -1;
    for (size_t i = 0; i < effects.size() && other < 0; ++i)
        if (effects[i]->GetEffect() != effectOf(theTransition())->GetEffect() &&
            effects[i]->GetEffect() != Transition::effectCut)
            other = static_cast<int>(i);
    ASSERT_GE(other, 0);
    const Time length = theTransition()->GetDuration();
    Choose("transitionKind", other);
    // Changing the kind in the tool is scripted as a delete followed by inserting the new effect
    // with the old length at the same cut.
    script << "delete\ninsert transition " << effects[other]->GetEffect() << " "
           << effects[other]->GetEffectNumber() << " " << length << " at " << cut << "\n";
    ASSERT_NE(theTransition(), nullptr) << editor.LastError();
    // The new transition must stay selected, or the duration and reverse changes below would not
    // reach it.
    ASSERT_TRUE(theTransition()->IsSelected()) << "the new transition stays in the tool";
    EXPECT_EQ(effectOf(theTransition())->GetEffect(), effects[other]->GetEffect());
    EXPECT_EQ(qobject_cast<QComboBox*>(Find("transitionKind"))->currentIndex(), other);
    script << "select " << PositionOf(theTransition()) + 1 << "\n";
    // The tool takes an absolute length, while the script uses a relative trim. For example, a
    // length of 30 set to 20 is "trim transition -10".
    SetNumber("transitionDuration", static_cast<int>(length - 10));
    script << "trim transition -10\n";
    EXPECT_EQ(theTransition()->GetDuration(), length - 10);
    Click("transitionReverse");
    script << "reverse on\n";
    EXPECT_TRUE(theTransition()->IsReversed()) << editor.LastError();

    // Undo and redo by name.
    const std::string undo = Shown("undo");
    // `rfind` from 0 is a prefix test. `substr(5)` drops "Undo " so the Redo label can be checked
    // for the same action name.
    EXPECT_EQ(undo.rfind("Undo ", 0), 0u) << undo;
    Click("undo");
    EXPECT_FALSE(theTransition()->IsReversed());
    EXPECT_FALSE(qobject_cast<QCheckBox*>(Find("transitionReverse"))->isChecked());
    EXPECT_EQ(Shown("redo"), "Redo " + undo.substr(5));
    Click("redo");
    EXPECT_TRUE(theTransition()->IsReversed());
    // Undo followed by redo leaves the transition reversed, and the script replays both so that
    // both histories end alike.
    script << "undo\nredo\n";

    ASSERT_TRUE(editor.Save(project));
    script << "save\n";
    // The scripted run starts from a fresh copy of the demo, so the two projects differ only by
    // the edits applied to each.
    RunScript(scripted, script.str());
    EXPECT_EQ(DumpJson(project), DumpJson(scripted))
        << script.str() << Json::diff(DumpJson(project), DumpJson(scripted)).dump();
}

TEST_F(ToolsTest, VolumeToolFadesUndoAndRedoByName) {
    const std::string project = CopyDemo("volume.orv");
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    auto clipOf = [&](int track) { return editor.TrackClips(track, false).at(0); };
    Click("volumeToolButton");
    // The sound effect plays from 60 to 90.
    window->Player().Seek(65);
    window->Tools().volume.Refresh();
    ASSERT_EQ(clipOf(3)->GetVolumeList(), nullptr);
    // The fade button has no fixed name. `FadeName` builds the object name for track 3's fade-in,
    // and `SliderName` does the same for track 4's slider.
    auto* fadeIn = qobject_cast<QPushButton*>(Find(VolumeTool::FadeName(3, true).c_str()));
    ASSERT_NE(fadeIn, nullptr);
    EXPECT_TRUE(fadeIn->isEnabled());
    QTest::mouseClick(fadeIn, Qt::LeftButton);
    ASSERT_NE(clipOf(3)->GetVolumeList(), nullptr);
    const std::string undo = Shown("undo");
    EXPECT_NE(undo.find("Fade"), std::string::npos) << undo;
    Click("undo");
    EXPECT_EQ(clipOf(3)->GetVolumeList(), nullptr);
    EXPECT_EQ(Shown("redo"), "Redo " + undo.substr(5));
    Click("redo");
    ASSERT_NE(clipOf(3)->GetVolumeList(), nullptr);

    // The music's slider, moved by the person at 65: the level there.
    auto* slider = qobject_cast<QSlider*>(Find(VolumeTool::SliderName(4).c_str()));
    ASSERT_NE(slider, nullptr);
    // A move in three steps is one change, committed once the slider
    // rests.
    const std::string fadeName = Shown("undo");
    // Each `setValue` lands between checks. The wait polls for up to 5000 ms until the Undo label
    // changes, which is when the move has been committed.
    for (int level : {400, 300, 200})
        slider->setValue(level);
    EXPECT_TRUE(test::WaitFor([&] { return Shown("undo") != fadeName; }, 5000));
    EXPECT_EQ(slider->value(), 200);
    ASSERT_NE(clipOf(4)->GetVolumeList(), nullptr);
    EXPECT_EQ(clipOf(4)->GetVolumeList()->GetLevelAt(65), 200);
    // A single undo removes the whole volume list and brings back the fade's Undo label, which
    // proves the three moves made one entry.
    Click("undo");
    EXPECT_EQ(clipOf(4)->GetVolumeList(), nullptr);
    EXPECT_EQ(Shown("undo"), fadeName);
    Click("redo");
    ASSERT_NE(clipOf(4)->GetVolumeList(), nullptr);

    // In the saved project: the effect's level holds until the frame before
    // 65 (5 into the clip), is silent at 65 and climbs from there over the
    // fade's length, past the clip's end at 90.
    ASSERT_TRUE(editor.Save(project));
    const Json saved = DumpJson(project);
    Json sound;
    for (const Json& c : saved["clips"])
        if (c["track"] == 3)
            sound = c["volumeList"];
    // Point times count from the clip's start: 64 − 60 = 4 and 65 − 60 = 5. The duration of 30 is
    // 90 − 60.
    EXPECT_EQ(sound, Json::parse(R"({"duration":30,"points":[{"level":500,"time":4},)"
                                 R"({"level":0,"time":5}]})"));
}

TEST_F(ToolsTest, FrameGrabberSavesTheFrameProbeDecodes) {
    const std::string project = CopyDemo("grab.orv");
    const std::string scripted = CopyDemo("grab-scripted.orv");
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    // The scene at 60 shows the tape from its frame 90.
    Clip* scene = editor.TrackClips(0, false)[2];
    ASSERT_EQ(scene->GetStart(), 60);
    const Time at = 70;
    const int64_t frame = scene->GetTrimStart() + (at - scene->GetStart());
    window->Player().Seek(at);
    Click("frameGrabberTool");
    Click("grabFrame");
    const std::string grabbed = window->Tools().grabber.LastGrab();
    ASSERT_FALSE(grabbed.empty());
    EXPECT_EQ(std::filesystem::path(grabbed).parent_path(), std::filesystem::path(demo.folder));
    EXPECT_NE(Label("grabSaved").find(grabbed), std::string::npos);

    const std::vector<uint8_t> mine = DecodeWithFfmpeg(grabbed);
    auto probed = [&](int64_t n) {
        const std::string out = InHome("probe" + std::to_string(n) + ".bmp");
        ProgramResult r =
            RunOrvik({"probe", demo.tape, "--frame", std::to_string(n), "--out", out});
        EXPECT_EQ(r.status, 0) << r.err;
        return DecodeWithFfmpeg(out);
    };
    // Two failed decodes would both be empty and compare equal, so a real picture is required
    // first. The frame + 12 check shows the comparison can tell frames apart.
    ASSERT_GT(mine.size(), 1000u);
    EXPECT_TRUE(mine == probed(frame)) << "frame " << frame;
    EXPECT_FALSE(mine == probed(frame + 12)) << "another frame differs";

    // Into the movie from the position on, on the title track (the first
    // free place there), as one step that Undo takes back and Redo puts
    // again.
    std::set<std::string> titles;
    // Existing title file names are recorded so that `grabs` returns only clips that the grab
    // added to track 1.
    for (Clip* c : editor.TrackClips(1, false))
        titles.insert(c->GetAsset()->GetFileName());
    auto grabs = [&] {
        std::vector<Clip*> found;
        for (Clip* c : editor.TrackClips(1, false))
            if (!titles.count(c->GetAsset()->GetFileName()))
                found.push_back(c);
        return found;
    };
    Click("grabAdd");
    ASSERT_EQ(grabs().size(), 1u) << editor.LastError();
    // The grab goes into the first free place at or after the position, so its start can be later
    // than 70 but never earlier.
    EXPECT_GE(grabs()[0]->GetStart(), at);
    EXPECT_EQ(grabs()[0]->GetDuration(), DesktopEditor::kGraphicDuration);
    // The menu entries carry the action's name, so finding "Undo Insert Grabbed Frame" also checks
    // how the step is labelled.
    ASSERT_TRUE(ChooseMenu("Edit", "Undo Insert Grabbed Frame"));
    EXPECT_TRUE(grabs().empty());
    EXPECT_TRUE(std::filesystem::exists(grabbed)); // the saved picture stays
    ASSERT_TRUE(ChooseMenu("Edit", "Redo Insert Grabbed Frame"));
    ASSERT_EQ(grabs().size(), 1u);
    ASSERT_TRUE(editor.Save(project));
    // The script gives the same file, duration, position and track, and the edit command must then
    // choose the same place as the tool did.
    RunScript(scripted, "insert grab \"" + grabbed + "\" " +
                            std::to_string(DesktopEditor::kGraphicDuration) + " at " +
                            std::to_string(at) + " track 1\nsave\n");
    EXPECT_EQ(DumpJson(project), DumpJson(scripted))
        << Json::diff(DumpJson(project), DumpJson(scripted)).dump();
}

TEST_F(ToolsTest, TitleComposedOverTheFrameRendersAsItsPreview) {
    const std::string project = CopyDemo("title.orv");
    const std::string scripted = CopyDemo("title-scripted.orv");
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    Titler* titler = Titler::Instance();
    ASSERT_NE(titler, nullptr);
    TitleComposerWindow& composer = window->Titles().Composer();
    // The last scene, with no title over it yet.
    Clip* scene = editor.TrackClips(0, false)[3];
    const Time at = scene->GetStart(), duration = scene->GetDuration();
    const int32_t scenePosition = PositionOf(scene);
    ASSERT_TRUE(editor.Click(scenePosition, 0));
    const size_t titles = editor.TrackClips(1, false).size();

    // Cancelled: nothing changes and nothing enters the history.
    const std::string undoBefore = Shown("undo");
    // The answer is set up before the click that opens the dialog. Cancelling must leave both the
    // title count and the Undo label unchanged.
    AnswerNextDialog([](QWidget*) { Click("titleCancel"); });
    Click("titleTool");
    EXPECT_EQ(editor.TrackClips(1, false).size(), titles);
    EXPECT_EQ(Shown("undo"), undoBefore);

    std::vector<uint8_t> previewTitle, previewPicture;
    bool hadFrame = false;
    AnswerNextDialog([&](QWidget* dialog) {
        EXPECT_EQ(dialog->objectName(), "titleComposer");
        // This is read while the composer is open, which is when the titler's library must hold
        // the movie's frame as its background.
        hadFrame = !titler->Library().Background().empty();
        Type("titleText", "Hello Orvik");
        SetNumber("titleSize", 96);
        Choose("titleColor", 3); // yellow
        Click("titleShadow");
        Click("titleBackground");
        auto* alpha = qobject_cast<QSlider*>(Find("titleBackgroundAlpha"));
        ASSERT_NE(alpha, nullptr);
        // With the background's alpha at 90, the later count of pixels above 90 picks out the text
        // and shadow drawn over it.
        alpha->setValue(90);
        EXPECT_EQ(composer.Document().texts.at(0).text, "Hello Orvik");
        // Both previews are copied while the dialog is still open, before OK closes it.
        previewTitle = composer.PreviewTitle();
        previewPicture = composer.PreviewPicture();
        const char* folder = ScreenshotFolder();
        for (auto [w, h] : {std::pair{1024, 768}, {800, 600}}) {
            // Screenshots are taken only when a screenshot folder is set. Otherwise the loop ends
            // at once. The dialog is clamped to 40 pixels inside each window size.
            if (!folder)
                break;
            window->GetFrame().Resize(w, h);
            dialog->resize(std::min(w - 40, dialog->sizeHint().width()),
                           std::min(h - 40, dialog->sizeHint().height()));
            ASSERT_TRUE(PaintCounter(dialog).Repainted());
            dialog->grab().save(QString::fromStdString(std::string(folder) + "/tool-title-" +
                                                       std::to_string(w) + "x" + std::to_string(h) +
                                                       ".png"));
        }
        Click("titleOk");
    });
    Click("titleTool");
    // On failure, the message also shows the editor's last error and the first 3000 characters of
    // the log.
    ASSERT_EQ(editor.TrackClips(1, false).size(), titles + 1)
        << editor.LastError() << ReadFile(LogPath()).substr(0, 3000);
    EXPECT_TRUE(hadFrame) << "the movie's frame is behind the title";

    // The new title lies over the selected scene.
    Clip* title = nullptr;
    // The new title is the one on track 1 that starts at the scene's start. If several match, the
    // last one wins.
    for (Clip* c : editor.TrackClips(1, false))
        if (c->GetStart() == at)
            title = c;
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->GetDuration(), duration);
    const std::string path = title->GetAsset()->GetFileName();
    EXPECT_TRUE(Titler::IsTitleFile(path)) << path;
    // The title file is kept beside the movie under its text, where the
    // Titles page finds it (the clip shows a working copy of it).
    const std::string kept =
        demo.folder + "/Hello Orvik" + std::filesystem::path(path).extension().string();
    EXPECT_TRUE(Titler::IsTitleFile(kept)) << kept;
    EXPECT_EQ(title->GetLabel(), "Hello Orvik");

    // The title file, rendered by the titler at the preview's size, is what
    // the preview showed.
    const int w = TitleComposerWindow::kPreviewWidth, h = TitleComposerWindow::kPreviewHeight;
    // The preview is 4 bytes per pixel. Every rendered pixel must match it byte for byte, so a
    // change in channel order also counts as a difference.
    ASSERT_EQ(previewTitle.size(), size_t(w) * h * 4);
    RefPtr<Dib> rendered = new Dib;
    ASSERT_TRUE(titler->RenderTitle(*rendered, path, w, h, 32));
    ASSERT_EQ(rendered->Width(), w);
    size_t differ = 0, inked = 0, opaque = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint8_t* r = rendered->PixelAddress(x, y);
            const uint8_t* p = &previewTitle[(size_t(y) * w + x) * 4];
            differ += std::memcmp(r, p, 4) != 0;
            inked += p[3] > 90;
            opaque += p[3] == 255;
        }
    EXPECT_EQ(differ, 0u);
    EXPECT_GT(inked, 500u) << "the text is drawn over the half-transparent background";
    EXPECT_GT(opaque, 100u);
    ASSERT_EQ(previewPicture.size(), size_t(w) * h * 3);

    // The script selects the scene and then inserts the kept title file with the scene's length
    // and start on track 1.
    std::string script = "select " + std::to_string(scenePosition + 1) + "\ninsert graphic \"" +
                         kept + "\" " + std::to_string(duration) + " at " + std::to_string(at) +
                         " track 1\n";

    // The title selected and opened again: it is edited, and the edited one
    // takes its place.
    const int32_t titlePosition = PositionOf(title);
    ASSERT_TRUE(editor.Click(titlePosition, 0));
    script += "select " + std::to_string(titlePosition + 1) + "\n";
    std::string shownText;
    // Reopening must show the old text. After OK, the clip count stays at titles + 1 because the
    // edited title replaces the old one rather than adding another.
    AnswerNextDialog([&](QWidget*) {
        auto* field = qobject_cast<QLineEdit*>(Find("titleText"));
        shownText = field ? field->text().toStdString() : std::string();
        Type("titleText", "Bye Orvik");
        Click("titleOk");
    });
    Click("titleTool");
    EXPECT_EQ(shownText, "Hello Orvik");
    ASSERT_EQ(editor.TrackClips(1, false).size(), titles + 1) << editor.LastError();
    const std::string bye =
        demo.folder + "/Bye Orvik" + std::filesystem::path(path).extension().string();
    EXPECT_TRUE(Titler::IsTitleFile(bye));
    Clip* edited = nullptr;
    for (Clip* c : editor.TrackClips(1, false))
        if (c->GetStart() == at)
            edited = c;
    ASSERT_NE(edited, nullptr);
    EXPECT_EQ(edited->GetLabel(), "Bye Orvik");
    EXPECT_EQ(edited->GetDuration(), duration);
    // The replacement is scripted as a delete of the selected title followed by inserting the new
    // file at the same place.
    script += "delete\ninsert graphic \"" + bye + "\" " + std::to_string(duration) + " at " +
              std::to_string(at) + " track 1\n";

    ASSERT_TRUE(editor.Save(project));
    RunScript(scripted, script + "save\n");
    EXPECT_EQ(DumpJson(project), DumpJson(scripted))
        << Json::diff(DumpJson(project), DumpJson(scripted)).dump();
}

TEST_F(ToolsTest, AGrabWithoutVideoAtThePositionIsAMessage) {
    // The project is empty, so there is no video at any position and no clip to select.
    ASSERT_TRUE(Start(EmptyProject("empty.orv")));
    Click("frameGrabberTool");
    std::string message;
    AnswerNextDialog([&](QWidget* box) {
        // The cast assumes the dialog that opens is a message box. OK closes it after its text has
        // been kept.
        message = qobject_cast<QMessageBox*>(box)->text().toStdString();
        PressButton(box, QMessageBox::Ok);
    });
    Click("grabFrame");
    EXPECT_NE(message.find("no video"), std::string::npos) << message;
    EXPECT_TRUE(window->Tools().grabber.LastGrab().empty());
    EXPECT_FALSE(Find("grabAdd")->isEnabled());
    // Nothing selected: the trimmer's steps cannot be pressed.
    Click("trimmerTool");
    EXPECT_FALSE(Find("trimEndBack")->isEnabled());
}

TEST_F(ToolsTest, ScreenshotsOfEachToolAtBothLayouts) {
    const std::string project = CopyDemo("shots.orv");
    // When no screenshot folder is set, the shots go to a folder in the test home, so the checks
    // still run.
    std::string folder = ScreenshotFolder() ? ScreenshotFolder() : InHome("shots");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    for (auto [w, h] : {std::pair{1024, 768}, {800, 600}}) {
        ASSERT_TRUE(ResizeTo(w, h));
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        for (auto [button, tool] : {std::pair{"trimmerTool", "trimmer"},
                                    {"transitionToolButton", "transitionTool"},
                                    {"volumeToolButton", "volumeTool"},
                                    {"frameGrabberTool", "frameGrabber"}}) {
            // The trimmer shows a scene, the transition tool a transition.
            const bool scene = std::string(tool) != "transitionTool";
            // With the transition tool, `!scene` is true, so the second clip found is the
            // transition. The other tools get the second scene. The clip is selected before its
            // tool opens.
            ASSERT_TRUE(editor.Click(PositionOf(editor.TrackClips(0, !scene)[1]), 0));
            Click(button);
            const std::string path = folder + "/tool-" + tool + "-" + size + ".png";
            QWidget* toolWindow = Find(tool);
            ASSERT_NE(toolWindow, nullptr);
            ASSERT_TRUE(WaitFor([&] { return toolWindow->isVisible(); })) << tool;
            // Posted events are run before grabbing so the tool window has finished laying out and
            // painting.
            ASSERT_TRUE(RunPosted(*toolkit));
            ASSERT_TRUE(toolWindow->grab().save(QString::fromStdString(path))) << path;
            EXPECT_TRUE(
                ShotShows(path, toolWindow, toolWindow, toolWindow->width(), toolWindow->height()));
        }
        const std::string path = folder + "/edit-toolbox-" + size + ".png";
        ASSERT_TRUE(PaintCounter(WindowWidget()).Repainted());
        ASSERT_TRUE(window->GetFrame().SaveScreenshot(path)) << path;
        // The last tool shown is in the window, drawn over its background.
        QWidget* last = Find("frameGrabber");
        ASSERT_NE(last, nullptr);
        // A tool in a window of its own is not part of the main window's shot, so the video widget
        // is checked there instead.
        EXPECT_TRUE(ShotShows(path, WindowWidget(), last->isWindow() ? Find("video") : last, w, h));
    }
}

} // namespace

} // namespace orvik
