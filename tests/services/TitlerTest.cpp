// The titler: title files saved and loaded byte for byte, titles rendered
// at any size with their alpha, graphic clips showing their titles, and
// damaged title files refused without touching the title in hand.
#include "services/Titler.h"

#include "base/ResourceLibraries.h"
#include "imaging/Dib.h"
#include "imaging/FileDib.h"
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/GraphicAsset.h"
#include "platform/archive/Archive.h"
#include "platform/archive/MemFile.h"
#include "support/ImagingTestSupport.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace orvik {
namespace {

using test::InHome;
using test::LogHas;
using test::OpenTestLog;
using test::PutU16;
using test::PutU32;
using Bytes = std::vector<uint8_t>;

// Bounding box of the pixels added, with right and bottom exclusive; count is the number of Add
// calls.
struct Box {
    // left and top start huge and right and bottom start at -1, so the first Add sets all four. An
    // empty box keeps these values with count 0.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    long count = 0;
    void Add(int x, int y) {
        left = std::min(left, x);
        top = std::min(top, y);
        // Stores one past the pixel, so right - left is the width in pixels: a single pixel at x =
        // 5 gives left 5 and right 6.
        right = std::max(right, x + 1);
        bottom = std::max(bottom, y + 1);
        ++count;
    }
};

// Where a 24-bit picture is not black.
Box Lit(const Dib& dib) {
    // Scans every row and column and adds any pixel whose value is not zero, whatever its colour.
    Box box;
    for (int y = 0; y < dib.AbsHeight(); ++y)
        for (int x = 0; x < dib.Width(); ++x)
            if (dib.GetPixel(x, y) != 0)
                box.Add(x, y);
    return box;
}

// One white line of text at (x, y) in a 720 x 576 frame.
TitleDocument OneLine(const std::string& text, int x, int y, int size) {
    // Font, colour and the other text fields keep TitleText's defaults; the tests change them on
    // the returned copy.
    TitleDocument d;
    d.frameWidth = 720;
    d.frameHeight = 576;
    TitleText t;
    t.text = text;
    t.x = x;
    t.y = y;
    t.pixelHeight = static_cast<uint32_t>(size);
    d.texts.push_back(t);
    return d;
}

// Titles take their file extension and default name from the resource
// texts.
class TitlerTest : public testing::Test {
public:
    // Resources are loaded and made current before any Titler is built in a test body. TearDown
    // clears the current pointer so no later test sees this fixture's member after it is
    // destroyed.
    void SetUp() override {
        ASSERT_TRUE(resources.Load("US", 0, 1024, 768));
        ResourceLibraries::SetCurrent(&resources);
    }
    void TearDown() override { ResourceLibraries::SetCurrent(nullptr); }
    ResourceLibraries resources;
};

// Puts the document into the titler's library and saves it under the test home; SaveTitle returns
// 1 on success.
std::string SaveDocument(Titler& titler, const TitleDocument& d, const std::string& name) {
    titler.Library().Document() = d;
    std::string path = InHome(name);
    EXPECT_EQ(titler.SaveTitle(path), 1);
    return path;
}

TEST_F(TitlerTest, SavesTheTitleFileFieldByField) {
    Titler titler;
    std::string path = SaveDocument(titler, OneLine("  Our  holiday ", 100, 200, 60), "a.otl");
    Bytes file = test::ReadBytes(path);
    // The private data expected in the file is the document's own Encode() output.
    Bytes data = OneLine("  Our  holiday ", 100, 200, 60).Encode();
    // "vnq ", the schema, keep-path 0, has image 1, the text, the private
    // data with its count, then the thumbnail's 40-byte header and pixels.
    Bytes head = {'v', 'n', 'q', ' ', 0x01, 0, 0, 0x80, 0, 0, 0, 0, 1, 0, 0, 0, 11};
    // The saved text has its leading, trailing and doubled spaces collapsed, so "  Our  holiday "
    // becomes the 11-byte "Our holiday", and the 11 before it in head is its length.
    std::string text = "Our holiday";
    head.insert(head.end(), text.begin(), text.end());
    // The encoded data follows its 16-bit length.
    PutU16(head, static_cast<uint16_t>(data.size()));
    head.insert(head.end(), data.begin(), data.end());
    ASSERT_GE(file.size(), head.size() + 40);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + static_cast<long>(head.size())), head);
    size_t at = head.size();
    // The thumbnail starts with a 40-byte bitmap info header: size 40, width 160, height 120, and
    // 32 bits per pixel at offset 14.
    EXPECT_EQ(test::GetU32(file, at), 40u);
    EXPECT_EQ(test::GetU32(file, at + 4), 160u);
    EXPECT_EQ(test::GetU32(file, at + 8), 120u);
    EXPECT_EQ(test::GetU16(file, at + 14), 32);
    // Nothing follows the 160 x 120 x 4 = 76800 bytes of thumbnail pixels.
    EXPECT_EQ(file.size(), at + 40 + 160 * 120 * 4);
    EXPECT_TRUE(Titler::IsTitleFile(path));
    // GetText gives the collapsed text, not the document's raw string.
    EXPECT_EQ(titler.GetText(), "Our holiday");
}

