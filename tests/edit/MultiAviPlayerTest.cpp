// The board player's messages, against the table of what it sends: a
// driver stand-in keeps every message with its flags and record, and
// answers entries and lists as it is told.
#include "edit/MultiAviPlayer.h"

#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "edit/VideoPlayee.h"
#include "media/MediaFiles.h"
#include "platform/avi/MediaTestTools.h"
#include "platform/board/BoardPlayer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace orvik {
namespace {

// One driver call as the recording driver saw it: the message code and flags, plus the record,
// either as 32-bit words in host byte order or, for list records of entry size, as the parsed
// entry.
struct Message {
    uint32_t message, flags;
    std::vector<uint32_t> words;
    board::Entry entry; // for list records
};

// Records every message the player sends through the installed playback driver. It writes answers
// back into the caller's record, an entry or list acceptance bit or a status value, so the player
// reads what the test chose.
class RecordingDriver : public IPlaybackDriver {
public:
    bool Open(const std::string& name) override {
        opened = name;
        // Open never fails and keeps the name, so a test can check which driver the player opened.
        return open = true;
    }
    void Close() override { open = false; }
    bool IsOpen() const override { return open; }
    uint32_t SendDriverMessage(uint32_t message, uint32_t flags, void* record,
                               size_t size) override {
        Message m{message, flags, {}, {}};
        auto* bytes = static_cast<uint8_t*>(record);
        // Only a list message whose record is exactly the entry size is parsed as an entry; every
        // other message is kept as words.
        if (message == board::kList && size == board::kEntrySize) {
            board::ReadEntry(bytes, m.entry);
            // Only the commit flag can get the accepted bit, and only the end flag the list-valid
            // bit; clearing acceptEntries or listValid leaves the bit clear, which is how the
            // refusal cases are made.
            if (flags == board::kListCommit && acceptEntries)
                bytes[304] |= board::kEntryAccepted;
            if (flags == board::kListEnd && listValid)
                bytes[304] |= board::kListValid;
        } else {
            // Bytes past the last whole word are dropped: a 10-byte record gives two words.
            for (size_t i = 0; i + 4 <= size; i += 4) {
                uint32_t w;
                std::memcpy(&w, bytes + i, 4);
                m.words.push_back(w);
            }
            // The third word names the status item: the position item is answered with `position`,
            // any other item with `mode`, written into the second word. A size of at least 12
            // guarantees words[2] exists.
            if (message == board::kStatus && size >= 12) {
                uint32_t answer = m.words[2] == board::kStatusPosition ? position : mode;
                std::memcpy(bytes + 4, &answer, 4);
            }
        }
        // Every message is kept, including answered ones, and each call returns 0.
        sent.push_back(m);
        return 0;
    }
    // Message and flags only, in send order, so sequences can be compared without their records.
    std::vector<std::pair<uint32_t, uint32_t>> Calls() const {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const Message& m : sent)
            out.emplace_back(m.message, m.flags);
        return out;
    }

    bool open = false;
    std::string opened;
    // By default every entry and list is accepted, and status reports playing at position 0.
    bool acceptEntries = true, listValid = true;
    uint32_t position = 0, mode = board::kModePlaying;
    std::vector<Message> sent;
};

class MultiAviPlayerTest : public testing::Test {
protected:
    // The driver must be installed before any player is built, because construction already opens
    // it. The log is opened in the test home because the path test reads it back.
    void SetUp() override {
        ASSERT_TRUE(OpenLog(test::Home(), 0));
        TheServices().playbackDriver = &driver;
    }
    // Media files opened by AddFile and LoadFile are released before the log closes.
    void TearDown() override {
        ReleaseMediaFiles();
        CloseLog();
    }
    RecordingDriver driver;
};

using Calls = std::vector<std::pair<uint32_t, uint32_t>>;

