// The capture controller's state machine in front of a recording stand-in
// for the board, its log lines, the end report reaching the window on the
// user-interface side, and the sound side's balance and meter arithmetic.
#include "capture/CapturerQX.h"

#include "base/DiagnosticsLog.h"
#include "base/Settings.h"
#include "imaging/Dib.h"
#include "platform/audio/SystemMixer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvik {
namespace {

// A board that records what it is asked; a recording's end is reported from
// a thread of its own when it is stopped, as the board's driver does.
class FakeBoard : public ICaptureDriver {
public:
    // Each board call appends its name to `calls`, so a case can compare the exact order in which
    // the controller drove the board.
    bool ShowPreview(const PreviewPlacement&) override {
        calls.push_back("preview");
        return true;
    }
    void StopPreview() override { calls.push_back("stop preview"); }
    bool StartRecording(const std::string& path, int quality, int, const PictureSettings&, bool,
                        std::function<void(const RecordingReport&)> end) override {
        // The capture cases expect "record /tapes/one.avi 3", so the controller passes quality 3
        // here. The end callback is kept for StopRecording to fire.
        calls.push_back("record " + path + " " + std::to_string(quality));
        onEnd = std::move(end);
        return true;
    }
    void StopRecording() override {
        calls.push_back("stop recording");
        if (onEnd) {
            RecordingReport r;
            r.ok = true;
            r.frames = 90;
            r.droppedFrames = 2;
            // The report runs on a thread of its own, as the driver's does, and the join makes
            // sure it has finished before StopRecording returns. The lambda takes `r` and `onEnd`
            // by reference, which holds only because of that join.
            std::thread reporter([&] { onEnd(r); });
            reporter.join();
            // Clearing the callback ends the recording as far as this board is concerned: a second
            // stop reports nothing, and RecordingCounts answers false from then on.
            onEnd = nullptr;
        }
    }
    bool EnterGrabMode() override {
        calls.push_back("grab");
        return true;
    }
    void LeaveGrabMode() override { calls.push_back("leave grab"); }
    bool GrabToClipboard() override { return false; }
    // While recording: the pictures kept so far and one dropped.
    bool RecordingCounts(uint32_t& frames, uint32_t& dropped) const override {
        // When this answers false after a stop, the test expects the controller to report the end
        // report's 90 and 2 instead.
        if (!onEnd)
            return false;
        frames = keptSoFar;
        dropped = 1;
        return true;
    }
    uint32_t keptSoFar = 0;
    // Three pixels of three bytes by two rows, packed with no row padding (18 bytes). The test
    // reads byte 18 at LineSize() + 8, so the controller copies each row into the Dib's padded
    // lines.
    bool GrabFrame(std::vector<uint8_t>& bits, int& width, int& height) override {
        width = 3;
        height = 2;
        bits = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
        return true;
    }

    std::vector<std::string> calls;
    std::function<void(const RecordingReport&)> onEnd;
};

class Window : public CaptureWindowHooks {
public:
    // Events are kept as strings so a test can compare what the window saw, and in what order, in
    // one check.
    void RecordingStarted(const std::string& path) override { events.push_back("started " + path); }
    void RecordingEnded(const std::string& path, const RecordingReport& r) override {
        events.push_back("ended " + path + " " + std::to_string(r.frames));
    }
    std::vector<std::string> events;
};

class CapturerTest : public testing::Test {
protected:
    // The mixer is installed so that balance and line calls reach the in-memory mixer. Attach must
    // come before SetCaptureFile, because a detached controller is off and refuses a new file.
    void SetUp() override {
        ASSERT_TRUE(OpenLog(test::Home(), 0));
        settings = std::make_unique<Settings>(test::InHome("settings"));
        SystemMixer::Install(&mixer);
        capturer.Attach(&window);
        capturer.SetCaptureFile("/tapes/one.avi");
    }
    // The log is closed so the file can be read, then opened again so later lines are still
    // written. Each call returns the whole log so far.
    std::string Log() {
        CloseLog();
        std::string text = test::ReadFile(test::InHome("Message.log"));
        OpenLog(test::Home(), 0, "Orvik", true);
        return text;
    }
    // Puts the controller into `state` the way a window would.
    void Reach(CapturerQX::State state) {
        // The controller is driven only through its public calls, as a window would drive it; idle
        // needs no call.
        switch (state) {
        case CapturerQX::idle:
            break;
        case CapturerQX::preview:
            capturer.StartPreview();
            break;
        case CapturerQX::capture:
            capturer.StartCapture();
            break;
        case CapturerQX::grabPreview:
            capturer.StartGrabPreview();
            break;
        default:
            break;
        }
        ASSERT_EQ(capturer.GetState(), state);
        // Clearing the calls leaves only the operation's own calls for a case to compare. A failed
        // ASSERT here leaves only this helper, not the test.
        board.calls.clear();
    }