// Saving, loading into a fresh Titler and saving again must give an equal document and identical
// files.
TEST_F(TitlerTest, TitleFilesRoundTripByteForByte) {
    std::string first, second;
    TitleDocument d = OneLine("Chapter one\nThe lake", 40, 300, 50);
    // Outline, shadow, bold, a colour, a second text and zero fill alpha all have to survive the
    // round trip.
    d.texts[0].flags = TitleText::outline | TitleText::shadow | TitleText::bold;
    d.texts[0].color = Rgb(250, 200, 10);
    d.texts.push_back(OneLine("fin", 600, 20, 30).texts[0]);
    d.fillAlpha = 0;
    {
        Titler titler;
        first = SaveDocument(titler, d, "first.otl");
    }
    Titler other;
    ASSERT_EQ(other.LoadTitle(first), 1);
    EXPECT_EQ(other.Library().Document(), d);
    // The newline inside the first text and the break between the two texts both read as single
    // spaces in GetText.
    EXPECT_EQ(other.GetText(), "Chapter one The lake fin");
    second = InHome("second.otl");
    ASSERT_EQ(other.SaveTitle(second), 1);
    EXPECT_EQ(test::ReadBytes(second), test::ReadBytes(first));
}

// Renders one saved title at its frame size, at half and at twice that size, checking where the
// text lands and that the alpha mask matches the picture.
TEST_F(TitlerTest, TextIsDrawnWhereTheTitleSaysAtEverySize) {
    Titler titler;
    std::string path = SaveDocument(titler, OneLine("HELLO", 100, 200, 60), "hello.otl");
    struct Size {
        int width, height;
    };
    for (Size s : {Size{720, 576}, Size{360, 288}, Size{1440, 1152}}) {
        // k scales the title's 720-wide coordinates: it is 0.5 at 360 and 2 at 1440, so (100, 200)
        // lands at (50, 100) in the small frame.
        double k = s.width / 720.0;
        RefPtr<Dib> picture = new Dib;
        ASSERT_EQ(titler.RenderTitle(*picture, path, s.width, s.height, 24), 1);
        ASSERT_EQ(picture->Width(), s.width);
        ASSERT_EQ(picture->BitCount(), 24);
        Box box = Lit(*picture);
        ASSERT_GT(box.count, 0);
        // Capitals stand on the baseline inside the line box that starts at
        // (100, 200) and is about one and a half sizes tall.
        EXPECT_GE(box.left, static_cast<int>(100 * k) - 1);
        // Leaves up to 10 units of side bearing before the H, plus one pixel of rounding either
        // way.
        EXPECT_LE(box.left, static_cast<int>(110 * k) + 1);
        EXPECT_GE(box.top, static_cast<int>(200 * k));
        EXPECT_LE(box.bottom, static_cast<int>((200 + 60 * 1.5) * k) + 1);
        EXPECT_GT(box.right - box.left, static_cast<int>(5 * 30 * k)); // five letters
        EXPECT_LT(box.right, static_cast<int>((100 + 5 * 60) * k));

        RefPtr<Dib> alpha = new Dib;
        ASSERT_EQ(titler.RenderTitleAlpha(*alpha, path, s.width, s.height), 1);
        ASSERT_EQ(alpha->BitCount(), 8);
        ASSERT_TRUE(alpha->IsGreyPalette());
        // White text over a transparent frame: the picture's colour is its
        // alpha wherever the title covers it.
        for (int y = 0; y < s.height; y += 1)
            for (int x = 0; x < s.width; ++x) {
                uint32_t c = picture->GetPixel(x, y);
                ASSERT_EQ(c & 0xFF, alpha->GetPixel(x, y)) << x << "," << y;
                // Red, green and blue are equal at every pixel, so antialiased edges stay grey
                // rather than tinted.
                ASSERT_EQ(c, Rgb(c & 0xFF, c & 0xFF, c & 0xFF));
            }
    }
}

