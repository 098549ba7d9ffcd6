// The sound tools in their Qt windows, driven as a person would: a CD track
// from a disc image that sox made (the title dialog names the new disc), a
// generated music bed, and a voice-over recorded from the sound library's
// disk driver (a 1 kHz tone at -6 dBFS) while the movie plays. The saved
// project is made into a movie, and each piece is found in its sound, in
// its clip's span, by level and frequency (sox decodes it).
#include "ui/SoundTools.h"
#include "DesktopDriver.h"
#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "base/Timecode.h"
#include "base/WorkerLatch.h"
#include "edit/CdCommands.h"
#include "edit/CdTool.h"
#include "edit/VoiceoverRecorder.h"
#include "edit/VolumeChangerTool.h"
#include "edit/VolumeCommands.h"
#include "edit/VolumeHooks.h"
#include "media/CdDevice.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/VolumeList.h"
#include "support/CdTestImage.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"
#include "ui/DesktopEditor.h"
#include "ui/DesktopWindow.h"
#include "ui/PictureTools.h"
#include "ui/PlayerPane.h"

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace orvik {

namespace {

using Json = nlohmann::json;
using namespace test;

// 16-bit stereo samples of a sound file, as sox decodes it.
std::vector<int16_t> SoxSamples(const std::string& file) {
    const std::string raw = InHome("decoded.raw");
    if (!RunShell("sox '" + file + "' -t raw -e signed-integer -b 16 -L '" + raw + "'"))
        return {};
    std::string bytes = ReadFile(raw);
    std::vector<int16_t> out(bytes.size() / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                      static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
    return out;
}

// The peak (dBFS) and the frequency (zero crossings of the left channel) of
// the seconds a … b.
struct Stretch {
    double peakDb = -200;
    double hertz = 0;
};
Stretch Measure(const std::vector<int16_t>& s, double a, double b) {
    const size_t from = static_cast<size_t>(a * 44100) * 2;
    const size_t to = std::min(s.size(), static_cast<size_t>(b * 44100) * 2);
    Stretch out;
    if (to <= from + 4)
        return out;
    int peak = 0, crossings = 0;
    for (size_t i = from; i < to; i += 2) {
        peak = std::max(peak, std::abs(static_cast<int>(s[i])));
        if (i >= from + 2 && (s[i - 2] < 0) != (s[i] < 0))
            ++crossings;
    }
    out.peakDb = peak > 0 ? 20 * std::log10(peak / 32768.0) : -200;
    out.hertz = crossings / 2.0 / (static_cast<double>(to - from) / 2 / 44100);
    return out;
}

template <class T> T* Control(const char* name) {
    auto* w = qobject_cast<T*>(Find(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
}

std::string Shown(QPushButton* b) {
    return b->text().remove('&').toStdString();
}

class SoundToolsTest : public DesktopFixture {
protected:
    void SetUp() override {
        DesktopFixture::SetUp();
        if (HasFatalFailure())
            return;
        // A disc of two tones (3 s of 300 Hz, 4 s of 500 Hz) in the drive.
        image = MakeCdTestImage(Home(), "disc", {3, 4});
        ASSERT_FALSE(image.cue.empty());
        ASSERT_EQ(RunOrvik({"settings", "Preferences/CD image", image.cue}).status, 0);
        // The microphone: the sound library's disk driver reading a tone.
        tone = InHome("tone.raw");
        ASSERT_TRUE(RunShell("sox -n -r 44100 -c 2 -b 16 -e signed -L -t raw '" + tone +
                             "' synth 60 sine 1000 vol 0.5"));
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILEIN", tone.c_str(), 1);
        setenv("SDL_DISKAUDIOFILE", "/dev/null", 1);
    }
    void TearDown() override {
        DesktopFixture::TearDown();
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILEIN");
        unsetenv("SDL_DISKAUDIOFILE");
    }
    // A picture for the movie to play: `seconds` of the demo's title.
    void Picture(int seconds) {
        EditStep step;
        step.verb = EditStep::Verb::InsertGraphic;
        step.path = demo.title;
        step.duration = seconds * Timecode::GetFramesPerSecond();
        step.at = 0;
        step.track = 1;
        ASSERT_TRUE(window->Editor().Run(step)) << window->Editor().LastError();
    }
    // Opens the CD tool; the new disc is named `title` in the dialog.
    void OpenCdTool(const std::string& title) {
        AnswerNextDialog([title](QWidget* w) {
            ASSERT_EQ(w->objectName(), "cdTitleDialog");
            auto* ok = w->findChild<QPushButton*>("cdTitleOk");
            auto* field = w->findChild<QLineEdit*>("cdTitleText");
            ASSERT_TRUE(ok && field);
            // OK without a text does nothing.
            QTest::mouseClick(ok, Qt::LeftButton);
            ASSERT_TRUE(w->isVisible());
            field->setText(QString::fromStdString(title));
            QTest::mouseClick(ok, Qt::LeftButton);
        });
        Click("cdTool");
        ASSERT_TRUE(window->Sound().Cd().IsOpen());
    }
    std::vector<Clip*> Track(int track) { return window->Editor().TrackClips(track, false); }

    CdTestImage image;
    std::string tone;
};

TEST_F(SoundToolsTest, ACdTrackMusicAndAVoiceOverReachTheMadeMovie) {
    const std::string project = EmptyProject("sound.orv");
    ASSERT_TRUE(Start(project));
    const int fps = Timecode::GetFramesPerSecond();
    Picture(10);
    SoundTools& tools = window->Sound();

    // The CD tool: a new disc asks for its title; track 2 from its first to
    // its third second, at 3 s of the movie.
    OpenCdTool("Tones");
    EXPECT_EQ(tools.Cd().Tool()->GetState(), CdTool::kNone);
    EXPECT_EQ(window->Sound().Cd().Window()->Text("cdTitles"), "Tones");
    auto* tracks = Control<QListWidget>("cdTracks");
    ASSERT_EQ(tracks->count(), 2);
    tracks->setCurrentRow(1);
    Control<QSpinBox>("cdFrom")->setValue(1);
    Control<QSpinBox>("cdTo")->setValue(3);
    // A preview plays the part through the drive, and stops with the tool.
    Click("cdPreview");
    EXPECT_TRUE(tools.Cd().Previewing());
    EXPECT_TRUE(WaitFor([&] { return tools.Cd().Window()->Value("cdProgress") > 0; }, 3000));
    window->Player().Seek(3 * fps);
    Click("cdAdd");
    EXPECT_FALSE(tools.Cd().Previewing());
    ASSERT_EQ(Track(4).size(), 1u) << window->Editor().LastError();
    EXPECT_EQ(Track(4)[0]->GetStart(), 3 * fps);
    EXPECT_EQ(Track(4)[0]->GetDuration(), 2 * fps);
    // Undo and redo by the command's name.
    auto* undo = Control<QPushButton>("undo");
    auto* redo = Control<QPushButton>("redo");
    EXPECT_EQ(Shown(undo), "Undo " + ResourceText(NewCdCommand::kNameText));
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_TRUE(Track(4).empty());
    EXPECT_EQ(Shown(redo), "Redo " + ResourceText(NewCdCommand::kNameText));
    QTest::mouseClick(redo, Qt::LeftButton);
    ASSERT_EQ(Track(4).size(), 1u);
    tools.Cd().Close();
    EXPECT_NE(TheServices().cdDevice->Status(MciDevice::Item::mode), MciDevice::kModePlay);

    // The music tool: the first style, song and version, 3 s at 6 s.
    ASSERT_TRUE(window->Editor().SelectNone());
    window->Player().Seek(6 * fps);
    Click("musicTool");
    ASSERT_TRUE(tools.Music().IsOpen());
    auto* styles = Control<QListWidget>("musicStyles");
    ASSERT_GE(styles->count(), 2); // the library's styles, then "All"
    EXPECT_EQ(styles->item(styles->count() - 1)->text().toStdString(), "All");
    styles->setCurrentRow(0);
    auto* songs = Control<QListWidget>("musicSongs");
    ASSERT_GE(songs->count(), 2);
    songs->setCurrentRow(0);
    auto* versions = Control<QListWidget>("musicVersions");
    ASSERT_GE(versions->count(), 2);
    versions->setCurrentRow(0);
    const std::string style = styles->item(0)->text().toStdString();
    const std::string song = songs->item(0)->text().toStdString();
    const std::string version = versions->item(0)->text().toStdString();
    Control<QSpinBox>("musicSeconds")->setValue(3);
    Click("musicPreview");
    EXPECT_TRUE(tools.Music().Previewing());
    // A piece given up while it is made changes nothing.
    Click("musicAdd");
    EXPECT_FALSE(tools.Music().Previewing());
    ASSERT_TRUE(tools.Music().IsMaking());
    Click("musicCancel");
    EXPECT_FALSE(tools.Music().IsMaking());
    EXPECT_EQ(Track(4).size(), 1u);
    {
        // Held on the thread that composes it, the piece is being made
        // while the window answers.
        ClosedLatch composing("music.make");
        Click("musicAdd");
        EXPECT_TRUE(AnswersWhileHeld(*toolkit, "music.make", Find("musicToolWindow")));
        EXPECT_TRUE(tools.Music().IsMaking());
        EXPECT_EQ(Track(4).size(), 1u);
    }
    ASSERT_TRUE(WaitFor([&] { return !tools.Music().IsMaking(); }, 20000));
    EXPECT_FALSE(tools.Music().Previewing());
    ASSERT_EQ(Track(4).size(), 2u);
    Clip* music = Track(4)[1];
    EXPECT_EQ(music->GetStart(), 6 * fps);
    EXPECT_EQ(music->GetDuration(), 3 * fps);
    tools.Music().Close();

    // The voice-over tool: from the movie's start, about a second and a
    // half, stopped with the button.
    ASSERT_TRUE(window->Editor().SelectNone());
    window->Player().Seek(0);
    Click("voiceoverTool");
    ASSERT_TRUE(tools.Voiceover().IsOpen());
    {
        // The count-down keeps the window's events running: a message
        // posted before the press runs during its first step, before the
        // recording starts, and the meter is repainted meanwhile.
        std::vector<std::string> countdownAtMessage;
        int stateAtMessage = -1;
        toolkit->Post([&] {
            countdownAtMessage = tools.Voiceover().CountdownShown();
            stateAtMessage = tools.Voiceover().Recorder()->GetState();
        });
        PaintCounter meterPaints(Find("voiceMeter"));
        Click("voiceRecord");
        EXPECT_EQ(countdownAtMessage, std::vector<std::string>{"TOOL_VOICEOVER_3"});
        EXPECT_NE(stateAtMessage, VoiceoverRecorder::kRecording);
        EXPECT_GE(meterPaints.Count(), 3) << "the meter is drawn at each step of the count-down";
        ASSERT_EQ(tools.Voiceover().Recorder()->GetState(), VoiceoverRecorder::kRecording);
        EXPECT_EQ(
            tools.Voiceover().CountdownShown(),
            (std::vector<std::string>{"TOOL_VOICEOVER_3", "TOOL_VOICEOVER_2", "TOOL_VOICEOVER_1"}));
        ASSERT_TRUE(
            WaitFor([&] { return tools.Voiceover().RecordingPosition() >= fps * 3 / 2; }, 5000));
        Click("voiceRecord");
    }
    EXPECT_EQ(tools.Voiceover().Recorder()->GetState(), VoiceoverRecorder::kOff);
    EXPECT_GT(tools.Voiceover().PeakShown(), 300) << "the meter moved with the tone";
    ASSERT_EQ(Track(3).size(), 1u);
    Clip* take = Track(3)[0];
    EXPECT_EQ(take->GetStart(), 0);
    EXPECT_GE(take->GetDuration(), fps);
    EXPECT_LE(take->GetDuration(), 3 * fps);
    const Time takeEnd = take->GetEnd();
    tools.Voiceover().Close();

    // Saved, and made into a movie by the command line.
    Click("save");
    const std::string movie = InHome("sound.wav");
    ProgramResult made = RunOrvik({"make-movie", "--audio", "44100:16:2", project, movie});
    ASSERT_EQ(made.status, 0) << made.err;
    std::vector<int16_t> got = SoxSamples(movie);
    ASSERT_GE(got.size(), size_t(9 * 44100 * 2));
    const double takeSeconds = static_cast<double>(takeEnd) / fps;
    // The voice: the tone at -6 dBFS through the take.
    Stretch voice = Measure(got, 0.2, takeSeconds - 0.2);
    EXPECT_NEAR(voice.peakDb, -6.02, 0.5);
    EXPECT_NEAR(voice.hertz, 1000, 15);
    // Then nothing until the CD part: track 2's 500 Hz from 3 s to 5 s.
    EXPECT_LT(Measure(got, takeSeconds + 0.1, 2.9).peakDb, -60);
    Stretch cd = Measure(got, 3.1, 4.9);
    EXPECT_NEAR(cd.peakDb, -6.02, 0.5);
    EXPECT_NEAR(cd.hertz, 500, 8);
    EXPECT_LT(Measure(got, 5.1, 5.9).peakDb, -60);
    // The music bed sounds from 6 s to 9 s, and nothing after it.
    EXPECT_GT(Measure(got, 6.1, 8.9).peakDb, -30);
    EXPECT_LT(Measure(got, 9.1, 9.9).peakDb, -60);

    // The CD tool's edit is the editing language's line, and the voice-over
    // tool's take that of a recording as long.
    const std::string scripted = EmptyProject("script.orv");
    const std::string script = InHome("script.txt");
    std::ofstream(script) << "insert graphic \"" << demo.title << "\" 10.00 at 0 track 1\n"
                          << "insert cd 2 1.00 3.00 at 3.00\n"
                          << "record voiceover at 0 for " << take->GetDuration() << "\n";
    ProgramResult r = RunOrvik({"cd", "info"});
    EXPECT_NE(r.out.find("title Tones"), std::string::npos) << "the desktop named the disc";
    r = RunOrvik({"edit", scripted, script});
    ASSERT_EQ(r.status, 0) << r.err;
    Json mine = Json::parse(Dump(project, true));
    Json theirs = Json::parse(Dump(scripted, true));
    auto cdClip = [](const Json& dump) {
        for (const Json& clip : dump["clips"])
            if (clip["track"] == 4 && !clip["asset"].is_null() &&
                dump["assets"][clip["asset"].get<int>()]["kind"] == 6) {
                Json both = clip;
                both["asset"] = dump["assets"][clip["asset"].get<int>()];
                // Whether it is selected, and its place in the list, are the
                // movie's around it.
                for (const char* key : {"selected", "marked", "sequence"})
                    both.erase(key);
                both["flags"] = clip["flags"].get<int>() & ~3; // selected, marked
                return both;
            }
        return Json();
    };
    ASSERT_FALSE(cdClip(mine).is_null());
    EXPECT_EQ(cdClip(mine), cdClip(theirs));
    auto takeClip = [](const Json& dump) {
        for (const Json& clip : dump["clips"])
            if (clip["track"] == 3)
                return clip;
        return Json();
    };
    ASSERT_FALSE(takeClip(theirs).is_null()) << theirs.dump();
    EXPECT_EQ(takeClip(mine)["start"], takeClip(theirs)["start"]);
    EXPECT_EQ(takeClip(mine)["trimStart"], takeClip(theirs)["trimStart"]);
    // Both are recordings of the clock: within a tenth of a second.
    EXPECT_NEAR(takeClip(mine)["duration"].get<int>(), takeClip(theirs)["duration"].get<int>(), 3);
    EXPECT_EQ(mine["assets"][takeClip(mine)["asset"].get<int>()]["class"],
              theirs["assets"][takeClip(theirs)["asset"].get<int>()]["class"]);
    // The music clip keeps the choices it was made of.
    bool found = false;
    for (const Json& clip : mine["clips"]) {
        if (clip["asset"].is_null())
            continue;
        const Json& asset = mine["assets"][clip["asset"].get<int>()];
        if (asset["kind"] != 8)
            continue;
        found = true;
        EXPECT_EQ(clip["start"], 6 * fps);
        EXPECT_EQ(clip["duration"], 3 * fps);
        EXPECT_NE(asset.dump().find(style), std::string::npos) << asset.dump();
        EXPECT_NE(asset.dump().find(song), std::string::npos) << asset.dump();
        EXPECT_NE(asset.dump().find(version), std::string::npos) << asset.dump();
    }
    EXPECT_TRUE(found) << mine.dump();

    // Each tool's edit goes back by its name, and comes again (after the
    // save, which is an entry of the history too).
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(Track(3).size(), 1u);
    EXPECT_EQ(Shown(undo), "Undo " + ResourceText(VoiceoverStopCommand::kNameText));
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_TRUE(Track(3).empty());
    EXPECT_EQ(Shown(undo), "Undo " + ResourceText(VoiceoverRecordCommand::kNameText));
    QTest::mouseClick(undo, Qt::LeftButton);
    // The selection's change before the recording goes back too.
    std::string musicUndo;
    for (int i = 0; i < 3 && Track(4).size() == 2; ++i) {
        musicUndo = Shown(undo);
        QTest::mouseClick(undo, Qt::LeftButton);
    }
    EXPECT_EQ(Track(4).size(), 1u);
    EXPECT_EQ(musicUndo.rfind("Undo ", 0), 0u) << musicUndo;
    EXPECT_EQ(Shown(redo), "Redo " + musicUndo.substr(5));
    for (int i = 0; i < 8 && redo->isEnabled(); ++i)
        QTest::mouseClick(redo, Qt::LeftButton);
    ASSERT_EQ(Track(4).size(), 2u);
    ASSERT_EQ(Track(3).size(), 1u);
    EXPECT_EQ(Track(3)[0]->GetEnd(), takeEnd);
}

// A recording stops by itself half a second after the movie reaches a sound
// effect, and closing the tool during a recording keeps the take.
TEST_F(SoundToolsTest, ARecordingStopsAtASoundEffectAndWhenTheToolCloses) {
    ASSERT_TRUE(Start(EmptyProject("stops.orv")));
    const int fps = Timecode::GetFramesPerSecond();
    Picture(10);
    ASSERT_TRUE(window->Editor().Drop("sound " + demo.sound, 2 * fps, DesktopEditor::kSoundTrack))
        << window->Editor().LastError();
    ASSERT_TRUE(window->Editor().SelectNone());
    SoundTools& tools = window->Sound();
    window->Player().Seek(fps);
    Click("voiceoverTool");
    Click("voiceRecord");
    ASSERT_EQ(tools.Voiceover().Recorder()->GetState(), VoiceoverRecorder::kRecording);
    ASSERT_TRUE(WaitFor(
        [&] { return tools.Voiceover().Recorder()->GetState() == VoiceoverRecorder::kOff; }, 8000));
    std::vector<Clip*> effects = Track(3);
    ASSERT_EQ(effects.size(), 2u);
    Clip* take = effects[0]->GetStart() == fps ? effects[0] : effects[1];
    EXPECT_EQ(take->GetStart(), fps);
    // It ran to the effect at 2 s and on for the half second's wait (and a
    // tick), no further.
    EXPECT_GE(take->GetEnd(), 2 * fps);
    EXPECT_LE(take->GetEnd(), 2 * fps + fps / 2 + 6);

    // After the effect, closed with Esc while recording.
    const Time after = std::max(effects[0]->GetEnd(), effects[1]->GetEnd()) + fps / 2;
    ASSERT_LT(after, 8 * fps);
    window->Player().Seek(after);
    // The button is offered again once the tool sees no effect there.
    auto* record = Control<QPushButton>("voiceRecord");
    ASSERT_TRUE(WaitFor([&] { return record->isEnabled(); }, 2000));
    QTest::mouseClick(record, Qt::LeftButton);
    ASSERT_EQ(tools.Voiceover().Recorder()->GetState(), VoiceoverRecorder::kRecording);
    ASSERT_TRUE(
        WaitFor([&] { return tools.Voiceover().RecordingPosition() >= 4 * fps + 15; }, 5000));
    QTest::keyClick(Find("voiceoverToolWindow"), Qt::Key_Escape);
    EXPECT_FALSE(tools.Voiceover().IsOpen());
    EXPECT_EQ(tools.Voiceover().Recorder()->GetState(), VoiceoverRecorder::kOff);
    ASSERT_EQ(Track(3).size(), 3u);
    EXPECT_EQ(Track(3)[2]->GetStart(), after);
    EXPECT_GE(Track(3)[2]->GetDuration(), 15);
}

// With a CD clip selected the tool shows its track, and another track chosen
// changes that clip (the whole track), one entry of the history.
TEST_F(SoundToolsTest, ChoosingATrackChangesTheSelectedCdClip) {
    ASSERT_TRUE(Start(EmptyProject("change.orv")));
    const int fps = Timecode::GetFramesPerSecond();
    OpenCdTool("Tones");
    SoundTools& tools = window->Sound();
    Click("cdAdd"); // track 1, all of it, at the start
    ASSERT_EQ(Track(4).size(), 1u) << window->Editor().LastError();
    EXPECT_EQ(Track(4)[0]->GetDuration(), 3 * fps);
    ASSERT_TRUE(window->Editor().Click(window->Editor().PositionOf(Track(4)[0]), 0));
    tools.Cd().Poll();
    EXPECT_FALSE(Control<QPushButton>("cdAdd")->isVisible());
    auto* tracks = Control<QListWidget>("cdTracks");
    EXPECT_EQ(tracks->currentRow(), 0);
    tracks->setCurrentRow(1);
    ASSERT_EQ(Track(4).size(), 1u);
    EXPECT_EQ(Track(4)[0]->GetDuration(), 4 * fps);
    auto* undo = Control<QPushButton>("undo");
    EXPECT_EQ(Shown(undo), "Undo " + ResourceText(EditCdCommand::kNameText));
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(Track(4)[0]->GetDuration(), 3 * fps);
    // Nothing selected: the tool adds again.
    ASSERT_TRUE(window->Editor().SelectNone());
    tools.Cd().Poll();
    EXPECT_TRUE(Control<QPushButton>("cdAdd")->isVisible());
}

// A new disc whose title dialog is cancelled stays unnamed and nothing of
// it is stored; the tool then adds nothing.
TEST_F(SoundToolsTest, ACancelledTitleLeavesTheDiscUnnamed) {
    ASSERT_TRUE(Start(EmptyProject("cancel.orv")));
    AnswerNextDialog([](QWidget* w) {
        ASSERT_EQ(w->objectName(), "cdTitleDialog");
        auto* cancel = w->findChild<QPushButton*>("cdTitleCancel");
        ASSERT_NE(cancel, nullptr);
        QTest::mouseClick(cancel, Qt::LeftButton);
    });
    Click("cdTool");
    SoundTools& tools = window->Sound();
    ASSERT_TRUE(tools.Cd().IsOpen());
    EXPECT_EQ(tools.Cd().Tool()->GetState(), CdTool::kNoTitle);
    EXPECT_EQ(tools.Cd().Window()->Text("cdState"), "This CD has no title.");
    EXPECT_FALSE(Control<QPushButton>("cdAdd")->isEnabled());
    EXPECT_FALSE(tools.Cd().Add());
    EXPECT_TRUE(window->Editor().List().IsEmpty());
    ProgramResult r = RunOrvik({"cd", "info"});
    EXPECT_NE(r.out.find("title (none)"), std::string::npos) << r.out;
    // The same disc, looked at again, is not asked about again.
    tools.Cd().Poll();
    EXPECT_EQ(tools.Cd().Tool()->GetState(), CdTool::kNoTitle);
}

// The audio tool: a fade-in on the sound-effects track at the position and
// the master volume, each one entry of the history, undone by name.
TEST_F(SoundToolsTest, TheAudioToolsFadeAndMasterVolumeUndoByName) {
    const std::string project = EmptyProject("audio.orv");
    ASSERT_TRUE(Start(project));
    ASSERT_TRUE(window->Editor().Drop("sound " + demo.sound, 0, DesktopEditor::kSoundTrack))
        << window->Editor().LastError();
    ASSERT_EQ(Track(3).size(), 1u);
    window->Player().Seek(0);
    Click("audioTool");
    SoundTools& tools = window->Sound();
    ASSERT_TRUE(tools.Audio().IsOpen());
    auto* undo = Control<QPushButton>("undo");
    auto* fadeIn = Control<QPushButton>("audioFadeIn3");
    ASSERT_TRUE(WaitFor([&] { return fadeIn->isEnabled(); }, 2000));
    EXPECT_FALSE(Control<QPushButton>("audioFadeIn4")->isEnabled()) << "no music plays";
    QTest::mouseClick(fadeIn, Qt::LeftButton);
    ASSERT_NE(Track(3)[0]->GetVolumeList(), nullptr);
    EXPECT_EQ(Track(3)[0]->GetVolumeList()->GetLevelAt(0), 0) << "the fade starts silent";
    EXPECT_EQ(Shown(undo), "Undo " + ResourceText(kTextFadeVolume));

    auto* master = Control<QSlider>("audioMaster");
    const int before = master->value();
    master->setValue(before == 800 ? 700 : 800);
    master->setValue(300);
    EXPECT_EQ(Shown(undo), "Undo " + ResourceText(kTextMasterVolume));
    EXPECT_EQ(VolumeHooks::MasterVolume().GetMasterVolume(), 300);
    // The run of moves is one entry: one undo gives the level before it.
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(VolumeHooks::MasterVolume().GetMasterVolume(), before);
    EXPECT_EQ(Shown(undo), "Undo " + ResourceText(kTextFadeVolume));
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_EQ(Track(3)[0]->GetVolumeList(), nullptr);
}

// Both volume windows (the audio tool and the toolbox's volume tool) fade
// at the player's position: a fade-in asked at 1.00 s starts silent there
// and is full a fade's length later, the level before it untouched; a
// fade-out asked at 3.00 s ends there.
TEST_F(SoundToolsTest, TheVolumeWindowsFadeAtThePlayPosition) {
    const std::string project = EmptyProject("position.orv");
    const std::string sound = InHome("five.wav");
    ASSERT_TRUE(RunShell("sox -n -r 22050 -c 2 -b 16 '" + sound + "' synth 5 sine 440 vol 0.5"));
    ASSERT_TRUE(Start(project));
    ASSERT_TRUE(window->Editor().Drop("sound " + sound, 0, DesktopEditor::kSoundTrack))
        << window->Editor().LastError();
    ASSERT_EQ(Track(3).size(), 1u);
    const Time fps = Timecode::GetFramesPerSecond();
    const Time fade = VolumeChangerTool::FadeDuration();
    ASSERT_GT(fade, 0);
    ASSERT_GE(Track(3)[0]->GetEnd(), 3 * fps + 1) << "the sound plays past 3 s";
    struct Window {
        const char* button;
        std::string (*fade)(bool fadeIn);
    };
    const Window windows[] = {
        {"audioTool", [](bool in) { return std::string(in ? "audioFadeIn3" : "audioFadeOut3"); }},
        {"volumeToolButton", [](bool in) { return VolumeTool::FadeName(3, in); }},
    };
    for (const Window& w : windows) {
        Click(w.button);
        for (bool fadeIn : {true, false}) {
            SCOPED_TRACE(std::string(w.button) + (fadeIn ? " fade in" : " fade out"));
            const Time at = (fadeIn ? 1 : 3) * fps;
            // The person moves the play position, not the movie's.
            window->Player().Seek(at);
            ASSERT_EQ(window->Player().Position(), at);
            auto* button = Control<QPushButton>(w.fade(fadeIn).c_str());
            ASSERT_TRUE(WaitFor([&] { return button->isEnabled(); }, 5000));
            QTest::mouseClick(button, Qt::LeftButton);
            VolumeList* levels = Track(3)[0]->GetVolumeList();
            ASSERT_NE(levels, nullptr);
            const Time from = fadeIn ? at : at - fade, to = fadeIn ? at + fade : at;
            EXPECT_EQ(levels->GetLevelAt(from - 1), VolumeSetting::kDefaultLevel);
            EXPECT_EQ(levels->GetLevelAt(from), fadeIn ? 0 : VolumeSetting::kDefaultLevel);
            EXPECT_EQ(levels->GetLevelAt(to), fadeIn ? VolumeSetting::kDefaultLevel : 0);
            Click("undo");
            ASSERT_EQ(Track(3)[0]->GetVolumeList(), nullptr);
        }
    }
}

TEST_F(SoundToolsTest, ScreenshotsOfEachToolAtBothLayouts) {
    const std::string project = EmptyProject("shots.orv");
    std::string folder = ScreenshotFolder() ? ScreenshotFolder() : InHome("shots");
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(Start(project));
    Picture(10);
    OpenCdTool("Tones");
    SoundTools& tools = window->Sound();
    struct Size {
        int w, h;
    };
    struct Tool {
        const char* name;
        gui::Dialog* (*dialog)(SoundTools&);
        const char* window;
        const char* part; // a control the picture must show
    };
    const Tool shown[] = {
        {"cd", [](SoundTools& t) { return t.Cd().Window(); }, "cdToolWindow", "cdAdd"},
        {"music", [](SoundTools& t) { return t.Music().Window(); }, "musicToolWindow", "musicAdd"},
        {"voiceover", [](SoundTools& t) { return t.Voiceover().Window(); }, "voiceoverToolWindow",
         "voiceRecord"},
        {"audio", [](SoundTools& t) { return t.Audio().Window(); }, "audioToolWindow",
         "audioMaster"},
    };
    for (Size size : {Size{1024, 768}, Size{800, 600}}) {
        ASSERT_TRUE(ResizeTo(size.w, size.h));
        const std::string suffix = "-" + std::to_string(size.w) + "x" + std::to_string(size.h);
        tools.Cd().Open();
        Click("musicTool");
        Click("voiceoverTool");
        Click("audioTool");
        for (const Tool& tool : shown) {
            gui::Dialog* dialog = tool.dialog(tools);
            ASSERT_NE(dialog, nullptr) << tool.name;
            QWidget* top = Find(tool.window);
            ASSERT_NE(top, nullptr) << tool.window;
            ASSERT_TRUE(WaitFor([&] { return top->isVisible(); })) << tool.name;
            ASSERT_TRUE(PaintCounter(top).Repainted()) << tool.name;
            const std::string path = folder + "/tool-" + tool.name + suffix + ".png";
            ASSERT_TRUE(dialog->SaveScreenshot(path)) << path;
            EXPECT_TRUE(ShotShows(path, top, Find(tool.part), top->width(), top->height()));
        }
        tools.Cd().Close();
        tools.Music().Close();
        tools.Voiceover().Close();
        tools.Audio().Close();
    }
}

} // namespace

} // namespace orvik
