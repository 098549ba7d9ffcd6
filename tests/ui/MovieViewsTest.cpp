// The movie's views and the player driven with the mouse (QTest on the
// offscreen platform): the envelope gesture on a sound row, the waveforms
// of sound clips, moving clips by dragging them on the storyboard and the
// timeline, the rubber band, the position slider and the frame step. What
// the desktop saves must be what `orvik edit` makes of the same lines.
// Before Qt's headers, whose "slots" is a word of the waveform's chunks.
#include "model/WaveformData.h"

#include "DesktopDriver.h"
#include "base/WorkerLatch.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/VolumeList.h"
#include "support/ImagingTestSupport.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/MoviePanes.h"
#include "ui/PlayerPane.h"

#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace orvik {

namespace {

using namespace test;

class MovieViewsTest : public DesktopFixture {
protected:
    // A mono WAV of `loud` seconds of a tone at 0.9 of full scale, then
    // `quiet` seconds of silence (made by sox).
    std::string ToneThenSilence(const std::string& name, int loud, int quiet) {
        std::string path = test::InHome(name);
        int status = -1;
        test::RunCommand("sox -n -r 22050 -c 1 -b 16 '" + path + "' synth " + std::to_string(loud) +
                             " sine 440 vol 0.9 pad 0 " + std::to_string(quiet) + " 2>&1",
                         &status);
        EXPECT_EQ(status, 0);
        return path;
    }
    // Runs `script` on `project` through `orvik edit`.
    void Edit(const std::string& project, const std::string& script) {
        std::string path = test::InHome("steps.txt");
        std::ofstream(path) << script;
        test::ProgramResult edited = test::RunOrvik({"edit", project, path});
        ASSERT_EQ(edited.status, 0) << edited.err << "\n" << script;
    }
    // The timeline's time at x, as the timeline's rule gives it, worked
    // out here.
    Time TimeAt(int x, int width) {
        Movie& movie = window->Editor().GetMovie();
        return static_cast<Time>(std::trunc(movie.GetViewStart() +
                                            movie.GetViewSpan() * std::clamp(x, 0, width) / width));
    }
    int XOf(double t, int width) {
        Movie& movie = window->Editor().GetMovie();
        return static_cast<int>(
            std::lround((t - movie.GetViewStart()) * width / movie.GetViewSpan()));
    }
    static int RowTop(int row) {
        return TimelinePane::kRulerHeight + row * TimelinePane::kRowHeight;
    }
    // Presses at `a`, moves through the middle to `b` and lets go there.
    static void DragIn(QWidget* w, QPoint a, QPoint b) {
        QTest::mousePress(w, Qt::LeftButton, {}, a);
        QTest::mouseMove(w, (a + b) / 2);
        QTest::mouseMove(w, b);
        QTest::mouseRelease(w, Qt::LeftButton, {}, b);
    }
};

// The envelope of the sound-effect row: a press on the line of a selected
// sound clip and a drag up adds a point, a drag of that point moves it, a
// drag far below the row deletes it; each is one line of the editing
// language and one entry of the history.
TEST_F(MovieViewsTest, TheEnvelopeGestureMakesTheVolumeLines) {
    const std::string project = EmptyProject("envelope.orv");
    const std::string scripted = EmptyProject("envelope-script.orv");
    const std::string sound = ToneThenSilence("tone.wav", 2, 2);
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    std::ostringstream script;

    ASSERT_TRUE(editor.Drop("sound " + sound, 0, DesktopEditor::kSoundTrack));
    script << "insert sound " << sound << " at 0 track 3\n";
    Click("timelineView");
    Click("wholeMovie");
    script << "zoom whole\n";
    QWidget* timeline = Find("timeline");
    ASSERT_NE(timeline, nullptr);
    const int width = timeline->width();
    const int top = RowTop(3), height = TimelinePane::kRowHeight;
    ASSERT_EQ(editor.TrackClips(3, false).size(), 1u);
    Clip* clip = editor.TrackClips(3, false)[0];
    const int32_t position = editor.PositionOf(clip);

    // A click away from the line selects the clip.
    QTest::mouseClick(timeline, Qt::LeftButton, {}, {width / 3, top + 3});
    script << "select " << position + 1 << "\n";
    ASSERT_TRUE(clip->IsSelected());

    // The line of level 500 lies 15 pixels above the row's bottom (the
    // level's pixel: 500 x 28 / 1000 + 1). Dragged up to 5 pixels below the
    // row's top, the new point's level is (25 - 1) x 1000 / 28 = 857.
    const int x = width / 2;
    const Time t1 = TimeAt(x, width);
    DragIn(timeline, {x, top + height - 15}, {x, top + 5});
    script << "volume add 3 857 at " << t1 << "\n";
    ASSERT_NE(clip->GetVolumeList(), nullptr) << editor.LastError();
    {
        const VolumeList& v = *clip->GetVolumeList();
        bool found = false;
        for (int i = 0; i < v.GetCount(); ++i)
            found |= v.GetSetting(i) == VolumeSetting(857, t1 - clip->GetStart());
        EXPECT_TRUE(found);
    }

    // The point (at its column, 857 x 28 / 1000 + 1 = 24 pixels up) moved
    // 30 pixels on and down to 10 pixels above the bottom: level 9 x 1000 /
    // 28 = 321.
    const int x1 = XOf(t1, width);
    const Time t2 = TimeAt(x1 + 30, width);
    DragIn(timeline, {x1, top + height - 24}, {x1 + 30, top + height - 10});
    script << "volume move 3 2 321 at " << t2 << "\n";
    EXPECT_EQ(clip->GetVolumeList()->GetLevelAt(t2 - clip->GetStart()), 321);

    // The Undo button names the change; one undo puts the point back.
    auto* undo = qobject_cast<QPushButton*>(Find("undo"));
    ASSERT_NE(undo, nullptr);
    EXPECT_TRUE(undo->isEnabled());
    QTest::mouseClick(undo, Qt::LeftButton);
    script << "undo\n";
    EXPECT_EQ(clip->GetVolumeList()->GetLevelAt(t1 - clip->GetStart()), 857);

    // Dragged far below its row, the point goes.
    DragIn(timeline, {x1, top + height - 24}, {x1, top + height + 12});
    script << "volume delete 3 2\n";
    EXPECT_NE(clip->GetVolumeList() ? clip->GetVolumeList()->GetLevelAt(t1 - clip->GetStart())
                                    : 500,
              857);

    // A new point a quarter in, dragged down to 20 pixels below the top:
    // level (10 - 1) x 1000 / 28 = 321.
    const Time t3 = TimeAt(width / 4, width);
    DragIn(timeline, {width / 4, top + height - 15}, {width / 4, top + 20});
    script << "volume add 3 321 at " << t3 << "\n";

    Click("save");
    script << "save\n";
    desktop->Finish();
    Edit(scripted, script.str());
    EXPECT_EQ(DumpWithoutPath(project), DumpWithoutPath(scripted)) << script.str();
}

// A sound clip on the timeline shows its waveform, computed on the
// waveform thread while the user-interface thread goes on (held there, the
// window still answers): tall lines where the sound is loud, a short line
// at the middle where it is silent.
TEST_F(MovieViewsTest, WaveformsShowLoudAndSilentSoundWithoutStallingTheWindow) {
    const std::string sound = ToneThenSilence("long.wav", 60, 60);
    ASSERT_TRUE(Start(EmptyProject("waves.orv")));
    DesktopEditor& editor = window->Editor();
    ASSERT_TRUE(editor.Drop("sound " + sound, 0, DesktopEditor::kSoundTrack));
    Clip* clip = editor.TrackClips(3, false).at(0);

    TimelinePane& pane = window->Timeline();
    std::shared_ptr<WaveformData> cache = clip->GetWaveform();
    ASSERT_EQ(cache->CachedColumns(), 0);
    QWidget* timeline = nullptr;
    {
        // The computation held on the waveform thread: the timeline is
        // shown and repainted meanwhile.
        ClosedLatch computing("waveform.compute");
        Click("timelineView");
        Click("wholeMovie");
        timeline = Find("timeline");
        ASSERT_NE(timeline, nullptr);
        EXPECT_TRUE(test::AnswersWhileHeld(*toolkit, "waveform.compute", timeline));
        EXPECT_TRUE(pane.WaveformsBusy());
        EXPECT_EQ(cache->CachedColumns(), 0);
    }
    const int width = timeline->width();
    EXPECT_TRUE(test::WaitFor(
        [&] { return !pane.WaveformsBusy() && cache->CachedColumns() >= width - 2; }, 60000))
        << cache->CachedColumns();

    // The redraw the waveform thread asked for has run.
    ASSERT_TRUE(test::RunPosted(*toolkit));
    QImage image = timeline->grab().toImage();
    image.save(QString::fromStdString(test::InHome("waves.png")));
    const QColor wave(look::kWaveform.r, look::kWaveform.g, look::kWaveform.b);
    const int top = RowTop(3) + 3, h = TimelinePane::kRowHeight - 6;
    // The pixels of the waveform's colour in column x of the clip's part of
    // the row, and the highest and lowest of them.
    auto column = [&](int x, int& first, int& lastY) {
        int n = 0;
        first = -1;
        for (int y = top; y < top + h; ++y)
            if (image.pixelColor(x, y) == wave) {
                if (first < 0)
                    first = y;
                lastY = y;
                ++n;
            }
        return n;
    };
    // At 0.9 of full scale the line runs from row y 23 - 23 x 62259 / 69632
    // = 3 down to 23 - 23 x 3277 / 69632 = 22.
    for (int x : {width / 8, width / 4, 3 * width / 8}) {
        int first = 0, lastY = 0;
        EXPECT_GE(column(x, first, lastY), 15) << "loud at " << x;
        EXPECT_LE(first, top + 4);
        EXPECT_GE(lastY, top + h - 3);
    }
    // Silence: a short line at the middle (23 - 23 x 32768 / 69632 = 13).
    for (int x : {5 * width / 8, 3 * width / 4, 7 * width / 8}) {
        int first = 0, lastY = 0;
        int n = column(x, first, lastY);
        EXPECT_GE(n, 1) << "silent at " << x;
        EXPECT_LE(n, 2) << "silent at " << x;
        EXPECT_NEAR(first, top + 13, 1);
    }
}

// The sound clip of a project read from its file has its waveform too: its
// asset looks at the file when first asked whether it can show one.
TEST_F(MovieViewsTest, ASavedProjectsSoundShowsItsWaveform) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("timelineView");
    if (window->Editor().GetMovie().GetViewSpan() != window->Editor().List().GetEnd())
        Click("wholeMovie");
    Clip* sound = window->Editor().TrackClips(3, false).at(0);
    std::shared_ptr<WaveformData> cache = sound->GetWaveform();
    EXPECT_TRUE(test::WaitFor(
        [&] { return !window->Timeline().WaveformsBusy() && cache->CachedColumns() > 0; }, 10000));
}