// Each layer has its own colour so it can be told apart by exact pixel value: red text, blue
// outline, green shadow.
TEST_F(TitlerTest, OutlineShadowAndFillAreLaidUnderTheText) {
    Titler titler;
    TitleDocument d = OneLine("I", 300, 200, 100);
    d.texts[0].color = Rgb(255, 0, 0);
    d.texts[0].flags = TitleText::outline | TitleText::shadow;
    d.texts[0].outlineColor = Rgb(0, 0, 255);
    d.texts[0].outlineWidth = 4;
    d.texts[0].shadowColor = Rgb(0, 255, 0);
    d.texts[0].shadowDx = 30;
    // The shadow moves only sideways, 30 units right, so its box must reach past the text's.
    d.texts[0].shadowDy = 0;
    std::string path = SaveDocument(titler, d, "i.otl");
    RefPtr<Dib> picture = new Dib;
    ASSERT_EQ(titler.RenderTitle(*picture, path, 720, 576, 24), 1);
    Box red, blue, green;
    for (int y = 0; y < 576; ++y)
        for (int x = 0; x < 720; ++x) {
            uint32_t c = picture->GetPixel(x, y);
            if (c == Rgb(255, 0, 0))
                red.Add(x, y);
            else if (c == Rgb(0, 0, 255))
                blue.Add(x, y);
            else if (c == Rgb(0, 255, 0))
                green.Add(x, y);
        }
    ASSERT_GT(red.count, 0);
    // The outline rings the letter; the shadow lies 30 pixels to the right.
    EXPECT_LT(blue.left, red.left);
    EXPECT_GT(blue.right, red.right);
    EXPECT_GT(green.count, 0);
    // The shadow's right edge gets 5 pixels of slack on the 30-pixel offset.
    EXPECT_GE(green.right, red.right + 25);

    // The same titler saves a second document with no texts and an opaque fill, so opposite
    // corners show the fill colour and full alpha.
    d.fillAlpha = 255;
    d.fillColor = Rgb(10, 20, 30);
    d.texts.clear();
    path = SaveDocument(titler, d, "fill.otl");
    ASSERT_EQ(titler.RenderTitle(*picture, path, 720, 576, 24), 1);
    EXPECT_EQ(picture->GetPixel(0, 0), Rgb(10, 20, 30));
    RefPtr<Dib> alpha = new Dib;
    ASSERT_EQ(titler.RenderTitleAlpha(*alpha, path, 720, 576), 1);
    EXPECT_EQ(alpha->GetPixel(719, 575), 255u);
}