    std::unique_ptr<Settings> settings;
    MemoryMixer mixer;
    FakeBoard board;
    Window window;
    // Declared after `board` and `window`, so both exist before the controller is built from them.
    CapturerQX capturer{board, nullptr};
};

TEST_F(CapturerTest, MisorderedRequestsAreRepairedAndLogged) {
    using S = CapturerQX::State;
    // One row per case: the state to start from, the operation, the state it should end in, the
    // board calls in order, and the log line for a repaired request, or null.
    struct Case {
        S from;
        const char* operation;
        S to;
        std::vector<std::string> calls;
        const char* logged; // or null
    } cases[] = {
        {S::idle, "StartPreview", S::preview, {"preview"}, nullptr},
        {S::preview, "StartPreview", S::preview, {}, nullptr},
        {S::capture, "StartPreview", S::preview, {"stop recording", "preview"}, nullptr},
        {S::grabPreview, "StartPreview", S::preview, {"leave grab", "preview"}, nullptr},
        {S::capture,
         "StopPreview",
         S::idle,
         {"stop recording", "stop preview"},
         "Capture stopped with StopPreview!\n"},
        {S::grabPreview,
         "StopPreview",
         S::idle,
         {"leave grab"},
         "Grab Preview stopped with StopPreview!\n"},
        {S::idle, "StartCapture", S::capture, {"preview", "record /tapes/one.avi 3"}, nullptr},
        {S::capture, "StartCapture", S::capture, {}, nullptr},
        {S::capture,
         "StartGrabPreview",
         S::grabPreview,
         {"stop recording", "grab"},
         "Isn't that rather silly, stopping capture with StartGrabPreview?\n"},
        {S::preview,
         "StopGrabPreview",
         S::idle,
         {"stop preview"},
         "Preview stopped with StopGrabPreview!\n"},
        {S::capture,
         "StopGrabPreview",
         S::idle,
         {"stop recording", "stop preview"},
         "Capture stopped with StopGrabPreview!\n"},
        {S::capture, "StopAll", S::idle, {"stop recording", "stop preview"}, nullptr},
    };
    for (const Case& c : cases) {
        Reach(c.from);
        std::string op = c.operation;
        // Operations that return nothing leave `ok` true, so only the Start calls can fail a case
        // here.
        bool ok = true;
        if (op == "StartPreview")
            ok = capturer.StartPreview();
        else if (op == "StopPreview")
            capturer.StopPreview();
        else if (op == "StartCapture")
            ok = capturer.StartCapture();
        else if (op == "StartGrabPreview")
            ok = capturer.StartGrabPreview();
        else if (op == "StopGrabPreview")
            capturer.StopGrabPreview();
        else
            capturer.StopAll();
        EXPECT_TRUE(ok) << op;
        EXPECT_EQ(capturer.GetState(), c.to) << c.from << " " << op;
        EXPECT_EQ(board.calls, c.calls) << c.from << " " << op;
        if (c.logged) {
            EXPECT_NE(Log().find(c.logged), std::string::npos) << op;
        }
        // StopAll, then PumpEvents to deliver any queued end report, returns the controller to
        // idle, so the next case starts clean.
        capturer.StopAll();
        capturer.PumpEvents();
    }
}

TEST_F(CapturerTest, TheEndOfARecordingReachesTheWindowOnTheUserInterfaceSide) {
    ASSERT_TRUE(capturer.StartCapture());
    EXPECT_EQ(window.events, std::vector<std::string>({"started /tapes/one.avi"}));
    // While it runs the counts are the board's so far.
    uint32_t frames = 0, dropped = 0;
    // While recording, the counts come straight from the board: 40 kept and its fixed 1 dropped.
    board.keptSoFar = 40;
    capturer.GetCaptureCounts(frames, dropped);
    EXPECT_EQ(frames, 40u);
    EXPECT_EQ(dropped, 1u);
    capturer.StopCapture();              // the board reports from its own thread
    EXPECT_EQ(window.events.size(), 1u); // not yet: it waits for the window's turn
    // Only here does the queued end report reach the window, carrying the board's 90 frames.
    capturer.PumpEvents();
    EXPECT_EQ(window.events.back(), "ended /tapes/one.avi 90");
    capturer.GetCaptureCounts(frames, dropped);
    EXPECT_EQ(frames, 90u);
    EXPECT_EQ(dropped, 2u);
    // Stopping the capture leaves the preview running rather than going idle.
    EXPECT_EQ(capturer.GetState(), CapturerQX::preview);

    // Detached, everything stops and the controller is off.
    capturer.Attach(nullptr);
    EXPECT_EQ(capturer.GetState(), CapturerQX::off);
    capturer.SetCaptureFile("/tapes/two.avi"); // refused while off
    // The file set while the controller was attached is still the current one.
    EXPECT_EQ(capturer.GetCaptureFile(), "/tapes/one.avi");
}

TEST_F(CapturerTest, AGrabbedFrameComesFromTheBoard) {
    EXPECT_EQ(capturer.GrabFrame(), nullptr); // not in grab preview
    ASSERT_TRUE(capturer.StartGrabPreview());
    RefPtr<Dib> frame = capturer.GrabFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->Width(), 3);
    EXPECT_EQ(frame->Height(), 2);
    // 24 bits a pixel matches the board's three bytes a pixel.
    EXPECT_EQ(frame->BitCount(), 24);
    EXPECT_EQ(frame->Bits()[0], 1);
    EXPECT_EQ(frame->Bits()[frame->LineSize() + 8], 18);
    EXPECT_EQ(capturer.GetState(), CapturerQX::grabPreview);
}

