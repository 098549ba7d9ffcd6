// What wipes take from outside: pictures for bitmap wipes, drawings for
// pattern wipes, and the picons and names of the resource libraries.
#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "imaging/Dib.h"
#include "model/Clip.h"
#include "model/wipes/BitmapWipe.h"
#include "model/wipes/CircleWipe.h"
#include "model/wipes/PatternWipe.h"
#include "model/wipes/WipePresets.h"
#include "platform/fs/Places.h"
#include "platform/gdi/VectorDrawing.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace orvik;
using namespace orvik::test;

namespace {

// Reads the first byte at a pixel, which is the level in an 8-bit image.
int At(const Dib& d, int x, int y) {
    return *d.PixelAddress(x, y);
}

// Searches the whole log file, so a line written by any earlier step of the same test also counts.
bool Logged(const std::string& line) {
    return ReadFile(LogPath()).find(line) != std::string::npos;
}

// The application's libraries for one test.
class WithLibraries : public testing::Test {
protected:
    // Opens the log, loads the US libraries for an 800 x 600 screen, and registers them both as
    // current and with Dib, so resource pictures and texts can be found.
    void SetUp() override {
        OpenLog(Home(), 0);
        ASSERT_TRUE(libraries.Load("US", 1, 800, 600));
        ResourceLibraries::SetCurrent(&libraries);
        Dib::SetResourceLibraries(&libraries);
    }
    // Unregisters the libraries before the member holding them is destroyed, so no later test
    // reaches them.
    void TearDown() override {
        Dib::SetResourceLibraries(nullptr);
        ResourceLibraries::SetCurrent(nullptr);
    }
    // Owned by the fixture; lives from SetUp to the end of the test.
    ResourceLibraries libraries;
};

// A 24-bit picture file: dark on the left, light on the right.
std::string GradientFile(const std::string& name, int w, int h) {
    RefPtr<Dib> d = new Dib;
    d->Create(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = d->PixelAddress(x, y);
            // Grey level x * 255 / (w - 1): for w = 17 that gives 0 at x = 0, 127 at x = 8 and 255
            // at x = 16. The width must be at least 2.
            p[0] = p[1] = p[2] = static_cast<uint8_t>(x * 255 / (w - 1));
        }
    std::string path = InHome(name);
    d->SaveToFile(path);
    return path;
}

} // namespace

TEST_F(WithLibraries, PlainTransitionsShowTheirRecolouredPiconAndName) {
    for (const RefPtr<Transition>& t : Transition::AlbumEffects()) {
        RefPtr<Dib> picon = new Dib;
        // CreatePicon returns 1 on success, and the picon comes back as an 8-bit image.
        ASSERT_EQ(t->CreatePicon(picon.get(), nullptr, 0), 1) << t->GetEffectNumber();
        EXPECT_EQ(picon->BitCount(), 8);
        const RgbQuad* table = picon->ColorTable();
        // Entry 1 was the album's light blue, 2 its middle blue, 3 its dark.
        EXPECT_EQ((std::vector<int>{table[1].red, table[1].green, table[1].blue}),
                  (std::vector<int>{159, 249, 196}));
        EXPECT_EQ((std::vector<int>{table[2].red, table[2].green, table[2].blue}),
                  (std::vector<int>{88, 178, 124}));
        EXPECT_EQ((std::vector<int>{table[3].red, table[3].green, table[3].blue}),
                  (std::vector<int>{30, 120, 67}));
        EXPECT_FALSE(t->GetName().empty());
        // Each album effect has a name of its own, not the text of resource 50311.
        EXPECT_NE(t->GetName(), ResourceText(50311));
    }
    RefPtr<Transition> unknown = new Transition(1, 7777);
    RefPtr<Dib> picon = new Dib;
    // An effect number with no bitmap returns 0 and logs the missing resource. Its name then falls
    // back to the class name.
    EXPECT_EQ(unknown->CreatePicon(picon.get(), nullptr, 0), 0);
    EXPECT_TRUE(Logged("Transition::CreatePicon: could not load bitmap resource 7777\n"));
    EXPECT_EQ(unknown->GetName(), "Transition");
    EXPECT_EQ(Transition::AlbumEffects().size(), 10u);
}