// Construction opens the board under kDriverName; Prepare then sends five messages. The second
// carries the window handle 0x1234 as its last word, and the third carries width 640 and height
// 480.
TEST_F(MultiAviPlayerTest, PrepareOpensTheBoardOnTheWindow) {
    MultiAviPlayer p(0x1234, 640, 480);
    EXPECT_EQ(driver.opened, MultiAviPlayer::kDriverName);
    p.Prepare();
    EXPECT_EQ(
        driver.Calls(),
        (Calls{{2052, 0}, {2051, 0x30000}, {2114, 0x210000}, {2132, 0x42424242}, {2061, 0x400}}));
    EXPECT_EQ(driver.sent[1].words, (std::vector<uint32_t>{0, 0, 0, 0, 0, 0x40000000, 0x1234}));
    EXPECT_EQ(driver.sent[2].words, (std::vector<uint32_t>{0, 0, 0, 640, 480}));
    // Cleared so that only the output messages are compared.
    driver.sent.clear();
    p.EnableOutput();
    p.DisableOutput();
    // Enabling and disabling send the same two messages. They differ only in the third word of the
    // first record, 8 when enabling and 0 when disabling.
    EXPECT_EQ(driver.Calls(),
              (Calls{{2113, 0x40000}, {2132, 0x42424242}, {2113, 0x40000}, {2132, 0x42424242}}));
    EXPECT_EQ(driver.sent[0].words[2], 8u);
    EXPECT_EQ(driver.sent[2].words[2], 0u);
}

// An entry at list position 40 s of 4 s writes 40 s and 44 s; the next one
// starts at 44 s.
TEST_F(MultiAviPlayerTest, EntriesCarryTheirListPositionsIn100NsUnits) {
    MultiAviPlayer p;
    p.ListBegin();
    const int64_t s = 10000000;
    // The third argument is a length: b runs from in 2 s to out 2 s + 4 s = 6 s. List positions
    // pile up: a covers 0 to 40 s, b 40 to 44 s and c 44 to 45 s.
    EXPECT_TRUE(p.AddEntry("/tapes/a.avi", 0, 40 * s, MultiAviPlayer::kPictures));
    EXPECT_TRUE(p.AddEntry("/tapes/b.avi", 2 * s, 4 * s, MultiAviPlayer::kPictures));
    EXPECT_TRUE(p.AddEntry("/tapes/c.avi", 0, 1 * s, MultiAviPlayer::kPictures));
    p.ListEnd();
    EXPECT_TRUE(p.IsListValid());
    // One begin message, two per entry and two after the list: sent[0] is the begin, sent[1..6]
    // are the entries, sent[7] is the end and sent[8] is the status query.
    ASSERT_EQ(driver.sent.size(), 1u + 3 * 2 + 2);
    EXPECT_EQ(driver.Calls().front(), std::make_pair(3114u, 0x10000u));
    // The second entry's first message follows the begin and a's two messages, so it is sent[3].
    const board::Entry& b = driver.sent[3].entry;
    EXPECT_EQ(driver.sent[3].flags, 0x100000u);
    EXPECT_EQ(driver.sent[4].flags, 0x80000u);
    EXPECT_EQ(b.path, "/tapes/b.avi");
    EXPECT_EQ(b.in, 2 * s);
    EXPECT_EQ(b.out, 6 * s);
    EXPECT_EQ(b.listStart, 40 * s);
    EXPECT_EQ(b.listEnd, 44 * s);
    EXPECT_EQ(driver.sent[5].entry.listStart, 44 * s);
    // The list end uses the begin's message code with other flags.
    EXPECT_EQ(driver.Calls()[7], std::make_pair(3114u, 0x20000u));
    EXPECT_EQ(driver.sent[8].message, 2068u); // status item 1 after the list
    EXPECT_EQ(driver.sent[8].words[2], 1u);
}