// Dragging a scene to another place on the storyboard, a sound clip along
// the timeline, and a rubber band over the video row make the same movie
// as the selection and move lines of the editing language.
TEST_F(MovieViewsTest, DraggingClipsMovesThemAsTheMoveLineDoes) {
    const std::string project = test::InHome("drag.orv");
    const std::string scripted = test::InHome("drag-script.orv");
    std::filesystem::copy_file(demo.folder + "/demo.orv", project);
    std::filesystem::copy_file(demo.folder + "/demo.orv", scripted);
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    std::ostringstream script;

    // The first scene dragged to the end of the video on the storyboard.
    Click("storyboardView");
    QWidget* storyboard = Find("storyboard");
    std::vector<Clip*> scenes = editor.TrackClips(0, false);
    ASSERT_GE(scenes.size(), 2u);
    Clip* first = scenes[0];
    const int32_t firstPosition = editor.PositionOf(first);
    Time videoEnd = 0;
    for (Clip* c : scenes)
        videoEnd = std::max(videoEnd, c->GetEnd());
    const QPoint cell{StoryboardPane::kMargin + StoryboardPane::kCellWidth / 2,
                      StoryboardPane::kMargin + StoryboardPane::kCellHeight / 2};
    const QPoint end{StoryboardPane::kMargin +
                         static_cast<int>(scenes.size()) * StoryboardPane::kCellWidth,
                     cell.y()};
    // A click selects it alone; the drag then takes the selection along.
    QTest::mouseClick(storyboard, Qt::LeftButton, {}, cell);
    script << "select " << firstPosition + 1 << "\n";
    ASSERT_TRUE(first->IsSelected());
    const Asset* firstAsset = first->GetAsset();
    DragIn(storyboard, cell, end);
    script << "move to " << videoEnd << " track 0\n";
    std::vector<Clip*> after = editor.TrackClips(0, false);
    ASSERT_EQ(after.size(), scenes.size()) << editor.LastError();
    EXPECT_EQ(after.back()->GetAsset(), firstAsset) << editor.LastError();

    // A sound clip dragged 40 pixels on along its row.
    Click("timelineView");
    if (editor.GetMovie().GetViewSpan() != editor.List().GetEnd()) {
        Click("wholeMovie");
        script << "zoom whole\n";
    }
    QWidget* timeline = Find("timeline");
    const int width = timeline->width();
    std::vector<Clip*> sounds = editor.TrackClips(3, false);
    // The demo has its sound effect there: the drag below needs it.
    ASSERT_FALSE(sounds.empty()) << "no sound clip on the sound-effect track";
    {
        Clip* s = sounds[0];
        const int32_t sPosition = editor.PositionOf(s);
        const int a = XOf(s->GetStart(), width), b = XOf(s->GetEnd(), width);
        ASSERT_GT(b - a, 20);
        const int y = RowTop(3) + 4; // away from the envelope line
        const Time start = s->GetStart();
        const double span = editor.GetMovie().GetViewSpan();
        QPoint from{(a + b) / 2, y};
        QTest::mouseClick(timeline, Qt::LeftButton, {}, from);
        script << "select " << sPosition + 1 << "\n";
        DragIn(timeline, from, from + QPoint(40, 0));
        const Time to = start + static_cast<Time>(std::lround(40 * span / width));
        script << "move to " << to << "\n";
        EXPECT_EQ(editor.TrackClips(3, false)[0]->GetStart(), to) << editor.LastError();
    }

    // A rubber band across the whole video row selects every clip of the
    // video track (they come first in the list).
    const int videoY = RowTop(0) + TimelinePane::kRowHeight / 2;
    const size_t videoClips = editor.TrackClips(0, true).size();
    // From the empty end of the title row up to the left of the video row.
    DragIn(timeline, {width - 2, RowTop(2) + 2}, {1, videoY});
    // The band spans the rows of the video, its sound and the titles from
    // end to end: every clip of tracks 0 and 1, which come first in the
    // list.
    std::vector<int32_t> chosen, wanted;
    int32_t i = 0;
    for (const RefPtr<Clip>& c : editor.List().GetClips()) {
        if (c->IsSelected())
            chosen.push_back(i);
        if (c->GetTrack() <= 1)
            wanted.push_back(i);
        ++i;
    }
    ASSERT_FALSE(wanted.empty());
    EXPECT_EQ(chosen, wanted);
    EXPECT_GT(wanted.size(), videoClips);
    script << "select " << wanted.front() + 1 << "-" << wanted.back() + 1 << "\n";

    Click("save");
    script << "save\n";
    desktop->Finish();
    Edit(scripted, script.str());
    EXPECT_EQ(DumpWithoutPath(project), DumpWithoutPath(scripted)) << script.str();
}

