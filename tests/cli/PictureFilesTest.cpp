// Still pictures of every kind read, made by ffmpeg from moving testsrc2
// material: each is read by `orvik probe` (kind, upright size, its one
// frame), placed by `insert graphic`, and shown fitted with its shape kept
// on black by `play --frames` and in AVI and MP4 made movies, each picture
// against ffmpeg's own decoding and fitting of the same picture. A file cut
// short, or one that is no picture, is refused with one line naming it and
// what is wrong.

#include "base/RefPtr.h"
#include "imaging/Dib.h"
#include "platform/avi/MediaTestTools.h"
#include "support/MovieFrames.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

// A JPEG's EXIF block saying how the picture is to be turned: "Exif\0\0"
// and a little-endian TIFF structure with the one orientation tag.
std::vector<uint8_t> ExifSegment(int orientation) {
    std::vector<uint8_t> tiff = {'I',
                                 'I',
                                 42,
                                 0,
                                 8,
                                 0,
                                 0,
                                 0, // header, directory at 8
                                 1,
                                 0, // one entry
                                 0x12,
                                 0x01,
                                 3,
                                 0,
                                 1,
                                 0,
                                 0,
                                 0, // orientation, SHORT, 1
                                 static_cast<uint8_t>(orientation),
                                 0,
                                 0,
                                 0, // its value
                                 0,
                                 0,
                                 0,
                                 0}; // no next directory
    std::vector<uint8_t> body = {'E', 'x', 'i', 'f', 0, 0};
    body.insert(body.end(), tiff.begin(), tiff.end());
    const size_t length = body.size() + 2;
    std::vector<uint8_t> segment = {0xFF, 0xE1, static_cast<uint8_t>(length >> 8),
                                    static_cast<uint8_t>(length)};
    segment.insert(segment.end(), body.begin(), body.end());
    return segment;
}

struct Case {
    const char* name;    // the file made
    const char* kind;    // as probe names it
    const char* source;  // testsrc2's size
    const char* make;    // ffmpeg's options for the picture
    int orientation;     // an EXIF orientation written into a JPEG (0: none)
    const char* upright; // ffmpeg's filter turning the stored picture upright
    bool transparency;
    int width, height; // upright
};

// Landscape 16:9 pictures letterboxed, portrait ones pillarboxed, in a 4:3
// movie; the turned JPEG is stored landscape and shown portrait.
const Case kCases[] = {
    {"wide.jpg", "JPEG", "480x270", "-q:v 2", 0, "null", false, 480, 270},
    {"turned.jpg", "JPEG", "480x270", "-q:v 2", 6, "transpose=clock", false, 270, 480},
    {"mirrored.jpg", "JPEG", "480x270", "-q:v 2", 7, "transpose=clock_flip", false, 270, 480},
    {"clear.png", "PNG", "400x300",
     "-vf \"format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='255*X/W'\"", 0, "null", true, 400,
     300},
    {"tall.png", "PNG", "270x480", "", 0, "null", false, 270, 480},
    {"still.webp", "WebP", "480x270", "-c:v libwebp -quality 95", 0, "null", false, 480, 270},
    {"still.gif", "GIF", "480x270", "", 0, "null", false, 480, 270},
    {"still.tiff", "TIFF", "270x480", "-pix_fmt rgb24", 0, "null", false, 270, 480},
    {"still.bmp", "BMP", "480x270", "-pix_fmt bgr24", 0, "null", false, 480, 270},
};

// Makes the picture of a case from testsrc2 at 0.8 s (a moving picture:
// a wrong turn or a wrong picture shows).
std::string MakePicture(const Case& c) {
    std::string path = test::Ffmpeg(c.name, std::string("-f lavfi -i testsrc2=size=") + c.source +
                                                ":rate=25 -ss 0.8 -frames:v 1 -update 1 " + c.make);
    if (path.empty() || c.orientation == 0)
        return path;
    // ffmpeg writes no EXIF: the block goes in right after the start marker.
    std::vector<uint8_t> bytes = test::ReadBytes(path);
    std::vector<uint8_t> exif = ExifSegment(c.orientation);
    bytes.insert(bytes.begin() + 2, exif.begin(), exif.end());
    return test::WriteBytes(path, bytes) ? path : std::string();
}

