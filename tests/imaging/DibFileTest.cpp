// Bitmap files: the forms Orvik writes and the forms other programs write,
// built here byte by byte, and damaged ones.
#include "imaging/Dib.h"

#include "base/ResourceLibraries.h"
#include "imaging/XPalette.h"
#include "platform/fs/File.h"
#include "platform/resources/ResourceLibrary.h"
#include "support/ImagingTestSupport.h"
#include "support/TestHome.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvik {
namespace {

using test::Bytes8;
using test::GetU16;
using test::GetU32;
using test::InHome;
using test::LogHas;
using test::Make24;
using test::MakeGrey8;
using test::OpenTestLog;
using test::PixelsOf;
using test::PutU16;
using test::PutU32;
using test::ReadBytes;
using test::WriteBytes;

// An information header of `size` bytes; masks (red, green, blue, alpha)
// go at bytes 40 to 55 of the larger forms.
std::vector<uint8_t> Info(uint32_t size, int32_t w, int32_t h, uint16_t bits, uint32_t comp,
                          uint32_t sizeImage = 0, uint32_t clrUsed = 0,
                          std::vector<uint32_t> masks = {}) {
    // The fields go in the information header's order: size, width, height, one plane, bit count,
    // compression, image size, two resolution fields, colours used and colours important, which
    // makes 40 bytes. Negative widths and heights keep their bits through the cast, so a height of
    // -2 asks for top-down rows.
    std::vector<uint8_t> v;
    PutU32(v, size);
    PutU32(v, static_cast<uint32_t>(w));
    PutU32(v, static_cast<uint32_t>(h));
    PutU16(v, 1);
    PutU16(v, bits);
    PutU32(v, comp);
    PutU32(v, sizeImage);
    PutU32(v, 2835);
    PutU32(v, 2835);
    PutU32(v, clrUsed);
    PutU32(v, 0);
    // With a size of 40 the vector already holds 40 bytes, so no mask goes in. With 108 or 124 the
    // four masks fill bytes 40 to 55.
    for (uint32_t m : masks)
        if (v.size() < size)
            PutU32(v, m);
    // Pads the larger forms with zeros up to `size`, or cuts the 40 bytes back. A size of 12 keeps
    // only the size, width and height fields.
    v.resize(size, 0);
    return v;
}

// A whole file: file header, information header, what follows it (masks,
// colours, gaps) and the pixels; the pixel offset is where they start
// unless given.
std::vector<uint8_t> BmpFile(const std::vector<uint8_t>& info, const std::vector<uint8_t>& middle,
                             const std::vector<uint8_t>& pixels, int64_t offBits = -1) {
    // A 14-byte file header: the signature, the total length, four reserved zero bytes and the
    // pixel offset.
    std::vector<uint8_t> f = {'B', 'M'};
    size_t total = 14 + info.size() + middle.size() + pixels.size();
    PutU32(f, static_cast<uint32_t>(total));
    PutU32(f, 0);
    // The default of -1 puts the pixels straight after `middle`. The tests pass 0 for a file with
    // no offset, and 20 for an offset that lands inside the headers.
    PutU32(f, offBits >= 0 ? static_cast<uint32_t>(offBits)
                           : static_cast<uint32_t>(14 + info.size() + middle.size()));
    f.insert(f.end(), info.begin(), info.end());
    f.insert(f.end(), middle.begin(), middle.end());
    f.insert(f.end(), pixels.begin(), pixels.end());
    return f;
}

// Entry i is stored as blue, green, red and reserved, all i, so a loaded index i converts to
// Rgb(i, i, i).
std::vector<uint8_t> GreyTable(int n) {
    std::vector<uint8_t> t;
    for (int i = 0; i < n; ++i)
        t.insert(t.end(),
                 {static_cast<uint8_t>(i), static_cast<uint8_t>(i), static_cast<uint8_t>(i), 0});
    return t;
}

RefPtr<Dib> LoadBytes(const std::vector<uint8_t>& bytes) {
    // Every call rewrites the same file, so each loaded picture must be checked before the next
    // LoadBytes.
    std::string path = InHome("in.bmp");
    WriteBytes(path, bytes);
    RefPtr<Dib> d = new Dib;
    // Returning null on a failed load lets the tests write EXPECT_FALSE(LoadBytes(...)).
    if (!d->LoadFromFile(path))
        return nullptr;
    return d;
}

RefPtr<Dib> To24(const Dib& d) {
    RefPtr<Dib> out = new Dib;
    // AbsHeight makes the target bottom-up whatever the source's row order. Copy then converts
    // from the source's depth, masks or run lengths.
    out->Create(d.Width(), d.AbsHeight(), 24);
    EXPECT_TRUE(out->Copy(d));
    return out;
}

TEST(DibFile, RoundTripsEveryDepth) {
    struct Case {
        int bits, height;
        // Only true for the 16-bit case that must be made with 5-6-5 masks rather than as plain
        // 16-bit.
        bool bitFields565;
    } cases[] = {{1, 3, false}, {4, 3, false},  {8, 3, false},   {8, -3, false}, {16, 3, false},
                 {16, 3, true}, {24, 3, false}, {24, -3, false}, {32, 3, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.bits << " bits, height " << c.height);
        RefPtr<Dib> d = new Dib;
        if (c.bitFields565)
            ASSERT_TRUE(d->CreateBitFields(5, c.height, 16, 0xf800, 0x7e0, 0x1f));
        else
            ASSERT_TRUE(d->Create(5, c.height, c.bits));
        // Every byte, row padding included, gets (i * 37 + 11) mod 256: 11, 48, 85 and so on.
        // Padding therefore has to survive the round trip too, because the whole image is compared
        // at the end.
        for (uint32_t i = 0; i < d->ImageSize(); ++i)
            d->Bits()[i] = static_cast<uint8_t>(i * 37 + 11);
        // The indexed depths need a colour table before saving, and it is compared with the rest
        // of the header below.
        if (c.bits <= 8)
            d->SetColorCube();
        std::string path = InHome("round.bmp");
        ASSERT_TRUE(d->SaveToFile(path));
        std::vector<uint8_t> bytes = ReadBytes(path);
        // 54 bytes are the 14 of the file header plus the 40 of the information header.
        ASSERT_GE(bytes.size(), 54u);
        EXPECT_EQ(GetU16(bytes, 0), Dib::kFileType);
        EXPECT_EQ(GetU32(bytes, 2), bytes.size());
        // The pixels follow the header, colour table and masks directly, with no gap.
        EXPECT_EQ(GetU32(bytes, 10), 14u + d->HeaderSize());
        // Even the 5-6-5 picture is written with a 40-byte information header, never a larger
        // form.
        EXPECT_EQ(GetU32(bytes, 14), 40u);
        RefPtr<Dib> back = new Dib;
        ASSERT_TRUE(back->LoadFromFile(path));
        EXPECT_EQ(back->Width(), 5);
        // The sign of the height survives, so top-down pictures stay top-down.
        EXPECT_EQ(back->Height(), c.height);
        EXPECT_EQ(back->BitCount(), c.bits);
        EXPECT_EQ(back->GetCompression(), d->GetCompression());
        ASSERT_EQ(back->HeaderSize(), d->HeaderSize());
        // HeaderSize covers the colour table and masks as well, so these bytes are compared too.
        EXPECT_EQ(0, std::memcmp(back->Header(), d->Header(), d->HeaderSize()));
        ASSERT_EQ(back->ImageSize(), d->ImageSize());
        EXPECT_EQ(0, std::memcmp(back->Bits(), d->Bits(), d->ImageSize()));
    }
}

// Each 24-bit row is 6 bytes padded to 8. Its bytes are blue, green, red, so the first pixel 1, 2,
// 3 reads as Rgb(3, 2, 1).
TEST(DibFile, ReadsV5HeadersAndHonoursThePixelOffset) {
    // 2 x 2, 24 bits, bottom row first; 2 padding bytes per row.
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    for (uint32_t size : {40u, 108u, 124u}) {
        SCOPED_TRACE(size);
        RefPtr<Dib> d = LoadBytes(BmpFile(Info(size, 2, 2, 24, 0, 16), {}, pixels));
        ASSERT_TRUE(d);
        // V4 and V5 headers are kept in the 40-byte form once loaded.
        EXPECT_EQ(d->Header()->size, 40u);
        // PixelsOf lists the top row first, so the second stored row (7, 8, 9 …) comes first.
        EXPECT_EQ(PixelsOf(*d), (std::vector<std::vector<uint32_t>>{{Rgb(9, 8, 7), Rgb(12, 11, 10)},
                                                                    {Rgb(3, 2, 1), Rgb(6, 5, 4)}}));
    }
    // Seven bytes of something else between the header and the pixels.
    std::vector<uint8_t> gap(7, 0xEE);
    // BmpFile counts the 7-byte gap in the offset, so the loader has to seek to the offset rather
    // than read straight on.
    RefPtr<Dib> d = LoadBytes(BmpFile(Info(124, 2, 2, 24, 0, 16), gap, pixels));
    ASSERT_TRUE(d);
    // y counts from the top, so row 1 of this two-row picture is the first row stored.
    EXPECT_EQ(d->GetPixel(0, 1), Rgb(3, 2, 1));
}

TEST(DibFile, ReadsBitFieldsAndTopDownRows) {
    // 5-6-5, 2 x 2, top row first: red, green / blue, white.
    std::vector<uint8_t> px;
    // The height is -2, so the first two values form the top row. Widening shifts five bits left
    // by 3 (31 gives 248) and six bits left by 2 (63 gives 252).
    for (uint16_t v : {0xF800, 0x07E0, 0x001F, 0xFFFF})
        PutU16(px, v);
    std::vector<uint8_t> masks;
    for (uint32_t m : {0xF800u, 0x07E0u, 0x001Fu})
        PutU32(masks, m);
    std::vector<std::vector<uint32_t>> expect = {{Rgb(248, 0, 0), Rgb(0, 252, 0)},
                                                 {Rgb(0, 0, 248), Rgb(248, 252, 248)}};
    // The 40-byte header has no room for masks, so the three of them follow it as 12 separate
    // bytes.
    RefPtr<Dib> in40 = LoadBytes(BmpFile(Info(40, 2, -2, 16, 3), masks, px));
    ASSERT_TRUE(in40);
    EXPECT_EQ(in40->Get16BitLayout(), Dib::layout565);
    EXPECT_EQ(PixelsOf(*To24(*in40)), expect);
    // In the 108-byte form the masks sit inside the header at bytes 40 to 55.
    RefPtr<Dib> inV4 =
        LoadBytes(BmpFile(Info(108, 2, -2, 16, 3, 8, 0, {0xF800, 0x7E0, 0x1F, 0}), {}, px));
    ASSERT_TRUE(inV4);
    EXPECT_TRUE(inV4->IsTopDown());
    EXPECT_EQ(PixelsOf(*To24(*inV4)), expect);

    // 5-5-5 written with masks becomes the plain 16-bit form.
    std::vector<uint8_t> px555;
    // The second value pads the 2-byte row to 4 bytes. 0x7C00 is all five red bits, which reads
    // back as red 248.
    PutU16(px555, 0x7C00);
    PutU16(px555, 0);
    RefPtr<Dib> d555 =
        LoadBytes(BmpFile(Info(124, 1, 1, 16, 3, 4, 0, {0x7C00, 0x3E0, 0x1F, 0}), {}, px555));
    ASSERT_TRUE(d555);
    // Masks equal to the 5-5-5 layout give the uncompressed 16-bit form, with no masks kept.
    EXPECT_EQ(d555->GetCompression(), Dib::compressionRgb);
    EXPECT_EQ(To24(*d555)->GetPixel(0, 0), Rgb(248, 0, 0));

    // 32 bits with masks and alpha: the fourth byte stays.
    std::vector<uint8_t> px32 = {10, 20, 30, 128};
    // The bytes are blue 10, green 20, red 30 and alpha 128.
    RefPtr<Dib> d32 = LoadBytes(
        BmpFile(Info(124, 1, 1, 32, 3, 4, 0, {0xFF0000, 0xFF00, 0xFF, 0xFF000000}), {}, px32));
    ASSERT_TRUE(d32);
    EXPECT_EQ(d32->GetCompression(), Dib::compressionRgb);
    // The 32-bit value carries alpha in its top byte: 0x80, 0x1E (30), 0x14 (20), 0x0A (10).
    EXPECT_EQ(d32->GetPixel(0, 0), 0x801E140Au);
}

TEST(DibFile, ColourCountsAreClampedAndOffsetsHonoured) {
    // Two 8-bit pixels, with the row padded to 4 bytes.
    std::vector<uint8_t> pixels = {200, 3, 0, 0};
    // 1000 colours stored, pixels after them.
    std::vector<uint8_t> table = GreyTable(256);
    // The 256 grey entries are followed by 744 more of 0x55 bytes, 1000 entries in all.
    table.resize(1000 * 4, 0x55);
    RefPtr<Dib> d = LoadBytes(BmpFile(Info(40, 2, 1, 8, 0, 0, 1000), table, pixels));
    ASSERT_TRUE(d);
    // A colours-used field of 1000 is clamped to the 256 that 8 bits can index.
    EXPECT_EQ(d->ColorCount(), 256);
    EXPECT_EQ(To24(*d)->GetPixel(0, 0), Rgb(200, 200, 200));
    // The same without a pixel offset: the extra colours are stepped over.
    d = LoadBytes(BmpFile(Info(40, 2, 1, 8, 0, 0, 1000), table, pixels, 0));
    // With an offset of 0 the loader has to skip all 4000 table bytes on its own to reach the
    // pixels.
    ASSERT_TRUE(d);
    EXPECT_EQ(Bytes8(*d)[0], (std::vector<int>{200, 3}));
    // A short table (16 colours though 256 are implied) before the pixels.
    d = LoadBytes(BmpFile(Info(40, 2, 1, 8, 0), GreyTable(16), pixels));
    // The colours-used field is 0, but only 64 bytes of colours lie between the headers and the
    // pixel offset.
    ASSERT_TRUE(d);
    EXPECT_EQ(d->ColorCount(), 16);
    EXPECT_EQ(To24(*d)->GetPixel(1, 0), Rgb(3, 3, 3));
    // Index 200 lies outside the 16 loaded colours and converts to 0.
    EXPECT_EQ(To24(*d)->GetPixel(0, 0), 0u); // index past the table
}

TEST(DibFile, RefusesDamagedHeaders) {
    OpenTestLog();
    // 16 bytes are exactly two 24-bit rows of width 2 (8 bytes each) and serve every case. Height
    // 3 needs 24 bytes, and an image size of 15 is one byte short.
    std::vector<uint8_t> px(16, 0);
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        const char* log;
    } cases[] = {
        {"huge width", BmpFile(Info(40, 100000, 2, 24, 0), {}, px), "width out of range"},
        {"no width", BmpFile(Info(40, 0, 2, 24, 0), {}, px), "width out of range"},
        {"lowest height", BmpFile(Info(40, 2, INT_MIN, 24, 0), {}, px), "height out of range"},
        {"short image size", BmpFile(Info(40, 2, 2, 24, 0, 15), {}, px),
         "image size smaller than its rows"},
        {"bit count", BmpFile(Info(40, 2, 2, 7, 0), {}, px), "unsupported bit count"},
        {"compression", BmpFile(Info(40, 2, 2, 24, 4), {}, px), "unsupported compression"},
        {"masks", BmpFile(Info(124, 2, 2, 16, 3, 0, 0, {0xF00, 0xF0, 0xF, 0}), {}, px),
         "unsupported bit-field masks"},
        {"core header", BmpFile(Info(12, 2, 2, 24, 0), {}, px), "unsupported header size 12"},
        {"short pixels", BmpFile(Info(40, 2, 3, 24, 0), {}, px), "can't read bits"},
        {"top-down run lengths", BmpFile(Info(40, 2, -2, 8, 1, 4), GreyTable(256), {0, 1, 0, 0}),
         "run-length coded rows must be stored bottom-up"},
        {"empty run lengths", BmpFile(Info(40, 2, 2, 8, 1, 0), GreyTable(256), {0, 1}),
         "bad run-length data size"},
        {"overlapping offset", BmpFile(Info(40, 2, 2, 24, 0), {}, px, 20),
         "pixel data overlaps the header"},
        {"truncated header",
         std::vector<uint8_t>{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0},
         "can't read header"},
    };
    // Each case must fail to load and leave its own message in the test log.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(LoadBytes(c.file));
        EXPECT_TRUE(LogHas(c.log));
    }
}

