// `orvik make-movie`: each kind of file, read by ffprobe and ffmpeg; a
// hand-made movie with a dissolve and a title made to full frames at 25 and
// at 29.97 pictures per second, judged picture by picture against the
// sources as orvik's own readers decode them, the transition's mix and the
// keyed title, and its sound sample by sample; every wipe of the transition
// album as the editing language puts it in; the sound and pictures taking
// turns in an AVI file; refusals.

#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "model/Transition.h"
#include "model/wipes/Wipe.h"
#include "model/wipes/WipePresets.h"
#include "platform/avi/MediaTestTools.h"
#include "support/Background.h"
#include "support/MovieFrames.h"
#include "support/Processes.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace orvik {
namespace {

using test::InHome;

std::string Probe(const std::string& path, const std::string& entries) {
    std::string out = InHome("probe.txt");
    test::Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=" + entries +
              " -of csv=p=0 " + path + " >" + out);
    std::string text = test::ReadFile(out);
    while (!text.empty() && (text.back() == '\n' || text.back() == ','))
        text.pop_back();
    return text;
}

std::vector<int16_t> Pcm(const std::string& path) {
    std::vector<uint8_t> bytes = test::FfmpegOutput(path, "-map 0:a -f s16le");
    std::vector<int16_t> pcm(bytes.size() / 2);
    std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
    return pcm;
}

// PSNR of the Y plane of `path` against `reference`, as ffmpeg measures it.
double PsnrY(const std::string& path, const std::string& reference) {
    std::string log = InHome("psnr.txt");
    test::Run("(ffmpeg -nostdin -i " + path + " -i " + reference +
              " -lavfi \"[0:v]format=yuv420p[a];[1:v]format=yuv420p[b];[a][b]psnr\" -f null - "
              "2>" +
              log + ")");
    std::string text = test::ReadFile(log);
    size_t at = text.find("PSNR y:");
    if (at == std::string::npos)
        return -1;
    std::string value = text.substr(at + 7, text.find(' ', at + 7) - at - 7);
    return value == "inf" ? 1000 : std::stod(value);
}

std::string Probe(const std::string& path) {
    std::string out = InHome("probe.txt");
    test::Run("ffprobe -v error -show_entries stream=codec_name,width,height -of csv=p=0 " + path +
              " >" + out);
    return test::ReadFile(out);
}

class MakeMovieCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = InHome("demo");
        ASSERT_EQ(test::SmallDemo(dir_).status, 0);
        project_ = dir_ + "/demo.orv";
    }
    std::string dir_, project_;
};

TEST_F(MakeMovieCommandTest, MakesEachKindOfFileFfmpegReadsCleanly) {
    struct Case {
        const char* file;
        const char* probe;
    } cases[] = {
        {"movie.avi", "mjpeg,320,240\npcm_s16le\n"},
        {"movie.mpg", "mpeg1video,320,240\nmp2\n"},
        {"movie.mp4", "h264,320,240\naac\n"},
        {"movie.wav", "pcm_s16le\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string out = dir_ + "/" + c.file;
        test::ProgramResult r = test::RunOrvik({"make-movie", "--json", project_, out});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("\"path\": \"" + out + "\""), std::string::npos) << r.out;
        EXPECT_EQ(Probe(out), c.probe);
        EXPECT_TRUE(
            test::Run("test -z \"$(ffmpeg -nostdin -v error -i " + out + " -f null - 2>&1)\""));
    }
}

// Every compressor at the three rates a movie takes either makes the demo
// into a file ffmpeg reads cleanly or refuses at once with one line naming
// itself. MPEG-1 pictures in an AVI at 29.97 once hung at 98 %: the encoder
// refused 2997 / 100 and the refusal went unseen.
TEST_F(MakeMovieCommandTest, EveryCompressorAtEachRateMakesOrRefusesWithOneLine) {
    for (const std::string& compressor : [] {
             std::vector<std::string> names;
             std::istringstream lines(test::RunOrvik({"make-movie", "--list-compressors"}).out);
             for (std::string line; std::getline(lines, line);)
                 names.push_back(line);
             return names;
         }()) {
        const std::string ext = compressor.rfind("MPEG-1 (", 0) == 0          ? ".mpg"
                                : compressor.find("MP4") != std::string::npos ? ".mp4"
                                                                              : ".avi";
        for (const char* rate : {"25", "29.97", "30"}) {
            SCOPED_TRACE(compressor + " at " + rate);
            const std::string out = dir_ + "/every" + ext;
            test::ProgramResult r = test::RunOrvik({"make-movie", "--force", "--compressor",
                                                    compressor, "--rate", rate, project_, out});
            if (r.status == 0) {
                EXPECT_TRUE(test::Run("test -z \"$(ffmpeg -nostdin -v error -i " + out +
                                      " -f null - 2>&1)\""));
                continue;
            }
            EXPECT_EQ(r.status, 1);
            std::string last = r.err.substr(r.err.rfind('\n', r.err.size() - 2) + 1);
            EXPECT_NE(last.find(compressor), std::string::npos) << r.err;
        }
    }
}