// Titles are saved with a 160 x 120 thumbnail, and asking for exactly that size at 32 bits returns
// the stored pixels.
TEST_F(TitlerTest, TheThumbnailServesItsOwnSizeAndHalfOfIt) {
    Titler titler;
    std::string path = SaveDocument(titler, OneLine("TV", 200, 150, 200), "tv.otl");
    ASSERT_TRUE(titler.HasImage());
    // The thumbnail is read back from the file itself.
    Bytes file = test::ReadBytes(path);
    // The thumbnail pixels are the last 160 * 120 * 4 bytes of the file, as the first test's size
    // check shows.
    size_t at = file.size() - 160 * 120 * 4;
    RefPtr<Dib> picture = new Dib;
    ASSERT_EQ(titler.RenderTitle(*picture, path, 160, 120, 32), 1);
    EXPECT_EQ(Bytes(picture->Bits(), picture->Bits() + 160 * 120 * 4),
              Bytes(file.begin() + static_cast<long>(at), file.end()));
    RefPtr<Dib> alpha = new Dib;
    ASSERT_EQ(titler.RenderTitleAlpha(*alpha, path, 160, 120), 1);
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            ASSERT_EQ(alpha->GetPixel(x, y), picture->GetPixel(x, y) >> 24);
    // Twice the thumbnail: scaled from it, so close to the library's own
    // rendering only in coverage.
    RefPtr<Dib> big = new Dib;
    ASSERT_EQ(titler.RenderTitle(*big, path, 320, 240, 24), 1);
    Box box = Lit(*big);
    // Expected positions use integer scaling from 720 x 576. Left is near 200 * 320 / 720 = 88,
    // and top falls between 150 * 240 / 576 = 62 and 92.
    EXPECT_NEAR(box.left, 200 * 320 / 720, 4);
    EXPECT_GE(box.top, 150 * 240 / 576);
    EXPECT_LE(box.top, 150 * 240 / 576 + 30);
}

// A GraphicAsset's picon for a title is white when no Titler exists and the rendered title once
// one does. For a .ttr title image it is the stored picture.
TEST_F(TitlerTest, GraphicClipsShowTheirTitles) {
    std::string path;
    {
        Titler titler;
        path = SaveDocument(titler, OneLine("WEDDING", 100, 250, 80), "w.otl");
    }
    // The Titler above has gone out of scope, so this asset is drawn with no titler alive.
    RefPtr<GraphicAsset> asset = new GraphicAsset(path, 100);
    RefPtr<Clip> clip = new Clip(asset.get(), 0, 1);
    RefPtr<Dib> picon = new Dib;
    ASSERT_TRUE(picon->Create(360, 288, 24));
    {
        // Without a titler the title is a white picture.
        OpenTestLog();
        ASSERT_EQ(asset->CreatePicon(picon.get(), clip.get(), 0), 1);
        // Every one of the 360 x 288 pixels is lit, and the sampled one is white.
        EXPECT_EQ(Lit(*picon).count, 360 * 288);
        EXPECT_EQ(picon->GetPixel(5, 5), Rgb(255, 255, 255));
    }
    Titler titler;
    RefPtr<GraphicAsset> fresh = new GraphicAsset(path, 100);
    // A fresh asset for the same file, drawn now that a Titler exists.
    ASSERT_EQ(fresh->CreatePicon(picon.get(), clip.get(), 0), 1);
    Box box = Lit(*picon);
    ASSERT_GT(box.count, 0);
    EXPECT_LT(box.count, 360 * 288 / 4);
    // Text at (100, 250) in a 720 x 576 frame lands at (50, 125) in a 360 x 288 picon; the left
    // bound allows one pixel of rounding.
    EXPECT_GE(box.left, 49);
    EXPECT_GE(box.top, 125);
    // Outside the text the picon is black instead of white.
    EXPECT_EQ(picon->GetPixel(5, 5), 0u);
    // A ".ttr" title image shows its picture.
    Bytes bmp;
    RefPtr<Dib> red = new Dib;
    ASSERT_TRUE(red->Create(8, 6, 24));
    red->Set(Rgb(255, 0, 0));
    std::string bmpPath = InHome("red.bmp");
    ASSERT_TRUE(red->SaveToFile(bmpPath));
    // The .ttr file built here is an eight-byte header followed by a whole BMP file.
    Bytes ttr = {'T', 'i', 't', '3', '0', '.', '0', '1'};
    Bytes body = test::ReadBytes(bmpPath);
    ttr.insert(ttr.end(), body.begin(), body.end());
    test::WriteBytes(InHome("red.ttr"), ttr);
    RefPtr<GraphicAsset> image = new GraphicAsset(InHome("red.ttr"), 100);
    ASSERT_EQ(image->CreatePicon(picon.get(), clip.get(), 0), 1);
    // (100, 100) lies far outside the 8 x 6 source, so the red picture is stretched over the whole
    // picon.
    EXPECT_EQ(picon->GetPixel(100, 100), Rgb(255, 0, 0));
}

