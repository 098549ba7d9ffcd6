// Every frame of a transition between two moving tapes, in the preview, in a
// made file and played out to the board's tape, against ffmpeg's decoding of
// the source frames it must show.
//
// Two motion-JPEG tapes made by ffmpeg (testsrc2, and colour bars with a box
// moving 4 px a frame), at 25, 29.97 and 30 pictures per second. Each
// effect has a 30-frame stretch of one movie: clip A is tape a from its frame
// K, at the stretch's start; clip B is tape b from its frame K, 12 + K later,
// to the stretch's end, with a 6-frame transition over A's last frames. K in
// {0, 1, 2, 5} puts the in points and the cut on every residue of the rates'
// frame times (the frames whose 100 ns times truncate: at 30 a third of them);
// a stretch of 30 frames is a whole number of those cycles (and of 100 ns
// units), so each stretch times its frames as a movie of its own would.

#include "imaging/Dib.h"
#include "model/Clip.h"
#include "model/Transition.h"
#include "model/wipes/WipePresets.h"
#include "platform/avi/MediaTestTools.h"
#include "support/MovieFrames.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace orvik {
namespace {

using test::InHome;
using test::Psnr;

constexpr int kWidth = 160, kHeight = 120;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;
constexpr int kCut = 12, kLength = 6, kStretch = 30;

struct Rate {
    const char* ffmpeg; // as ffmpeg makes the tapes
    const char* cli;    // --rate
    int64_t rate, scale;
    const char* standard; // the board's video standard that plays it out
};

// Names the rate in the test's listing.
void PrintTo(const Rate& r, std::ostream* os) {
    *os << r.cli << " fps";
}

struct Effect {
    const char* name;
    int kind, number;
};

// Frames top row first, B, G, R, as ffmpeg decodes `file` (its colour
// conversion at full chroma and accurate rounding, as the own reader's).
std::vector<std::vector<uint8_t>> Decode(const std::string& file) {
    std::vector<uint8_t> all = test::FfmpegOutput(
        file, "-vf scale=flags=accurate_rnd+full_chroma_int -f rawvideo -pix_fmt bgr24");
    return test::SplitFrames(all, kFrameBytes);
}

RefPtr<Dib> ToDib(const std::vector<uint8_t>& rows) {
    RefPtr<Dib> d(new Dib);
    if (!d->Create(kWidth, kHeight, 24))
        return nullptr;
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(d->PixelAddress(0, y), rows.data() + size_t(y) * kWidth * 3, kWidth * 3);
    return d;
}

class TransitionFramesTest : public ::testing::TestWithParam<Rate> {
protected:
    void SetUp() override {
        ASSERT_EQ(test::SmallDemo(InHome("demo")).status, 0);
        blank_ = InHome("demo/demo.orv");
    }