// A movie whose files cannot be found is refused before anything is made,
// naming each file, for a file and for the tape; --allow-missing makes it
// with black there. None of these waits: the demo's dissolve once held a
// making with a missing tape for ever.
TEST_F(MakeMovieCommandTest, MissingFilesAreNamedAndRefusedUnlessAllowed) {
    const std::string tape = dir_ + "/tape1.avi", sound = dir_ + "/whoosh.wav";
    ASSERT_TRUE(std::filesystem::exists(tape));
    std::filesystem::rename(tape, tape + ".gone");
    std::filesystem::rename(sound, dir_ + "/moved.wav");
    for (const char* output : {"refused.avi", "refused.mpg", "--tape"}) {
        SCOPED_TRACE(output);
        const bool toTape = std::string(output) == "--tape";
        test::ProgramResult r = toTape
                                    ? test::RunOrvik({"make-movie", "--tape", project_})
                                    : test::RunOrvik({"make-movie", project_, dir_ + "/" + output});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot find " + tape + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("cannot find " + sound + "\n"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--allow-missing"), std::string::npos) << r.err;
        if (!toTape) {
            EXPECT_FALSE(std::filesystem::exists(dir_ + "/" + output));
        }
    }
    // A file still there but damaged since it was added is named with why.
    const std::string damaged = sound;
    std::filesystem::rename(dir_ + "/moved.wav", sound);
    std::filesystem::resize_file(damaged, 30);
    test::ProgramResult refused = test::RunOrvik({"make-movie", project_, dir_ + "/damaged.avi"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("cannot read " + damaged + ": the WAVE file"), std::string::npos)
        << refused.err;
    EXPECT_NE(refused.err.find("2 media files are missing or unreadable"), std::string::npos)
        << refused.err;
    const std::string out = dir_ + "/allowed.avi";
    test::ProgramResult made =
        test::RunOrvik({"make-movie", "--allow-missing", "--force", project_, out});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("cannot find " + tape), std::string::npos) << made.err;
    EXPECT_NE(made.err.find("cannot read " + damaged), std::string::npos) << made.err;
    EXPECT_TRUE(test::Run("test -z \"$(ffmpeg -nostdin -v error -i " + out + " -f null - 2>&1)\""));
    test::ProgramResult taped =
        test::RunOrvik({"make-movie", "--tape", "--allow-missing", project_});
    EXPECT_EQ(taped.status, 0) << taped.err;
}