// The mean difference per byte between the player's last picture and frame
// Every frame of `file` as ffmpeg decodes it at a picture size, decoded once
// for each size.
class TapeFrames {
public:
    explicit TapeFrames(std::string file) : file_(std::move(file)) {}
    // The mean difference of `rgb` from frame `frame`; -1 when either is
    // missing.
    double Difference(const std::vector<uint8_t>& rgb, int width, int height, int frame) {
        if (width != width_ || height != height_) {
            int status = -1;
            all_ = test::RunCommand("ffmpeg -v error -i '" + file_ +
                                        "' -vf 'scale=" + std::to_string(width) + ":" +
                                        std::to_string(height) + "' -f rawvideo -pix_fmt rgb24 -",
                                    &status);
            if (status != 0)
                all_.clear();
            width_ = width;
            height_ = height;
        }
        const size_t bytes = size_t(width) * height * 3;
        if (rgb.size() != bytes || rgb.empty() || frame < 0 ||
            (size_t(frame) + 1) * bytes > all_.size())
            return -1;
        const uint8_t* decoded = all_.data() + size_t(frame) * bytes;
        double sum = 0;
        for (size_t i = 0; i < bytes; ++i)
            sum += std::abs(int(rgb[i]) - int(decoded[i]));
        return sum / double(bytes);
    }

private:
    std::string file_;
    std::vector<uint8_t> all_;
    int width_ = 0, height_ = 0;
};

