/*
 * Checks that a SourceTape saves its scene list to a scene file beside its video and reads it
 * back. TapeWithScenes builds a tape whose scenes are 100-long pieces of the video starting at 0,
 * 100, 200 and so on, each in a selected clip, with only the first clip marked. Each test writes
 * that tape's file, then reads the file, or damaged bytes put in its place, with a fresh
 * SourceTape for the same video. Where the log or the user interface is checked, OpenLog or
 * UserInterface::Install comes before the reads, and the log file is read only after CloseLog.
 */
#include "model/SourceTape.h"

#include "base/DiagnosticsLog.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Scene.h"
#include "model/TapeSync.h"
#include "platform/gui/UserInterface.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace orvik {

namespace {

// Every scene points back at the returned tape through SetTape, and the clips' selected and marked
// flags are set so that the round trip can show they are not kept.
RefPtr<SourceTape> TapeWithScenes(const std::string& video, int count) {
    RefPtr<SourceTape> tape = new SourceTape(video, 0);
    RefPtr<ClipList> scenes = new ClipList;
    for (int i = 0; i < count; ++i) {
        RefPtr<Scene> scene = new Scene(video, i * 100, 100);
        scene->SetTape(tape.get());
        RefPtr<Clip> clip = new Clip(scene.get(), i * 100, 0);
        clip->SetSelected(true);
        clip->SetMarked(i == 0);
        scenes->Add(clip.get());
    }
    tape->SetSceneList(scenes.get());
    return tape;
}

// Copies the file's text byte for byte into a vector, so that single bytes can be patched by
// index.
std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::string s = test::ReadFile(path);
    return std::vector<uint8_t>(s.begin(), s.end());
}

// Replaces the file with exactly these bytes; an empty vector leaves an empty file, as the damage
// test needs.
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

} // namespace

TEST(SourceTape, SceneFilesRoundTripWithScenesUnselected) {
    std::string video = test::InHome("tape1.avi");
    RefPtr<SourceTape> tape = TapeWithScenes(video, 3);
    tape->SetHeaderWord(0x1234);
    EXPECT_EQ(tape->SceneFilePath(), test::InHome("tape1.scn"));
    ASSERT_TRUE(tape->WriteSceneFile());

    std::vector<uint8_t> bytes = ReadBytes(tape->SceneFilePath());
    ASSERT_GE(bytes.size(), 8u);
    // Byte 4 holds the version, 4, and bytes 6 and 7 hold the header word little-endian, so 0x1234
    // is stored as 0x34, 0x12.
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 8),
              (std::vector<uint8_t>{0x63, 0x26, 0x01, 0x00, 0x04, 0x00, 0x34, 0x12}));

    // A fresh tape reading the file gets the scenes back in order, with their starts, durations
    // and file name, but with every clip unselected and unmarked.
    RefPtr<SourceTape> again = new SourceTape(video, 0);
    ASSERT_TRUE(again->ReadSceneFile());
    ClipList* scenes = again->GetSceneList();
    ASSERT_NE(scenes, nullptr);
    ASSERT_EQ(scenes->GetCount(), 3);
    EXPECT_EQ(again->GetHeaderWord(), 0x1234);
    SourceTape* shared = nullptr;
    int i = 0;
    for (auto& clip : scenes->GetClips()) {
        Scene* scene = DynamicCast<Scene>(clip->GetAsset());
        ASSERT_NE(scene, nullptr);
        EXPECT_EQ(scene->GetStart(), i * 100);
        EXPECT_EQ(scene->GetDuration(), 100);
        EXPECT_EQ(scene->GetFileName(), video);
        EXPECT_FALSE(clip->IsSelected());
        EXPECT_FALSE(clip->IsMarked());
        // The first scene's tape is kept so that every later scene can be checked against the same
        // object.
        if (!shared)
            shared = scene->GetTape();
        EXPECT_EQ(scene->GetTape(), shared); // one light tape for all scenes
        ++i;
    }
    // The scenes' tape is a separate object from the reader, and it holds no scene list of its
    // own.
    EXPECT_NE(shared, again.get());
    EXPECT_EQ(shared->GetSceneList(), nullptr);
}

TEST(SourceTape, ForeignAndOtherVersionFilesAreRefusedAndLeaveNoScenes) {
    std::string video = test::InHome("tape2.avi");
    RefPtr<SourceTape> tape = TapeWithScenes(video, 2);
    ASSERT_TRUE(tape->WriteSceneFile());
    std::vector<uint8_t> good = ReadBytes(tape->SceneFilePath());
    ASSERT_TRUE(OpenLog(test::Home(), 0));

    struct Case {
        const char* what;
        size_t at;
        uint8_t value;
    } cases[] = {{"version 2", 4, 2}, {"version 5", 4, 5}, {"another magic", 0, 0x64}};
    // Each case changes one byte of a good file: byte 4 is the version and byte 0 the first byte
    // of the magic. Reading must fail and still leave a list that exists and is empty.
    for (const Case& c : cases) {
        std::vector<uint8_t> bad = good;
        bad[c.at] = c.value;
        WriteBytes(tape->SceneFilePath(), bad);
        RefPtr<SourceTape> reader = new SourceTape(video, 0);
        EXPECT_FALSE(reader->ReadSceneFile()) << c.what;
        ASSERT_NE(reader->GetSceneList(), nullptr);
        EXPECT_TRUE(reader->GetSceneList()->IsEmpty()) << c.what;
    }
    // Cut short anywhere: refused, nothing half-read.
    for (size_t cut = 9; cut < good.size(); cut += 7) {
        // Lengths 9, 16, 23 and so on keep the 8 header bytes checked above and break off later in
        // the file; each cut must fail with an empty list.
        WriteBytes(tape->SceneFilePath(), std::vector<uint8_t>(good.begin(), good.begin() + cut));
        RefPtr<SourceTape> reader = new SourceTape(video, 0);
        EXPECT_FALSE(reader->ReadSceneFile()) << cut;
        EXPECT_TRUE(reader->GetSceneList()->IsEmpty()) << cut;
    }
    // The path is taken before CloseLog, and the file is read after it.
    std::string log = LogPath();
    CloseLog();
    EXPECT_NE(test::ReadFile(log).find("SourceTape::ReadSceneFile " + tape->SceneFilePath() +
                                       " failed\n"),
              std::string::npos);
    EXPECT_EQ(RefObject::OrphanCount(), 0u); // the debris of each failed read is gone
}