// A tape whose pictures 10, 11 and 12 were damaged after it was added (their
// bytes zeroed; the file still opens): play and make-movie show those
// pictures black, finish, and say once which file and picture.
TEST_F(MakeMovieCommandTest, PicturesDamagedInsideAFileAreToldOnceAndShowBlack) {
    const std::string tape = dir_ + "/moving.avi";
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 "
                          "-frames:v 30 -c:v mjpeg -q:v 3 " +
                          tape));
    const std::string script = dir_ + "/edit.txt";
    std::ofstream(script) << "select all\ndelete\ninsert scene " << tape << " 0 29 at 0\n";
    ASSERT_EQ(test::RunOrvik({"edit", project_, script}).status, 0);

    std::vector<uint8_t> bytes = test::ReadBytes(tape);
    int picture = 0, damaged = 0;
    for (size_t i = 0; i + 10 < bytes.size(); ++i) {
        if (std::memcmp(&bytes[i], "00dc", 4) != 0 || bytes[i + 8] != 0xFF || bytes[i + 9] != 0xD8)
            continue;
        if (picture >= 10 && picture <= 12) {
            uint32_t size = 0;
            std::memcpy(&size, &bytes[i + 4], 4);
            std::fill_n(bytes.begin() + long(i) + 8, std::min<size_t>(size, bytes.size() - i - 8),
                        uint8_t(0));
            ++damaged;
        }
        ++picture;
    }
    ASSERT_EQ(damaged, 3);
    ASSERT_TRUE(test::WriteBytes(tape, bytes));

    const std::string warning =
        "warning: 3 pictures of " + tape + " could not be read (the first: picture 10";
    const std::string out = dir_ + "/made.avi";
    test::ProgramResult made = test::RunOrvik({"make-movie", "--force", "--no-audio",
                                               "--compressor", "Full Frames (Uncompressed)",
                                               "--size", "160x120", "--rate", "25", project_, out});
    ASSERT_EQ(made.status, 0) << made.err;
    EXPECT_NE(made.err.find("orvik: make-movie: " + warning), std::string::npos) << made.err;
    EXPECT_EQ(made.err.find(warning), made.err.rfind(warning)) << made.err;
    const std::vector<std::vector<uint8_t>> frames =
        test::SplitFrames(test::FfmpegOutput(out, "-f rawvideo -pix_fmt gray"), size_t(160) * 120);
    ASSERT_EQ(frames.size(), 29u);
    for (size_t n = 8; n < 15; ++n) {
        double mean = 0;
        for (uint8_t v : frames[n])
            mean += v;
        mean /= double(frames[n].size());
        EXPECT_EQ(mean < 16, n >= 10 && n <= 12) << "picture " << n << ": mean luma " << mean;
    }

    test::ProgramResult played = test::RunOrvik({"play", "--fast", project_});
    ASSERT_EQ(played.status, 0) << played.err;
    EXPECT_NE(played.err.find("orvik: play: warning: "), std::string::npos) << played.err;
    EXPECT_NE(played.err.find(tape), std::string::npos) << played.err;
}