TEST(DibFile, RunLength8) {
    // 4 x 3: bottom row 9 . . . ; middle . . . 8 (reached by a delta); top
    // 4 5 6 1 from an absolute run and an encoded one.
    std::vector<uint8_t> stream = {1, 9, 0, 2, 2, 1, 1, 8, 0, 0, 0, 3, 4, 5, 6, 0, 1, 1, 0, 1};
    // Tracing the stream: (1, 9) writes 9 at row 0, x 0. Delta (2, 1) moves to x 3 of row 1, where
    // (1, 8) writes 8. (0, 0) ends the line. The absolute run of 3 takes 4, 5, 6 plus one pad
    // byte, (1, 1) writes 1, and (0, 1) ends the picture.
    RefPtr<Dib> d = LoadBytes(BmpFile(Info(40, 4, 3, 8, 1, static_cast<uint32_t>(stream.size())),
                                      GreyTable(256), stream));
    ASSERT_TRUE(d);
    EXPECT_TRUE(d->IsRunLengthCoded());
    RefPtr<Dib> idx = new Dib;
    ASSERT_TRUE(idx->Create(4, 3, 8));
    // The target is filled with 77 first, so the zeros expected below show that Copy writes the
    // skipped pixels as 0 rather than leaving them untouched.
    idx->Set(77);
    ASSERT_TRUE(idx->Copy(*d));
    std::vector<std::vector<int>> expect = {{4, 5, 6, 1}, {0, 0, 0, 8}, {9, 0, 0, 0}};
    EXPECT_EQ(Bytes8(*idx), expect);
    RefPtr<Dib> rgb = To24(*d);
    // Row 0 of GetPixel is the top row, whose third pixel is 6.
    EXPECT_EQ(rgb->GetPixel(2, 0), Rgb(6, 6, 6));
    EXPECT_EQ(rgb->GetPixel(3, 1), Rgb(8, 8, 8));
    // Grey mapping and scaling read run-length pictures too.
    RefPtr<Dib> grey = new Dib;
    // The table is grey, so mapping to grey keeps every index.
    ASSERT_TRUE(grey->MapToGreyScale(*d));
    EXPECT_EQ(Bytes8(*grey), expect);
}

