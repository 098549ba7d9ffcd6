// The board's playback stand-in: the play-list entry record, the checks of
// every entry and list, the status answers, and the play-out onto the tape
// (samples taken unchanged from the files, black where the output is off),
// judged by reading the tape back sample by sample.
#include "platform/board/BoardPlayer.h"
#include "platform/avi/AviFile.h"
#include "platform/avi/MediaTestTools.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

using namespace board;

constexpr int64_t kSecond = 10000000;

// Board-format material: motion-JPEG at 608 × 456 and 30 per second with
// 22050 Hz stereo 16-bit sound, `seconds` long.
std::string BoardFile(const std::string& name, int seconds, const std::string& size = "608x456",
                      const std::string& codec = "mjpeg", int soundRate = 22050) {
    return test::Ffmpeg(name, "-f lavfi -i testsrc=size=" + size + ":rate=30 -f lavfi -i " +
                                  "sine=frequency=440:sample_rate=" + std::to_string(soundRate) +
                                  " -t " + std::to_string(seconds) + " -c:v " + codec +
                                  " -c:a pcm_s16le -ac 2");
}

// Adds an entry as the program does: checked, then committed; the answer is
// bit 4 of the reply.
bool Add(BoardPlayer& p, const Entry& e) {
    uint8_t record[kEntrySize];
    EXPECT_TRUE(WriteEntry(e, record));
    p.SendDriverMessage(kList, kListCheck, record, sizeof record);
    p.SendDriverMessage(kList, kListCommit, record, sizeof record);
    return (record[304] & kEntryAccepted) != 0;
}

bool End(BoardPlayer& p) {
    uint8_t record[kEntrySize] = {};
    p.SendDriverMessage(kList, kListEnd, record, sizeof record);
    return (record[304] & kListValid) == kListValid;
}

uint32_t Status(BoardPlayer& p, uint32_t item) {
    uint32_t record[3] = {0, 0, item};
    p.SendDriverMessage(kStatus, 0x100, record, sizeof record);
    return record[1];
}

Entry Make(const std::string& path, uint32_t type, int64_t in, int64_t out, int64_t at) {
    Entry e;
    e.path = path;
    e.type = type;
    e.in = in;
    e.out = out;
    e.listStart = at;
    e.listEnd = at + (out - in);
    return e;
}

TEST(BoardEntry, TheRecordLaysOutItsFieldsAndRefusesLongPaths) {
    Entry e = Make("/tapes/a.avi", kPictures, 3, 3 + 4 * kSecond, 40 * kSecond);
    uint8_t r[kEntrySize];
    std::memset(r, 0xEE, sizeof r);
    ASSERT_TRUE(WriteEntry(e, r));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(r)), "/tapes/a.avi");
    EXPECT_EQ(r[12], 0); // zeros to the end of the path field
    EXPECT_EQ(r[259], 0);
    EXPECT_EQ(std::memcmp(r + 260, "vids", 4), 0);
    EXPECT_EQ(std::memcmp(r + 280, "vids", 4), 0);
    EXPECT_EQ(r[264], 3);
    // 44 s in 100-ns units at offset 296: 440000000 = 0x1A39DE00.
    const uint8_t end[8] = {0x00, 0xDE, 0x39, 0x1A, 0, 0, 0, 0};
    EXPECT_EQ(std::memcmp(r + 296, end, 8), 0);
    Entry back;
    ASSERT_TRUE(ReadEntry(r, back));
    EXPECT_EQ(back.path, e.path);
    EXPECT_EQ(back.in, e.in);
    EXPECT_EQ(back.out, e.out);
    EXPECT_EQ(back.listStart, e.listStart);
    EXPECT_EQ(back.listEnd, e.listEnd);

    // 259 characters and the zero fit; 260 never do, and never shortened.
    e.path = "/" + std::string(258, 'x');
    EXPECT_TRUE(WriteEntry(e, r));
    e.path += "y";
    EXPECT_FALSE(WriteEntry(e, r));
    std::memset(r, 'z', kPathSize);
    EXPECT_FALSE(ReadEntry(r, back));
}