// The list counts as ready only when the driver accepted every entry and the
// list; a path too long for the record is refused, never shortened.
TEST_F(MultiAviPlayerTest, ARefusedEntryOrListOrPathLeavesTheListInvalid) {
    // One player is reused for every case. A refused round that follows the valid one shows that a
    // fresh ListBegin does not keep the earlier validity.
    MultiAviPlayer p;
    struct Case {
        const char* what;
        bool acceptEntries, listValid;
        std::string path;
        bool valid;
    } cases[] = {
        {"all accepted", true, true, "/tapes/a.avi", true},
        {"an entry refused", false, true, "/tapes/a.avi", false},
        {"the list refused", true, false, "/tapes/a.avi", false},
        {"a path of 260 bytes", true, true, "/" + std::string(259, 'p'), false},
    };
    // The last case is 1 + 259 = 260 bytes long.
    for (const Case& c : cases) {
        driver.acceptEntries = c.acceptEntries;
        driver.listValid = c.listValid;
        driver.sent.clear();
        p.ListBegin();
        p.AddEntry(c.path, 0, 10000000, MultiAviPlayer::kSound);
        p.ListEnd();
        EXPECT_EQ(p.IsListValid(), c.valid) << c.what;
    }
    // The long path never reached the driver.
    for (const Message& m : driver.sent)
        EXPECT_NE(m.flags, board::kListCheck);
    // The log is closed so its text can be read, then reopened so TearDown has an open log to
    // close.
    CloseLog();
    EXPECT_NE(test::ReadFile(test::InHome("Message.log")).find("path too long for the board"),
              std::string::npos);
    OpenLog(test::Home(), 0);
}

TEST_F(MultiAviPlayerTest, SeekingWhereTheBoardIsSendsNothingUnlessAResetIsPending) {
    MultiAviPlayer p;
    driver.position = 1500;
    // The status query reads back the driver's position, 1500.
    EXPECT_EQ(p.QueryStatus(2), 1500u);
    driver.sent.clear();
    // A seek to where the board already is, in the same mode, sends nothing.
    p.Seek(1500, 2);
    EXPECT_TRUE(driver.sent.empty());
    // After ListReset, the same seek is sent once.
    p.ListReset();
    driver.sent.clear();
    p.Seek(1500, 2);
    EXPECT_EQ(driver.Calls(), (Calls{{2055, 8}}));
    // The seek record carries the target position in its second word.
    EXPECT_EQ(driver.sent[0].words, (std::vector<uint32_t>{0, 1500}));
    driver.sent.clear();
    // The reset is used up by one seek: repeating it is silent again.
    p.Seek(1500, 2);
    EXPECT_TRUE(driver.sent.empty());
    // Another mode: the mode, then a seek to the position.
    p.Seek(1500, 1);
    EXPECT_EQ(driver.Calls(), (Calls{{2061, 0x12000}, {2055, 8}}));
    driver.sent.clear();
    // Setting the mode that is already set sends nothing, so two calls give one message.
    p.SetMode(0);
    p.SetMode(0);
    EXPECT_EQ(driver.Calls(), (Calls{{2061, 0x14000}}));
    driver.sent.clear();
    driver.position = 40;
    // Play sends the mode, a seek, the play message and a status query. Position() then gives 40,
    // the value the driver answered.
    p.Play();
    EXPECT_EQ(driver.Calls(), (Calls{{2061, 0x12000}, {2055, 8}, {2054, 0}, {2068, 0x100}}));
    EXPECT_EQ(p.Position(), 40);
}