TEST_F(CapturerTest, BalanceAndMeterArithmetic) {
    // Left 50, right 100. This reads back as balance 50 and volume 100: volume is the louder side,
    // and a positive balance lowers the left, to 100 × (100 − 50) / 100 = 50.
    mixer.SetVolume(SystemMixer::Destination::recording, "Line", 50, 100);
    int32_t balance = 0, volume = 0;
    capturer.GetRecordBalance(balance, volume);
    EXPECT_EQ(balance, 50);
    EXPECT_EQ(volume, 100);
    // Writing the values just read gives the same 50 and 100, so the arithmetic goes both ways.
    capturer.SetRecordBalance(balance, volume);
    int32_t l = 0, r = 0;
    ASSERT_TRUE(mixer.GetVolume(SystemMixer::Destination::recording, "Line", l, r));
    EXPECT_EQ(l, 50);
    EXPECT_EQ(r, 100);
    // A negative balance lowers the right instead: volume 80 on the left, and 80 × (100 − 40) /
    // 100 = 48 on the right.
    capturer.SetRecordBalance(-40, 80);
    ASSERT_TRUE(mixer.GetVolume(SystemMixer::Destination::recording, "Line", l, r));
    EXPECT_EQ(l, 80);
    EXPECT_EQ(r, 48);

    // The microphone by its second name when the card calls it so.
    settings->SetNumber(SettingsBase::Key::audioInput, 1);
    // With "Mic" gone and "Mike" present, the name lookup for the chosen input has to find the
    // second name.
    mixer.RemoveLine(SystemMixer::Destination::recording, "Mic");
    mixer.AddLine(SystemMixer::Destination::recording, "Mike", 30);
    EXPECT_EQ(Capturer::LineName(Capturer::InputLine(), true), "Mike");
    // An input number with no name gives "Unknown".
    EXPECT_EQ(Capturer::LineName(9, true), "Unknown");

    // A falling meter: 0 after 1.0 reads 80, then 64.
    double s = Capturer::Smooth(1.0, 0.0);
    // With no new input the meter falls: 1.0 becomes 0.80, then 0.64, keeping four fifths on each
    // step.
    s = Capturer::Smooth(0.0, s);
    EXPECT_EQ(static_cast<int>(s * 100), 80);
    s = Capturer::Smooth(0.0, s);
    EXPECT_EQ(static_cast<int>(s * 100), 64);

    EXPECT_FALSE(CapturerQX::InitVideoStandard(3));
    EXPECT_TRUE(CapturerQX::InitVideoStandard(2));
    EXPECT_NE(Log().find("CapturerQX::InitVideoStandard() called with bogus video standard\n"),
              std::string::npos);
}

} // namespace
} // namespace orvik