TEST(DibFile, RunLength4) {
    // 5 x 2: bottom row 1 2 1 2 1; top row 3 4 5 (absolute) 7 7 (encoded).
    std::vector<uint8_t> stream = {5, 0x12, 0, 0, 0, 3, 0x34, 0x50, 2, 0x77, 0, 1};
    // (5, 0x12) alternates the nibbles 1 and 2 over five pixels. The absolute run of 3 uses 0x34
    // and 0x50 and ends on a two-byte boundary, and (2, 0x77) adds two 7s.
    std::vector<uint8_t> table = GreyTable(16);
    RefPtr<Dib> d = LoadBytes(
        BmpFile(Info(40, 5, 2, 4, 2, static_cast<uint32_t>(stream.size())), table, stream));
    ASSERT_TRUE(d);
    RefPtr<Dib> idx = new Dib;
    ASSERT_TRUE(idx->Create(5, 2, 8));
    ASSERT_TRUE(idx->Copy(*d));
    EXPECT_EQ(Bytes8(*idx), (std::vector<std::vector<int>>{{3, 4, 5, 7, 7}, {1, 2, 1, 2, 1}}));
    EXPECT_EQ(To24(*d)->GetPixel(4, 0), Rgb(7, 7, 7));
}

TEST(DibFile, RunsPastTheRowAreClipped) {
    // Row 0 runs 5 pixels into a 2-pixel row; the top row runs 200 pixels
    // past the end of the whole picture.
    std::vector<uint8_t> stream = {5, 3, 0, 0, 200, 4, 0, 1};
    // (5, 3) fills the 2-wide bottom row with 3 and the surplus is dropped, not wrapped. After the
    // end of line, (200, 4) fills the middle row, and the end marker leaves the top row unwritten.
    RefPtr<Dib> d = LoadBytes(BmpFile(Info(40, 2, 3, 8, 1, static_cast<uint32_t>(stream.size())),
                                      GreyTable(256), stream));
    ASSERT_TRUE(d);
    RefPtr<Dib> idx = new Dib;
    ASSERT_TRUE(idx->Create(2, 3, 8));
    ASSERT_TRUE(idx->Copy(*d));
    EXPECT_EQ(Bytes8(*idx), (std::vector<std::vector<int>>{{0, 0}, {4, 4}, {3, 3}}));
    RefPtr<Dib> rgb = To24(*d);
    EXPECT_EQ(rgb->GetPixel(0, 1), Rgb(4, 4, 4));
    // The top row was never written, so it stays 0.
    EXPECT_EQ(rgb->GetPixel(0, 0), 0u);
    // An absolute run past the row, ending in the middle of the data.
    std::vector<uint8_t> cut = {0, 200, 1, 2, 3};
    // An absolute run of 200 with only 3 bytes following: the row takes 1 and 2, and the data ends
    // with no end marker, yet the load succeeds.
    RefPtr<Dib> e = LoadBytes(
        BmpFile(Info(40, 2, 1, 8, 1, static_cast<uint32_t>(cut.size())), GreyTable(256), cut));
    ASSERT_TRUE(e);
    RefPtr<Dib> row = new Dib;
    row->Create(2, 1, 8);
    ASSERT_TRUE(row->Copy(*e));
    EXPECT_EQ(Bytes8(*row)[0], (std::vector<int>{1, 2}));
}