    void MakeTapes(const Rate& r) {
        a_ = InHome("a.avi");
        b_ = InHome("b.avi");
        const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
        ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=" + size +
                              ":rate=" + r.ffmpeg + " -frames:v 40 -c:v mjpeg -q:v 2 " + a_))
            << test::ToolLog();
        ASSERT_TRUE(test::Run(
            "ffmpeg -nostdin -v error -y -f lavfi -i \"smptebars=size=" + size +
            ":rate=" + r.ffmpeg + "[a];color=red:size=24x24:rate=" + r.ffmpeg +
            "[b];[a][b]overlay=x='mod(4*n,136)':y=48\" -frames:v 40 -c:v mjpeg -q:v 2 " + b_))
            << test::ToolLog();
        sourceA_ = Decode(a_);
        sourceB_ = Decode(b_);
        ASSERT_EQ(sourceA_.size(), 40u);
        ASSERT_EQ(sourceB_.size(), 40u);
    }

    // The picture movie frame n must show, from source frames `da` and
    // `db` away from the right ones (0, 0: the right picture).
    std::vector<uint8_t> Expected(const Rate& r, const Effect& e, int k, int n, int da = 0,
                                  int db = 0) {
        const int start = kCut + k; // the transition's place, and B's
        const int ia = k + n + da, ib = k + (n - start) + db;
        if (n < start)
            return ia >= 0 && ia < 40 ? sourceA_[size_t(ia)] : std::vector<uint8_t>();
        if (ib < 0 || ib >= 40 || ia < 0 || ia >= 40)
            return {};
        if (n >= start + kLength)
            return sourceB_[size_t(ib)];
        // The mixer's progress at the frame's two field times, in whole
        // milliseconds of the transition as the engine counts them.
        auto media = [&](int64_t f) { return f * 10000000 * r.scale / r.rate; };
        RefPtr<Clip> clip = new Clip(WipePresets::MakeEffect(e.kind, e.number).get(), start, 0);
        clip->SetDuration(kLength);
        const double length = double(media(kLength) / 10000);
        const double t0 = double((media(n) - media(start)) / 10000) / length;
        const double t1 = double((media(n + 1) - media(start)) / 10000) / length;
        double p1 = (3 * t0 + t1) / 4, p2 = (t0 + 3 * t1) / 4;
        if (t0 <= 0.01)
            p1 = p2 = 0;
        else if (t1 >= 0.99)
            p1 = p2 = 1;
        RefPtr<Dib> outgoing = ToDib(sourceA_[size_t(ia)]);
        RefPtr<Dib> incoming = ToDib(sourceB_[size_t(ib)]);
        auto* effect = static_cast<Transition*>(clip->GetAsset());
        EXPECT_NE(effect->Mix(clip.get(), incoming.get(), outgoing.get(), incoming.get(),
                              Transition::wholeFrames, p1, p2),
                  0);
        return test::Rows(*incoming);
    }

    // Each frame is nearest to the picture it must show, of that picture
    // and the ones made from a neighbouring source frame of either tape.
    // With `mixedToo` false the transition's own frames are left out.
    // `frames` is the whole movie; the effect's stretch is checked.
    void CheckFrames(const Rate& r, const Effect& e, int k, int stretch,
                     const std::vector<std::vector<uint8_t>>& all, const char* where,
                     double least = 32.0, bool mixedToo = true) {
        const size_t first = size_t(stretch) * kStretch;
        ASSERT_GE(all.size(), first + kStretch) << where;
        const std::vector<std::vector<uint8_t>> frames(all.begin() + long(first),
                                                       all.begin() + long(first + kStretch));
        for (int n = 0; n < int(frames.size()); ++n) {
            if (!mixedToo && n >= kCut + k && n < kCut + k + kLength)
                continue;
            const std::vector<uint8_t> want = Expected(r, e, k, n);
            ASSERT_FALSE(want.empty()) << where << ": frame " << n;
            const double right = Psnr(frames[size_t(n)], want);
            EXPECT_GE(right, least) << where << ": frame " << n;
            for (auto [da, db] : {std::pair{-1, 0}, {1, 0}, {0, -1}, {0, 1}}) {
                const std::vector<uint8_t> other = Expected(r, e, k, n, da, db);
                // A neighbour that hardly shows in this frame (the wipe's
                // first sliver of B over the bars that do not move) cannot
                // be told from the right picture by the codec's noise.
                if (other.empty() || Psnr(other, want) >= 40.0)
                    continue;
                EXPECT_GT(right, Psnr(frames[size_t(n)], other))
                    << where << ": frame " << n << " is nearer to A's frame " << da
                    << " and B's frame " << db << " from the right ones";
            }
        }
    }

    std::string blank_, a_, b_;
    std::vector<std::vector<uint8_t>> sourceA_, sourceB_;
};

