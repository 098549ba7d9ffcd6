// The tape's segment lists: which stretches of a movie the board plays
// straight from its scene files and which are rendered first, on movies of
// real board-format files (made by ffmpeg) and files in other formats.
#include "output/TapeSegments.h"

#include "base/Timecode.h"
#include "media/MediaFiles.h"
#include "model/ClipTestSupport.h"
#include "model/CompoundAsset.h"
#include "model/VolumeList.h"
#include "platform/avi/MediaTestTools.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orvik {
namespace {

// One segment as the tests compare it: where it lies, whether it is
// direct, and a direct one's trim start.
struct Seg {
    Time start, duration;
    bool direct;
    Time trim = 0;
    bool operator==(const Seg& o) const {
        return start == o.start && duration == o.duration && direct == o.direct &&
               (!direct || trim == o.trim);
    }
};
std::ostream& operator<<(std::ostream& out, const Seg& s) {
    return out << "{" << s.start << "+" << s.duration << (s.direct ? " direct@" : " render")
               << (s.direct ? std::to_string(s.trim) : "") << "}";
}

std::vector<Seg> Segs(ClipList& list) {
    std::vector<Seg> out;
    for (const auto& c : list.GetClips())
        out.push_back({c->GetStart(), c->GetDuration(), TapeSegments::GroupOf(c.get()) == nullptr,
                       c->GetTrimStart()});
    return out;
}

// Runs from 0 without a gap to `end`.
void ExpectUnbroken(ClipList& list, Time end) {
    Time at = 0;
    for (const auto& c : list.GetClips()) {
        EXPECT_EQ(c->GetStart(), at);
        at = c->GetEnd();
    }
    EXPECT_EQ(at, end);
}

class TapeSegmentsTest : public testing::Test {
protected:
    static void SetUpTestSuite() {}
    void SetUp() override {
        Timecode::SetStandard(0);
        Timecode::SetFramesPerSample(1);
        board = Make("board.avi", "608x456", 30, "mjpeg", 22050);
        ASSERT_FALSE(board.empty()) << test::ToolLog();
        format.width = 608;
        format.height = 456;
        format.rate = 30;
        format.scale = 1;
        format.audioRate = 22050;
        format.audioBits = 16;
        format.audioChannels = 2;
        picture = format;
        picture.includeVideo = 1;
        picture.includeAudio = 0;
        sound = format;
        sound.includeVideo = 0;
        sound.includeAudio = 1;
    }
    void TearDown() override { ReleaseMediaFiles(); }
    static std::string Make(const std::string& name, const std::string& size, int rate,
                            const std::string& codec, int soundRate) {
        return test::Ffmpeg(name, "-f lavfi -i testsrc=size=" + size +
                                      ":rate=" + std::to_string(rate) +
                                      " -f lavfi -i sine=sample_rate=" + std::to_string(soundRate) +
                                      " -t 12 -c:v " + codec + " -c:a pcm_s16le -ac 2");
    }
    void Cut(ClipList& movie) {
        videoSegs = new ClipList();
        audioSegs = new ClipList();
        TapeSegments::CreateVideoSegmentList(*videoSegs, movie, picture, renders);
        TapeSegments::CreateAudioSegmentList(*audioSegs, movie, sound, renders);
    }