TEST(SourceTape, ADamagedSceneFileIsLoggedAndTheUserToldTheScenesComeAgain) {
    std::string video = test::InHome("tape3.avi");
    RefPtr<SourceTape> tape = TapeWithScenes(video, 2);
    ASSERT_TRUE(tape->WriteSceneFile());
    std::vector<uint8_t> good = ReadBytes(tape->SceneFilePath());
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    // The headless interface counts messages; the interface installed before is saved so that it
    // can be put back at the end.
    HeadlessUserInterface ui;
    UserInterface* before = &UserInterface::Current();
    UserInterface::Install(&ui);

    // Twenty bytes keep the header but end early, which the log reports as an unexpected end of
    // file and the user sees as a damaged file naming the video.
    WriteBytes(tape->SceneFilePath(), std::vector<uint8_t>(good.begin(), good.begin() + 20));
    RefPtr<SourceTape> reader = new SourceTape(video, 0);
    EXPECT_FALSE(reader->ReadSceneFile());
    EXPECT_EQ(ui.MessageCount(), 1);
    EXPECT_NE(ui.LastMessage().find(tape->SceneFilePath() + " is damaged"), std::string::npos)
        << ui.LastMessage();
    EXPECT_NE(ui.LastMessage().find("scenes of tape3.avi will be found again"), std::string::npos)
        << ui.LastMessage();
    // No scene file at all, or an empty one, is no damage: nothing is said.
    std::remove(tape->SceneFilePath().c_str());
    // With the file removed, the read still fails.
    EXPECT_FALSE(reader->ReadSceneFile());
    WriteBytes(tape->SceneFilePath(), {});
    EXPECT_FALSE(reader->ReadSceneFile());
    // Still one message: neither the missing file nor the empty one added another.
    EXPECT_EQ(ui.MessageCount(), 1);
    UserInterface::Install(before);

    std::string log = LogPath();
    CloseLog();
    std::string text = test::ReadFile(log);
    EXPECT_NE(text.find("SourceTape::ReadSceneFile " + tape->SceneFilePath() + " failed\n"),
              std::string::npos);
    EXPECT_NE(text.find("SourceTape::ReadSceneFile: unexpected end of file"), std::string::npos)
        << text;
}

TEST(SourceTape, AnOldSceneFileKeepsItsSyncAndIsWrittenBackAsVersion4) {
    std::string video = test::InHome("old.avi");
    RefPtr<SourceTape> tape = TapeWithScenes(video, 1);
    auto sync = std::make_unique<TapeSync>();
    sync->words = {7, 8};
    tape->SetSync(std::move(sync));
    ASSERT_TRUE(tape->WriteSceneFile());
    std::vector<uint8_t> bytes = ReadBytes(tape->SceneFilePath());

    // Make it the file an older version wrote: version 3, TapeSync schema 2
    // without its second table (an empty COUNT of 2 bytes).
    bytes[4] = 3;
    // The TapeSync record is found in the stream by its class name.
    std::string name = "TapeSync";
    auto at = std::search(bytes.begin(), bytes.end(), name.begin(), name.end());
    ASSERT_NE(at, bytes.end());
    // The record starts 6 bytes before the name, with the schema word at offset 2, as in the
    // TapeSync test's layout.
    size_t classStart = static_cast<size_t>(at - bytes.begin()) - 6;
    ASSERT_EQ(bytes[classStart + 2], 3);
    bytes[classStart + 2] = 2;
    // With sync words {7, 8} and no dwords, the arithmetic is classStart + 6 + 8 (the name) + 2
    // (the word COUNT) + 4 (two words) = classStart + 20, where the dword table's COUNT of 0
    // begins; erasing those 2 bytes leaves a schema-2 record.
    size_t tableEnd = classStart + 6 + name.size() + 2 + 2 * 2;
    bytes.erase(bytes.begin() + static_cast<long>(tableEnd),
                bytes.begin() + static_cast<long>(tableEnd) + 2);
    WriteBytes(tape->SceneFilePath(), bytes);

    RefPtr<SourceTape> reader = new SourceTape(video, 0);
    // A version-3 file with a schema-2 TapeSync still reads, and its words survive.
    ASSERT_TRUE(reader->ReadSceneFile());
    ASSERT_NE(reader->GetSync(), nullptr);
    EXPECT_EQ(reader->GetSync()->words, (std::vector<uint16_t>{7, 8}));
    // Writing it again gives version 4 in byte 4, and that file reads back with the same words.
    ASSERT_TRUE(reader->WriteSceneFile());
    std::vector<uint8_t> rewritten = ReadBytes(reader->SceneFilePath());
    EXPECT_EQ(rewritten[4], 4);
    RefPtr<SourceTape> last = new SourceTape(video, 0);
    ASSERT_TRUE(last->ReadSceneFile());
    EXPECT_EQ(last->GetSync()->words, (std::vector<uint16_t>{7, 8}));
}

} // namespace orvik