// ffmpeg's picture of `file` turned upright by `upright` (its own turning
// by the EXIF orientation left out: it knows the quarter turns, not the
// mirrorings), fitted into width x height with its shape kept and shown on
// black through its alpha, as 24-bit rows top down. A board frame (720 x
// 480, shown 4:3) is fitted as 640 x 480 and then made 720 pixels across.
std::vector<uint8_t> Reference(const std::string& file, const std::string& upright, int width,
                               int height, bool boardFrame = false) {
    const int w = boardFrame ? 640 : width;
    std::string fit = upright + ",format=rgba,scale=" + std::to_string(w) + ":" +
                      std::to_string(height) +
                      ":force_original_aspect_ratio=decrease,pad=" + std::to_string(w) + ":" +
                      std::to_string(height) + ":(ow-iw)/2:(oh-ih)/2:color=black@0";
    if (boardFrame)
        fit += ",scale=" + std::to_string(width) + ":" + std::to_string(height);
    std::string out = test::InHome("reference.raw");
    if (!test::Run("ffmpeg -nostdin -v error -y -noautorotate -i " + file + " -vf \"" + fit +
                   "\" -frames:v 1 -f rawvideo -pix_fmt bgra " + out))
        return {};
    std::vector<uint8_t> bgra = test::ReadBytes(out);
    std::vector<uint8_t> rows;
    for (size_t i = 0; i + 4 <= bgra.size(); i += 4)
        for (int c = 0; c < 3; ++c)
            rows.push_back(static_cast<uint8_t>((bgra[i + c] * bgra[i + 3] + 127) / 255));
    return rows;
}

// Frame `n` of a made movie as ffmpeg decodes it, 24-bit rows top down.
std::vector<uint8_t> MovieFrame(const std::string& movie, int n) {
    return test::FfmpegOutput(movie, "-vf 'select=eq(n\\," + std::to_string(n) +
                                         ")' -frames:v 1 -f rawvideo -pix_fmt bgr24");
}

// PSNR of the brightness (BT.601 luma) of two pictures of 24-bit rows: the
// made movies carry colour at half resolution, and their pictures are
// measured by their brightness, as the other tests of making measure them.
double PsnrY(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    auto luma = [](const std::vector<uint8_t>& rows) {
        std::vector<uint8_t> y;
        for (size_t i = 0; i + 3 <= rows.size(); i += 3)
            y.push_back(static_cast<uint8_t>(
                std::lround(0.114 * rows[i] + 0.587 * rows[i + 1] + 0.299 * rows[i + 2])));
        return y;
    };
    return test::Psnr(luma(a), luma(b));
}

// The brightest channel of rows `from` to `to` (exclusive) of 24-bit rows
// of `width` pixels.
int Brightest(const std::vector<uint8_t>& rows, int width, int from, int to) {
    const size_t a = size_t(from) * width * 3, b = std::min(rows.size(), size_t(to) * width * 3);
    return a < b ? *std::max_element(rows.begin() + a, rows.begin() + b) : -1;
}

class PictureFilesTest : public testing::Test {
protected:
    void SetUp() override {
        dir = test::InHome("movie");
        ASSERT_EQ(test::SmallDemo(dir).status, 0);
        project = dir + "/demo.orv";
    }
    std::string dir, project;
};