TEST(DibFile, LoadLeavesTheFileAfterTheBitmap) {
    RefPtr<Dib> a = MakeGrey8({{1, 2}, {3, 4}});
    RefPtr<Dib> b = Make24({{Rgb(5, 6, 7)}});
    ASSERT_TRUE(a->SaveToFile(InHome("a.bmp")));
    ASSERT_TRUE(b->SaveToFile(InHome("b.bmp")));
    std::vector<uint8_t> both = ReadBytes(InHome("a.bmp"));
    std::vector<uint8_t> second = ReadBytes(InHome("b.bmp"));
    // The file holds a, then b twice, one straight after the other.
    both.insert(both.end(), second.begin(), second.end());
    both.insert(both.end(), second.begin(), second.end());
    WriteBytes(InHome("both.bmp"), both);
    File f;
    ASSERT_TRUE(f.Open(InHome("both.bmp"), File::readOnly));
    RefPtr<Dib> x = new Dib;
    // Load must stop exactly at the end of a, or the next steps would start mid-bitmap.
    ASSERT_TRUE(x->Load(f));
    EXPECT_EQ(Bytes8(*x), Bytes8(*a));
    // Passes over the first copy of b without loading it.
    ASSERT_TRUE(x->SkipInFile(f));
    ASSERT_TRUE(x->Load(f));
    EXPECT_EQ(x->GetPixel(0, 0), Rgb(5, 6, 7));
    // Ending at the file's length shows that each step used exactly one bitmap's bytes.
    EXPECT_EQ(f.GetPosition(), both.size());
}