// After a good file is loaded, each damaged file must fail both to load and to render, while
// GetText still gives "Kept".
TEST_F(TitlerTest, DamagedTitleFilesAreRefusedAndTheTitleStays) {
    OpenTestLog();
    Titler titler;
    std::string good = SaveDocument(titler, OneLine("Kept", 10, 10, 40), "good.otl");
    Bytes bytes = test::ReadBytes(good);
    ASSERT_EQ(titler.LoadTitle(good), 1);

    auto refused = [&](const std::string& name, const Bytes& b) {
        std::string path = InHome(name);
        test::WriteBytes(path, b);
        EXPECT_EQ(titler.LoadTitle(path), 0) << name;
        EXPECT_EQ(titler.GetText(), "Kept") << name;
        RefPtr<Dib> picture = new Dib;
        EXPECT_EQ(titler.RenderTitle(*picture, path, 100, 80, 24), 0) << name;
    };
    // Cuts run from nothing through the magic, the header fields, the text and the private data to
    // well inside the thumbnail. short.otl below lacks only the last byte.
    for (size_t cut : std::vector<size_t>{0, 3, 4, 7, 15, 17, 22, 40, 200}) {
        refused("cut" + std::to_string(cut) + ".otl",
                Bytes(bytes.begin(), bytes.begin() + static_cast<long>(cut)));
    }
    refused("short.otl", Bytes(bytes.begin(), bytes.end() - 1));
    Bytes schema = bytes;
    schema[4] = 2; // 0x80000002
    refused("schema.otl", schema);
    // A wrong schema is refused with a log line from the loader.
    EXPECT_TRUE(LogHas("Titler::LoadFromFile: "));
    Bytes magic = bytes;
    magic[0] = 'w';
    refused("magic.otl", magic);
    // With its magic changed, the file is no longer recognised as a title at all.
    EXPECT_FALSE(Titler::IsTitleFile(InHome("magic.otl")));
    // A private-data count far past the end of the file.
    Bytes count(bytes.begin(), bytes.begin() + 21);
    PutU16(count, 0xFFFF);
    PutU32(count, 0x7FFFFFF0);
    refused("count.otl", count);
    // Private data the library does not take.
    Bytes data(bytes.begin(), bytes.begin() + 16);
    // Byte 12 begins the has-image field, and zero means no thumbnail follows.
    data[12] = 0; // no thumbnail
    // An empty text, with a length byte of zero.
    data.push_back(0);
    // Four bytes of private data that the library's SetPrivateData rejects.
    PutU16(data, 4);
    for (char c : {'j', 'u', 'n', 'k'})
        data.push_back(static_cast<uint8_t>(c));
    refused("data.otl", data);
    EXPECT_TRUE(LogHas("Vanta::SetPrivateData: "));
    // A missing file fails too, and the loader logs that it cannot be opened.
    EXPECT_EQ(titler.LoadTitle(InHome("none.otl")), 0);
    EXPECT_TRUE(LogHas("Titler::LoadFromFile can't open file\n"));
    // The good file still loads.
    EXPECT_EQ(titler.LoadTitle(good), 1);
}