// A whole file as a list: its length in 100-ns units, 64 bits wide.
TEST_F(MultiAviPlayerTest, AddFilePassesTheFilesLengthIn100NsUnits) {
    // A 2-second 25 fps clip is made with ffmpeg; its length, 2 s in 100-ns units, is 20,000,000.
    std::string file = test::Ffmpeg("two.avi", "-f lavfi -i testsrc=size=64x48:rate=25 -t 2 "
                                               "-c:v mjpeg");
    ASSERT_FALSE(file.empty()) << test::ToolLog();
    MultiAviPlayer p;
    EXPECT_TRUE(p.AddFile(file, MultiAviPlayer::kPictures));
    ASSERT_GE(driver.sent.size(), 3u);
    // sent[1] is the first entry message after the list begin.
    EXPECT_EQ(driver.sent[1].entry.out, 20000000);
    // A file that does not exist cannot be added.
    EXPECT_FALSE(p.AddFile(test::InHome("none.avi"), MultiAviPlayer::kPictures));
}

TEST_F(MultiAviPlayerTest, TheBoardPlayeeFollowsTheBoardAndLetsGoWhenUnbound) {
    VideoPlayee playee;
    driver.position = 2000;                 // two seconds: 60 frames at the default 30
    EXPECT_EQ(playee.RefreshPosition(), 0); // no board player yet
    // Board() gives the playee a board player; 2000 on the board reads as 60 frames.
    playee.Board();
    EXPECT_EQ(playee.RefreshPosition(), 60);
    driver.mode = board::kModePlaying;
    // Poll answers false while the board plays and true once it reports stopped.
    EXPECT_FALSE(playee.Poll());
    driver.mode = board::kModeStopped;
    EXPECT_TRUE(playee.Poll());
    driver.sent.clear();
    // Unbinding sends the output-off pair from the first test, then the message code Prepare sends
    // first.
    playee.Bind(nullptr);
    EXPECT_FALSE(playee.HasBoard());
    EXPECT_EQ(driver.Calls(), (Calls{{2113, 0x40000}, {2132, 0x42424242}, {2052, 0}}));
}

// A finished board file plays whole: its pictures and its sound as the two
// lists, from its start, output on.
TEST_F(MultiAviPlayerTest, TheBoardPlayeePlaysAWholeFile) {
    // One second of 30 fps pictures with sine sound: each list is 1 s long, out at 10,000,000.
    std::string file = test::Ffmpeg("scene.avi", "-f lavfi -i testsrc=size=64x48:rate=30 -f lavfi "
                                                 "-i sine -t 1 -c:v mjpeg -c:a pcm_s16le");
    ASSERT_FALSE(file.empty()) << test::ToolLog();
    VideoPlayee playee;
    ASSERT_TRUE(playee.LoadFile(file));
    std::vector<std::pair<uint32_t, uint32_t>> lists;
    for (const Message& m : driver.sent)
        if (m.message == board::kList && m.flags == board::kListCommit)
            lists.emplace_back(m.entry.type, static_cast<uint32_t>(m.entry.out));
    EXPECT_EQ(lists,
              (std::vector<std::pair<uint32_t, uint32_t>>{{MultiAviPlayer::kPictures, 10000000u},
                                                          {MultiAviPlayer::kSound, 10000000u}}));
    // Next to last comes the message code that opens both the output-on and output-off pairs.
    EXPECT_EQ(driver.Calls()[driver.Calls().size() - 2], std::make_pair(2113u, 0x40000u));
    // When the driver refuses the entries, the same file no longer loads.
    driver.acceptEntries = false;
    EXPECT_FALSE(playee.LoadFile(file));
}

// With no driver installed, every call is a no-op: there is no board, the entry is refused, the
// list is invalid and the recording driver receives nothing.
TEST_F(MultiAviPlayerTest, WithoutABoardNothingIsSent) {
    TheServices().playbackDriver = nullptr;
    MultiAviPlayer p;
    EXPECT_FALSE(p.HasBoard());
    p.Prepare();
    p.ListBegin();
    EXPECT_FALSE(p.AddEntry("/tapes/a.avi", 0, 1, MultiAviPlayer::kPictures));
    p.ListEnd();
    EXPECT_FALSE(p.IsListValid());
    EXPECT_TRUE(driver.sent.empty());
}

} // namespace
} // namespace orvik
