/*
 * Checks how a Movie is saved to and opened from project files. It pins the exact bytes of an
 * empty movie and of a lone clip, and requires a movie holding every asset class to re-save byte
 * for byte. It also checks that shared assets are written once, that large counts are written
 * long, and that foreign, truncated or self-containing files are refused. Further tests cover
 * failed saves that leave the old file alone, media lost on open, the default folder, undoable
 * open and new commands, and the frame size warning. Each test starts from the fixture's fresh
 * movie, which SetUp makes current and resets.
 */
#include "model/Movie.h"

#include "base/DiagnosticsLog.h"
#include "edit/MovieCommands.h"
#include "edit/Undoer.h"
#include "model/AssetManager.h"
#include "model/CdAsset.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/CompoundAsset.h"
#include "model/GraphicAsset.h"
#include "model/MidiAsset.h"
#include "model/Scene.h"
#include "model/SonicAsset.h"
#include "model/SourceTape.h"
#include "model/TapeSync.h"
#include "model/Transition.h"
#include "model/VolumeList.h"
#include "model/WaveAsset.h"
#include "platform/archive/Archive.h"
#include "platform/archive/MemFile.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace orvik {

namespace {

using Bytes = std::vector<uint8_t>;

// Reads the whole file through the test support and copies its characters into bytes, so that
// files can be compared with EXPECT_EQ.
Bytes FileBytes(const std::string& path) {
    std::string s = test::ReadFile(path);
    return Bytes(s.begin(), s.end());
}

// Overwrites the file with exactly these bytes. It is used to plant damaged or foreign content for
// the open tests.
void WriteBytes(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

Bytes Str(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

void Append(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
}

// Little-endian, lowest byte first: Dword(0x10) gives 10 00 00 00.
Bytes Dword(uint32_t v) {
    return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

class MovieTest : public testing::Test {
protected:
    // The movie is made current so that the free commands used later (OpenMovieFile, NewMovie) act
    // on this movie.
    void SetUp() override {
        movie = new Movie;
        movie->MakeCurrent();
        movie->ResetMovie();
    }
    // The clip's RefPtr is dropped on return, so the clip list's own reference is what keeps the
    // clip alive.
    void Add(Asset* asset, Time start, int track) {
        RefPtr<Clip> clip = new Clip(asset, start, track);
        movie->GetClipList()->Add(clip.get());
    }
    // A movie with every class a project file can hold.
    void FillWithEveryKind() {
        std::string video = test::InHome("tape1.avi");
        RefPtr<Scene> s1 = new Scene(video, 0, 100);
        RefPtr<Scene> s2 = new Scene(video, 100, 80);
        // Only s1 gets a sync, but s2 reads the same capture file; the round-trip test expects
        // both scenes to share one tape and the sync to be gone.
        s1->GetTape()->SetSync(std::make_unique<TapeSync>());
        Add(s1.get(), 0, 0);
        Add(new Transition(3, 50510), 80, 0);
        Add(s2.get(), 80, 0);
        RefPtr<ClipList> group = new ClipList;
        RefPtr<Clip> inner = new Clip(new Scene(test::InHome("tape2.avi"), 0, 50), 0, 0);
        group->Add(inner.get());
        Add(new CompoundAsset(group.get()), 160, 0);
        Add(new GraphicAsset(test::InHome("title.bmp"), 90, 0), 10, 1);
        RefPtr<WaveAsset> wave = new WaveAsset(test::InHome("boom.wav"), 0, 30);
        RefPtr<Clip> sound = new Clip(wave.get(), 5, 3);
        RefPtr<VolumeList> envelope = new VolumeList(30);
        envelope->AddVolumeSetting(VolumeSetting(250, 10));
        sound->SetVolumeList(envelope.get());
        // A 255-character comment, the longest string the test stores.
        sound->SetComment(std::string(255, 'c'));
        movie->GetClipList()->Add(sound.get());
        Add(new MidiAsset(test::InHome("tune.mid")), 0, 4);
        Add(new CdAsset("Holiday CD", 3, "Track 3", 0, 200), 40, 4);
        Add(new SonicAsset({"Jazz", "Song", "Short", "HardDisk", "Lib"}, 300), 300, 4);
        // Relinks the clip list after the direct Add calls, before anything is saved.
        movie->GetClipList()->Relink();
        movie->SetViewRange(12.5, 600);
    }
    RefPtr<Movie> movie;
};

} // namespace

TEST_F(MovieTest, AnEmptyMovieIsItsFixedFieldsAndThePath) {
    std::string path = test::InHome("empty.orv");
    ASSERT_TRUE(movie->SaveToFile(path));
    Bytes bytes = FileBytes(path);
    // The fixed opening: ten bytes, then two zero dwords.
    Bytes expected = {0x6F, 0x72, 0x76, 0x20, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00};
    Append(expected, Dword(0));
    Append(expected, Dword(0));
    // The path's length goes into a single byte, so this expectation holds only for paths shorter
    // than 256 characters.
    expected.push_back(static_cast<uint8_t>(path.size()));
    Append(expected, Str(path));
    // The timeline's view: from 0, a new movie's span of 3600 frames.
    Append(expected, Bytes(8, 0));
    Append(expected, Bytes{0x00, 0x00, 0x00, 0x00, 0x00, 0x20, 0xAC, 0x40});
    Append(expected, Dword(0));
    EXPECT_EQ(bytes, expected);
    // The sum of every field: 10 fixed bytes, two dwords, the length byte, two 8-byte doubles for
    // the view range, the closing dword and the path itself.
    EXPECT_EQ(bytes.size(), 4 + 4 + 2 + 4 + 4 + 1 + 8 + 8 + 4 + path.size());
    EXPECT_EQ(movie->GetPathName(), path);
    // A successful save clears the modified flag.
    EXPECT_FALSE(movie->IsModified());
}

TEST_F(MovieTest, ADefaultClipIsItsFlagsAndItsAsset) {
    Add(new Transition(2, 5), 0, 0);
    // Only the clip list is serialized, into memory, so the bytes show a clip's record without the
    // movie header. The inner scope closes the Archive before f.Bytes() is read.
    MemFile f;
    {
        Archive ar(f, Archive::store);
        movie->GetClipList()->Serialize(ar);
    }
    Bytes expected = {0x01, 0x00, 0xFF, 0xFF, 0x01, 0x00, 0x04, 0x00};
    Append(expected, Str("Clip"));
    Append(expected, Dword(0x10));
    Append(expected, {0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00});
    Append(expected, Str("Transition"));
    Append(expected, {0x00});   // file name
    Append(expected, Dword(0)); // start
    Append(expected, Dword(0)); // duration
    Append(expected, Dword(0)); // no working file
    Append(expected, Dword(2)); // effect
    Append(expected, Dword(5)); // effect number
    EXPECT_EQ(f.Bytes(), expected);
}

TEST_F(MovieTest, EveryClassRoundTripsToTheSameBytes) {
    FillWithEveryKind();
    std::string first = test::InHome("every.orv");
    std::string second = test::InHome("again.orv");
    ASSERT_TRUE(movie->SaveToFile(first)) << movie->LastError();

    RefPtr<Movie> opened = new Movie;
    ASSERT_TRUE(opened->OpenFromFile(first)) << opened->LastError();
    EXPECT_TRUE(opened->GetClipList()->IsSameAs(movie->GetClipList()));
    EXPECT_EQ(opened->GetViewStart(), 12.5);
    EXPECT_EQ(opened->GetViewSpan(), 600);
    ASSERT_TRUE(opened->SaveToFile(second));
    Bytes a = FileBytes(first), b = FileBytes(second);
    // The stored path differs; everything before it is the same.
    size_t pathAt = a.size() - 4 - 16 - first.size() - 1;
    // Makes sure the compared prefix actually holds the clip data and is not just the header.
    ASSERT_GT(pathAt, 100u);
    EXPECT_EQ(Bytes(a.begin(), a.begin() + pathAt), Bytes(b.begin(), b.begin() + pathAt));

    // The two scenes of one capture file share one tape again.
    std::vector<Scene*> scenes;
    for (auto& clip : opened->GetClipList()->GetClips())
        if (auto* s = DynamicCast<Scene>(clip->GetAsset()))
            if (!DynamicCast<CompoundAsset>(s))
                scenes.push_back(s);
    ASSERT_EQ(scenes.size(), 2u);
    EXPECT_EQ(scenes[0]->GetTape(), scenes[1]->GetTape());
    EXPECT_EQ(scenes[0]->GetTape()->GetSync(), nullptr); // dropped on open and save
}

TEST_F(MovieTest, SharedAssetsAreWrittenOnceAndSharedAgain) {
    RefPtr<GraphicAsset> title = new GraphicAsset(test::InHome("t.bmp"), 60, 0);
    Add(title.get(), 0, 1);
    Add(title.get(), 100, 1);
    std::string path = test::InHome("shared.orv");
    ASSERT_TRUE(movie->SaveToFile(path));
    Bytes bytes = FileBytes(path);
    std::string name = "GraphicAsset";
    // The first and the last occurrence of the class name fall at the same offset, so the name is
    // written only once even though two clips use the asset.
    EXPECT_EQ(std::search(bytes.begin() + 1, bytes.end(), name.begin(), name.end()) - bytes.begin(),
              std::find_end(bytes.begin(), bytes.end(), name.begin(), name.end()) - bytes.begin());
    RefPtr<Movie> opened = new Movie;
    ASSERT_TRUE(opened->OpenFromFile(path));
    auto& clips = opened->GetClipList()->GetClips();
    ASSERT_EQ(clips.size(), 2u);
    // On open, both clips point at one asset object again, not at two copies.
    EXPECT_EQ(clips.front()->GetAsset(), clips.back()->GetAsset());
}

TEST_F(MovieTest, CountsPastFffeAreWrittenLong) {
    RefPtr<Transition> t = new Transition(2, 1);
    // 0xFFFF clips is one past 0xFFFE. The list is filled straight through GetClips(), without
    // Add, and one Transition is shared by every clip.
    for (int i = 0; i < 0xFFFF; ++i) {
        RefPtr<Clip> clip = new Clip(t.get(), i, 0);
        movie->GetClipList()->GetClips().push_back(clip);
    }
    MemFile f;
    {
        Archive ar(f, Archive::store);
        movie->GetClipList()->Serialize(ar);
    }
    Bytes head(f.Data(), f.Data() + 6);
    // The 2-byte count holds 0xFFFF as a marker, and the real count follows as a 4-byte value,
    // 0x0000FFFF.
    EXPECT_EQ(head, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST_F(MovieTest, ForeignAndDamagedFilesFailCleanlyAndChangeNothing) {
    FillWithEveryKind();
    std::string good = test::InHome("good.orv");
    ASSERT_TRUE(movie->SaveToFile(good));
    Bytes bytes = FileBytes(good);
    ASSERT_TRUE(OpenLog(test::Home(), 0));

    std::vector<std::pair<std::string, Bytes>> cases;
    Bytes foreign = bytes;
    // A wrong first byte makes the file foreign.
    foreign[0] = 'X';
    cases.push_back({"foreign", foreign});
    Bytes schema = bytes;
    // Byte 4 is 1 in a saved file; changing it to 2 gives the other-schema case.
    schema[4] = 2;
    cases.push_back({"other schema", schema});
    // The file is cut at offsets 5, 42, 79 and on up to its size, so truncations land inside many
    // different fields.
    for (size_t cut = 5; cut < bytes.size(); cut += 37)
        cases.push_back(
            {"cut at " + std::to_string(cut), Bytes(bytes.begin(), bytes.begin() + cut)});
    cases.push_back({"text", Str("hello, this is not a movie")});

    for (auto& [what, content] : cases) {
        std::string path = test::InHome("bad.orv");
        WriteBytes(path, content);
        RefPtr<Movie> m = new Movie;
        m->ResetMovie();
        std::string before = m->GetPathName();
        EXPECT_FALSE(m->OpenFromFile(path)) << what;
        EXPECT_FALSE(m->LastError().empty()) << what;
        EXPECT_TRUE(m->GetClipList()->IsEmpty()) << what;
        // A failed open must not adopt the path stored in the file, nor leave any clips behind.
        EXPECT_EQ(m->GetPathName(), before) << what; // the stored path is not taken
        EXPECT_TRUE(std::filesystem::exists(path)) << what;
        // A failed load must leave no RefObject orphaned.
        EXPECT_EQ(RefObject::OrphanCount(), 0u) << what;
    }
}

TEST_F(MovieTest, AFailedSaveKeepsThePreviousGoodFile) {
    Add(new Transition(2, 5), 0, 0);
    std::string path = test::InHome("keep.orv");
    ASSERT_TRUE(movie->SaveToFile(path));
    Bytes before = FileBytes(path);

    // A working file that vanished makes the save fail half-way.
    AssetManager manager(test::InHome("cache"), test::InHome("Videos"));
    // The asset has no source name and points at a working file in the manager's folder that was
    // never created, so writing its media fails after the save has started.
    RefPtr<GraphicAsset> title = new GraphicAsset(std::string(), 60, 0);
    title->SetWorkingFileName(manager.Folder() + "_x0042.bmp");
    Add(title.get(), 0, 1);
    movie->SetModifiedFlag(true);
    EXPECT_FALSE(movie->SaveToFile(path));
    // The failed save keeps the modified flag set and leaves the earlier file byte for byte.
    EXPECT_TRUE(movie->IsModified());
    EXPECT_EQ(FileBytes(path), before);
    // No file with the .saving extension may remain in the test home.
    for (const auto& e : std::filesystem::directory_iterator(test::Home()))
        EXPECT_NE(e.path().extension(), ".saving") << e.path();
}

TEST_F(MovieTest, MediaThatCouldNotBeUnpackedAreNeverSavedAway) {
    std::string path = test::InHome("title.orv");
    {
        AssetManager manager(test::InHome("cache"), test::InHome("Videos"));
        // A 10-byte working file; its size reappears in the lost-media text checked below.
        std::string picture = manager.CreateWorkingFile("t.bmp", "BM picture", 10);
        RefPtr<GraphicAsset> title = new GraphicAsset(std::string(), 60, 0);
        title->SetWorkingFileName(picture);
        Add(title.get(), 0, 1);
        ASSERT_TRUE(movie->SaveToFile(path));
        // The manager goes out of scope at the end of this block, so the open that follows has
        // nowhere to unpack the picture.
        movie->ResetMovie();
    }
    Bytes before = FileBytes(path);

    // No manager, so nowhere to unpack the picture to.
    RefPtr<Movie> opened = new Movie;
    ASSERT_TRUE(opened->OpenFromFile(path));
    ASSERT_EQ(opened->LostMedia().size(), 1u);
    EXPECT_NE(opened->LostMedia()[0].find(".bmp (10 bytes)"), std::string::npos)
        << opened->LostMedia()[0];
    EXPECT_EQ(opened->GetClipList()->GetCount(), 1);
    // A movie with lost media refuses every save, whether to its own path or to a new one, and
    // creates no file.
    EXPECT_FALSE(opened->SaveToFile(path));
    EXPECT_NE(opened->LastError().find("embedded media"), std::string::npos);
    EXPECT_FALSE(opened->SaveToFile(test::InHome("elsewhere.orv")));
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_FALSE(std::filesystem::exists(test::InHome("elsewhere.orv")));

    // Undo of a later open brings the movie back from our own record: the
    // loss comes back with it.
    MemFile record;
    {
        Archive ar(record, Archive::store);
        ar.SetPurpose(Archive::ownMemory);
        // The movie is serialized with the ownMemory purpose, as an undo record is, and read back
        // after ResetMovie. The lost media must come back with the record so that saving stays
        // refused.
        opened->Serialize(ar);
        ar.Close();
    }
    opened->ResetMovie();
    EXPECT_TRUE(opened->LostMedia().empty());
    const Bytes recorded = record.Bytes();
    MemFile back(recorded.data(), recorded.size());
    Archive ar(back, Archive::load);
    ar.SetPurpose(Archive::ownMemory);
    opened->Serialize(ar);
    EXPECT_FALSE(opened->LostMedia().empty());
    EXPECT_FALSE(opened->SaveToFile(path));
    EXPECT_EQ(FileBytes(path), before);

    // With a manager the same file opens whole and saves again.
    AssetManager manager(test::InHome("cache"), test::InHome("Videos"));
    RefPtr<Movie> whole = new Movie;
    ASSERT_TRUE(whole->OpenFromFile(path));
    EXPECT_TRUE(whole->LostMedia().empty());
    EXPECT_TRUE(whole->SaveToFile(path));
}

TEST_F(MovieTest, PathsWithoutAFolderGoToTheMovieFolder) {
    // A bare file name is placed in the Videos folder of the test home, and a reset movie's path
    // goes back to Untitled in that folder.
    ASSERT_TRUE(movie->SaveToFile("plain.orv"));
    std::string expected = test::InHome("Videos/plain.orv");
    EXPECT_EQ(movie->GetPathName(), expected);
    EXPECT_TRUE(std::filesystem::exists(expected));
    movie->ResetMovie();
    EXPECT_EQ(movie->GetPathName(), test::InHome("Videos/Untitled"));
}

TEST_F(MovieTest, OpenIsUndoneAndAFailedOpenCanBeUndone) {
    Undoer undoer;
    Add(new Transition(2, 5), 0, 0);
    std::string path = test::InHome("other.orv");
    {
        RefPtr<Movie> other = new Movie;
        RefPtr<Clip> clip = new Clip(new Transition(2, 9), 0, 0);
        other->GetClipList()->Add(clip.get());
        RefPtr<Clip> clip2 = new Clip(new Transition(2, 10), 0, 1);
        other->GetClipList()->Add(clip2.get());
        ASSERT_TRUE(other->SaveToFile(path));
    }
    // This view range belongs to the movie before the open; undoing the open must bring it back.
    movie->SetViewRange(3, 40);
    EXPECT_TRUE(OpenMovieFile(path));
    EXPECT_EQ(movie->GetClipList()->GetCount(), 2);
    EXPECT_EQ(movie->GetPathName(), path);
    undoer.Undo();
    EXPECT_EQ(movie->GetClipList()->GetCount(), 1);
    EXPECT_EQ(movie->GetViewStart(), 3);

    WriteBytes(test::InHome("junk.orv"), Str("junk"));
    // The failed open leaves an empty movie, but it is still recorded, so undo returns the
    // one-clip movie.
    EXPECT_FALSE(OpenMovieFile(test::InHome("junk.orv")));
    EXPECT_TRUE(movie->GetClipList()->IsEmpty());
    undoer.Undo();
    EXPECT_EQ(movie->GetClipList()->GetCount(), 1);

    // NewMovie is undoable too; undo restores both the clip and the view span of 40.
    NewMovie();
    EXPECT_TRUE(movie->GetClipList()->IsEmpty());
    undoer.Undo();
    EXPECT_EQ(movie->GetClipList()->GetCount(), 1);
    EXPECT_EQ(movie->GetViewSpan(), 40);
}

TEST_F(MovieTest, AGroupThatHoldsItselfIsRefused) {
    RefPtr<CompoundAsset> group = new CompoundAsset;
    RefPtr<Clip> self = new Clip(group.get(), 0, 0);
    // The group's list holds a clip of the group itself, so the saved file nests the asset inside
    // itself.
    group->GetClips()->Add(self.get());
    Add(group.get(), 0, 0);
    std::string path = test::InHome("loop.orv");
    ASSERT_TRUE(movie->SaveToFile(path));
    // Emptying the list breaks the reference cycle so that both objects can be freed.
    group->GetClips()->RemoveAll(); // let the cycle go
    RefPtr<Movie> m = new Movie;
    EXPECT_FALSE(m->OpenFromFile(path));
}

TEST_F(MovieTest, FrameSizeWarningShowsOncePerMovie) {
    movie->NoteFrameSizeMismatch();
    movie->ShowFrameSizeWarning();
    // After one mismatch and one showing, the warning reads 2. A second mismatch does not change
    // it, and only ResetMovie sets it back to 0.
    EXPECT_EQ(movie->GetFrameSizeWarning(), 2);
    movie->NoteFrameSizeMismatch();
    movie->ShowFrameSizeWarning();
    EXPECT_EQ(movie->GetFrameSizeWarning(), 2);
    movie->ResetMovie();
    EXPECT_EQ(movie->GetFrameSizeWarning(), 0);
}

} // namespace orvik