class BoardPlayerTest : public testing::Test {
protected:
    void SetUp() override {
        good = BoardFile("good.avi", 2);
        ASSERT_FALSE(good.empty()) << test::ToolLog();
    }
    BoardPlayer::Options Options() {
        BoardPlayer::Options o;
        o.fast = true;
        o.recordPath = test::InHome("tape.avi");
        o.journalPath = test::InHome("journal.txt");
        return o;
    }
    std::string good;
};

TEST_F(BoardPlayerTest, EachEntryIsCheckedAndAListIsValidOnlyWhenAllWere) {
    std::string small = BoardFile("small.avi", 1, "320x240");
    std::string mpeg4 = BoardFile("mpeg4.avi", 1, "608x456", "mpeg4");
    std::string cd = BoardFile("cd.avi", 1, "608x456", "mjpeg", 44100);
    ASSERT_FALSE(small.empty() || mpeg4.empty() || cd.empty()) << test::ToolLog();
    BoardPlayer p(Options());
    ASSERT_TRUE(p.Open("board"));
    struct Case {
        const char* what;
        Entry entry;
        bool accepted;
    } cases[] = {
        {"board pictures", Make(good, kPictures, 0, kSecond, 0), true},
        {"board sound", Make(good, kSound, kSecond / 2, 2 * kSecond, 0), true},
        {"to the stream's end", Make(good, kPictures, kSecond, 2 * kSecond, 0), true},
        {"past the stream's end", Make(good, kPictures, kSecond, 2 * kSecond + 1000000, 0), false},
        {"in at out", Make(good, kPictures, kSecond, kSecond, 0), false},
        {"another size", Make(small, kPictures, 0, kSecond / 2, 0), false},
        {"not motion-JPEG", Make(mpeg4, kPictures, 0, kSecond / 2, 0), false},
        {"sound at another rate", Make(cd, kSound, 0, kSecond / 2, 0), false},
        {"no such file", Make(test::InHome("none.avi"), kPictures, 0, kSecond, 0), false},
        {"not where the list is", Make(good, kPictures, 0, kSecond, kSecond), false},
        {"neither kind", Make(good, 0x12345678, 0, kSecond, 0), false},
    };
    for (const Case& c : cases) {
        p.SendDriverMessage(kList, kListBegin, nullptr, 0);
        EXPECT_EQ(Add(p, c.entry), c.accepted) << c.what;
        EXPECT_EQ(End(p), c.accepted) << c.what;
    }
    // A list with one refused entry among accepted ones is refused.
    p.SendDriverMessage(kList, kListBegin, nullptr, 0);
    EXPECT_TRUE(Add(p, Make(good, kPictures, 0, kSecond, 0)));
    EXPECT_FALSE(Add(p, Make(small, kPictures, 0, kSecond / 2, kSecond)));
    EXPECT_TRUE(Add(p, Make(good, kPictures, 0, kSecond, kSecond)));
    EXPECT_FALSE(End(p));
    // A path not terminated within its 260 bytes is refused as it stands.
    uint8_t record[kEntrySize] = {};
    std::memset(record, 'a', kPathSize);
    p.SendDriverMessage(kList, kListBegin, nullptr, 0);
    p.SendDriverMessage(kList, kListCheck, record, sizeof record);
    EXPECT_EQ(record[304] & kEntryAccepted, 0);
    EXPECT_FALSE(End(p));

    // Every message is in the journal, with its record decoded.
    std::vector<std::string> journal = p.Journal();
    ASSERT_FALSE(journal.empty());
    EXPECT_EQ(journal.front(), "open driver 'board'");
    EXPECT_NE(journal[2].find("3114 list flags=0x100000 check '" + good + "' vids in=0 out=" +
                              std::to_string(kSecond) + " list=0-" + std::to_string(kSecond)),
              std::string::npos)
        << journal[2];
    EXPECT_NE(test::ReadFile(test::InHome("journal.txt")).find("(path not terminated)"),
              std::string::npos);
}

