// The transition building blocks on hand-worked pictures.
#include "support/ImagingTestSupport.h"

#include "imaging/Dib.h"
#include "imaging/ExpandedPattern.h"
#include "imaging/TransitionEffects.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

using namespace orvik;
using namespace orvik::test;
using FX = TransitionEffects;

namespace {

// A 1-row-per-value grey picture: every pixel of row y is rows[y].
RefPtr<Dib> Rows8(std::vector<int> rows, int width = 3) {
    // Row y becomes width copies of rows[y]; MakeGrey8 turns the rows into the 8-bit grey picture.
    std::vector<std::vector<int>> px;
    for (int v : rows)
        px.push_back(std::vector<int>(width, v));
    return MakeGrey8(px);
}

// Reads column x top to bottom through PixelAddress, so the result is in picture order whatever
// the storage order.
std::vector<int> Column(const Dib& dib, int x = 0) {
    std::vector<int> out;
    for (int y = 0; y < dib.AbsHeight(); ++y)
        out.push_back(*dib.PixelAddress(x, y));
    return out;
}

// A negative height to Create asks for top-down storage. The same seed always yields the same
// bytes, which lets a test build an untouched twin of a picture it is about to change.
RefPtr<Dib> Random(int w, int h, int bits, uint32_t seed, bool topDown = false) {
    RefPtr<Dib> d = new Dib;
    d->Create(w, topDown ? -h : h, bits);
    if (bits == 8)
        d->SetColorRamp(256, Grey(0), Grey(255));
    std::mt19937 rng(seed);
    // Fills all ImageSize bytes, row padding included, so whole-buffer comparisons also see the
    // padding.
    for (uint32_t i = 0; i < d->ImageSize(); ++i)
        d->Bits()[i] = static_cast<uint8_t>(rng());
    return d;
}

} // namespace

// Declared ahead so the tests that run them through WithBothKernels can name them before their
// bodies.
static void DissolveRowsCheck();
static void AlphaWipeRowsCheck();

// Field 0 takes every row, field 1 the even rows and field 2 the odd rows. The cases show a
// field-1 rectangle with an odd top moving up one row, source and target alike, before its even
// rows are taken.
TEST(TransitionEffects, FieldPassesTouchOnlyTheirRowsAndRoundRectanglesToEvenRows) {
    struct Case {
        int field;
        Rect rect;
        std::vector<int> expected;
    };
    // Source rows 10..60, target rows 0; rows 1..4 of the rectangle, rounded.
    const Case cases[] = {
        {0, Rect(0, 1, 3, 5), {0, 20, 30, 40, 50, 0}},
        {1, Rect(0, 1, 3, 5), {10, 0, 30, 0, 0, 0}}, // 1..5 -> 0..4: rows 0, 2
        {2, Rect(0, 1, 3, 5), {0, 20, 0, 40, 0, 0}}, // rows 1, 3
        {2, Rect(0, 2, 3, 6), {0, 0, 0, 40, 0, 60}},
    };
    for (const Case& c : cases) {
        // Fresh pictures per case: the source rows hold 10, 20, 30 and so on, the target is all
        // zeros.
        RefPtr<Dib> src = Rows8({10, 20, 30, 40, 50, 60});
        RefPtr<Dib> dst = Rows8({0, 0, 0, 0, 0, 0});
        // The source point is the rectangle's own corner, so each chosen row lands on the row with
        // the same number.
        Point at(c.rect.left, c.rect.top);
        // DibCopy answers 1 on success and 0 on refusal.
        EXPECT_EQ(FX::DibCopy(*src, *dst, c.field, &c.rect, &at), 1);
        EXPECT_EQ(Column(*dst), c.expected) << "field " << c.field << " top " << c.rect.top;
    }
}