// The player's position slider seeks while the player stands still, and the
// video window shows the picture there; a step forward shows the next one.
TEST_F(MovieViewsTest, TheSliderAndAStepShowThePictureAtThePosition) {
    ASSERT_TRUE(Start(EmptyProject("step.orv")));
    DesktopEditor& editor = window->Editor();
    // The album's second scene: its pictures lie further into the tape.
    ASSERT_TRUE(editor.Drop("scene 1", 0, DesktopEditor::kVideoTrack)) << editor.LastError();
    Clip* clip = editor.TrackClips(0, false).at(0);
    PlayerPane& player = window->Player();
    QWidget* video = Find("video");
    ASSERT_NE(video, nullptr);

    // The tape's frame that movie position p shows: the clip's in-point in
    // the tape is its trim start.
    auto source = [&](Time p) {
        return static_cast<int>(clip->GetTrimStart() + p - clip->GetStart());
    };
    // Whether the picture shown is the tape's frame at position p: no
    // neighbour of it is nearer (the demo's tape holds a few frames that
    // repeat: a neighbour as near is no other picture).
    TapeFrames tape(demo.tape);
    std::string seen;
    auto showsNow = [&](Time p) {
        std::vector<uint8_t> rgb;
        int w = 0, h = 0;
        if (!player.LastPicture(rgb, w, h)) {
            seen = "no picture";
            return false;
        }
        const double wanted = tape.Difference(rgb, w, h, source(p));
        std::ostringstream all;
        bool nearest = wanted >= 0 && wanted <= 8;
        for (int f = source(p) - 3; f <= source(p) + 3; ++f) {
            const double d = tape.Difference(rgb, w, h, f);
            all << " " << f << ":" << d;
            if (d >= 0 && d + 0.01 < wanted)
                nearest = false;
        }
        seen = "position " + std::to_string(p) + " (frame " + std::to_string(source(p)) +
               ") shows:" + all.str();
        return nearest;
    };
    // The picture of a seek comes on the source's thread after the position
    // is stored, and one of an earlier seek may still be on its way: the
    // window is watched until it shows the frame of the position.
    auto shows = [&](Time p) {
        if (test::WaitFor([&] { return showsNow(p); }, 10000))
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << seen;
    };

    // A press on the slider's track at position 10 seeks there.
    const gui::Rect track = PlayerPane::SliderRect(video->width(), video->height());
    const Time duration = clip->GetDuration();
    const int x = track.x + static_cast<int>(std::lround(10.0 * (track.w - 1) / (duration - 1)));
    int64_t frames = player.FramesShown();
    QTest::mouseClick(video, Qt::LeftButton, {}, {x, track.y + track.h / 2});
    ASSERT_TRUE(test::WaitFor(
        [&] { return player.Position() == 10 && player.FramesShown() > frames; }, 10000))
        << player.Position();
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(shows(10));

    // One step on.
    frames = player.FramesShown();
    Click("stepForward");
    ASSERT_TRUE(test::WaitFor(
        [&] { return player.Position() == 11 && player.FramesShown() > frames; }, 10000))
        << player.Position();
    EXPECT_TRUE(shows(11));

    // Dragging the slider to its end goes to the last frame.
    frames = player.FramesShown();
    QTest::mousePress(video, Qt::LeftButton, {}, {x, track.y + track.h / 2});
    QTest::mouseMove(video, {track.x + track.w / 2, track.y + track.h / 2});
    QTest::mouseMove(video, {track.x + track.w + 20, track.y + track.h / 2});
    QTest::mouseRelease(video, Qt::LeftButton, {}, {track.x + track.w + 20, track.y + track.h / 2});
    ASSERT_TRUE(test::WaitFor(
        [&] { return player.Position() == duration - 1 && player.FramesShown() > frames; }, 10000))
        << player.Position();
    EXPECT_TRUE(shows(duration - 1));
}