// The hand-made movie: scene a 0..60 and scene b 30..90 (ffmpeg's motion
// JPEG with sound), a dissolve 30..60, a half-transparent title 65..85 over
// b and a sound effect at 75; made to full frames at the scenes' own rate.
TEST_F(MakeMovieCommandTest, FullFramesHoldTheSourcesTheirMixTheTitleAndTheSoundAtEachRate) {
    struct Rate {
        const char* source;          // as ffmpeg makes the scenes
        const char* rate;            // --rate
        const char* probed;          // r_frame_rate
        int64_t baseRate, baseScale; // the time base the scenes give the movie
        const char* demoFrames;      // pictures of the 6 s demo at this rate
    } rates[] = {
        {"25", "25", "25/1", 25, 1, "150"},
        {"30000/1001", "29.97", "2997/100", 30000, 1001, "180"},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.rate);
        const std::string a = InHome("a.avi"), b = InHome("b.avi"), fx = InHome("fx.wav");
        const std::string title = InHome("title.bmp"), script = InHome("script.txt");
        const std::string project = InHome("hand.orv"), out = InHome("hand.avi");
        for (const auto& [file, picture, tone] :
             {std::tuple{a, "testsrc", 440}, std::tuple{b, "testsrc2", 660}})
            ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i " +
                                  std::string(picture) + "=size=320x240:rate=" + r.source +
                                  " -f lavfi -i sine=frequency=" + std::to_string(tone) +
                                  ":sample_rate=44100 -t 3 -ac 2 -c:v mjpeg -q:v 3 " +
                                  "-c:a pcm_s16le " + file))
                << test::ToolLog();
        ASSERT_TRUE(test::Run("sox -n -r 44100 -c 2 -b 16 " + fx + " synth 0.3 sine 880 vol 0.5"));
        // A yellow band at half opacity (premultiplied) over a transparent
        // picture, with an opaque red square in it.
        {
            std::vector<uint8_t> bmp(54 + 320 * 240 * 4, 0);
            bmp[0] = 'B';
            bmp[1] = 'M';
            test::SetLE32(bmp, 2, static_cast<uint32_t>(bmp.size()));
            test::SetLE32(bmp, 10, 54);
            test::SetLE32(bmp, 14, 40);
            test::SetLE32(bmp, 18, 320);
            test::SetLE32(bmp, 22, 240);
            test::SetLE16(bmp, 26, 1);
            test::SetLE16(bmp, 28, 32);
            for (int y = 40; y < 90; ++y) // rows from the bottom
                for (int x = 40; x < 280; ++x) {
                    uint8_t* p = &bmp[54 + (y * 320 + x) * 4];
                    const bool square = x >= 60 && x < 100;
                    p[0] = 0;
                    p[1] = square ? 0 : 128;
                    p[2] = square ? 255 : 128;
                    p[3] = square ? 255 : 128;
                }
            ASSERT_TRUE(test::WriteBytes(title, bmp));
        }
        std::filesystem::copy_file(project_, project,
                                   std::filesystem::copy_options::overwrite_existing);
        std::ofstream(script) << "select all\ndelete\n"
                              << "insert scene " << a << " 0 60 at 0\n"
                              << "insert scene " << b << " 0 60 at 60\n"
                              << "insert transition 1 50500 30 at 45\n"
                              << "insert graphic " << title << " 20 at 65 track 1\n"
                              << "insert sound " << fx << " at 75 track 3\n";
        test::ProgramResult edited = test::RunOrvik({"edit", project, script});
        ASSERT_EQ(edited.status, 0) << edited.err;
        test::ProgramResult made = test::RunOrvik(
            {"make-movie", "--force", "--compressor", "Full Frames (Uncompressed)", "--size",
             "320x240", "--rate", r.rate, "--audio", "44100:16:2", project, out});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(Probe(out, "width,height,r_frame_rate,nb_read_frames"),
                  std::string("320,240,") + r.probed + ",90");

        // The pictures, top row first, as ffmpeg decodes the file.
        const size_t frameBytes = 320 * 240 * 3;
        std::vector<uint8_t> pictures = test::FfmpegOutput(out, "-f rawvideo -pix_fmt bgr24");
        ASSERT_EQ(pictures.size(), 90 * frameBytes);
        auto frame = [&](int n) {
            return std::vector<uint8_t>(pictures.begin() + n * frameBytes,
                                        pictures.begin() + (n + 1) * frameBytes);
        };
        for (int n : {0, 17, 29, 60, 64, 86, 89}) {
            RefPtr<Dib> source = n < 30 ? test::ProbeFrame(a, n) : test::ProbeFrame(b, n - 30);
            ASSERT_TRUE(source);
            if (frame(n) == test::Rows(*source))
                continue;
            // Says which neighbouring source picture the file holds instead.
            std::string instead = "none of its neighbours";
            for (int d : {-2, -1, 1, 2})
                if (RefPtr<Dib> other =
                        n < 30 ? test::ProbeFrame(a, n + d) : test::ProbeFrame(b, n - 30 + d);
                    other && frame(n) == test::Rows(*other))
                    instead = "the source's picture " + std::to_string(d) + " from it";
            ADD_FAILURE() << "frame " << n << " holds " << instead;
        }
        // The dissolve: the mix of a's frame n and b's frame n - 30 at the
        // frame's progress through the transition.
        RefPtr<Clip> dissolve = new Clip(new Transition(1, 50500), 30, 0);
        dissolve->SetDuration(30);
        auto mediaTime = [&](int64_t n) { return n * 10000000 * r.baseScale / r.baseRate; };
        for (int n : {31, 44, 58}) {
            RefPtr<Dib> outgoing = test::ProbeFrame(a, n), incoming = test::ProbeFrame(b, n - 30);
            ASSERT_TRUE(outgoing && incoming);
            // The mixer's progress: hundredths of a millisecond into the
            // transition over its length in them.
            const double length = double(mediaTime(30) / 10000);
            const double t0 = double((mediaTime(n) - mediaTime(30)) / 10000) / length;
            const double t1 = double((mediaTime(n + 1) - mediaTime(30)) / 10000) / length;
            auto* effect = static_cast<Transition*>(dissolve->GetAsset());
            ASSERT_NE(effect->Mix(dissolve.get(), incoming.get(), outgoing.get(), incoming.get(),
                                  Transition::wholeFrames, (3 * t0 + t1) / 4, (t0 + 3 * t1) / 4),
                      0);
            EXPECT_TRUE(frame(n) == test::Rows(*incoming)) << "frame " << n;
        }
        // The title: b's frame with the band keyed over it, and the band
        // changes what it covers.
        RefPtr<GraphicAsset> card(new GraphicAsset(title, 20));
        RefPtr<Dib> overlay = card->GetPicture(320, 240, 32);
        ASSERT_TRUE(overlay);
        for (int n : {65, 84}) {
            RefPtr<Dib> keyed = test::ProbeFrame(b, n - 30);
            ASSERT_TRUE(keyed);
            std::vector<uint8_t> plain = test::Rows(*keyed);
            ASSERT_NE(keyed->Composite(*overlay, *overlay, nullptr, nullptr, true), 0);
            EXPECT_TRUE(frame(n) == test::Rows(*keyed)) << "frame " << n;
            EXPECT_NE(frame(n), plain) << "frame " << n;
        }

        // Sound: PCM at 44 100 Hz, as long as the pictures within one
        // frame's worth of samples, and a's own samples where a plays alone.
        EXPECT_EQ(Probe(out, "codec_name").find("rawvideo"), 0u);
        std::vector<int16_t> sound = Pcm(out), source = Pcm(a);
        const double perFrame = 44100.0 * r.baseScale / r.baseRate;
        const double pictureSamples = 90 * 44100.0 / std::stod(r.rate);
        EXPECT_LE(std::fabs(double(sound.size() / 2) - pictureSamples), perFrame);
        const size_t alone = static_cast<size_t>(25 * perFrame) * 2;
        ASSERT_GE(sound.size(), alone);
        ASSERT_GE(source.size(), alone);
        EXPECT_TRUE(std::equal(sound.begin(), sound.begin() + alone, source.begin()));

        // The other kinds of file of the same movie: read cleanly, the same
        // pictures, and near the full frames.
        struct Kind {
            const char* compressor;
            const char* file;
            double psnr;
        } kinds[] = {
            {"Orvik QX M-JPEG", "hand-mjpeg.avi", 35},
            {"MPEG-1 (interleave)", "hand.mpg", 30},
            {"MPEG-1 (editable)", "hand-edit.mpg", 30},
            {"H.264 / AAC (MP4)", "hand.mp4", 30},
        };
        for (const Kind& k : kinds) {
            if (r.baseScale != 1)
                break; // once is enough
            SCOPED_TRACE(k.compressor);
            const std::string file = InHome(k.file);
            test::ProgramResult kind =
                test::RunOrvik({"make-movie", "--compressor", k.compressor, "--size", "320x240",
                                "--rate", r.rate, "--audio", "44100:16:2", project, file});
            ASSERT_EQ(kind.status, 0) << kind.err;
            EXPECT_EQ(Probe(file, "width,height,nb_read_frames"), "320,240,90");
            EXPECT_TRUE(test::Run("test -z \"$(ffmpeg -nostdin -v error -i " + file +
                                  " -f null - 2>&1)\""));
            EXPECT_GE(PsnrY(file, out), k.psnr);
        }

        // The demo (6 s whose music outlasts its pictures) at this rate: one
        // picture per frame to the end.
        std::string demo = dir_ + "/demo-" + r.source[0] + ".avi";
        made = test::RunOrvik({"make-movie", "--compressor", "Full Frames (Uncompressed)", "--rate",
                               r.rate, project_, demo});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(Probe(demo, "width,height,r_frame_rate,nb_read_frames"),
                  std::string("320,240,") + r.probed + "," + r.demoFrames);
    }
}