// Names are trimmed. ':', '/', '|' and '\' become '-', '?' becomes a space, '*' becomes '_', '"'
// becomes an apostrophe, and a blank text gives "Untitled".
TEST_F(TitlerTest, TitleNamesAreMadeFromTheText) {
    struct Case {
        const char* text;
        const char* name;
    } cases[] = {
        {"  A: b/c|d\\e  ", "A- b-c-d-e"},
        {"Why? *Now* \"here\"", "Why  _Now_ 'here'"},
        {"   ", "Untitled"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Titler::MakeTitleName(c.text), c.name) << c.text;
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

// A composition that saves the title itself through the program's callback,
// as the library's own save does.
class SavingComposer : public TitleComposer {
public:
    // Fills the document with one text and drives each callback the way the library's own save
    // does, keeping every result for the test.
    int Compose(VantaUl& library) override {
        TitleText t;
        t.text = "Trip: day 1";
        library.Document().texts = {t};
        VantaUlCallback* callback = library.Callback();
        query = callback->Query(7);
        grab = callback->Grab();
        name = callback->Name();
        saved = callback->Save(test::InHome("saved.otl"));
        return 1;
    }
    // grab starts at -1 so an expected 0 shows the call was made.
    int query = 0, grab = -1, saved = 0;
    std::string name;
};

TEST_F(TitlerTest, TheCompositionCallsBackToNameAndSaveTheTitle) {
    OpenTestLog();
    AssetManager assets(InHome("work"), InHome("captured"));
    Titler titler;
    SavingComposer composer;
    // NewTitle runs the installed composer, which is uninstalled right after so no later test
    // inherits it.
    TitleComposer::Install(&composer);
    std::string path = titler.NewTitle();
    TitleComposer::Install(nullptr);
    EXPECT_EQ(composer.query, 1);
    EXPECT_EQ(composer.grab, 0);
    EXPECT_TRUE(LogHas("Titler::Grab invoked\n"));
    EXPECT_EQ(composer.name, "Trip- day 1"); // no "Graphic file" folder set
    EXPECT_EQ(composer.saved, 1);
    // SavedByLibrary and GetSavedName record the file written through the callback's Save.
    EXPECT_TRUE(titler.SavedByLibrary());
    EXPECT_EQ(titler.GetSavedName(), InHome("saved.otl"));
    // The new title is saved again as a working file with the title
    // extension; both files hold the same title.
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(path.substr(path.size() - 4), ".otl");
    // The returned path is a working file of the AssetManager built at the start of the test.
    EXPECT_TRUE(assets.IsWorkingFilePath(path));
    EXPECT_EQ(test::ReadBytes(path), test::ReadBytes(InHome("saved.otl")));
    EXPECT_EQ(titler.GetText(), "Trip: day 1");
    EXPECT_EQ(titler.GetCurrentPath(), path);
    // Editing it and cancelling gives no path.
    EXPECT_EQ(titler.EditTitle(path), "");
    // A title file that does not exist also gives an empty path.
    EXPECT_EQ(titler.EditTitle(InHome("none.otl")), "");
}

TEST_F(TitlerTest, AlphaBelowTheThumbnailSizeIsScaledFromIt) {
    Titler titler;
    std::string path = SaveDocument(titler, OneLine("WIDE", 0, 0, 300), "wide.otl");
    RefPtr<Dib> small = new Dib, thumb = new Dib;
    // Half the thumbnail size is below it, so this mask is scaled down from the thumbnail.
    ASSERT_EQ(titler.RenderTitleAlpha(*small, path, 80, 60), 1);
    ASSERT_EQ(titler.RenderTitleAlpha(*thumb, path, 160, 120), 1);
    // Each pixel of the half-size mask lies between the darkest and the
    // brightest of the four thumbnail pixels it covers.
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 80; ++x) {
            uint32_t lo = 255, hi = 0;
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx) {
                    uint32_t v = thumb->GetPixel(2 * x + dx, 2 * y + dy);
                    lo = std::min(lo, v);
                    hi = std::max(hi, v);
                }
            // The +1 on each bound allows one step of rounding in the scaled value.
            EXPECT_GE(small->GetPixel(x, y) + 1, lo) << x << "," << y;
            EXPECT_LE(small->GetPixel(x, y), hi + 1) << x << "," << y;
        }
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

// One Titler is shared by two threads, each rendering its own title 20 times, and every result
// must match the single-threaded reference bytes.
TEST_F(TitlerTest, RendersFromTwoThreadsEachGetTheirOwnTitle) {
    Titler titler;
    std::string a = SaveDocument(titler, OneLine("A", 0, 0, 400), "a.otl");
    std::string b = SaveDocument(titler, OneLine("B", 300, 100, 400), "b.otl");
    auto reference = [&](const std::string& path) {
        RefPtr<Dib> d = new Dib;
        EXPECT_EQ(titler.RenderTitle(*d, path, 100, 80, 24), 1);
        return Bytes(d->Bits(), d->Bits() + d->ImageSize());
    };
    Bytes refA = reference(a), refB = reference(b);
    // The two titles must render differently, or a mix-up between the threads could not be seen.
    ASSERT_NE(refA, refB);
    // Atomic because both workers increment it.
    std::atomic<int> wrong{0};
    auto worker = [&](const std::string& path, const Bytes& expected) {
        for (int i = 0; i < 20; ++i) {
            RefPtr<Dib> d = new Dib;
            if (titler.RenderTitle(*d, path, 100, 80, 24) != 1 ||
                Bytes(d->Bits(), d->Bits() + d->ImageSize()) != expected)
                ++wrong;
        }
    };
    std::thread first(worker, a, refA);
    std::thread second(worker, b, refB);
    first.join();
    second.join();
    EXPECT_EQ(wrong, 0);
}

} // namespace
} // namespace orvik