// The timeline's keyboard trims of the selected clip: Control with the
// arrows moves its end, Alt its start, Control and Shift the cut after it.
TEST_F(MovieViewsTest, KeyboardTrimsAreTheTrimLines) {
    const std::string project = test::InHome("keys.orv");
    const std::string scripted = test::InHome("keys-script.orv");
    std::filesystem::copy_file(demo.folder + "/demo.orv", project);
    std::filesystem::copy_file(demo.folder + "/demo.orv", scripted);
    ASSERT_TRUE(Start(project));
    DesktopEditor& editor = window->Editor();
    std::ostringstream script;
    Click("timelineView");
    if (editor.GetMovie().GetViewSpan() != editor.List().GetEnd()) {
        Click("wholeMovie");
        script << "zoom whole\n";
    }
    QWidget* timeline = Find("timeline");
    const int width = timeline->width();
    // The third scene (60..105 in the demo), clicked in its middle.
    Clip* scene = editor.TrackClips(0, false).at(2);
    const int32_t position = editor.PositionOf(scene);
    const Time start = scene->GetStart(), end = scene->GetEnd();
    QTest::mouseClick(timeline, Qt::LeftButton, {},
                      {(XOf(start, width) + XOf(end, width)) / 2, RowTop(0) + 10});
    script << "select " << position + 1 << "\n";
    // The clips' places and in-points: each key changes them.
    auto places = [&] {
        std::vector<Time> out;
        for (const RefPtr<Clip>& c : editor.List().GetClips())
            out.insert(out.end(), {c->GetStart(), c->GetDuration(), c->GetTrimStart()});
        return out;
    };
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* line;
    };
    const Press kPresses[] = {
        {Qt::Key_Left, Qt::ControlModifier, "trim end -1"},
        {Qt::Key_Right, Qt::AltModifier, "trim start 1"},
        {Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier, "trim overlap 1"},
    };
    for (const Press& p : kPresses) {
        std::vector<Time> before = places();
        QTest::keyClick(timeline, p.key, p.modifiers);
        script << p.line << "\n";
        EXPECT_NE(places(), before) << p.line << ": " << editor.LastError();
    }
    Click("save");
    script << "save\n";
    desktop->Finish();
    Edit(scripted, script.str());
    EXPECT_EQ(DumpWithoutPath(project), DumpWithoutPath(scripted)) << script.str();
}