TEST(DibFile, OpenErrors) {
    OpenTestLog();
    RefPtr<Dib> d = new Dib;
    EXPECT_FALSE(d->LoadFromFile(InHome("missing.bmp")));
    EXPECT_TRUE(LogHas("Dib::LoadFromFile can't open file\n"));
    WriteBytes(InHome("text.bmp"),
               {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '!', '!', '!'});
    // The text has more than 14 bytes, so the file header can be read but its signature is not
    // 'BM'.
    EXPECT_FALSE(d->LoadFromFile(InHome("text.bmp")));
    EXPECT_TRUE(LogHas("Dib::LoadHeader not a bitmap file\n"));
    // Three bytes cannot hold the 14-byte file header.
    WriteBytes(InHome("short.bmp"), {'B', 'M', 1});
    EXPECT_FALSE(d->LoadFromFile(InHome("short.bmp")));
    EXPECT_TRUE(LogHas("Dib::LoadHeader can't read file_header\n"));
    // The failed loads leave the picture empty.
    EXPECT_TRUE(d->IsEmpty());
}

TEST(DibFile, FailedSaveKeepsTheOldFile) {
    OpenTestLog();
    std::string path = InHome("keep.bmp");
    RefPtr<Dib> a = MakeGrey8({{1, 2}});
    ASSERT_TRUE(a->SaveToFile(path));
    std::vector<uint8_t> before = ReadBytes(path);
    RefPtr<Dib> empty = new Dib;
    // Saving an empty picture fails without touching the existing file.
    EXPECT_FALSE(empty->SaveToFile(path));
    EXPECT_EQ(ReadBytes(path), before);
    RefPtr<Dib> b = MakeGrey8({{3, 4, 5}});
    ASSERT_TRUE(b->SaveToFile(path));
    RefPtr<Dib> back = new Dib;
    ASSERT_TRUE(back->LoadFromFile(path));
    EXPECT_EQ(Bytes8(*back), Bytes8(*b));
    // Nothing is left beside it.
    int files = 0;
    // Apart from logs, only keep.bmp remains in the test home, so no save leaves another file
    // beside it.
    for (auto& e : std::filesystem::directory_iterator(test::Home()))
        files += e.path().extension() != ".log";
    EXPECT_EQ(files, 1);
}