// Two picture entries and a sound entry played onto the tape: every picture
// is the source's sample unchanged, the output switched off gives black, and
// the played list names what came from where.
TEST_F(BoardPlayerTest, PlayOutCopiesTheListedSamplesOntoTheTape) {
    BoardPlayer::Options o = Options();
    {
        BoardPlayer p(o);
        ASSERT_TRUE(p.Open("board"));
        EXPECT_EQ(Status(p, kStatusMode), kModeStopped);
        p.SendDriverMessage(kList, kListBegin, nullptr, 0);
        // Source frames 30-44, then 0-14.
        ASSERT_TRUE(Add(p, Make(good, kPictures, kSecond, kSecond * 3 / 2, 0)));
        ASSERT_TRUE(Add(p, Make(good, kPictures, 0, kSecond / 2, kSecond / 2)));
        ASSERT_TRUE(End(p));
        p.SendDriverMessage(kList, kListBegin, nullptr, 0);
        ASSERT_TRUE(Add(p, Make(good, kSound, 0, kSecond, 0)));
        ASSERT_TRUE(End(p));
        uint32_t on[4] = {0, 0, 8, 0};
        p.SendDriverMessage(kOutput, 0x40000, on, sizeof on);
        EXPECT_EQ(p.GetOutputMode(), IVelkAdvancedCtrl::kOutputOn);
        p.SendDriverMessage(kPlay, 0, nullptr, 0);
        ASSERT_TRUE(p.WaitUntilStopped(60000));
        EXPECT_EQ(Status(p, kStatusMode), kModeStopped);
        EXPECT_EQ(Status(p, kStatusPosition), 1000u);
        // Again from 0.5 s with the output off: black pictures.
        ASSERT_TRUE(p.SetOutputMode(IVelkAdvancedCtrl::kOutputOff));
        uint32_t seek[2] = {0, 500};
        p.SendDriverMessage(kSeek, 8, seek, sizeof seek);
        p.SendDriverMessage(kPlay, 0, nullptr, 0);
        ASSERT_TRUE(p.WaitUntilStopped(60000));
        p.Close();
        EXPECT_EQ(p.RecordError(), "");
    }
    AviFile tape, source;
    ASSERT_TRUE(tape.Open(o.recordPath)) << tape.Error();
    ASSERT_TRUE(source.Open(good));
    AviStream* v = tape.FindStream(kPictures, 0);
    AviStream* sv = source.FindStream(kPictures, 0);
    ASSERT_TRUE(v && sv);
    ASSERT_EQ(v->Length(), 45);
    EXPECT_EQ(v->Video()->width, 608);
    EXPECT_EQ(v->Rate(), 30);
    auto sample = [](AviStream* s, int64_t n) {
        uint32_t bytes = 0;
        EXPECT_TRUE(s->SampleBytes(n, bytes));
        std::vector<uint8_t> data(bytes);
        size_t got = 0;
        int64_t count = 0;
        EXPECT_TRUE(s->Read(n, 1, data.data(), data.size(), &got, &count));
        return data;
    };
    for (int64_t i = 0; i < 15; ++i) {
        EXPECT_EQ(sample(v, i), sample(sv, 30 + i)) << i;
        EXPECT_EQ(sample(v, 15 + i), sample(sv, i)) << i;
    }
    // The black pictures decode to black.
    // (All pictures decoded: the black ones are the board codec's own, which
    // ffmpeg takes as a change of format where they begin.)
    std::vector<uint8_t> all = test::FfmpegOutput(o.recordPath, "-f rawvideo -pix_fmt gray");
    const size_t size = 608u * 456u;
    ASSERT_EQ(all.size(), 45 * size) << test::ToolLog();
    std::vector<uint8_t> last(all.begin() + 40 * size, all.begin() + 41 * size);
    int brightest = 0;
    for (uint8_t b : last)
        brightest = std::max<int>(brightest, b);
    EXPECT_LE(brightest, 20);

    // The first second's sound is the source's first second, unchanged.
    AviStream* a = tape.FindStream(kSound, 0);
    AviStream* sa = source.FindStream(kSound, 0);
    ASSERT_TRUE(a && sa);
    std::vector<uint8_t> got(22050 * 4), want(22050 * 4);
    size_t n1 = 0, n2 = 0;
    int64_t c1 = 0, c2 = 0;
    ASSERT_TRUE(a->Read(a->Start(), 22050, got.data(), got.size(), &n1, &c1));
    ASSERT_TRUE(sa->Read(sa->Start(), 22050, want.data(), want.size(), &n2, &c2));
    EXPECT_EQ(c1, 22050);
    EXPECT_EQ(got, want);

    std::string played = test::ReadFile(BoardPlayer::PlayedListPath(o.recordPath));
    EXPECT_NE(played.find("\"frames\": 45"), std::string::npos) << played;
    EXPECT_NE(played.find("\"tapeStart\": 0, \"sourceStart\": 30, \"frames\": 15"),
              std::string::npos)
        << played;
    EXPECT_NE(played.find("\"tapeStart\": 15, \"sourceStart\": 0, \"frames\": 15"),
              std::string::npos)
        << played;
    EXPECT_NE(played.find("\"tapeStart\": 30, \"frames\": 15, \"why\": \"output off\""),
              std::string::npos)
        << played;
}