// Each cell of the storyboard shows its scene's first picture, decoded in
// the background: the cell's picture is nearest to the tape's frame at the
// scene's in-point among the first frames of all the scenes.
TEST_F(MovieViewsTest, StoryboardCellsShowTheirScenesFirstPictures) {
    ASSERT_TRUE(Start(demo.folder + "/demo.orv"));
    Click("storyboardView");
    StoryboardPane& pane = window->Storyboard();
    QWidget* storyboard = Find("storyboard");
    std::vector<Clip*> scenes = window->Editor().TrackClips(0, false);
    ASSERT_GE(scenes.size(), 3u);
    storyboard->update();
    ASSERT_TRUE(test::WaitFor([&] { return !pane.ThumbnailsBusy(); }, 20000));
    // The pictures the decoding thread handed over have been taken in.
    ASSERT_TRUE(test::RunPosted(*toolkit));
    QImage image = storyboard->grab().toImage();
    image.save(QString::fromStdString(test::InHome("storyboard.png")));
    const gui::Rect r = pane.PictureRect(0);
    // The tape's frame at each scene's in-point, at the cell picture's size.
    std::vector<std::vector<uint8_t>> firsts;
    for (Clip* c : scenes) {
        int status = -1;
        firsts.push_back(test::RunCommand(
            "ffmpeg -v error -i '" + demo.tape + "' -vf 'select=eq(n\\," +
                std::to_string(c->GetTrimStart()) + "),scale=" + std::to_string(r.w) + ":" +
                std::to_string(r.h) + "' -vframes 1 -f rawvideo -pix_fmt rgb24 -",
            &status));
        ASSERT_EQ(status, 0);
        ASSERT_EQ(firsts.back().size(), size_t(r.w) * r.h * 3);
    }
    for (size_t i = 0; i < scenes.size(); ++i) {
        const gui::Rect cell = pane.PictureRect(static_cast<int>(i));
        std::vector<double> differences;
        for (const std::vector<uint8_t>& first : firsts) {
            double sum = 0;
            for (int y = 0; y < cell.h; ++y)
                for (int x = 0; x < cell.w; ++x) {
                    QColor shown = image.pixelColor(cell.x + x, cell.y + y);
                    const uint8_t* want = first.data() + (size_t(y) * cell.w + x) * 3;
                    sum += std::abs(shown.red() - want[0]) + std::abs(shown.green() - want[1]) +
                           std::abs(shown.blue() - want[2]);
                }
            differences.push_back(sum / (cell.w * cell.h * 3));
        }
        const size_t nearest =
            std::min_element(differences.begin(), differences.end()) - differences.begin();
        // Scenes may begin alike; the cell must be as near to its own as to
        // any, and near.
        EXPECT_EQ(differences[nearest], differences[i]) << "cell " << i;
        EXPECT_LT(differences[i], 16) << "cell " << i;
    }
}

} // namespace

} // namespace orvik
