/*
 * Checks the edit-script parser: each good line must yield exactly one step whose compared fields
 * match a step built by the small helpers below, and each bad line must fail with a one-line
 * message containing the expected words and leave no steps behind. The helpers build on one
 * another (S sets only the verb, Placed adds a time and track, the rest add paths, ranges, amounts
 * or flags), so a case names only what it sets and everything else keeps the EditStep default.
 * Times are checked on their own through ParseScriptTime and MaxScriptTime, at the 30 fps standard
 * the fixture restores around every test and then after SetStandard(1), where the test expects 25.
 * A last check asks EditScriptHelp to name each listed command.
 */
#include "edit/EditScript.h"

#include "base/Timecode.h"

#include <gtest/gtest.h>

namespace orvik {

namespace {

using V = EditStep::Verb;

// A step with only the fields a case sets; the rest keep their defaults.
struct Good {
    // The text of one script line, as ParseEditScript receives it.
    const char* line;
    EditStep want;
};

// Base of every helper: a default step with only its verb set.
EditStep S(V verb) {
    EditStep s;
    s.verb = verb;
    return s;
}
// Track -1 is what the good cases expect when a line names no track; a track word maps to a
// number, e.g. "track video" to 0, "track graphic" or "title" to 1, "track sound" to 3, "track
// music" to 4.
EditStep Placed(V verb, Time at, int32_t track = -1) {
    EditStep s = S(verb);
    s.at = at;
    s.track = track;
    return s;
}
// from and to are the source's first and end frames, e.g. "1:00.00 1:02.15" gives 1800 and 1875 at
// 30 fps, since 62 seconds × 30 + 15 = 1875.
EditStep Scene(std::string path, Time from, Time to, Time at, int32_t track = -1) {
    EditStep s = Placed(V::InsertScene, at, track);
    s.path = std::move(path);
    s.from = from;
    s.to = to;
    return s;
}
// insert grab has the same shape as insert graphic and differs only by the verb passed in.
EditStep Graphic(std::string path, Time duration, Time at, int32_t track = -1,
                 V verb = V::InsertGraphic) {
    EditStep s = Placed(verb, at, track);
    s.path = std::move(path);
    s.duration = duration;
    return s;
}
// Leaves hasRange false; the ranged form in GoodLines is built by setting from, to and hasRange on
// top of this.
EditStep Sound(std::string path, Time at, int32_t track = -1) {
    EditStep s = Placed(V::InsertSound, at, track);
    s.path = std::move(path);
    return s;
}
// effect is the effect kind (0 to 19, as BadLines shows) and number goes to effectNumber.
EditStep Transition(int32_t effect, int32_t number, Time duration, Time at, int32_t track = -1) {
    EditStep s = Placed(V::InsertTransition, at, track);
    s.effect = effect;
    s.effectNumber = number;
    s.duration = duration;
    return s;
}
// track here is the CD track (1 to 99), not a timeline track; the step's track stays -1 because a
// cd line refuses a "track" word.
EditStep Cd(int32_t track, Time from, Time to, Time at) {
    EditStep s = Placed(V::InsertCd, at, -1);
    s.cdTrack = track;
    s.from = from;
    s.to = to;
    return s;
}
// Like cd, a midi line takes no track, so track stays -1.
EditStep Midi(std::string path, Time at) {
    EditStep s = Placed(V::InsertMidi, at, -1);
    s.path = std::move(path);
    return s;
}
// duration comes from the "for DURATION" part of "record voiceover at TIME for DURATION".
EditStep Voiceover(Time at, Time duration) {
    EditStep s = Placed(V::RecordVoiceover, at, -1);
    s.duration = duration;
    return s;
}
// amount is signed: "trim start -10" gives -10 and "trim end +1.00" gives 30.
EditStep Amount(V verb, Time amount) {
    EditStep s = S(verb);
    s.amount = amount;
    return s;
}
// The range is zero-based while scripts count clips from 1, so "select 2-5" becomes {1, 4} and
// "select 3" becomes {2, 2}.
EditStep Clips(V verb, int32_t first, int32_t last) {
    EditStep s = S(verb);
    s.range = {first, last};
    return s;
}
// step is the code for first, last, previous, next, previous-page and next-page, 0 to 5 in that
// order; extend comes from a trailing "extend".
EditStep Step(int32_t code, bool extend) {
    EditStep s = S(V::SelectStep);
    s.step = code;
    s.extend = extend;
    return s;
}
// A comment's words go into text; any other verb used here (save) puts its argument into path.
EditStep Text(V verb, std::string text) {
    EditStep s = S(verb);
    (verb == V::Comment ? s.text : s.path) = std::move(text);
    return s;
}
// A bare "reverse" and "reverse on" both give on = true.
EditStep Reverse(bool on) {
    EditStep s = S(V::Reverse);
    s.on = on;
    return s;
}

// SCOPED_TRACE labels every failing EXPECT below with the script line, so a mismatch names its
// case.
void ExpectSame(const EditStep& got, const EditStep& want, const std::string& line) {
    SCOPED_TRACE(line);
    EXPECT_EQ(got.verb, want.verb);
    EXPECT_EQ(got.path, want.path);
    EXPECT_EQ(got.text, want.text);
    EXPECT_EQ(got.from, want.from);
    EXPECT_EQ(got.to, want.to);
    EXPECT_EQ(got.duration, want.duration);
    EXPECT_EQ(got.at, want.at);
    EXPECT_EQ(got.amount, want.amount);
    EXPECT_EQ(got.track, want.track);
    EXPECT_EQ(got.effect, want.effect);
    EXPECT_EQ(got.effectNumber, want.effectNumber);
    EXPECT_EQ(got.cdTrack, want.cdTrack);
    EXPECT_EQ(got.range, want.range);
    EXPECT_EQ(got.step, want.step);
    EXPECT_EQ(got.extend, want.extend);
    EXPECT_EQ(got.on, want.on);
}

class EditScriptTest : public testing::Test {
protected:
    // Reset in both SetUp and TearDown so a standard changed by one test, as
    // TimesFollowTheFrameRate does with SetStandard(1), reaches no other.
    void SetUp() override { Timecode::Reset(); } // 30 frames per second
    void TearDown() override { Timecode::Reset(); }
};

TEST_F(EditScriptTest, GoodLines) {
    // Shared by two cases that differ only in the track; the lambda below copies it and adds track
    // 3.
    EditStep soundRange = Sound("/s/bang.wav", 40);
    soundRange.from = 15;
    soundRange.to = 45;
    soundRange.hasRange = true;
    // Worked times at 30 fps: ".05" is 5 frames, "00:00:02:10" is 2 × 30 + 10 = 70, "4:00" is 4
    // seconds = 120, and "1:00:00" reads as M:SS:FF = 1800, not as an hour.
    const Good kGood[] = {
        // Times: frames, H:MM:SS.FF forms, HH:MM:SS:FF forms, at 30 fps.
        {"insert scene tape.avi 0 90 at 0", Scene("tape.avi", 0, 90, 0)},
        {"insert scene tape.avi 1:00.00 1:02.15 at 4.00", Scene("tape.avi", 1800, 1875, 120)},
        {"insert scene tape.avi .05 0:00:01.00 at 00:00:02:10", Scene("tape.avi", 5, 30, 70)},
        {"insert scene tape.avi 4:00 1:00:00 at 1:00:00:00 track 0",
         Scene("tape.avi", 120, 1800, 108000, 0)},
        {"insert scene \"my tape.avi\" 0 10 track video at 5", Scene("my tape.avi", 0, 10, 5, 0)},
        {"  insert\tscene \"a \\\"b\\\" \\\\c\" 0 10 at 5  ", Scene("a \"b\" \\c", 0, 10, 5)},
        {"insert graphic /p/sun.bmp 90 at 15 track graphic", Graphic("/p/sun.bmp", 90, 15, 1)},
        {"insert graphic t.ttl 3.00 at 0 track title", Graphic("t.ttl", 90, 0, 1)},
        {"insert grab \"/p/Grab 0001.bmp\" 90 at 70",
         Graphic("/p/Grab 0001.bmp", 90, 70, -1, V::InsertGrab)},
        {"insert sound /s/bang.wav at 60", Sound("/s/bang.wav", 60)},
        {"insert sound /s/bang.wav 15 45 at 40 track 3",
         [&] {
             // A copy, so soundRange itself stays trackless for the next case.
             EditStep s = soundRange;
             s.track = 3;
             return s;
         }()},
        {"insert sound /s/bang.wav 15 45 at 40", soundRange},
        {"insert sound x.wav at 0 track music", Sound("x.wav", 0, 4)},
        {"insert transition 1 50500 30 at 70", Transition(1, 50500, 30, 70)},
        {"insert transition 19 0 1.00 at 2.00 track 1", Transition(19, 0, 30, 60, 1)},
        {"insert cd 2 1.00 3.00 at 30", Cd(2, 30, 90, 30)},
        {"insert cd 99 0 1 at 0", Cd(99, 0, 1, 0)},
        {"insert midi \"my tune.mid\" at 1:00.00", Midi("my tune.mid", 1800)},
        {"record voiceover at 30 for 2.00", Voiceover(30, 60)},
        {"select 3", Clips(V::SelectClips, 2, 2)},
        {"select 2-5", Clips(V::SelectClips, 1, 4)},
        {"select add 7", Clips(V::SelectAdd, 6, 6)},
        {"select add 1-1000000", Clips(V::SelectAdd, 0, 999999)},
        {"select toggle 1", Clips(V::SelectToggle, 0, 0)},
        {"select at 1:00.00", Placed(V::SelectAt, 1800)},
        {"select at 45 track sound", Placed(V::SelectAt, 45, 3)},
        {"select all", S(V::SelectAll)},
        {"select none", S(V::SelectNone)},
        {"select first", Step(0, false)},
        {"select last extend", Step(1, true)},
        {"select previous", Step(2, false)},
        {"select next extend", Step(3, true)},
        {"select previous-page", Step(4, false)},
        {"select next-page", Step(5, false)},
        {"delete", S(V::Delete)},
        {"cut", S(V::Cut)},
        {"copy", S(V::Copy)},
        {"copy to 300 track 1", Placed(V::CopyTo, 300, 1)},
        {"paste at 10.00", Placed(V::Paste, 300)},
        {"move to 0", Placed(V::Move, 0)},
        {"trim start 10", Amount(V::TrimStart, 10)},
        {"trim start -10", Amount(V::TrimStart, -10)},
        {"trim end +1.00", Amount(V::TrimEnd, 30)},
        {"trim overlap -12", Amount(V::OverlapTrim, -12)},
        {"trim transition -0:00:00:05", Amount(V::TransitionDuration, -5)},
        {"reset start", S(V::ResetStart)},
        {"reset end", S(V::ResetEnd)},
        {"split at 1:00.00", Placed(V::Split, 1800)},
        {"reverse", Reverse(true)},
        {"reverse on", Reverse(true)},
        {"reverse off", Reverse(false)},
        {"comment  the  best # part  ", Text(V::Comment, "the  best # part")},
        {"comment \"  padded \\\" \"", Text(V::Comment, "  padded \" ")},
        {"comment \"\"", Text(V::Comment, "")},
        {"comment", Text(V::Comment, "")},
        {"undo", S(V::Undo)},
        {"redo\r", S(V::Redo)},
        {"save", S(V::Save)},
        {"save \"/tmp/out dir/m.orv\"", Text(V::Save, "/tmp/out dir/m.orv")},
    };
    // A fresh script and error per case, so nothing left by one line can make another pass.
    for (const Good& g : kGood) {
        EditScript script;
        std::string error;
        // ASSERT, not EXPECT, so a failed parse stops before steps[0] is read.
        ASSERT_TRUE(ParseEditScript(g.line, script, error)) << g.line << ": " << error;
        ASSERT_EQ(script.steps.size(), 1u) << g.line;
        EXPECT_EQ(script.steps[0].line, 1);
        ExpectSame(script.steps[0], g.want, g.line);
    }
}

TEST_F(EditScriptTest, BadLines) {
    const std::pair<const char*, const char*> kBad[] = {
        {"frobnicate", "line 1: unknown command \"frobnicate\""},
        {"insert",
         "line 1: what to insert (scene, graphic, grab, sound, transition, cd or midi) expected"},
        {"insert cd 0 0 30 at 0", "CD track: \"0\" is not a number from 1 to 99"},
        {"insert cd 1 30 30 at 0", "the end frame must come after the first frame"},
        {"insert cd 1 0 30 at 0 track 4", "unexpected \"track\""},
        {"insert cd 1 0 30", "\"at TIME\" expected"},
        {"insert midi \"\" at 0", "the file name is empty"},
        {"insert midi a.mid at 0 track music", "unexpected \"track\""},
        {"record", "what to record (voiceover) expected"},
        {"record video at 0 for 10", "cannot record \"video\""},
        {"record voiceover at 0", "\"for DURATION\" expected"},
        {"record voiceover for 10", "\"at TIME\" expected"},
        {"record voiceover at 0 for 0", "the duration must not be 0"},
        {"record voiceover at 0 for 10 now", "unexpected \"now\""},
        {"insert movie x 0 1 at 0", "line 1: cannot insert \"movie\""},
        {"insert scene tape.avi 0 90", "line 1: \"at TIME\" expected"},
        {"insert scene tape.avi 90 90 at 0", "the end frame must come after the first frame"},
        {"insert scene tape.avi 0 at 0", "line 1: end frame: \"at\" is not a time"},
        {"insert scene \"\" 0 9 at 0", "the file name is empty"},
        {"insert scene tape.avi 0 9 at -5", "line 1: time: \"-5\" is not a time here"},
        {"insert scene tape.avi 0 9 at 0 track 2", "unknown track \"2\""},
        {"insert scene tape.avi 0 9 at 0 at 5", "unexpected \"at\""},
        {"insert graphic p.bmp 0 at 0", "the duration must not be 0"},
        {"insert sound s.wav 10 at 0", "end frame: \"at\" is not a time"},
        {"insert transition 20 1 30 at 0", "effect kind: \"20\" is not a number from 0 to 19"},
        {"insert transition -1 1 30 at 0", "effect kind: \"-1\" is not a number"},
        {"insert transition 1 1 0 at 0", "the duration must not be 0"},
        {"select", "which clips?"},
        {"select 0", "clip \"0\": a clip number from 1"},
        {"select 5-2", "clip range \"5-2\" runs backwards"},
        {"select 2-", "clip \"2-\""},
        {"select x", "clip \"x\""},
        {"select 1000001", "clip \"1000001\""},
        {"select all now", "unexpected \"now\""},
        {"select 1 3", "unexpected \"3\""},
        {"select add", "clip expected"},
        {"select toggle 2-3", "toggle takes one clip"},
        {"select add all", "clip \"all\""},
        {"select next sideways", "unexpected \"sideways\""},
        {"select at", "time expected"},
        {"delete 3", "unexpected \"3\""},
        {"copy at 5", "\"to TIME\" expected"},
        {"paste", "\"at TIME\" expected"},
        {"move 5", "\"to TIME\" expected"},
        {"trim", "start, end, overlap or transition expected"},
        {"trim middle 5", "trim \"middle\": start, end, overlap or transition"},
        {"trim start", "amount expected"},
        {"trim start 0", "the amount must not be 0"},
        {"trim start -0:00.00", "the amount must not be 0"},
        {"trim end ++5", "amount: \"++5\" is not a time"},
        {"reset both", "reset \"both\": start or end"},
        {"split 40", "\"at TIME\" expected"},
        {"split at 40 track 1", "unexpected \"track\""},
        {"reverse sideways", "unexpected \"sideways\""},
        {"comment \"open", "a quoted word is not closed"},
        {"comment \"a\" b", "unexpected \"b\" after the quoted comment"},
        {"save a b", "unexpected \"b\""},
        {"save \"\"", "the file name is empty"},
        {"insert scene \"a\"b 0 1 at 0", "a blank must follow a quoted word"},
        {"insert scene a\"b 0 1 at 0", "a quote inside a word"},
        {"insert scene \"a\\nb\" 0 1 at 0", "a backslash in quotes must be followed by"},
        {"undo\x01", "control character \"\\x01\" in the line"},
        // Times.
        {"move to 1:60.00", "seconds must be below 60"},
        {"move to 1:60:00.00", "minutes must be below 60"},
        {"move to 1.30", "frames must be below 30"},
        {"move to .30", "frames must be below 30"},
        {"move to 1:02:03:04:05", "is not a time"},
        {"move to 1..2", "is not a time"},
        {"move to 1.2.3", "is not a time"},
        {"move to 1:.5", "is not a time"},
        {"move to 5.", "is not a time"},
        {"move to :5", "is not a time"},
        {"move to 1e5", "is not a time"},
        {"move to 100:00:00.00", "is longer than 99:59:59.29"},
        {"move to 10800000", "is longer than 99:59:59.29"},
        {"move to 99999999999999999999", "is too long a time"},
        {"trim start -", "is not a time"},
    };
    // Every refusal must contain the expected words, fit on one line and leave steps empty.
    for (const auto& [line, want] : kBad) {
        EditScript script;
        std::string error;
        EXPECT_FALSE(ParseEditScript(line, script, error)) << line;
        EXPECT_NE(error.find(want), std::string::npos) << line << " gave: " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_TRUE(script.steps.empty());
    }
}

TEST_F(EditScriptTest, LinesAreCountedAcrossBlanksAndComments) {
    EditScript script;
    std::string error;
    ASSERT_TRUE(
        ParseEditScript("# a movie\n\n   \t\nselect 1\r\n  # again\ndelete\nundo", script, error))
        << error;
    ASSERT_EQ(script.steps.size(), 3u);
    EXPECT_EQ(script.steps[0].line, 4);
    EXPECT_EQ(script.steps[1].line, 6);
    EXPECT_EQ(script.steps[2].line, 7);

    // The first bad line is the one named, and nothing is returned.
    script.steps.push_back(S(V::Undo));
    // The Undo pushed just before shows that a failing parse empties steps, not merely adds none;
    // of the two bad lines, 4 and 5, only the first is named.
    EXPECT_FALSE(ParseEditScript("select 1\n\ndelete\ntrim start 0\nfrobnicate\n", script, error));
    EXPECT_EQ(error, "line 4: the amount must not be 0");
    EXPECT_TRUE(script.steps.empty());

    // Empty text is a valid script with no steps.
    EXPECT_TRUE(ParseEditScript("", script, error));
    EXPECT_TRUE(script.steps.empty());
}

TEST_F(EditScriptTest, TimesFollowTheFrameRate) {
    Time t = 0;
    std::string error;
    // Every form the program shows reads back as the time it showed.
    for (Time v : {0, 1, 29, 30, 59, 1799, 1800, 107999, 108000, 1234567}) {
        for (const std::string& text :
             {Timecode::Format(v), Timecode::FormatShort(v), Timecode::FormatTimecode(v, 30, true),
              Timecode::FormatTimecode(v, 30, false), std::to_string(v)}) {
            ASSERT_TRUE(ParseScriptTime(text, false, t, error)) << text << ": " << error;
            EXPECT_EQ(t, v) << text;
        }
        // With the second argument true a leading minus is taken and negates the time; with false,
        // "at -5" is refused in BadLines.
        ASSERT_TRUE(ParseScriptTime("-" + Timecode::Format(v), true, t, error)) << error;
        EXPECT_EQ(t, -v);
    }
    // At 25 frames per second 1.24 is one second and 24 frames; 1.25 is not.
    Timecode::SetStandard(1);
    // At 25 fps "1.24" is 1 × 25 + 24 = 49 frames, and "1.25" fails because frames must be below
    // 25.
    ASSERT_TRUE(ParseScriptTime("1.24", false, t, error));
    EXPECT_EQ(t, 49);
    EXPECT_FALSE(ParseScriptTime("1.25", false, t, error));
    // Just under 100 hours: 100 × 3600 × 25 - 1 = 8,999,999 frames; at 30 fps the limit is
    // 10,799,999, which is why "10800000" is refused in BadLines.
    EXPECT_EQ(MaxScriptTime(), 100 * 3600 * 25 - 1);
    ASSERT_TRUE(ParseScriptTime("99:59:59.24", false, t, error));
    EXPECT_EQ(t, MaxScriptTime());
}

// Only the forms the README gives, each with two digits of frames: "3.5"
// could be 3 seconds and 5 frames or three and a half seconds, and is
// refused; every refusal names the forms there are.
TEST_F(EditScriptTest, TimesTakeOnlyTheFormsGivenWithTwoDigitsOfFrames) {
    Time t = 0;
    std::string error;
    // Worked values at 30 fps: "3.05" is 3 × 30 + 5 = 95, "90.00" is 2700, and "75:00.00" is 75
    // minutes = 135000.
    const std::pair<const char*, Time> kGood[] = {
        {"95", 95},        {"3.05", 95},         {"3.15", 105},          {".05", 5},
        {"1:02.15", 1875}, {"01:02.15", 1875},   {"0:01:02.15", 1875},   {"4:00", 120},
        {"04:00", 120},    {"1:02:15", 1875},    {"00:01:02:15", 1875},  {"0", 0},
        {"90.00", 2700},   {"75:00.00", 135000}, {"1:00:00:00", 108000},
    };
    for (const auto& [text, want] : kGood) {
        ASSERT_TRUE(ParseScriptTime(text, false, t, error)) << text << ": " << error;
        EXPECT_EQ(t, want) << text;
    }
    // Refused for one or three digits where two are needed ("3.5", "3.005", "1:2.15", "4:0"), for
    // a missing part ("3.", ":05"), or for mixing the dot and colon forms ("1:02:3.04").
    const char* kBad[] = {"3.5",   "3.50",   "3.005", "1:2.15", "1:02.1",   "4:0",
                          "4:000", "1:2:15", "3.",    ":05",    "1:02:3.04"};
    // Whatever the fault, the message must list all five accepted forms.
    for (const char* text : kBad) {
        EXPECT_FALSE(ParseScriptTime(text, false, t, error)) << text << " read as " << t;
        for (const char* form : {"frames (95)", "H:MM:SS.FF", "S.FF", "H:MM:SS:FF", "S:FF"})
            EXPECT_NE(error.find(form), std::string::npos) << text << " gave: " << error;
    }
    // "3.5" fails on its digit count, while "3.50" has two digits and fails only because 50 is not
    // below 30.
    ASSERT_FALSE(ParseScriptTime("3.5", false, t, error));
    EXPECT_NE(error.find("two digits"), std::string::npos) << error;
    ASSERT_FALSE(ParseScriptTime("3.50", false, t, error));
    EXPECT_NE(error.find("frames must be below 30"), std::string::npos) << error;
    // The same in a script: nothing of it is returned.
    EditScript script;
    EXPECT_FALSE(ParseEditScript("select 1\nsplit at 3.5\n", script, error));
    // rfind with position 0 tests for a prefix: the message must begin with the line number and
    // the word refused.
    EXPECT_EQ(error.rfind("line 2: time: \"3.5\" is not a time", 0), 0u) << error;
    EXPECT_TRUE(script.steps.empty());
}

// The help text must contain each command named here.
TEST_F(EditScriptTest, HelpNamesEveryCommand) {
    std::string help = EditScriptHelp();
    for (const char* word : {"insert scene",
                             "insert graphic",
                             "insert sound",
                             "insert transition",
                             "select at",
                             "select all",
                             "delete",
                             "cut",
                             "copy",
                             "paste",
                             "move",
                             "trim start",
                             "trim end",
                             "trim overlap",
                             "trim transition",
                             "reset",
                             "split",
                             "reverse",
                             "comment",
                             "undo",
                             "redo",
                             "save"})
        EXPECT_NE(help.find(word), std::string::npos) << word;
}

} // namespace

} // namespace orvik