// One test a rate: each takes a while, and so they run side by side.
TEST_P(TransitionFramesTest, EveryFrameOfPreviewFileAndTapeIsTheRightSourceFrame) {
    const Effect effects[] = {
        {"dissolve", 1, 6301}, {"circle wipe", 3, 6343}, {"slide from the right", 4, 6305}};
    const int stretches = int(std::size(effects));
    const Rate& r = GetParam();
    SCOPED_TRACE(r.cli);
    MakeTapes(r);
    if (HasFatalFailure())
        return;
    // The board runs at 25 (PAL) or 30 (NTSC); a 29.97 movie goes out on
    // NTSC, a frame of the movie to a frame of the tape (its last sliver
    // of time gives the tape one more, black, picture).
    ASSERT_EQ(test::RunOrvik({"settings", "Install/Video standard", r.standard}).status, 0);
    for (int k : {0, 1, 2, 5}) {
        SCOPED_TRACE("K " + std::to_string(k));
        const std::string project = InHome("t.orv"), script = InHome("t.txt");
        std::filesystem::copy_file(blank_, project,
                                   std::filesystem::copy_options::overwrite_existing);
        const int start = kCut + k;
        {
            std::ofstream lines(script);
            lines << "select all\ndelete\n";
            for (int i = 0; i < stretches; ++i) {
                const int at = i * kStretch;
                lines << "insert scene " << a_ << " " << k << " " << k + start + kLength << " at "
                      << at << "\n"
                      << "insert scene " << b_ << " " << k << " " << k + kStretch - start << " at "
                      << at + start << "\n"
                      << "insert transition " << effects[i].kind << " " << effects[i].number << " "
                      << kLength << " at " << at + start << "\n";
            }
        }
        test::ProgramResult edited = test::RunOrvik({"edit", project, script});
        ASSERT_EQ(edited.status, 0) << edited.err;

        const std::string out = InHome("t.avi");
        test::ProgramResult made = test::RunOrvik(
            {"make-movie", "--force", "--no-audio", "--compressor", "Full Frames (Uncompressed)",
             "--size", "160x120", "--rate", r.cli, project, out});
        ASSERT_EQ(made.status, 0) << made.err;
        const std::vector<std::vector<uint8_t>> file = Decode(out);
        ASSERT_EQ(file.size(), size_t(stretches * kStretch));

        const std::string dir = InHome("frames");
        std::filesystem::remove_all(dir);
        test::ProgramResult played = test::RunOrvik({"play", "--fast", "--frames", dir, project});
        ASSERT_EQ(played.status, 0) << played.err;
        // The preview draws at the board's size; ffmpeg brings its frames
        // back to the tapes' size.
        size_t files = size_t(std::distance(std::filesystem::directory_iterator(dir),
                                            std::filesystem::directory_iterator()));
        const std::string raw = InHome("preview.raw");
        ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -i " + dir +
                              "/%06d.bmp -vf scale=160:120:flags=area -f rawvideo "
                              "-pix_fmt bgr24 " +
                              raw));
        std::vector<uint8_t> all = test::ReadBytes(raw);
        std::vector<std::vector<uint8_t>> shown = test::SplitFrames(all, kFrameBytes);
        EXPECT_EQ(files, shown.size())
            << "the preview's frames are numbered 0, 1, 2, ... without a gap";
        ASSERT_EQ(shown.size(), file.size());

        const std::string tape = InHome("tape.avi");
        std::filesystem::remove(tape);
        std::filesystem::remove(InHome("tape.json"));
        test::ProgramResult toTape =
            test::RunOrvik({"make-movie", "--tape", "--record", tape, project});
        ASSERT_EQ(toTape.status, 0) << toTape.err;
        const std::vector<std::vector<uint8_t>> onTape = Decode(tape);
        ASSERT_GE(onTape.size(), file.size());
        ASSERT_LE(onTape.size(), file.size() + (r.scale == 1 ? 0 : 1));
        for (int i = 0; i < stretches; ++i) {
            const Effect& e = effects[i];
            SCOPED_TRACE(e.name);
            CheckFrames(r, e, k, i, file, "file");
            // Brought back from the board's size, a slide's or a wipe's
            // edge lands a pixel apart from where the tapes' size puts it:
            // the preview's are checked outside the transition (the mixer's
            // timing is the dissolve's, checked throughout).
            CheckFrames(r, e, k, i, shown, "preview", 26.0, e.kind == 1);
            // The board's motion-JPEG at its own quality keeps less of the
            // bars' saturated edges than the file's uncompressed pictures
            // (25 dB at the least); the neighbours tell the frame apart.
            CheckFrames(r, e, k, i, onTape, "tape", 23.0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, TransitionFramesTest,
                         ::testing::Values(Rate{"25", "25", 25, 1, "1"},
                                           Rate{"30000/1001", "29.97", 30000, 1001, "0"},
                                           Rate{"30", "30", 30, 1, "0"}),
                         [](const ::testing::TestParamInfo<Rate>& info) {
                             return std::to_string(info.param.rate) + "_" +
                                    std::to_string(info.param.scale);
                         });

} // namespace
} // namespace orvik