// Every wipe of the transition album, put in by the editing language's
// transition line, makes the very pictures that the same wipe makes when a
// project file holds it (the album's preset written with the movie).
TEST_F(MakeMovieCommandTest, EveryWipeOfTheAlbumMakesWhatItsProjectFileMakes) {
    const std::string a = InHome("a.avi"), b = InHome("b.avi"), script = InHome("wipes.txt");
    for (const auto& [file, picture] : {std::pair{a, "testsrc"}, std::pair{b, "smptebars"}})
        ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i " + std::string(picture) +
                              "=size=160x120:rate=30 -t 16 -an -c:v mjpeg -q:v 5 " + file))
            << test::ToolLog();
    // One scene of 14 frames more than there are wipes, from the two tapes
    // in turn; a wipe of 6 frames at each join, from the last join to the
    // first so that the joins before it stay where they are.
    const std::vector<RefPtr<Wipe>> wipes = WipePresets::Presets();
    const int64_t length = 14, duration = 6;
    {
        std::ofstream lines(script);
        lines << "select all\ndelete\n";
        for (size_t i = 0; i <= wipes.size(); ++i)
            lines << "insert scene " << (i % 2 ? b : a) << " " << (i / 2) * length << " "
                  << (i / 2 + 1) * length << " at " << i * length << "\n";
        for (size_t i = wipes.size(); i-- > 0;)
            lines << "insert transition 3 " << wipes[i]->GetEffectNumber() << " " << duration
                  << " at " << (i + 1) * length << "\n";
    }
    test::ProgramResult edited = test::RunOrvik({"edit", project_, script});
    ASSERT_EQ(edited.status, 0) << edited.err;

    // The same movie, each transition replaced by the album's preset of its
    // number and saved in a project file.
    const std::string fromFile = dir_ + "/wipes-from-file.orv";
    {
        RefPtr<Movie> movie = new Movie;
        ASSERT_TRUE(movie->OpenFromFile(project_)) << movie->LastError();
        size_t replaced = 0;
        for (const RefPtr<Clip>& c : movie->GetClipList()->GetClips()) {
            auto* t = DynamicCast<Transition>(c->GetAsset());
            for (size_t i = 0; t && i < wipes.size(); ++i)
                if (wipes[i]->GetEffectNumber() == t->GetEffectNumber()) {
                    c->SetAsset(wipes[i].get());
                    ++replaced;
                    break;
                }
        }
        ASSERT_EQ(replaced, wipes.size());
        ASSERT_TRUE(movie->SaveToFile(fromFile)) << movie->LastError();
    }

    std::vector<std::vector<uint8_t>> pictures;
    for (const std::string& project : {project_, fromFile}) {
        const std::string out = project + ".avi";
        test::ProgramResult made =
            test::RunOrvik({"make-movie", "--force", "--compressor", "Full Frames (Uncompressed)",
                            "--size", "160x120", "--no-audio", project, out});
        ASSERT_EQ(made.status, 0) << made.err;
        pictures.push_back(test::FfmpegOutput(out, "-f rawvideo -pix_fmt bgr24"));
    }
    const size_t frames = (wipes.size() + 1) * length - wipes.size() * duration;
    ASSERT_EQ(pictures[0].size(), frames * 160 * 120 * 3);
    EXPECT_TRUE(pictures[0] == pictures[1]);
    // Every wipe found its pattern.
    EXPECT_EQ(test::ReadFile(InHome("state/Message.log")).find("invalid alpha dib"),
              std::string::npos);
}