TEST(DibFile, PaletteIndexImagesAreWrittenWithTheirColours) {
    XPalette grey;
    ASSERT_TRUE(grey.CreateGrey(0));
    XPalette::SetAppPalette(&grey);
    RefPtr<Dib> d = new Dib;
    // The fourth argument makes the pixels indices into the application palette, set just above.
    ASSERT_TRUE(d->Create(2, 1, 8, true));
    d->Bits()[0] = 10, d->Bits()[1] = 250;
    ASSERT_TRUE(d->SaveToFile(InHome("pal.bmp")));
    // The palette is cleared before loading, so the read-back colours come from the file alone.
    XPalette::SetAppPalette(nullptr);
    RefPtr<Dib> back = new Dib;
    ASSERT_TRUE(back->LoadFromFile(InHome("pal.bmp")));
    // The saved file holds real colours: index 250 of the grey palette reads back as grey 250.
    EXPECT_EQ(back->GetColorUsage(), Dib::rgbColors);
    EXPECT_EQ(To24(*back)->GetPixel(1, 0), Rgb(250, 250, 250));
}

// Resource libraries made for the test: ResComBmp from the test's home, the
// other libraries from the build.
class OwnBitmapLibrary {
public:
    explicit OwnBitmapLibrary(const ResourceLibraryWriter& w) {
        // The writer's library is saved in the test home, and the environment variable makes Load
        // look there for it.
        EXPECT_TRUE(w.Save(InHome("ResComBmp.orl")));
        setenv("ORVIK_RESOURCE_PATH", test::Home().c_str(), 1);
        EXPECT_TRUE(libraries.Load("US", 1, 800, 600));
        // The constructor loads the libraries before they are handed to Dib.
        Dib::SetResourceLibraries(&libraries);
    }
    ~OwnBitmapLibrary() {
        // Dib is unhooked in the destructor body, before the `libraries` member is destroyed.
        Dib::SetResourceLibraries(nullptr);
        unsetenv("ORVIK_RESOURCE_PATH");
    }
    ResourceLibraries libraries;
};