// With no picon bitmap, the picon is the circle's pattern cut to sixteen levels, 0 to 15.
// Reversing swaps centre and corner; selecting changes only the colour of the top level.
TEST_F(WithLibraries, AWipeWithoutPiconBitmapCutsSixteenLevelsFromItsPattern) {
    RefPtr<CircleWipe> wipe = new CircleWipe(6343, 0.6, 0.62);
    RefPtr<Clip> clip = new Clip(wipe.get(), 0, 0);
    struct Case {
        bool reversed, selected;
        int centre, corner;
        uint32_t highlight;
    };
    const Case cases[] = {
        {false, false, 15, 0, Wipe::kPiconHighlight},
        {true, false, 0, 15, Wipe::kPiconHighlight},
        {false, true, 15, 0, Wipe::kPiconSelectedHighlight},
    };
    for (const Case& c : cases) {
        clip->SetReversed(c.reversed);
        clip->SetSelected(c.selected);
        RefPtr<Dib> picon = new Dib;
        picon->Create(40, 30, 24);
        ASSERT_EQ(wipe->CreatePicon(picon.get(), clip.get(), 0), 1);
        EXPECT_EQ(picon->BitCount(), 8);
        EXPECT_EQ(picon->Width(), 40);
        // Unreversed, the centre is at the top level 15 and the corner at 0.
        EXPECT_EQ(At(*picon, 20, 15), c.centre);
        EXPECT_EQ(At(*picon, 0, 0), c.corner);
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 40; ++x)
                ASSERT_LE(At(*picon, x, y), 15);
        const RgbQuad* table = picon->ColorTable();
        EXPECT_EQ(table[0].red + table[0].green + table[0].blue, 0);
        // Entry 15 of the colour table holds the highlight, which differs when the clip is
        // selected.
        EXPECT_EQ(Rgb(table[15].red, table[15].green, table[15].blue), c.highlight);
        // Entries past the sixteen-level ramp keep a value of their own, 192 in red.
        EXPECT_EQ(table[200].red, 192); // past the ramp
    }
    // Between the thresholds (153 and 158 of 256) the levels climb.
    EXPECT_EQ(wipe->GetName(), "Circle");
}

TEST_F(WithLibraries, PatternWipesPlayTheTwoDrawingsOfTheLibrary) {
    // Drawings 117 and 118 each cover the full range, are near 255 at the centre, and fall moving
    // outward along the middle row.
    for (int32_t number : {117, 118}) {
        RefPtr<PatternWipe> wipe = new PatternWipe(6342, 0.6, 0.62, number);
        RefPtr<Dib> p = wipe->MakePattern(160, 120, 1.0);
        ASSERT_TRUE(p);
        int highest = 0, lowest = 255;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 160; ++x) {
                highest = std::max(highest, At(*p, x, y));
                lowest = std::min(lowest, At(*p, x, y));
            }
        EXPECT_EQ(highest, 255) << number;
        EXPECT_LE(lowest, 2) << number;
        EXPECT_GE(At(*p, 80, 60), 240) << number;
        // Moving out from the centre the levels fall (give or take the
        // pixels of the smallest, jagged shapes).
        for (int x = 90; x < 160; x += 10)
            ASSERT_LE(At(*p, x, 60), At(*p, x - 10, 60) + 2) << number << " at " << x;
        // Across 60 pixels the fall must be real, not just within that allowance.
        EXPECT_LT(At(*p, 150, 60), At(*p, 90, 60)) << number;
    }
    // Drawing 119 is not in the library. The pattern stays at the fill 205 and the failure is
    // logged.
    RefPtr<PatternWipe> missing = new PatternWipe(6342, 0.6, 0.62, 119);
    RefPtr<Dib> p = missing->MakePattern(32, 24, 1.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(At(*p, 5, 5), 205);
    EXPECT_TRUE(Logged("Can't find emf resource\n"));
}

TEST(PatternWipe, TheCoveringScaleOfASquareIsOne) {
    VectorDrawing square;
    // Parse takes the text's length without its terminating zero.
    const char text[] = "ORVIK-DRAWING 1\nframe 0 0 100 100\nrectangle 0 0 100 100\n";
    ASSERT_TRUE(square.Parse(reinterpret_cast<const uint8_t*>(text), sizeof text - 1));
    // A square the frame's width covers a 4:3 frame at scale 1; a circle
    // needs the diagonal: 5/4 of the width, within 1 %.
    EXPECT_NEAR(PatternWipe::CoveringScale(square, 80, 60, 1.0), 1.0, 0.011);
    VectorDrawing circle;
    const char round[] = "ORVIK-DRAWING 1\nframe 0 0 100 100\nellipse 0 0 100 100\n";
    ASSERT_TRUE(circle.Parse(reinterpret_cast<const uint8_t*>(round), sizeof round - 1));
    EXPECT_NEAR(PatternWipe::CoveringScale(circle, 80, 60, 1.0), 1.25, 0.03);
    // From a drawing file.
    std::string path = InHome("round.drawing");
    // The circle text is written to a file so FromFile can read it. The wipe's name is the file's
    // full path.
    std::ofstream(path) << round;
    RefPtr<PatternWipe> wipe = PatternWipe::FromFile(path);
    RefPtr<Dib> p = wipe->MakePattern(80, 60, 1.0);
    EXPECT_GE(At(*p, 40, 30), 250);
    EXPECT_EQ(wipe->GetName(), path);
}