// An 1 800-frame scene at 29.97 pictures per second (and one at 25) gives a
// file of exactly 1 800 pictures: not one more for the truncated frame
// length.
TEST_F(MakeMovieCommandTest, ALongSceneGivesExactlyItsFramesAtEachRate) {
    struct Rate {
        const char* source;
        const char* rate;
    } rates[] = {{"30000/1001", "29.97"}, {"25", "25"}};
    for (const Rate& r : rates) {
        SCOPED_TRACE(r.rate);
        const std::string tape = InHome("tape.avi"), script = InHome("tape.txt");
        const std::string out = InHome("tape-out.avi");
        ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x48:rate=" +
                              std::string(r.source) + " -t 73 -c:v mjpeg -q:v 5 " + tape))
            << test::ToolLog();
        std::ofstream(script) << "select all\ndelete\ninsert scene " << tape << " 0 1800 at 0\n";
        ASSERT_EQ(test::RunOrvik({"edit", project_, script}).status, 0);
        test::ProgramResult made =
            test::RunOrvik({"make-movie", "--force", "--compressor", "Full Frames (Uncompressed)",
                            "--size", "64x48", "--rate", r.rate, "--no-audio", project_, out});
        ASSERT_EQ(made.status, 0) << made.err;
        EXPECT_EQ(Probe(out, "nb_read_frames"), "1800");
        EXPECT_NE(made.out.find("frames     1800"), std::string::npos) << made.out;
    }
}