TEST_F(PictureFilesTest, EveryKindIsProbedPlacedAndShownUprightFittedOnBlack) {
    // Each picture on the graphic track for 30 frames, one after another.
    std::string script = "select all\ndelete\n";
    std::vector<std::string> paths;
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        std::string path = MakePicture(c);
        ASSERT_FALSE(path.empty()) << test::ToolLog();
        paths.push_back(path);

        test::ProgramResult r = test::RunOrvik({"probe", path, "--json"});
        ASSERT_EQ(r.status, 0) << r.err;
        nlohmann::json doc = nlohmann::json::parse(r.out);
        EXPECT_EQ(doc["picture"]["kind"], c.kind);
        EXPECT_EQ(doc["picture"]["width"], c.width);
        EXPECT_EQ(doc["picture"]["height"], c.height);
        EXPECT_EQ(doc["picture"]["orientation"], c.orientation ? c.orientation : 1);
        EXPECT_EQ(doc["picture"]["transparency"], c.transparency);
        EXPECT_TRUE(doc["streams"].empty());

        RefPtr<Dib> frame = test::ProbeFrame(path, 0);
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->Width(), c.width);
        ASSERT_EQ(frame->AbsHeight(), c.height);
        EXPECT_GE(test::Psnr(test::Rows(*frame), Reference(path, c.upright, c.width, c.height)),
                  30);
        script += "insert graphic " + path + " 30 at " + std::to_string(30 * (&c - kCases)) + "\n";
    }
    std::string file = test::InHome("script.txt");
    std::ofstream(file) << script;
    test::ProgramResult r = test::RunOrvik({"edit", project, file});
    ASSERT_EQ(r.status, 0) << r.err;

    // The preview renders at the board's 720 x 480, shown 4:3.
    std::string frames = test::InHome("frames");
    r = test::RunOrvik({"play", "--fast", "--frames", frames, project});
    ASSERT_EQ(r.status, 0) << r.err;
    std::string avi = test::InHome("pictures.avi"), mp4 = test::InHome("pictures.mp4");
    for (const std::string& movie : {avi, mp4}) {
        r = test::RunOrvik(
            {"make-movie", "--size", "320x240", "--quality", "100", "--no-audio", project, movie});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.name);
        const size_t i = static_cast<size_t>(&c - kCases);
        const int n = 30 * static_cast<int>(i) + 10; // a frame the preview renders
        char name[32];
        std::snprintf(name, sizeof name, "/%06d.bmp", n);
        RefPtr<Dib> shown = test::LoadDib(frames + name);
        ASSERT_TRUE(shown);
        ASSERT_EQ(shown->Width(), 720);
        ASSERT_EQ(shown->AbsHeight(), 480);
        std::vector<uint8_t> preview = test::Rows(*shown);
        EXPECT_GE(test::Psnr(preview, Reference(paths[i], c.upright, 720, 480, true)), 30);

        std::vector<uint8_t> wanted = Reference(paths[i], c.upright, 320, 240);
        for (const std::string& movie : {avi, mp4}) {
            std::vector<uint8_t> made = MovieFrame(movie, n);
            EXPECT_GE(PsnrY(made, wanted), 30) << movie;
            // The bars are black, not the picture's corner colour: rows
            // above and below a picture wider than 4:3, columns beside a
            // narrower one.
            if (c.width * 3 > c.height * 4) {
                EXPECT_LE(Brightest(made, 320, 0, 20), 24) << movie;
                EXPECT_LE(Brightest(made, 320, 220, 240), 24) << movie;
            } else if (c.width * 3 < c.height * 4) {
                std::vector<uint8_t> left;
                for (int y = 0; y < 240; ++y)
                    left.insert(left.end(), made.begin() + y * 960,
                                made.begin() + y * 960 + 3 * 40);
                EXPECT_LE(*std::max_element(left.begin(), left.end()), 24) << movie;
            }
        }
    }
}

TEST_F(PictureFilesTest, APictureCutShortOrNoPictureIsRefusedInOneLine) {
    const std::string before = test::ReadFile(project);
    std::vector<std::pair<std::string, std::string>> bad; // file, what is said
    for (const Case& c : kCases) {
        if (c.orientation != 0 || std::string(c.name) == "tall.png")
            continue;
        std::string made = MakePicture(c);
        ASSERT_FALSE(made.empty()) << test::ToolLog();
        std::vector<uint8_t> bytes = test::ReadBytes(made);
        bytes.resize(bytes.size() / 2);
        std::string cut = test::InHome(std::string("cut-") + c.name);
        ASSERT_TRUE(test::WriteBytes(cut, bytes));
        bad.emplace_back(cut, std::string(c.kind) + " data damaged");
    }
    std::string text = test::InHome("notes.png");
    std::ofstream(text) << "a shopping list, not a picture\n";
    bad.emplace_back(text, "not a picture");

    for (const auto& [file, said] : bad) {
        SCOPED_TRACE(file);
        test::ProgramResult probe = test::RunOrvik({"probe", file});
        EXPECT_EQ(probe.status, 1);
        EXPECT_EQ(std::count(probe.err.begin(), probe.err.end(), '\n'), 1) << probe.err;
        if (said != "not a picture") {
            EXPECT_NE(probe.err.find("cannot probe " + file + ": " + said), std::string::npos)
                << probe.err;
        }

        std::string script = test::InHome("insert.txt");
        std::ofstream(script) << "insert graphic " << file << " 30 at 0\n";
        test::ProgramResult edit = test::RunOrvik({"edit", project, script});
        EXPECT_EQ(edit.status, 1);
        EXPECT_EQ(std::count(edit.err.begin(), edit.err.end(), '\n'), 1) << edit.err;
        EXPECT_NE(edit.err.find("cannot read the picture " + file + ": " + said), std::string::npos)
            << edit.err;
        EXPECT_EQ(test::ReadFile(project), before);
    }
}

} // namespace
} // namespace orvik
