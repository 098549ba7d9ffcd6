// The file target's checks before a making: each refusal leaves the output
// as it was and starts nothing.

#include "output/FileConformer.h"
#include "output/CompressorList.h"

#include "model/CdAsset.h"
#include "model/Clip.h"
#include "model/WaveAsset.h"
#include "platform/avi/MediaTestTools.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace orvik {
namespace {

using test::InHome;

// Each test starts from one three-unit clip of a wave asset in the test home, relinked, plus an
// existing output file holding the bytes "keep".
class FileConformerTest : public ::testing::Test {
protected:
    void SetUp() override {
        list_ = RefPtr<ClipList>(new ClipList());
        RefPtr<WaveAsset> wave(new WaveAsset(InHome("music.wav"), 0, 100));
        list_->Add(new Clip(wave.get(), 0, 3));
        list_->Relink();
        ASSERT_TRUE(test::WriteBytes(existing_, {'k', 'e', 'e', 'p'}));
    }

    // A making that would start the graph fails the test: none may start.
    std::unique_ptr<FileConformerQX> Conformer() {
        // The factory is the only way to a graph, so a making that gets past the checks fails the
        // test here instead of running.
        return std::make_unique<FileConformerQX>(
            compressors_, []() -> std::unique_ptr<FileGraphOwner> {
                ADD_FAILURE() << "a refused making built a graph";
                return nullptr;
            });
    }

    CompressorList compressors_;
    RefPtr<ClipList> list_;
    std::string existing_ = InHome("old.avi");
};

TEST_F(FileConformerTest, RefusedMakingsLeaveEverythingAsItWas) {
    struct Case {
        const char* name;
        std::string output;
        bool force;
        const char* reason; // part of the message
    } cases[] = {
        {"existing without force", existing_, false, "exists"},
        {"the project", InHome("movie.orv"), true, "the project itself"},
        {"a media file of the movie", InHome("music.wav"), true, "movie's own files"},
        {"a folder", test::Home(), true, "is a folder"},
    };
    // The project and the wave must exist on disk for the checks that compare the output against
    // them to have something to match.
    ASSERT_TRUE(test::WriteBytes(InHome("movie.orv"), {'o', 'r', 'v', ' '}));
    ASSERT_TRUE(test::WriteBytes(InHome("music.wav"), {'R', 'I', 'F', 'F'}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> before;
        // A folder has no bytes to read, so before stays empty and the byte comparison at the end
        // is skipped for it.
        if (!std::filesystem::is_directory(c.output))
            before = test::ReadBytes(c.output);
        auto conformer = Conformer();
        conformer->format.path = c.output;
        // The project path is set in every case, so only the case whose output is that path hits
        // the project check.
        conformer->SetProjectPath(InHome("movie.orv"));
        // All cases but the first force an overwrite, so each of those refusals must come from its
        // own check and not from the file existing.
        conformer->SetOverwrite(c.force);
        EXPECT_FALSE(conformer->Go(*list_));
        EXPECT_EQ(conformer->GetOutcome(), FileConformer::Outcome::kFailed);
        EXPECT_NE(conformer->Message().find(c.reason), std::string::npos) << conformer->Message();
        EXPECT_EQ(conformer->state, Conformer::kIdle);
        // The refused output keeps its bytes: nothing was written or removed.
        if (!before.empty()) {
            EXPECT_EQ(test::ReadBytes(c.output), before);
        }
    }
}

// A CD clip makes Go refuse with a message naming it, instead of making a file with that stretch
// left out.
TEST_F(FileConformerTest, CdAudioIsReportedNotLeftOut) {
    RefPtr<CdAsset> cd(new CdAsset("Summer", 3, "Track 3", 0, 90));
    list_->Add(new Clip(cd.get(), 10, 4));
    list_->Relink();
    auto conformer = Conformer();
    conformer->format.path = InHome("new.avi");
    EXPECT_FALSE(conformer->Go(*list_));
    EXPECT_NE(conformer->Message().find("cannot be made into a file yet"), std::string::npos)
        << conformer->Message();
    EXPECT_EQ(conformer->state, Conformer::kIdle);
}

TEST_F(FileConformerTest, AClipEndingAtTheEndOfTheStretchCounts) {
    RefPtr<CdAsset> cd(new CdAsset("Summer", 3, "Track 3", 0, 90));
    list_->Add(new Clip(cd.get(), 10, 4)); // 10 … 100, the list's end
    list_->Relink();
    auto conformer = Conformer();
    // Start and end both 0 give the stretch up to the list's end, 100 here; the total of 90 counts
    // the CD clip whose end falls exactly on that end.
    conformer->SetList(list_.get(), 0, 0);
    EXPECT_EQ(conformer->rangeEnd, 100);
    EXPECT_EQ(conformer->conformTotal, 90);
}

} // namespace
} // namespace orvik