// Made to a motion-JPEG AVI file, the sound and the pictures take turns in
// the file, neither more than one frame ahead of the other while the other
// has more to come: a ten-second scene with its sound, and the demo whose
// music outlasts its pictures.
TEST_F(MakeMovieCommandTest, TheSoundAndThePicturesTakeTurnsInTheFile) {
    const std::string tape = InHome("clip.avi"), script = InHome("clip.txt");
    const std::string scene = dir_ + "/scene.orv";
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=320x240:rate=30 "
                          "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 10 -ac 2 -c:v "
                          "mjpeg -q:v 5 -c:a pcm_s16le " +
                          tape))
        << test::ToolLog();
    std::filesystem::copy_file(project_, scene);
    std::ofstream(script) << "select all\ndelete\ninsert scene " << tape << " 0 300 at 0\n";
    ASSERT_EQ(test::RunOrvik({"edit", scene, script}).status, 0);
    for (const std::string& project : {scene, project_}) {
        SCOPED_TRACE(project);
        const std::string out = project + ".avi";
        test::ProgramResult made = test::RunOrvik({"make-movie", "--force", project, out});
        ASSERT_EQ(made.status, 0) << made.err;
        ASSERT_EQ(Probe(out, "codec_name"), "mjpeg");
        const std::string rate = Probe(out, "r_frame_rate");
        const double frame =
            std::stod(rate.substr(rate.find('/') + 1)) / std::stod(rate.substr(0, rate.find('/')));
        // The sound is cut at whole samples: one of them, and ffprobe's
        // rounding of times to microseconds, on top of the frame.
        const double slack =
            1 / std::stod(test::Shell("ffprobe -v error -select_streams a:0 -show_entries "
                                      "stream=sample_rate -of csv=p=0 " +
                                      out)) +
            1e-5;
        test::Interleaving turns = test::MeasureInterleaving(out);
        EXPECT_GE(turns.pictures, 180u);
        EXPECT_GT(turns.sounds, turns.pictures);
        EXPECT_LE(turns.soundLead, frame + slack);
        EXPECT_LE(turns.pictureLead, frame + slack);
        EXPECT_TRUE(
            test::Run("test -z \"$(ffmpeg -nostdin -v error -i " + out + " -f null - 2>&1)\""));
    }
}

// Ctrl+C and SIGTERM while the pictures are being made: exit status 130,
// the user's file as it was, no working file left.
TEST_F(MakeMovieCommandTest, ACancelledMakingLeavesTheOutputAsItWas) {
    // Two minutes, so that the making is still on when it is stopped: two
    // seconds compressed once and copied sixty times over.
    const std::string tape = InHome("long.avi"), script = InHome("long.txt");
    const std::string piece = InHome("piece.avi");
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=30 "
                          "-t 2 -c:v mjpeg -q:v 5 " +
                          piece))
        << test::ToolLog();
    ASSERT_TRUE(
        test::Run("ffmpeg -nostdin -v error -y -stream_loop 59 -i " + piece + " -c copy " + tape))
        << test::ToolLog();
    std::ofstream(script) << "select all\ndelete\ninsert scene " << tape << " 0 3600 at 0\n";
    ASSERT_EQ(test::RunOrvik({"edit", project_, script}).status, 0);
    const std::string out = dir_ + "/mine.avi";
    ASSERT_TRUE(test::WriteBytes(out, {'k', 'e', 'e', 'p'}));
    const std::vector<uint8_t> before = test::ReadBytes(out);
    for (int sig : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(sig);
        test::Background making(
            {"make-movie", "--force", "--compressor", "Full Frames (Uncompressed)", project_, out});
        ASSERT_TRUE(making.Started());
        // Stopped once the first progress line shows the pictures are coming.
        ASSERT_TRUE(test::WaitFor([&] { return making.ErrHas("making "); }, 60000)) << making.Err();
        EXPECT_EQ(making.Stop(sig), 130) << making.Err();
        EXPECT_NE(making.Err().find("cancelled"), std::string::npos) << making.Err();
        EXPECT_EQ(test::ReadBytes(out), before);
        for (const auto& e : std::filesystem::directory_iterator(dir_))
            EXPECT_EQ(e.path().filename().string().find(".making-"), std::string::npos) << e.path();
    }
}