    std::string board;
    MovieFormat format, picture, sound;
    TapeRenders renders;
    RefPtr<ClipList> videoSegs, audioSegs;
};

TEST_F(TapeSegmentsTest, BoardScenesOnlyAreAllDirect) {
    test::MovieBuilder m;
    m.Video(100, 10, 0, 360, board);
    m.Video(80, 200, 0, 360, board);
    Cut(*m.list);
    EXPECT_EQ(Segs(*videoSegs), (std::vector<Seg>{{0, 100, true, 10}, {100, 80, true, 200}}));
    EXPECT_EQ(Segs(*audioSegs), Segs(*videoSegs));
    EXPECT_EQ(TapeSegments::RenderTotal(*videoSegs) + TapeSegments::RenderTotal(*audioSegs), 0);
}

// A dissolve of 25 frames: direct up to it, rendered over it, direct after
// it with the second scene's trim moved by the 25 frames it covers.
TEST_F(TapeSegmentsTest, ADissolveIsRenderedBetweenTwoDirectStretches) {
    test::MovieBuilder m;
    m.Video(100, 0, 0, 360, board);
    m.Transition(25);
    m.Video(100, 150, 0, 360, board);
    Cut(*m.list);
    const std::vector<Seg> expected{{0, 75, true, 0}, {75, 25, false}, {100, 75, true, 175}};
    EXPECT_EQ(Segs(*videoSegs), expected);
    EXPECT_EQ(Segs(*audioSegs), expected);
    ExpectUnbroken(*videoSegs, 175);
    // The render holds the stretch from 0: both scenes and the transition.
    CompoundAsset* group = TapeSegments::GroupOf(videoSegs->GetNth(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetClips()->GetCount(), 3);
    EXPECT_EQ(group->GetClips()->GetEnd(), 25);
    EXPECT_TRUE(group->GetFileName().empty());
    EXPECT_EQ(TapeSegments::RenderTotal(*videoSegs), 25);
}

TEST_F(TapeSegmentsTest, ATitleCutsThePictureListOnly) {
    test::MovieBuilder m;
    m.Video(100, 0, 0, 360, board);
    m.Title(40, 20);
    Cut(*m.list);
    EXPECT_EQ(Segs(*videoSegs),
              (std::vector<Seg>{{0, 40, true, 0}, {40, 20, false}, {60, 40, true, 60}}));
    EXPECT_EQ(Segs(*audioSegs), (std::vector<Seg>{{0, 100, true, 0}}));
}

TEST_F(TapeSegmentsTest, ASoundEffectIsARenderInTheSoundListOnly) {
    test::MovieBuilder m;
    m.Video(100, 0, 0, 360, board);
    m.Sound(30, 20);
    Cut(*m.list);
    EXPECT_EQ(Segs(*videoSegs), (std::vector<Seg>{{0, 100, true, 0}}));
    EXPECT_EQ(Segs(*audioSegs),
              (std::vector<Seg>{{0, 30, true, 0}, {30, 20, false}, {50, 50, true, 50}}));
    // The sound group holds the scene's sound and the effect, no titles.
    CompoundAsset* group = TapeSegments::GroupOf(audioSegs->GetNth(1));
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->GetClips()->GetCount(), 2);
}

// Scenes the board cannot play as they are: another size, another codec,
// another picture rate, sound at another rate, a volume dip.
TEST_F(TapeSegmentsTest, ScenesInAnotherFormatAreRendered) {
    std::string small = Make("small.avi", "320x240", 30, "mjpeg", 22050);
    std::string mpeg4 = Make("mpeg4.avi", "608x456", 30, "mpeg4", 22050);
    std::string pal = Make("pal.avi", "608x456", 25, "mjpeg", 22050);
    std::string cd = Make("cd.avi", "608x456", 30, "mjpeg", 44100);
    ASSERT_FALSE(small.empty() || mpeg4.empty() || pal.empty() || cd.empty()) << test::ToolLog();
    struct Case {
        std::string file;
        bool picture, sound;
    } cases[] = {{board, false, false},
                 {small, true, false},
                 {mpeg4, true, false},
                 {pal, true, false},
                 {cd, false, true}};
    for (const Case& c : cases) {
        test::MovieBuilder m;
        Clip* scene = m.Video(60, 0, 0, 300, c.file);
        TrackEnvelope flat = MakeTrackEnvelope(*m.list, 0);
        EXPECT_EQ(TapeSegments::NeedsVideoRender(scene, picture), c.picture) << c.file;
        EXPECT_EQ(TapeSegments::NeedsAudioRender(scene, sound, flat), c.sound) << c.file;
    }
    // The envelope: unity all along is direct; a dip anywhere in the clip,
    // or at the first point past its end, is not.
    test::MovieBuilder m;
    Clip* scene = m.Video(60, 0, 0, 300, board);
    struct Dip {
        std::vector<std::pair<Time, int32_t>> points;
        bool render;
    } dips[] = {{{{0, 500}, {59, 500}}, false},
                {{{0, 500}, {30, 400}, {59, 500}}, true},
                {{{0, 500}, {59, 300}}, true},
                {{{0, 500}, {80, 500}}, false}};
    for (const Dip& d : dips) {
        TrackEnvelope envelope;
        for (auto p : d.points)
            envelope.push_back(p);
        EXPECT_EQ(TapeSegments::NeedsAudioRender(scene, sound, envelope), d.render)
            << d.points.size() << " " << d.points[1].first;
    }
    // From the clip's own envelope, in movie time.
    RefPtr<VolumeList> volume = new VolumeList(60);
    volume->AddVolumeSetting(VolumeSetting(250, 20));
    scene->SetVolumeList(volume.get());
    EXPECT_TRUE(TapeSegments::NeedsAudioRender(scene, sound, MakeTrackEnvelope(*m.list, 0)));
}

// A second making of an unchanged movie renders nothing: each render
// segment takes the group (and file) of the first. A group whose file no
// longer opens, or made for another format, is made anew.
TEST_F(TapeSegmentsTest, ASecondMakingReusesWhatTheFirstRendered) {
    test::MovieBuilder m;
    m.Video(100, 0, 0, 360, board);
    m.Transition(25);
    m.Video(100, 150, 0, 360, board);
    Cut(*m.list);
    CompoundAsset* first = TapeSegments::GroupOf(videoSegs->GetNth(1));
    ASSERT_NE(first, nullptr);
    // What a finished render leaves: a file that opens.
    first->SetFileName(board);
    Cut(*m.list);
    EXPECT_EQ(TapeSegments::GroupOf(videoSegs->GetNth(1)), first);
    EXPECT_EQ(TapeSegments::RenderTotal(*videoSegs), 0);

    // The tape's format changed (the same stretches, rendered otherwise):
    // another render.
    MovieFormat finer = picture;
    finer.quality = picture.quality + 20;
    RefPtr<ClipList> other = new ClipList();
    TapeSegments::CreateVideoSegmentList(*other, *m.list, finer, renders);
    ASSERT_EQ(Segs(*other), Segs(*videoSegs));
    EXPECT_NE(TapeSegments::GroupOf(other->GetNth(1)), first);
    EXPECT_EQ(TapeSegments::RenderTotal(*other), 25);

    // A file that no longer opens is not played again.
    Cut(*m.list); // a group for the first format again, not rendered
    CompoundAsset* again = TapeSegments::GroupOf(videoSegs->GetNth(1));
    again->SetFileName(test::InHome("gone.avi"));
    Cut(*m.list);
    EXPECT_NE(TapeSegments::GroupOf(videoSegs->GetNth(1)), again);
    EXPECT_EQ(TapeSegments::RenderTotal(*videoSegs), 25);
}

TEST_F(TapeSegmentsTest, AnEmptyMovieHasNoSegments) {
    RefPtr<ClipList> empty = new ClipList();
    Cut(*empty);
    EXPECT_EQ(videoSegs->GetCount(), 0);
    EXPECT_EQ(audioSegs->GetCount(), 0);
}

} // namespace
} // namespace orvik
