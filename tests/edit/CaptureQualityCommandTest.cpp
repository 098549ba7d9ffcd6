// The capture quality as an undoable step: the setting "Video quality" and
// the holder of the board follow each choice, undo puts the preset left
// back, and a run of choices is one history entry.
#include "edit/CaptureQualityCommand.h"

#include "base/ResourceLibraries.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "edit/Checkpoint.h"
#include "edit/Undoer.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvik {
namespace {

// Stands for the capture panel: keeps what it was told.
class Board : public CaptureQualityHooks {
public:
    void CaptureQualityChanged(int32_t preset) override { told.push_back(preset); }
    std::vector<int32_t> told;
};

class CaptureQualityTest : public testing::Test {
protected:
    void SetUp() override {
        ResetServices();
        settings.MakeCurrent();
        settings.SetNumber(Settings::Key::captureVideoQuality, 2);
        CaptureQualityHooks::Install(&board);
    }
    void TearDown() override { ResetServices(); }
    int32_t Stored() { return settings.Number(Settings::Key::captureVideoQuality); }

    Settings settings{test::Home()};
    Board board;
    Undoer undoer;
};

TEST_F(CaptureQualityTest, UndoPutsTheSettingAndTheBoardBackByteForByteOnRedo) {
    CaptureQualityCommand(5).Execute();
    EXPECT_EQ(Stored(), 5);
    EXPECT_EQ(board.told, std::vector<int32_t>({5}));
    ASSERT_NE(undoer.PeekUndo(), nullptr);
    const std::vector<uint8_t> done = undoer.PeekUndo()->GetFile().Bytes();
    // The command's preset, then the preset it left, each 32 bits.
    ASSERT_GE(done.size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(done.end() - 8, done.end()),
              (std::vector<uint8_t>{5, 0, 0, 0, 2, 0, 0, 0}));
    undoer.Undo();
    EXPECT_EQ(Stored(), 2);
    EXPECT_EQ(board.told, std::vector<int32_t>({5, 2}));
    undoer.Redo();
    EXPECT_EQ(Stored(), 5);
    ASSERT_NE(undoer.PeekUndo(), nullptr);
    EXPECT_EQ(undoer.PeekUndo()->GetFile().Bytes(), done);
}

TEST_F(CaptureQualityTest, ChoicesInARowAreOneEntryThatGoesBackToTheFirstPreset) {
    CaptureQualityCommand(4).Execute();
    CaptureQualityCommand(1).Execute();
    CaptureQualityCommand(3).Execute();
    EXPECT_EQ(undoer.UndoCount(), 1u);
    EXPECT_EQ(Stored(), 3);
    undoer.Undo();
    EXPECT_EQ(Stored(), 2);
    EXPECT_EQ(board.told.back(), 2);
    EXPECT_EQ(undoer.UndoCount(), 0u);
}

TEST_F(CaptureQualityTest, PresetsOutsideOneToFiveAreTakenAsTheNearestAndNamedByTheirText) {
    const std::pair<int32_t, int32_t> cases[] = {{0, 1}, {-7, 1}, {6, 5}, {3, 3}};
    for (auto [asked, taken] : cases) {
        CaptureQualityCommand(asked).Execute();
        EXPECT_EQ(Stored(), taken) << asked;
        EXPECT_EQ(board.told.back(), taken) << asked;
    }
    // Without a holder the setting alone keeps the choice.
    CaptureQualityHooks::Install(nullptr);
    CaptureQualityCommand(4).Execute();
    EXPECT_EQ(Stored(), 4);
    EXPECT_EQ(board.told.back(), 3);

    ResourceLibraries resources;
    ASSERT_TRUE(resources.Load("US", 0, 1024, 768));
    ResourceLibraries::SetCurrent(&resources);
    EXPECT_EQ(CaptureQualityCommand(2).GetName(), "Capture Quality");
    ResourceLibraries::SetCurrent(nullptr);
    EXPECT_TRUE(CaptureQualityCommand().CanMerge());
}

} // namespace
} // namespace orvik
