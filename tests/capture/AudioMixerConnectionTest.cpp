// The sound-card mixer connection: what its first user saves and changes,
// the input choice's switches, and the card put back exactly as it was when
// the last user lets go.
#include "capture/AudioMixerConnection.h"

#include "base/DiagnosticsLog.h"
#include "base/Settings.h"
#include "capture/Capturer.h"
#include "platform/audio/SystemMixer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <tuple>

namespace orvik {
namespace {

using Dest = SystemMixer::Destination;

// Everything of the card the connection may touch, to compare before and
// after.
struct CardState {
    std::map<std::string, std::tuple<int32_t, int32_t, bool>> playback, recording;
    bool boost = false, monitor = false;
    int32_t master = 0;
    bool operator==(const CardState&) const = default;
};

CardState Read(const MemoryMixer& mixer) {
    CardState c;
    for (const char* line : {"CD", "Line", "Mic", "MIDI", "Wave"}) {
        int32_t l = -1, r = -1;
        bool muted = false;
        mixer.GetVolume(Dest::playback, line, l, r);
        mixer.GetMute(line, muted);
        c.playback[line] = {l, r, muted};
    }
    for (const char* line : {"CD", "Line", "Mic"}) {
        int32_t l = -1, r = -1;
        bool selected = false;
        mixer.GetVolume(Dest::recording, line, l, r);
        mixer.GetRecordSelect(line, selected);
        c.recording[line] = {l, r, selected};
    }
    mixer.GetSwitch("Mic", "Boost", c.boost);
    mixer.GetSwitch("Mic", "Monitor", c.monitor);
    mixer.GetMasterVolume(c.master);
    return c;
}

class AudioMixerConnectionTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(OpenLog(test::Home(), 0));
        settings = std::make_unique<Settings>(test::InHome("settings"));
        SystemMixer::Install(&mixer);
        // A card someone has set up: not the mixer's defaults.
        mixer.SetVolume(Dest::playback, "Mic", 70, 60);
        mixer.SetVolume(Dest::playback, "CD", 20, 30);
        mixer.SetMute("Line", true);
        mixer.SetVolume(Dest::recording, "Line", 40, 45);
        mixer.SetRecordSelect("Mic", false);
        mixer.SetRecordSelect("CD", true);
        mixer.SetSwitch("Mic", "Boost", true);
        mixer.SetSwitch("Mic", "Monitor", true);
        mixer.SetMasterVolume(80);
    }
    void TearDown() override { CloseLog(); }

    std::unique_ptr<Settings> settings;
    MemoryMixer mixer;
};

TEST_F(AudioMixerConnectionTest, TheLastUserPutsTheCardBackAsItWas) {
    const CardState before = Read(mixer);
    std::shared_ptr<AudioMixerConnection> first = AudioMixerConnection::Open();
    std::shared_ptr<AudioMixerConnection> second = AudioMixerConnection::Open();
    EXPECT_EQ(first, second); // one connection, shared

    // The microphone is kept out of the speakers; with the line input
    // recording, its monitor is off.
    int32_t l = -1, r = -1;
    bool flag = false;
    ASSERT_TRUE(mixer.GetVolume(Dest::playback, "Mic", l, r));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 0);
    ASSERT_TRUE(mixer.GetMute("Mic", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(mixer.GetSwitch("Mic", "Monitor", flag));
    EXPECT_FALSE(flag);
    EXPECT_EQ(first->GetSaved().playback[Capturer::lineMic].left, 70);
    EXPECT_EQ(first->GetSaved().playback[Capturer::lineMic].right, 60);

    // The microphone as the input: the line input is muted, the monitor on,
    // the microphone selected.
    settings->SetNumber(SettingsBase::Key::audioInput, 1);
    first->SelectInput(Capturer::InputLine());
    ASSERT_TRUE(mixer.GetMute("Line", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(mixer.GetSwitch("Mic", "Monitor", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(mixer.GetRecordSelect("Mic", flag));
    EXPECT_TRUE(flag);
    // The line input: the microphone muted, its monitor off, the line
    // selected.
    settings->SetNumber(SettingsBase::Key::audioInput, 0);
    mixer.SetMute("Mic", false);
    first->SelectInput(Capturer::InputLine());
    ASSERT_TRUE(mixer.GetMute("Mic", flag));
    EXPECT_TRUE(flag);
    ASSERT_TRUE(mixer.GetSwitch("Mic", "Monitor", flag));
    EXPECT_FALSE(flag);
    ASSERT_TRUE(mixer.GetRecordSelect("Line", flag));
    EXPECT_TRUE(flag);
    mixer.SetMasterVolume(10);

    const CardState during = Read(mixer);
    EXPECT_NE(during, before);
    first.reset();
    EXPECT_EQ(Read(mixer), during); // one user still holds it
    second.reset();
    EXPECT_EQ(Read(mixer), before);

    // Opened again, it saves again (and logs the card once more).
    AudioMixerConnection::Open().reset();
    EXPECT_EQ(Read(mixer), before);
    CloseLog();
    std::string log = test::ReadFile(test::InHome("Message.log"));
    size_t at = log.find("AudioMixer: Memory mixer, driver version 0x0\n");
    ASSERT_NE(at, std::string::npos) << log;
    EXPECT_NE(log.find("AudioMixer: Memory mixer", at + 1), std::string::npos);
}

// A card without the switches and mutes (or without a line) is saved and
// restored as far as it has them.
TEST_F(AudioMixerConnectionTest, MissingLinesAndSwitchesAreLeftAlone) {
    MemoryMixer bare;
    bare.RemoveLine(Dest::playback, "Mic");
    bare.RemoveLine(Dest::recording, "CD");
    SystemMixer::Install(&bare);
    const CardState before = Read(bare);
    auto c = AudioMixerConnection::Open();
    EXPECT_FALSE(c->GetSaved().playback[Capturer::lineMic].hasVolume);
    EXPECT_FALSE(c->GetSaved().recording[Capturer::lineCd].hasVolume);
    c->SelectInput(Capturer::lineIn);
    c.reset();
    EXPECT_EQ(Read(bare), before);
}

} // namespace
} // namespace orvik