// Item 4 answers 526 only while the board plays; a pause stops it.
TEST_F(BoardPlayerTest, PlayingIsReportedOnlyWhilePlaying) {
    BoardPlayer::Options o = Options();
    o.fast = false; // by the clock: two seconds of pictures
    o.recordPath.clear();
    BoardPlayer p(o);
    ASSERT_TRUE(p.Open("board"));
    p.SendDriverMessage(kList, kListBegin, nullptr, 0);
    ASSERT_TRUE(Add(p, Make(good, kPictures, 0, 2 * kSecond, 0)));
    ASSERT_TRUE(End(p));
    p.SendDriverMessage(kPlay, 0, nullptr, 0);
    EXPECT_EQ(Status(p, kStatusMode), kModePlaying);
    p.SendDriverMessage(kPause, 0, nullptr, 0);
    EXPECT_EQ(Status(p, kStatusMode), kModeStopped);
    EXPECT_LT(Status(p, kStatusPosition), 2000u);
    // A closed driver answers nothing.
    p.Close();
    EXPECT_NE(p.SendDriverMessage(kPlay, 0, nullptr, 0), 0u);
}

// The journal, the tape and the tape's list are made afresh: a file that is
// there already, or a link, is left as it was and the failure is reported.
TEST_F(BoardPlayerTest, FilesAlreadyThereAreNeverWrittenOver) {
    std::string outside = test::InHome("outside.txt");
    std::ofstream(outside, std::ios::binary) << "someone else's\n";
    struct Case {
        const char* what;
        const char* planted; // the name that exists already
        bool link;
        bool journalFails;
    } cases[] = {
        {"journal", "journal.txt", false, true},
        {"journal as a link", "journal.txt", true, true},
        {"tape", "tape.avi", false, false},
        {"tape as a link", "tape.avi", true, false},
        {"tape's list", "tape.json", false, false},
        {"tape's list as a link", "tape.json", true, false},
    };
    for (const Case& c : cases) {
        for (const char* name : {"journal.txt", "tape.avi", "tape.json"})
            std::filesystem::remove(test::InHome(name));
        std::string planted = test::InHome(c.planted);
        if (c.link)
            std::filesystem::create_symlink(outside, planted);
        else
            std::ofstream(planted, std::ios::binary) << "someone else's\n";
        {
            BoardPlayer p(Options());
            EXPECT_EQ(p.JournalError().empty(), !c.journalFails) << c.what;
            ASSERT_TRUE(p.Open("board"));
            p.SendDriverMessage(kList, kListBegin, nullptr, 0);
            ASSERT_TRUE(Add(p, Make(good, kPictures, 0, kSecond, 0)));
            ASSERT_TRUE(End(p));
            p.SendDriverMessage(kPlay, 0, nullptr, 0);
            EXPECT_TRUE(p.WaitUntilStopped(10000));
            p.Close();
            EXPECT_EQ(p.RecordError().empty(), c.journalFails) << c.what;
        }
        EXPECT_EQ(std::filesystem::is_symlink(planted), c.link) << c.what;
        EXPECT_EQ(test::ReadFile(planted), "someone else's\n") << c.what;
        EXPECT_EQ(test::ReadFile(outside), "someone else's\n") << c.what;
    }
}

} // namespace
} // namespace orvik