// A disk that fills during a making ends it with the reason, naming the
// output, not "the graph stopped on an error" (a sound file said no more
// than that). A file size limit with SIGXFSZ ignored stands in for the full
// disk (no small file system can be mounted without root): writes fail with
// EFBIG where the disk would give ENOSPC, through the same paths.
TEST_F(MakeMovieCommandTest, AFullDiskEndsTheMakingWithItsReason) {
    const std::string tape = InHome("tape.avi"), script = InHome("one.txt");
    ASSERT_TRUE(test::Run("ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=size=320x240:rate=30 "
                          "-f lavfi -i sine=sample_rate=44100 -t 4 -c:v mjpeg -q:v 3 "
                          "-c:a pcm_s16le " +
                          tape))
        << test::ToolLog();
    std::ofstream(script) << "select all\ndelete\ninsert scene " << tape << " 0 90 at 0\n";
    ASSERT_EQ(test::RunOrvik({"edit", project_, script}).status, 0);
    for (const char* name : {"full.wav", "full.avi", "full.mpg"}) {
        SCOPED_TRACE(name);
        const std::string out = InHome(name), err = InHome("full.err");
        const std::string command = "bash -c \"trap '' XFSZ; ulimit -f 100; exec " +
                                    std::string(ORVIK_BIN_DIR) +
                                    "/orvik make-movie --force --audio 44100:16:2 " + project_ +
                                    " " + out + " 2>" + err + " >/dev/null\"";
        const int raw = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(raw));
        EXPECT_EQ(WEXITSTATUS(raw), 1);
        const std::string said = test::ReadFile(err);
        const std::string why = std::strerror(EFBIG);
        EXPECT_NE(said.find(why), std::string::npos) << said;
        EXPECT_NE(said.find(out), std::string::npos) << said;
        EXPECT_EQ(said.find(".making-"), std::string::npos) << said;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
}

// A making's working file is named after its process (id and start time):
// the next making in the folder removes those whose process has gone, and
// nothing else.
TEST_F(MakeMovieCommandTest, WorkingFilesOfMakingsThatHaveGoneAreRemoved) {
    const std::string ended = std::to_string(test::EndedProcessId()) + "-12345";
    const long me = static_cast<long>(getpid());
    const unsigned long long started = test::StartTimeOf(me);
    ASSERT_NE(started, 0u);
    const std::string mine = std::to_string(me) + "-" + std::to_string(started);
    const std::string reused = std::to_string(me) + "-" + std::to_string(started + 1);
    struct Case {
        std::string name;
        bool stays;
    } cases[] = {
        {".swept.making-" + ended + "-a1B2c3.avi", false},
        {".other.making-" + ended + "-a1B2c3.mpg", false},  // another output's, same folder
        {".swept.making-" + reused + "-a1B2c3.avi", false}, // its id now another process's
        {".swept.making-" + mine + "-a1B2c3.avi", true},    // a making that still runs
        {".swept.making-a1B2c3.avi", true},                 // no owner to tell
        {"swept.making-" + ended + "-a1B2c3.avi", true},    // not a working file's name
        {".swept.making-" + ended + "-a1B2c3.avi.txt", true},
        {".swept.making-" + ended + "-a1B2.avi", true},
    };
    for (const Case& c : cases)
        ASSERT_TRUE(test::WriteBytes(dir_ + "/" + c.name, {'w'}));
    // A link under a working file's name stays, and so does what it names.
    const std::string outside = InHome("outside.txt");
    ASSERT_TRUE(test::WriteBytes(outside, {'o'}));
    const std::string link = dir_ + "/.linked.making-" + ended + "-a1B2c3.avi";
    std::filesystem::create_symlink(outside, link);

    test::ProgramResult r = test::RunOrvik({"make-movie", project_, dir_ + "/swept.avi"});
    ASSERT_EQ(r.status, 0) << r.err;
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(dir_ + "/" + c.name), c.stays) << c.name;
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(test::ReadBytes(outside), std::vector<uint8_t>{'o'});
}

TEST_F(MakeMovieCommandTest, RefusalsLeaveTheOutputAsItWas) {
    std::string out = dir_ + "/keep.avi";
    ASSERT_TRUE(test::WriteBytes(out, {'m', 'i', 'n', 'e'}));
    std::vector<uint8_t> before = test::ReadBytes(out);
    const std::vector<std::vector<std::string>> cases = {
        {"make-movie", project_, out},
        {"make-movie", "--force", "--compressor", "No Such", project_, out},
        {"make-movie", "--force", "--size", "12", project_, out},
        {"make-movie", "--force", project_, dir_ + "/tape1.avi"},
        {"make-movie", "--force", project_, project_},
        {"make-movie", project_},
    };
    for (const auto& args : cases) {
        test::ProgramResult r = test::RunOrvik(args);
        EXPECT_EQ(r.status, 1) << args.back();
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_EQ(test::ReadBytes(out), before);
    for (const auto& e : std::filesystem::directory_iterator(dir_))
        EXPECT_EQ(e.path().filename().string().find(".making-"), std::string::npos);
}

} // namespace
} // namespace orvik