// Source and target are the same picture and the rectangles overlap by four rows, so copying in
// the wrong direction would read rows that have already been overwritten.
TEST(TransitionEffects, CopyWithinOneImageMovesRowsWithoutSmearing) {
    // Down by two and up by two, in both storage orders and both fields.
    for (bool topDown : {false, true})
        for (int field : {0, 1, 2}) {
            for (int shift : {2, -2}) {
                RefPtr<Dib> img = Rows8({10, 20, 30, 40, 50, 60, 70, 80});
                if (topDown) {
                    // Rebuilds the same eight rows in top-down storage, because height -8 makes
                    // Create store the rows in the other order.
                    RefPtr<Dib> td = new Dib;
                    td->Create(3, -8, 8);
                    td->Copy(*img);
                    img = td;
                }
                // Shift 2 copies rows 0..5 onto rows 2..7; shift -2 copies rows 2..7 onto rows
                // 0..5. Both tops are even, so no field rounding applies.
                Rect r = shift > 0 ? Rect(0, 2, 3, 8) : Rect(0, 0, 3, 6);
                Point from(0, shift > 0 ? 0 : 2);
                FX::DibCopy(*img, *img, field, &r, &from);
                std::vector<int> want = {10, 20, 30, 40, 50, 60, 70, 80};
                for (int y = r.top; y < r.bottom; ++y)
                    if (field == 0 || (y & 1) == (field == 1 ? 0 : 1))
                        want[y] = 10 * (y - shift + 1);
                EXPECT_EQ(Column(*img), want)
                    << "topDown " << topDown << " field " << field << " shift " << shift;
            }
        }
    // Sideways within rows.
    RefPtr<Dib> img = MakeGrey8({{1, 2, 3, 4, 5}});
    Rect r(1, 0, 5, 1);
    Point from(0, 0);
    // Each pixel of x 1..4 takes its left neighbour. A forward byte loop would give 1, 1, 1, 1, 1
    // instead of 1, 1, 2, 3, 4.
    FX::DibCopy(*img, *img, 0, &r, &from);
    EXPECT_EQ(Bytes8(*img), (std::vector<std::vector<int>>{{1, 1, 2, 3, 4}}));
}

TEST(TransitionEffects, CopyBetweenDepthsIsRefusedAndLogged) {
    // Opened first so that the refusal message written by DibCopy can be found afterwards.
    OpenTestLog();
    RefPtr<Dib> src = Make24({{0x102030}});
    RefPtr<Dib> dst = MakeGrey8({{7}});
    // A 24-bit source and an 8-bit target differ in depth: DibCopy returns 0 and leaves the target
    // as it was.
    EXPECT_EQ(FX::DibCopy(*src, *dst, 0), 0);
    EXPECT_EQ(Bytes8(*dst)[0][0], 7);
    EXPECT_TRUE(LogHas("Transition::DibCopy: invalid bitmap format\n"));
}