TEST(DibFile, LoadsResourceBitmaps) {
    OpenTestLog();
    auto packed = [](const std::vector<uint8_t>& file) {
        // Resource bitmaps are stored without the 14-byte file header.
        return std::vector<uint8_t>(file.begin() + 14, file.end());
    };
    std::vector<uint8_t> table = GreyTable(256);
    // Byte 2 of each 4-byte entry is red, because entries are stored blue, green, red, reserved.
    table[4 * 7 + 2] = 200; // colour 7 is reddish
    ResourceLibraryWriter w;
    w.Add(ResourceLibrary::bitmap, "PICTURE",
          packed(BmpFile(Info(40, 2, 1, 8, 0), table, {7, 9, 0, 0})));
    std::vector<uint8_t> px = {1, 2, 3, 0};
    // A numbered resource with a V5 header. Its stored bytes 1, 2, 3 read as Rgb(3, 2, 1), and the
    // final 0 pads the row to 4 bytes.
    w.Add(ResourceLibrary::bitmap, 6342, packed(BmpFile(Info(124, 1, 1, 24, 0), {}, px)));
    OwnBitmapLibrary lib(w);

    RefPtr<Dib> d = new Dib;
    ASSERT_TRUE(d->LoadResource("PICTURE"));
    EXPECT_EQ(Bytes8(*d)[0], (std::vector<int>{7, 9}));
    EXPECT_EQ(d->ColorTable()[7].red, 200);
    // Changing the picture leaves the library's bytes for the next load.
    d->Invert();
    RefPtr<Dib> again = new Dib;
    ASSERT_TRUE(again->LoadResource("PICTURE"));
    // Inverting `d` did not change what this load sees, so each load gets its own pixels.
    EXPECT_EQ(again->GetPixel(0, 0), 7u);
    ASSERT_TRUE(d->LoadResource(6342u));
    EXPECT_EQ(d->GetPixel(0, 0), Rgb(3, 2, 1));
    EXPECT_FALSE(d->LoadResource("NOTHING"));
    EXPECT_TRUE(LogHas("Dib::LoadResource NOTHING failed\n"));
    EXPECT_FALSE(d->LoadResource(77u));
    EXPECT_TRUE(LogHas("Dib::LoadResource #77 failed\n"));

    // Mapped to the application palette: each colour becomes the index of
    // the palette's nearest entry.
    XPalette grey;
    ASSERT_TRUE(grey.CreateGrey(0));
    XPalette::SetAppPalette(&grey);
    // The second argument maps the loaded colours onto the application palette, leaving indices
    // into it.
    ASSERT_TRUE(d->LoadResource("PICTURE", true));
    XPalette::SetAppPalette(nullptr);
    EXPECT_EQ(d->GetColorUsage(), Dib::paletteIndices);
    // Colour 7 (red 200, green 7, blue 7) is nearest to grey 71.
    EXPECT_EQ(Bytes8(*d)[0], (std::vector<int>{71, 9}));

    XPalette fromBitmap;
    // A palette can come from a bitmap resource's colour table, all 256 entries of it.
    EXPECT_TRUE(fromBitmap.LoadFromResource("PICTURE"));
    EXPECT_EQ(fromBitmap.Size(), 256);
    EXPECT_EQ(fromBitmap.At(7).red, 200);
    EXPECT_FALSE(fromBitmap.LoadFromResource("NOTHING"));
    EXPECT_TRUE(LogHas("XPalette::LoadFromResource failed\n"));
}

} // namespace
} // namespace orvik
