/*
 * Checks the compressor list's fixed order and its lookups by exact name, which names count as the
 * capture board's M-JPEG, and how a file conformer's Refresh turns a stored board name into the
 * installed board compressor's name. It also checks that the set-conformer-type command leaves an
 * undo record whose bytes Redo rebuilds exactly. Settings are made current and the undoer is built
 * before the code under test runs, so that code reads and records into them.
 */
#include "output/CompressorList.h"
#include "output/FileConformer.h"
#include "output/SetConformerTypeCommand.h"

#include "base/Settings.h"
#include "edit/Checkpoint.h"
#include "edit/Undoer.h"
#include "model/MovieFormat.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

namespace orvik {
namespace {

// The board M-JPEG comes first and the three MPEG and MP4 kinds come last, so those three are read
// from the back of the list whatever sits between.
TEST(CompressorListTest, InstalledCompressorsThenTheMpegKindsThenMp4) {
    CompressorList list;
    std::vector<std::string> names = list.Names();
    ASSERT_GE(names.size(), 5u);
    EXPECT_EQ(names.front(), "Orvik QX M-JPEG");
    EXPECT_NE(std::find(names.begin(), names.end(), "Full Frames (Uncompressed)"), names.end());
    ASSERT_GE(names.size(), 3u);
    EXPECT_EQ(names[names.size() - 3], "MPEG-1 (interleave)");
    EXPECT_EQ(names[names.size() - 2], "MPEG-1 (editable)");
    EXPECT_EQ(names.back(), "H.264 / AAC (MP4)");

    // The kind, not the name, is what later code branches on; the board M-JPEG is an AVI kind.
    EXPECT_EQ(list.FindByName("MPEG-1 (interleave)")->GetKind(), Compressor::kMpegSystem);
    EXPECT_EQ(list.FindByName("MPEG-1 (editable)")->GetKind(), Compressor::kMpegEdit);
    EXPECT_EQ(list.FindByName("H.264 / AAC (MP4)")->GetKind(), Compressor::kMp4);
    EXPECT_EQ(list.FindByName("Orvik QX M-JPEG")->GetKind(), Compressor::kAvi);
    // Exact names only.
    EXPECT_EQ(list.FindByName("orvik qx m-jpeg"), nullptr);
    // A name that IsBoardCodecName accepts still finds nothing here: lookup matches installed
    // names only.
    EXPECT_EQ(list.FindByName("QX5 MJPEG"), nullptr);
    EXPECT_EQ(list.FindBoardMjpeg()->GetName(), "Orvik QX M-JPEG");
    EXPECT_EQ(list.BoardCompressorName(), "Orvik QX M-JPEG");
    EXPECT_TRUE(list.HasCompressor("Full Frames (Uncompressed)"));
    // CanCompress gives an int, here 1 for 320 by 240.
    EXPECT_EQ(list.FindByName("Orvik QX M-JPEG")->CanCompress(320, 240), 1);
}

// Neither an MJPEG word on its own nor the board prefix with another codec is enough, and the
// empty name is no board codec.
TEST(CompressorListTest, TheBoardCodecTest) {
    struct Case {
        const char* name;
        bool board;
    } cases[] = {
        {"QX5 MJPEG", true},         {"Orvik QX M-JPEG", true}, {"kvr mjpeg", true},
        {"Some MJPEG codec", false}, {"QX5 H.264", false},      {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CompressorList::IsBoardCodecName(c.name), c.board) << c.name;
}

TEST(CompressorListTest, TheDefaultBoardNameBecomesTheInstalledOne) {
    Settings settings(test::Home());
    settings.MakeCurrent();
    CompressorList list;
    list.Register();
    settings.SetVideoCompressor("QX5 MJPEG");
    settings.SetMakeFileInitialized(1);
    // A null graph factory suffices because Refresh only reads settings and starts no making.
    FileConformerQX conformer(list, nullptr);
    conformer.Refresh();
    EXPECT_EQ(conformer.format.videoCompressor, "Orvik QX M-JPEG");
    // A name that is installed stays.
    settings.SetVideoCompressor("Full Frames (Uncompressed)");
    // An installed name is taken as stored, with no rewrite.
    conformer.Refresh();
    EXPECT_EQ(conformer.format.videoCompressor, "Full Frames (Uncompressed)");
}

TEST(SetConformerTypeCommandTest, UndoAndRedoByteForByte) {
    Settings settings(test::Home());
    settings.MakeCurrent();
    Undoer undoer;
    settings.SetConformer(0);
    SetConformerTypeCommand(SetConformerTypeCommand::kFile).Execute();
    EXPECT_EQ(settings.GetConformer(), 1);
    ASSERT_NE(undoer.PeekUndo(), nullptr);
    std::vector<uint8_t> done = undoer.PeekUndo()->GetFile().Bytes();
    // The command's type, then the target it left, each 32 bits.
    ASSERT_GE(done.size(), 8u);
    // Little-endian, the type 1 (the file target, as GetConformer shows) reads 01 00 00 00, then
    // the target 0 reads 00 00 00 00.
    EXPECT_EQ(std::vector<uint8_t>(done.end() - 8, done.end()),
              (std::vector<uint8_t>{1, 0, 0, 0, 0, 0, 0, 0}));
    undoer.Undo();
    EXPECT_EQ(settings.GetConformer(), 0);
    undoer.Redo();
    EXPECT_EQ(settings.GetConformer(), 1);
    ASSERT_NE(undoer.PeekUndo(), nullptr);
    // Redo pushes a record identical to the first one, so a saved undo history reads the same
    // either way.
    EXPECT_EQ(undoer.PeekUndo()->GetFile().Bytes(), done);
    EXPECT_EQ(SetConformerTypeCommand(0).GetNameId(), 51047u);
    EXPECT_EQ(SetConformerTypeCommand(1).GetNameId(), 51048u);
}

} // namespace
} // namespace orvik