namespace orvik {
namespace {

// Tests the static Dib helpers. With no Titler, only a .ttr image counts as a title, and library
// titles fail with a log line. Once a Titler exists, .otl files render at the TV size.
TEST_F(TitlerTest, PictureHelpersGoThroughTheTitlerWhenThereIsOne) {
    std::string title;
    {
        Titler titler;
        title = SaveDocument(titler, OneLine("X", 0, 0, 100), "x.otl");
    }
    Bytes ttr = {'T', 'i', 't', '3', '0', '.', '0', '1'};
    RefPtr<Dib> red = new Dib;
    ASSERT_TRUE(red->Create(4, 3, 24));
    red->Set(Rgb(255, 0, 0));
    ASSERT_TRUE(red->SaveToFile(InHome("red.bmp")));
    Bytes body = test::ReadBytes(InHome("red.bmp"));
    ttr.insert(ttr.end(), body.begin(), body.end());
    std::string image = InHome("red.ttr");
    test::WriteBytes(image, ttr);

    // Without a titler only the title image is a title.
    OpenTestLog();
    RefPtr<Dib> d = new Dib;
    EXPECT_FALSE(Titler::DibIsLibraryTitle(title));
    EXPECT_FALSE(Titler::DibIsTitle(title));
    EXPECT_TRUE(Titler::DibIsTitle(image));
    // Loading a library title with no Titler alive returns 0.
    EXPECT_EQ(Titler::DibLoadTitle(*d, title, 0, 0, 0), 0);
    EXPECT_TRUE(LogHas("Dib::LoadTitle: no titler\n"));
    EXPECT_EQ(Titler::DibLoadAlpha(*d, image), 1);
    EXPECT_EQ(d->Width(), 4);
    // The title image's alpha is 255 at its bottom-right pixel (3, 2).
    EXPECT_EQ(d->GetPixel(3, 2), 255u);

    Titler titler;
    // Constructing a Titler is enough for the helpers to find it; it is never passed to them.
    EXPECT_TRUE(Titler::DibIsLibraryTitle(title));
    EXPECT_TRUE(Titler::DibIsTitle(title));
    EXPECT_FALSE(Titler::DibIsLibraryTitle(image));
    // The default size is the TV size.
    ASSERT_EQ(Titler::DibLoadAlpha(*d, title), 1);
    EXPECT_EQ(d->Width(), titler.TvWidth());
    EXPECT_EQ(d->AbsHeight(), titler.TvHeight());
    // With zero arguments, DibLoadTitle gives a 24-bit picture at the TV width.
    ASSERT_EQ(Titler::DibLoadTitle(*d, title, 0, 0, 0), 1);
    EXPECT_EQ(d->BitCount(), 24);
    EXPECT_EQ(d->Width(), titler.TvWidth());
    // A FileDib of a title renders it; of a title image reads its picture.
    RefPtr<FileDib> file = new FileDib;
    // Once a Titler is alive, FileDib loads the .otl title at the TV width.
    ASSERT_EQ(file->LoadFromFile(title), 1);
    EXPECT_EQ(file->Width(), titler.TvWidth());
    ASSERT_EQ(file->LoadFromFile(image), 1);
    EXPECT_EQ(file->GetPixel(0, 0), Rgb(255, 0, 0));
    // The title extension counts as a picture extension whatever its case.
    EXPECT_TRUE(FileDib::IsPictureExtension(".OTL"));
}

} // namespace
} // namespace orvik