// A 17 x 9 gradient drawn at twice its size. File pictures are inverted, so the dark left side
// becomes 255 and the light right side 0, and levels never rise from left to right.
TEST(BitmapWipe, APictureFileIsScaledToGreyAndInverted) {
    OpenLog(Home(), 0);
    std::string path = GradientFile("wipe_Dawn.bmp", 17, 9);
    RefPtr<BitmapWipe> wipe = new BitmapWipe(0, 0.55, 0.7, path, 0);
    RefPtr<Dib> p = wipe->MakePattern(34, 18, 1.0);
    ASSERT_TRUE(p);
    // Dark on the left of the file turns first: 255 there, 0 on the right.
    EXPECT_EQ(At(*p, 0, 9), 255);
    EXPECT_EQ(At(*p, 33, 9), 0);
    for (int x = 1; x < 34; ++x)
        ASSERT_LE(At(*p, x, 4), At(*p, x - 1, 4)) << x;
    // The name is the file name without its wipe_ prefix and .bmp ending.
    EXPECT_EQ(wipe->GetName(), "Dawn");
}

TEST(BitmapWipe, AMissingFileIsLookedForInTheWipeFolder) {
    OpenLog(Home(), 0);
    std::string folder = InHome("Wipes");
    Places::EnsureFolder(folder);
    BitmapWipe::SetWipeFolder(folder);
    GradientFile("Wipes/wipe_Dusk.bmp", 8, 8);
    // The given path does not exist, so the file of the same name in the wipe folder is used, and
    // the wipe's path is changed to point there.
    RefPtr<BitmapWipe> wipe = new BitmapWipe(0, 0.55, 0.7, "/nowhere/else/wipe_Dusk.bmp", 0);
    RefPtr<Dib> p = wipe->MakePattern(8, 8, 1.0);
    EXPECT_EQ(At(*p, 0, 0), 255);
    EXPECT_EQ(wipe->GetPath(), JoinPath(folder, "wipe_Dusk.bmp"));

    // The album offers one wipe per picture of the folder.
    std::vector<RefPtr<Transition>> album = WipePresets::Album(folder);
    // The album holds the 10 plain effects, every preset, and one wipe for the single picture in
    // the folder, which comes last.
    EXPECT_EQ(album.size(), 10u + WipePresets::Presets().size() + 1);
    EXPECT_EQ(album.back()->GetName(), "Dusk");

    RefPtr<BitmapWipe> lost = new BitmapWipe(0, 0.55, 0.7, "/nowhere/wipe_Gone.bmp", 0);
    RefPtr<Dib> q = lost->MakePattern(8, 8, 1.0);
    ASSERT_TRUE(q);
    // When neither place has the file, the pattern stays at the fill 205 and the failure is
    // logged.
    EXPECT_EQ(At(*q, 3, 3), 205);
    EXPECT_TRUE(Logged("BitmapWipe::Can't load file /nowhere/wipe_Gone.bmp\n"));
    RefPtr<BitmapWipe> noResource = new BitmapWipe(0, 0.55, 0.7, "", 4242);
    noResource->MakePattern(8, 8, 1.0);
    EXPECT_TRUE(Logged("BitmapWipe::Can't load resource 4242\n"));
    // Clears the folder so later tests do not look in it.
    BitmapWipe::SetWipeFolder("");
}

// Resource pictures keep their levels as they are: black stays 0 rather than becoming 255.
TEST_F(WithLibraries, ABitmapResourceIsNotInverted) {
    // The fade picon: light blue on the left third, black in the middle.
    RefPtr<BitmapWipe> wipe = new BitmapWipe(0, 0.55, 0.7, "", 6300);
    RefPtr<Dib> p = wipe->MakePattern(48, 36, 1.0);
    ASSERT_TRUE(p);
    EXPECT_EQ(At(*p, 24, 18), 0);
    // The expected grey is the mean of the channel values 120, 204 and 255, with 1 added before
    // dividing: 580 / 3 = 193.
    EXPECT_EQ(At(*p, 8, 18), (120 + 204 + 255 + 1) / 3);
}