TEST(TransitionEffects, FillBlackAndTheFourBandsOutside) {
    RefPtr<Dib> img = MakeGrey8({{9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}, {9, 9, 9, 9}});
    Rect outer(0, 0, 4, 4), inner(1, 1, 3, 3);
    // Blackens the four bands of the outer rectangle that lie outside the inner one, a one-pixel
    // ring here.
    FX::FillBlackOutside(*img, 0, &outer, &inner);
    EXPECT_EQ(Bytes8(*img), (std::vector<std::vector<int>>{
                                {0, 0, 0, 0}, {0, 9, 9, 0}, {0, 9, 9, 0}, {0, 0, 0, 0}}));
    // The rectangle reaches far past the picture on every side and is clipped to it. Field 2
    // blackens only the odd rows 1 and 3, so row 2 keeps its 9s.
    Rect all(-5, -5, 50, 50);
    FX::FillBlack(*img, 2, &all);
    EXPECT_EQ(Bytes8(*img), (std::vector<std::vector<int>>{
                                {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 9, 9, 0}, {0, 0, 0, 0}}));

    RefPtr<Dib> src = MakeGrey8({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    RefPtr<Dib> dst = MakeGrey8({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}});
    Rect o(0, 0, 3, 3), n(1, 1, 2, 2);
    // Copies everything inside the outer rectangle except the inner one, so only the centre stays
    // 0.
    FX::CopyOutside(*src, *dst, 0, &o, &n);
    EXPECT_EQ(Bytes8(*dst), (std::vector<std::vector<int>>{{1, 2, 3}, {4, 0, 6}, {7, 8, 9}}));
}

// A byte v becomes (v × k) >> 8, where k is the factor × 255 truncated. At factor 1.0, k is 255
// and 255 becomes 254. At 0.5, k is 127 and 200 becomes 25400 >> 8 = 99.
TEST(TransitionEffects, FadeScalesEveryByteByTheTruncatedFactor) {
    struct Case {
        double factor;
        int in, out;
    };
    const Case cases[] = {
        {1.0, 255, 254}, {1.0, 100, 99}, {0.5, 200, 99}, {0.0, 200, 0}, {0.25, 255, 62}};
    for (const Case& c : cases) {
        RefPtr<Dib> img = MakeGrey8({{c.in}});
        FX::Fade(*img, 0, c.factor);
        EXPECT_EQ(Bytes8(*img)[0][0], c.out) << c.factor << " of " << c.in;
    }
    RefPtr<Dib> img = Rows8({200, 200, 200});
    // Field 2 fades only row 1, the one odd row of three.
    FX::Fade(*img, 2, 0.5);
    EXPECT_EQ(Column(*img), (std::vector<int>{200, 99, 200}));
}

// Each target byte t becomes t + (((s − t) × k) >> 8) with k = weight × 255 truncated. A negative
// difference shifts toward minus infinity, so −12700 >> 8 is −50, not −49.
TEST(TransitionEffects, DissolveShiftsTheDifferenceArithmetically) {
    struct Case {
        int t, s;
        double weight;
        int out;
    };
    const Case cases[] = {
        {100, 200, 0.5, 149},  // k 127: 100 + (12700 >> 8)
        {200, 100, 0.5, 150},  // 200 + (-12700 >> 8) = 200 - 50
        {200, 0, 0.75, 50},    // k 191: 200 + (-38200 >> 8) = 200 - 150
        {0, 255, 0.25, 62},    // k 63: 16065 >> 8
        {7, 200, 0.0038, 7},   // below 1/256: nothing
        {7, 200, 0.9961, 200}, // from 255/256: a copy
    };
    for (const Case& c : cases) {
        RefPtr<Dib> t = MakeGrey8({{c.t}}), s = MakeGrey8({{c.s}});
        EXPECT_EQ(FX::DibDissolve(*s, *t, 0, c.weight), 1);
        EXPECT_EQ(Bytes8(*t)[0][0], c.out) << c.t << " toward " << c.s << " by " << c.weight;
    }
}

// Runs a check with the processor's row kernels and with the baseline ones.
template <class F> void WithBothKernels(F check) {
    // UseBaselineKernels is a switch shared by all later calls, so each check runs once on each
    // set of row kernels.
    for (bool baseline : {false, true}) {
        SCOPED_TRACE(baseline ? "baseline kernels" : "processor's kernels");
        FX::UseBaselineKernels(baseline);
        check();
    }
    // Put back to the processor's kernels for later tests. A failed ASSERT inside check only
    // leaves check, so this reset still runs.
    FX::UseBaselineKernels(false);
}

TEST(TransitionEffects, DissolveOfLongRowsEqualsTheByteFormula) {
    WithBothKernels([] { DissolveRowsCheck(); });
}

static void DissolveRowsCheck() {
    for (int bits : {8, 24, 32})
        for (int w : {1, 5, 17, 33}) {
            // The target is stored bottom-up and the source top-down, so the rows are matched by
            // picture position and not by buffer offset.
            RefPtr<Dib> t = Random(w, 3, bits, 1), s = Random(w, 3, bits, 2, true);
            // Same seed as the target: an untouched copy of the target's bytes before the
            // dissolve.
            RefPtr<Dib> before = Random(w, 3, bits, 1);
            FX::DibDissolve(*s, *t, 0, 0.3);
            // k is 76, since 0.3 × 255 = 76.5 is truncated. n counts the pixel bytes of a row
            // without padding, and for 32-bit it includes the fourth byte of each pixel.
            const int k = static_cast<int>(0.3 * 255), n = w * bits / 8;
            for (int y = 0; y < 3; ++y)
                for (int i = 0; i < n; ++i) {
                    int tv = before->PixelAddress(0, y)[i], sv = s->PixelAddress(0, y)[i];
                    ASSERT_EQ(t->PixelAddress(0, y)[i], tv + (((sv - tv) * k) >> 8))
                        << bits << " bits, width " << w << ", byte " << i;
                }
        }
}

TEST(TransitionEffects, DissolveNeverReadsOutsideASmallerSource) {
    // A 4×4 target with a 2×2 source: only the corner the source covers may change, to 100 + (100
    // × 127 >> 8) = 149.
    RefPtr<Dib> t = Rows8({100, 100, 100, 100}, 4);
    RefPtr<Dib> s = Rows8({200, 200}, 2);
    FX::DibDissolve(*s, *t, 0, 0.5);
    EXPECT_EQ(Bytes8(*t), (std::vector<std::vector<int>>{{149, 149, 100, 100},
                                                         {149, 149, 100, 100},
                                                         {100, 100, 100, 100},
                                                         {100, 100, 100, 100}}));
    OpenTestLog();
    RefPtr<Dib> s24 = Make24({{0}});
    // A 24-bit source with an 8-bit target is refused with 0 and logged.
    EXPECT_EQ(FX::DibDissolve(*s24, *t, 0, 0.5), 0);
    EXPECT_TRUE(LogHas("DibDissolve unimplemented format\n"));
}

// WipeWeights fills a 256-entry table that maps a pattern byte to a blend weight, for progress p
// and an optional reversal.
TEST(TransitionEffects, WipeWeightsRampOverTenLevelsAndFinishAtOne) {
    uint8_t w[256];
    FX::WipeWeights(0.0, false, w);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(w[i], 0) << i;
    FX::WipeWeights(1.0, false, w);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(w[i], 255) << i;
    // p 0.5: s 127, lo 123, hi 133; (255 i - 255 lo) / 10 between.
    FX::WipeWeights(0.5, false, w);
    EXPECT_EQ(w[123], 0);
    EXPECT_EQ(w[124], 25);
    EXPECT_EQ(w[128], 127);
    EXPECT_EQ(w[132], 229);
    EXPECT_EQ(w[133], 255);
    EXPECT_EQ(w[0], 0);
    EXPECT_EQ(w[255], 255);
    uint8_t f[256];
    FX::WipeWeights(0.5, true, f);
    // The reversed table is the same table read from the other end.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(f[255 - i], w[i]) << i;
}

TEST(TransitionEffects, AlphaWipeBlendsEachPixelByItsPatternWeight) {
    // p 0.5: pattern bytes 123 and below weigh 0, 124 weighs 25, 128 127,
    // 133 and above 255.
    RefPtr<Dib> a = MakeGrey8({{100, 200, 200, 100, 100}});
    RefPtr<Dib> b = MakeGrey8({{200, 100, 100, 200, 200}});
    RefPtr<Dib> pattern = MakeGrey8({{128, 128, 124, 123, 133}});
    RefPtr<Dib> t = MakeGrey8({{0, 0, 0, 0, 0}});
    // AlphaWipe(target, a, b, field, p, flip, pattern) blends a toward b by the weight of each
    // pattern byte, and returns 1 on success.
    ASSERT_EQ(FX::AlphaWipe(*t, a.get(), b.get(), 0, 0.5, false, *pattern), 1);
    // 100 + (127 * 100 >> 8); 200 + (-12700 >> 8); 200 + (-2500 >> 8); a; b.
    EXPECT_EQ(Bytes8(*t), (std::vector<std::vector<int>>{{149, 150, 190, 100, 200}}));
    // Turned round, byte v weighs what 255 - v did; a missing picture reads
    // as black; mixing in place into b.
    RefPtr<Dib> flipped = MakeGrey8({{127, 127, 131, 132, 122}});
    ASSERT_EQ(FX::AlphaWipe(*b, nullptr, b.get(), 0, 0.5, true, *flipped), 1);
    // With a null a read as 0: 127 × 200 >> 8 = 99, 127 × 100 >> 8 = 49, 25 × 100 >> 8 = 9, weight
    // 0 keeps the black, and weight 255 takes b's 200.
    EXPECT_EQ(Bytes8(*b), (std::vector<std::vector<int>>{{99, 49, 9, 0, 200}}));
}

TEST(TransitionEffects, AlphaWipeOfEveryDepthEqualsTheByteFormula) {
    WithBothKernels([] { AlphaWipeRowsCheck(); });
}

static void AlphaWipeRowsCheck() {
    // Widths across the 32-byte blocks of the row kernel, smooth and random
    // patterns, every progress step, both orders, in place and not.
    std::mt19937 rng(6);
    for (int bits : {8, 24, 32})
        for (int w : {1, 6, 11, 21, 45})
            for (int field : {0, 1, 2})
                for (int round = 0; round < 12; ++round) {
                    const int h = 5;
                    // Near the ends the ramp is narrower: 6 to 9 levels.
                    const int nearEnds[] = {1, 2, 4, 251, 253, 254};
                    // Rounds 0 and 1 are the ends. Rounds 2..7 put p half a level above the listed
                    // byte, so p × 255 truncates to exactly that level. Rounds 8..11 draw p from
                    // the generator.
                    const double p = round == 0   ? 0.0
                                     : round == 1 ? 1.0
                                     : round < 8  ? (nearEnds[round - 2] + 0.5) / 255
                                                  : (rng() % 1000) / 999.0;
                    // The generator also runs in the fixed rounds, so the sequence of p and flip
                    // stays the same from run to run. Smooth patterns come in rounds 2, 3, 6, 7,
                    // 10 and 11.
                    const bool flip = rng() & 1, smooth = round & 2;
                    RefPtr<Dib> a = Random(w, h, bits, 3 + round), b = Random(w, h, bits, 4, true);
                    RefPtr<Dib> pattern = Random(w, h, 8, 5 + round);
                    if (smooth)
                        for (int y = 0; y < h; ++y)
                            for (int x = 0; x < w; ++x)
                                *pattern->PixelAddress(x, y) =
                                    static_cast<uint8_t>(static_cast<int>(p * 255) - 8 + x + y);
                    uint8_t weights[256];
                    FX::WipeWeights(p, flip, weights);
                    // before and t share seed 7: before keeps the target's starting bytes for the
                    // rows a field leaves alone.
                    RefPtr<Dib> before = Random(w, h, bits, 7);
                    RefPtr<Dib> t = Random(w, h, bits, 7);
                    Dib* target = t.get();
                    const Dib* pa = a.get();
                    // Rounds 2, 5, 8 and 11 blend in place: a is overwritten with t's bytes and t
                    // itself is passed as a. a still holds the same values, so the expected bytes
                    // can be read from it.
                    if (round % 3 == 2) { // in place into a
                        a->Copy(*t);
                        pa = t.get();
                    }
                    ASSERT_EQ(FX::AlphaWipe(*target, pa, b.get(), field, p, flip, *pattern), 1);
                    const int ps = bits / 8;
                    for (int y = 0; y < h; ++y) {
                        bool selected = field == 0 || (y & 1) == (field == 1 ? 0 : 1);
                        for (int x = 0; x < w; ++x) {
                            int wt = weights[*pattern->PixelAddress(x, y)];
                            for (int c = 0; c < ps; ++c) {
                                int A = a->PixelAddress(x, y)[c], B = b->PixelAddress(x, y)[c];
                                // The reference rule: weight 0 is a copy of a, weight 255 a copy
                                // of b, and anything between is a + ((w × (b − a)) >> 8) with an
                                // arithmetic shift.
                                int want = wt == 0 ? A : wt == 255 ? B : A + ((wt * (B - A)) >> 8);
                                if (!selected)
                                    want = before->PixelAddress(x, y)[c];
                                ASSERT_EQ(t->PixelAddress(x, y)[c], want)
                                    << bits << " bits, " << w << " wide, field " << field << ", p "
                                    << p << ", flip " << flip << ", pixel " << x << "," << y;
                            }
                        }
                    }
                }
}

// The laid-out pattern lets the blend copy whole stretches before and after
// the wipe's edge: the bytes must come out as without it.
static void ExpandedPatternCheck() {
    std::mt19937 rng(9);
    const int w = 200, h = 7;
    for (int bits : {8, 24, 32})
        for (int round = 0; round < 24; ++round) {
            const double p = round == 0 ? 0.0 : round == 1 ? 1.0 : (rng() % 1000) / 999.0;
            const bool flip = rng() & 1;
            RefPtr<Dib> pattern = Random(w, h, 8, 20 + round);
            // Three rounds in four get a ramp rising one level every three pixels, clamped to
            // 0..255. This makes long runs of weight 0 and 255 on each side of a short edge. Every
            // fourth round keeps random bytes.
            if (round % 4 != 3) // mostly smooth: a level every few pixels
                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        *pattern->PixelAddress(x, y) = static_cast<uint8_t>(
                            std::clamp(static_cast<int>(p * 255) - 40 + x / 3 + y, 0, 255));
            // Built for one pattern and one pixel size in bytes, and reused across the three
            // targets of the round.
            ExpandedPattern expanded(*pattern, bits / 8);
            ASSERT_TRUE(expanded.IsValid());
            for (int into = 0; into < 3; ++into) { // a third picture, a, b
                RefPtr<Dib> a = Random(w, h, bits, 30 + round), b = Random(w, h, bits, 40 + round);
                // Twins with the same seeds, so the plain blend and the one with the expanded
                // pattern start from the same bytes.
                RefPtr<Dib> a2 = Random(w, h, bits, 30 + round),
                            b2 = Random(w, h, bits, 40 + round);
                RefPtr<Dib> t = Random(w, h, bits, 50), t2 = Random(w, h, bits, 50);
                // into 0 writes a separate picture, into 1 writes over a, and into 2 writes over
                // b, each in both runs alike.
                Dib* target = into == 0 ? t.get() : into == 1 ? a.get() : b.get();
                Dib* target2 = into == 0 ? t2.get() : into == 1 ? a2.get() : b2.get();
                int field = round % 3;
                ASSERT_EQ(FX::AlphaWipe(*target, a.get(), b.get(), field, p, flip, *pattern), 1);
                ASSERT_EQ(FX::AlphaWipe(*target2, a2.get(), b2.get(), field, p, flip, *pattern,
                                        &expanded),
                          1);
                // Compares whole buffers, row padding included. The padding starts equal because
                // the twins share their seeds.
                ASSERT_EQ(std::memcmp(target->Bits(), target2->Bits(), target->ImageSize()), 0)
                    << bits << " bits, p " << p << ", flip " << flip << ", into " << into;
            }
        }
}

TEST(TransitionEffects, AlphaWipeThroughTheLaidOutPatternGivesTheSameBytes) {
    WithBothKernels([] { ExpandedPatternCheck(); });
}

TEST(TransitionEffects, AlphaWipeRefusesAPatternOfAnotherSize) {
    OpenTestLog();
    RefPtr<Dib> a = MakeGrey8({{1, 2}}), b = MakeGrey8({{3, 4}});
    RefPtr<Dib> t = MakeGrey8({{9, 9}});
    // The pattern is three pixels wide and the pictures are two, so AlphaWipe returns 0, logs, and
    // leaves the target untouched.
    RefPtr<Dib> pattern = MakeGrey8({{0, 0, 0}});
    EXPECT_EQ(FX::AlphaWipe(*t, a.get(), b.get(), 0, 0.5, false, *pattern), 0);
    EXPECT_EQ(Bytes8(*t), (std::vector<std::vector<int>>{{9, 9}}));
    EXPECT_TRUE(LogHas("Transition::AlphaWipe invalid alpha dib\n"));
}
