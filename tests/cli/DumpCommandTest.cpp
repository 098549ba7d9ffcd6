// `orvik dump`, run as the program, on a project saved here.
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "model/Scene.h"
#include "model/Transition.h"
#include "model/VolumeList.h"
#include "model/wipes/BitmapWipe.h"
#include "model/wipes/BlindsWipe.h"
#include "model/wipes/CheckerboardWipe.h"
#include "model/wipes/CircleWipe.h"
#include "model/wipes/ClockWipe.h"
#include "model/wipes/DiagonalWipe.h"
#include "model/wipes/DiamondWipe.h"
#include "model/wipes/HorizontalSnake.h"
#include "model/wipes/HorizontalStreak.h"
#include "model/wipes/MatrixWipe.h"
#include "model/wipes/PatternWipe.h"
#include "model/wipes/RectangleWipe.h"
#include "model/wipes/SlatsWipe.h"
#include "model/wipes/SpiralWipe.h"
#include "model/wipes/VerticalSnake.h"
#include "model/wipes/VerticalStreak.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <set>

namespace orvik {

namespace {

// Builds the sample that both dump tests read. It has two scenes of one tape on track 0 with a
// transition between them, and a pinned graphic on track 1 that carries a volume list. A failed
// save is only recorded, so the path is returned either way and the dump run then shows the
// failure.
std::string SaveSample() {
    RefPtr<Movie> movie = new Movie;
    // The clip is returned after it is added, so the caller can still set it selected or pinned.
    auto add = [&](Asset* a, Time start, int track) {
        RefPtr<Clip> c = new Clip(a, start, track);
        movie->GetClipList()->Add(c.get());
        return c;
    };
    add(new Scene(test::InHome("tape.avi"), 30, 100), 0, 0)->SetSelected(true);
    add(new Transition(2, 7), 80, 0);
    add(new Scene(test::InHome("tape.avi"), 200, 50), 80, 0);
    RefPtr<Clip> title = add(new GraphicAsset(test::InHome("t.bmp"), 60, 0), 20, 1);
    title->SetPinned(true);
    // The level 700 given here is read back as the graphic clip's first volume point.
    RefPtr<VolumeList> v = new VolumeList(60);
    v->AddVolumeSetting(VolumeSetting(700, 5));
    title->SetVolumeList(v.get());
    // These become the viewStart and viewSpan lines, apart from the clips' own times.
    movie->SetViewRange(10, 300);
    std::string path = test::InHome("sample.orv");
    EXPECT_TRUE(movie->SaveToFile(path));
    return path;
}

} // namespace

// The expected table traces the sample: track 0 clips print first without a heading, and the
// graphic follows under "Track: 1" with its number continuing at 4. Duration 130 is where track 0
// ends, the second scene's start 80 plus its 50 frames; the graphic ends at 80 and adds nothing. A
// '*' after the number marks the selected clip, and an '@' after the start marks the pinned one.
TEST(DumpCommand, PrintsTheViewAndTheClipTable) {
    std::string path = SaveSample();
    test::ProgramResult r = test::RunOrvik({"dump", path});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(
        r.out,
        "Path: " + path +
            "\n"
            "viewStart: 10\n"
            "viewSpan: 300\n"
            "Duration: 130\n"
            "SEQ   Movie Start   Duration   Trim Start  Clip Start   Duration  Type\n"
            "  1*          0         100          30          30         100    Scene\n"
            "  2          80           0           0           0           0    Transition\n"
            "  3          80          50         200         200          50    Scene\n"
            "Track: 1\n"
            "  4          20@         60           0           0          60    GraphicAsset\n");
}

// The JSON form lists clips in the same order as the table's numbers, so index 3 is the pinned
// graphic. Each clip names its asset by an index into "assets", and scene assets point into
// "tapes".
TEST(DumpCommand, JsonHoldsEverySavedField) {
    std::string path = SaveSample();
    test::ProgramResult r = test::RunOrvik({"dump", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out);
    EXPECT_EQ(doc["path"], path);
    EXPECT_EQ(doc["viewSpan"], 300.0);
    ASSERT_EQ(doc["clips"].size(), 4u);
    EXPECT_EQ(doc["clips"][0]["selected"], true);
    EXPECT_EQ(doc["clips"][3]["pinned"], true);
    EXPECT_EQ(doc["clips"][3]["volumeList"]["points"][0]["level"], 700);
    // The two scenes of one file share one tape.
    int a0 = doc["clips"][0]["asset"], a2 = doc["clips"][2]["asset"];
    EXPECT_EQ(doc["assets"][a0]["tape"], doc["assets"][a2]["tape"]);
    // Both scenes come from tape.avi, so a single tape entry is expected.
    EXPECT_EQ(doc["tapes"].size(), 1u);
    int t = doc["clips"][1]["asset"];
    EXPECT_EQ(doc["assets"][t]["class"], "Transition");
    // The 7 is the second argument of Transition(2, 7) in the sample.
    EXPECT_EQ(doc["assets"][t]["fields"]["effectNumber"], 7);
}

// Each wipe class is saved in its own 10-frame clip and its JSON fields are compared in order.
// Using ordered_json makes a field that is written out of order fail the test, and not only a
// wrong value.
TEST(DumpCommand, JsonHoldsTheSavedFieldsOfEveryWipeKind) {
    using nlohmann::ordered_json;
    // Each wipe with the fields it was made with, in the order they are saved
    // after the transition's and the wipe's own.
    struct Case {
        Wipe* wipe;
        ordered_json own;
    };
    // This wipe is made before the table so that SetNoZero can be called on it. It sits at index
    // 5, which is what the final check of assets[5] depends on.
    RefPtr<Wipe> noZero = new DiagonalWipe(6339, 0.6, 0.62, 3);
    noZero->SetNoZero(true);
    // The pointers from new stay raw here. The RefPtr in keep is what holds each one alive for the
    // rest of the test.
    const std::vector<Case> cases = {
        {new Wipe(6400, 0.25, 0.75), ordered_json::object()},
        {new RectangleWipe(6327, 0.375, 0.625, 17, 100, 200, 300, 400, 1),
         {{"startLeft", 100},
          {"startTop", 200},
          {"startRight", 300},
          {"startBottom", 400},
          {"closing", 1},
          {"code", 17}}},
        {new CircleWipe(6343, 0.6, 0.62), ordered_json::object()},
        {new DiamondWipe(6341, 0.61, 0.63), ordered_json::object()},
        {new ClockWipe(6367, 0.375, 0.625), ordered_json::object()},
        {noZero.get(), {{"corner", 3}}},
        {new MatrixWipe(6361, 0.6, 0.75, 180, 120), {{"columns", 180}, {"rows", 120}}},
        {new BlindsWipe(6347, 0.5, 0.5, 12, 1), {{"count", 12}, {"invert", 1}}},
        {new SlatsWipe(6349, 0.45, 0.5, 9, 1), {{"count", 9}, {"invert", 1}}},
        {new HorizontalStreak(6351, 0.625, 0.875, 8, 3), {{"bands", 8}, {"flags", 3}}},
        {new VerticalStreak(6353, 0.0, 0.667, 7, 2), {{"bands", 7}, {"flags", 2}}},
        {new HorizontalSnake(6355, 0.4, 0.8, 5, 1), {{"bands", 5}, {"flags", 1}}},
        {new VerticalSnake(6357, 0.4, 0.8, 6, 3), {{"bands", 6}, {"flags", 3}}},
        {new CheckerboardWipe(6366, 0.5, 0.5, 32, 24, 1),
         {{"columns", 32}, {"rows", 24}, {"flags", 1}}},
        {new SpiralWipe(50533, 0.55, 0.6, 1, 20, 19), {{"mode", 1}, {"turns", 20}, {"arms", 19}}},
        {new BitmapWipe(0, 0.55, 0.7, "/w/wipe_Stars.bmp", 140),
         {{"path", "/w/wipe_Stars.bmp"}, {"resourceNumber", 140}}},
        {new PatternWipe(6342, 0.6, 0.62, 117), {{"path", ""}, {"resourceNumber", 117}}},
        {PatternWipe::FromFile("/w/heart.drawing"),
         {{"path", "/w/heart.drawing"}, {"resourceNumber", 0}}},
    };
    RefPtr<Movie> movie = new Movie;
    // keep takes a reference to each wipe before any clip does, so cases[i].wipe can still be read
    // in the check loop below.
    std::vector<RefPtr<Wipe>> keep;
    Time at = 0;
    for (const Case& c : cases) {
        keep.push_back(c.wipe);
        RefPtr<Clip> clip = new Clip(c.wipe, at, 0);
        // The clips lie back to back at 0, 10, 20 and so on. The wipe's own start and duration
        // stay 0, as the expected fields show.
        clip->SetDuration(10);
        movie->GetClipList()->Add(clip.get());
        at += 10;
    }
    std::string path = test::InHome("wipes.orv");
    ASSERT_TRUE(movie->SaveToFile(path));

    test::ProgramResult r = test::RunOrvik({"dump", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    ordered_json doc = ordered_json::parse(r.out);
    ASSERT_EQ(doc["clips"].size(), cases.size());
    std::set<std::string> classes;
    for (size_t i = 0; i < cases.size(); ++i) {
        const Wipe& w = *cases[i].wipe;
        // These are the fields that every transition asset saves, in their saved order.
        // effectNumber, the picon values and noZero are taken from the wipe object, so each case
        // is checked against what it was made with.
        ordered_json want = {{"fileName", ""},
                             {"start", 0},
                             {"duration", 0},
                             {"workingFile", 0},
                             {"effect", 3},
                             {"effectNumber", w.GetEffectNumber()},
                             {"piconLow", w.GetPiconLow()},
                             {"piconHigh", w.GetPiconHigh()},
                             {"noZero", w.GetNoZero() ? 1 : 0}};
        // A wipe's own fields are appended after the common ones. An empty object leaves only the
        // common list.
        for (auto& [name, value] : cases[i].own.items())
            want[name] = value;
        const ordered_json& asset = doc["assets"][doc["clips"][i]["asset"].get<size_t>()];
        // The class name must equal the one the runtime class reports for the object that was
        // saved.
        EXPECT_EQ(asset["class"], w.GetRuntimeClass()->className);
        EXPECT_EQ(asset["kind"], 1);
        EXPECT_EQ(asset["fields"], want) << asset["fields"].dump() << "\n" << want.dump();
        classes.insert(asset["class"].get<std::string>());
    }
    // There are 18 cases but 17 classes, because PatternWipe appears twice: once from its
    // constructor and once from FromFile.
    EXPECT_EQ(classes.size(), 17u); // the base and every kind
    // This relies on assets being listed in clip order, so asset 5 is the DiagonalWipe that had
    // SetNoZero called on it.
    EXPECT_EQ(doc["assets"][5]["fields"]["noZero"], 1);
}

TEST(DumpCommand, Latin1TextsGiveValidJsonAndSaySo) {
    // A file name and a comment written by a program that stores Latin-1.
    const std::string latin1 = "caf\xe9 \xe0 la plage";
    RefPtr<Movie> movie = new Movie;
    RefPtr<Clip> clip = new Clip(new Scene(test::InHome(latin1 + ".avi"), 0, 100), 0, 0);
    clip->SetComment(latin1);
    movie->GetClipList()->Add(clip.get());
    std::string path = test::InHome("plage.orv");
    ASSERT_TRUE(movie->SaveToFile(path));

    test::ProgramResult r = test::RunOrvik({"dump", "--json", path});
    ASSERT_EQ(r.status, 0) << r.err;
    nlohmann::json doc = nlohmann::json::parse(r.out); // throws on bytes that are not UTF-8
    // Each byte above 0x7F becomes the three UTF-8 bytes of U+FFFD. For example, "caf\xe9" turns
    // into "caf" followed by those three bytes.
    const std::string shown = "caf\xef\xbf\xbd \xef\xbf\xbd la plage";
    EXPECT_EQ(doc["clips"][0]["comment"], shown);
    EXPECT_EQ(doc["tapes"][0]["fileName"], test::InHome(shown + ".avi"));
    EXPECT_NE(r.err.find("not UTF-8"), std::string::npos) << r.err;
    // The comment and the file name share a single warning line, however many texts are bad.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // The text form prints the path's bytes as they are, and says nothing.
    r = test::RunOrvik({"dump", path});
    ASSERT_EQ(r.status, 0) << r.err;
    // The text form gives no warning because it does not convert the bytes.
    EXPECT_EQ(r.err, "");
}

// A file that exists but is not a project must fail with exactly one error line that says it
// cannot open the file. A missing file is only checked for a nonzero status.
TEST(DumpCommand, ANonProjectFailsWithOneLine) {
    std::string junk = test::InHome("junk.orv");
    FILE* f = fopen(junk.c_str(), "w");
    fputs("not a project", f);
    fclose(f);
    test::ProgramResult r = test::RunOrvik({"dump", junk});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find("cannot open"), std::string::npos);
    r = test::RunOrvik({"dump", test::InHome("missing.orv")});
    EXPECT_NE(r.status, 0);
}

} // namespace orvik
