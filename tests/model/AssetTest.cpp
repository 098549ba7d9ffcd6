/*
 * Tests how working files are named, purged, deleted and carried through archives. An AssetManager
 * hands out names of the form _x plus digits in its temporary and capture folders. Constructing it
 * purges matching leftovers from the temporary folder only. It deletes only files it made, and
 * holds released files as pending until their total reaches its byte budget. Assets register as
 * users of their working file, so copies share it. Store and Load round-trip one Asset through an
 * in-memory archive whose purpose decides whether the file's bytes are embedded or only its path
 * is written.
 */
#include "model/Asset.h"
#include "model/AssetManager.h"

#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"
#include "platform/archive/MemFile.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace orvik {

namespace {

namespace fs = std::filesystem;

// Truncates any existing file, so calling it on a taken name resets the content to size copies of
// fill.
void WriteFile(const std::string& path, size_t size, char fill = 'a') {
    std::ofstream(path, std::ios::binary) << std::string(size, fill);
}

// Only the capture folder is created here; tests that plant files in the temporary folder before a
// manager exists create it themselves.
struct Folders {
    std::string temp = test::InHome("cache/Temp");
    std::string capture = test::InHome("Videos");
    Folders() { fs::create_directories(capture); }
};

// Lets the Labels test choose what GetName returns, so GetLabel can be checked with a name that
// differs from the file, matches it or is empty.
class NamedAsset : public Asset {
public:
    using Asset::Asset;
    std::string name;
    std::string GetName() const override { return name; }
};

// The bytes are taken only after Close, once the object is fully written; projectSave embeds a
// working file's contents, ownMemory writes only its path.
std::vector<uint8_t> Store(Asset* a, Archive::Purpose purpose) {
    MemFile f;
    Archive ar(f, Archive::store);
    ar.SetPurpose(purpose);
    ar.WriteObject(a);
    ar.Close();
    return f.Bytes();
}

// Returns the single object read back as an Asset; callers check it for null before use.
RefPtr<Asset> Load(const std::vector<uint8_t>& bytes, Archive::Purpose purpose) {
    MemFile f(bytes.data(), bytes.size());
    Archive ar(f, Archive::load);
    ar.SetPurpose(purpose);
    return ar.ReadObjectOf<Asset>();
}

} // namespace

// Worked from the files below: _x0000.avi, _x12345.wav and _x0007 are purged, while _xmas
// (letters), _x12 (two digits), a second extension and a prefix before _x keep a file.
TEST(AssetManager, GeneratesNamesAndPurgesOnlyThem) {
    Folders d;
    fs::create_directories(d.temp);
    for (const char* keep : {"_xmas.avi", "_x12.avi", "_x0001.avi.bak", "notes_x0001.txt"})
        WriteFile(d.temp + "/" + keep, 3);
    for (const char* gone : {"_x0000.avi", "_x12345.wav", "_x0007"})
        WriteFile(d.temp + "/" + gone, 3);
    // The capture folder is the user's choice: files of generated names
    // there may be anyone's, and stay.
    WriteFile(d.capture + "/_x0002.avi", 3);

    AssetManager m(d.temp, d.capture);
    EXPECT_FALSE(fs::exists(d.temp + "/_x0000.avi"));
    EXPECT_FALSE(fs::exists(d.temp + "/_x12345.wav"));
    EXPECT_FALSE(fs::exists(d.temp + "/_x0007"));
    EXPECT_TRUE(fs::exists(d.capture + "/_x0002.avi"));
    EXPECT_TRUE(fs::exists(d.temp + "/_xmas.avi"));
    EXPECT_TRUE(fs::exists(d.temp + "/_x12.avi"));
    EXPECT_TRUE(fs::exists(d.temp + "/_x0001.avi.bak"));
    EXPECT_TRUE(fs::exists(d.temp + "/notes_x0001.txt"));

    // Numbering starts at 0000; the extension comes from the source name with its case kept, and
    // the source's folder is dropped.
    EXPECT_EQ(m.NewWorkingFileName("", "/photos/beach.BMP"), m.Folder() + "_x0000.BMP");
    // The counter has moved to 0001, which is now taken, so the next name is 0002; capture names
    // share the same counter and get 0003.
    WriteFile(m.Folder() + "_x0001.wav", 1); // a name that is still taken is skipped
    EXPECT_EQ(m.NewWorkingFileName("", "voice.wav"), m.Folder() + "_x0002.wav");
    EXPECT_EQ(m.NewCaptureWorkingFileName("group.avi"), m.CaptureFolder() + "_x0003.avi");

    std::string outside = test::InHome("precious.avi");
    WriteFile(outside, 10);
    // Each of these three refusals leaves the file: a path outside both folders, a non-matching
    // name in the temporary folder, and a matching name in the capture folder that this manager
    // never handed out.
    EXPECT_FALSE(m.DeleteWorkingFile(outside));
    EXPECT_FALSE(m.DeleteWorkingFile(d.temp + "/_xmas.avi"));
    EXPECT_FALSE(m.DeleteWorkingFile(d.capture + "/_x0002.avi"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_TRUE(fs::exists(d.capture + "/_x0002.avi"));
    // A name this manager made there is its own to delete.
    std::string group = m.NewCaptureWorkingFileName("group.avi");
    WriteFile(group, 3);
    EXPECT_TRUE(m.IsWorkingFilePath(group));
    EXPECT_TRUE(m.DeleteWorkingFile(group));
    EXPECT_FALSE(fs::exists(group));
}

// Both links are removed as links: the readable target keeps its bytes and its read-only
// permission, and the dangling one does not create its target.
TEST(AssetManager, APurgeRemovesLinksAndNeverTouchesWhatTheyPointAt) {
    Folders d;
    fs::create_directories(d.temp);
    std::string precious = test::InHome("precious.avi");
    WriteFile(precious, 10);
    fs::permissions(precious, fs::perms::owner_read);
    fs::create_symlink(precious, d.temp + "/_x0000.avi");
    fs::create_symlink(test::InHome("nowhere.avi"), d.temp + "/_x0001.avi");
    {
        AssetManager m(d.temp, d.capture);
        EXPECT_FALSE(fs::exists(fs::symlink_status(d.temp + "/_x0000.avi")));
        EXPECT_FALSE(fs::exists(fs::symlink_status(d.temp + "/_x0001.avi")));
        EXPECT_EQ(test::ReadFile(precious), std::string(10, 'a'));
        EXPECT_EQ(fs::status(precious).permissions() & fs::perms::all, fs::perms::owner_read);
        // A dangling link planted where a new working file would go is
        // skipped, never written through.
        fs::create_symlink(test::InHome("planted.bmp"), d.temp + "/_x0000.bmp");
        // Numbering restarts at 0000 after the purge, but the planted link holds that name, so the
        // file is made as 0001.
        std::string made = m.CreateWorkingFile("t.bmp", "BM", 2);
        EXPECT_EQ(made, m.Folder() + "_x0001.bmp");
        EXPECT_FALSE(fs::exists(test::InHome("planted.bmp")));
    }
    // A temporary folder that is a link is not emptied.
    std::string elsewhere = test::InHome("elsewhere");
    fs::create_directories(elsewhere);
    WriteFile(elsewhere + "/_x0005.wav", 3);
    std::string linked = test::InHome("linked-temp");
    fs::create_directory_symlink(elsewhere, linked);
    // The purge leaves a linked temporary folder alone, so the leftover in the real folder
    // survives.
    AssetManager m(linked, d.capture);
    EXPECT_TRUE(fs::exists(elsewhere + "/_x0005.wav"));
}

// Pending sums to 4,000,000 + 4,000,000 + 1,999,999 = 9,999,999; AddUser takes b back out
// (5,999,999), and e adds 1 (6,000,000).
TEST(AssetManager, ReleasedFilesAreDeletedLateOldestFirst) {
    Folders d;
    AssetManager m(d.temp, d.capture);
    std::string a = m.CreateWorkingFile("a.wav", std::string(4000000, 'a').data(), 4000000);
    std::string b = m.CreateWorkingFile("b.wav", std::string(4000000, 'b').data(), 4000000);
    std::string c = m.CreateWorkingFile("c.wav", std::string(1999999, 'c').data(), 1999999);
    std::string e = m.CreateWorkingFile("e.wav", "e", 1);
    m.ReleaseWorkingFile(a);
    m.ReleaseWorkingFile(b);
    m.ReleaseWorkingFile(c);
    EXPECT_EQ(m.PendingBytes(), 9999999);
    EXPECT_TRUE(fs::exists(a) && fs::exists(b) && fs::exists(c));
    // Undo brought b back: it is no longer pending.
    m.AddUser(b);
    EXPECT_EQ(m.PendingBytes(), 5999999);
    m.ReleaseWorkingFile(e);
    EXPECT_EQ(m.PendingBytes(), 6000000);
    std::string f = m.CreateWorkingFile("f.wav", std::string(4000000, 'f').data(), 4000000);
    // Adding f brings the pending total to 10,000,000; only a, the oldest released, goes, leaving
    // 6,000,000; b is not pending, and c, e and f stay.
    m.ReleaseWorkingFile(f); // 10 000 000: the oldest goes until below the budget
    EXPECT_FALSE(fs::exists(a));
    EXPECT_TRUE(fs::exists(b));
    EXPECT_TRUE(fs::exists(c));
    EXPECT_EQ(m.PendingBytes(), 6000000);
}

// Clone adds a second user of the same path; the file becomes pending only when the last user is
// gone.
TEST(Asset, CopiesShareAWorkingFileUntilTheLastGoes) {
    Folders d;
    AssetManager m(d.temp, d.capture);
    std::string path = m.CreateWorkingFile("title.bmp", "BMxx", 4);
    RefPtr<Asset> original = new Asset;
    original->SetWorkingFileName(path);
    RefPtr<RefObject> copy = original->Clone();
    EXPECT_EQ(m.UserCount(path), 2);
    original.reset();
    EXPECT_FALSE(m.IsPending(path));
    copy.reset();
    EXPECT_TRUE(m.IsPending(path));
    EXPECT_TRUE(fs::exists(path)); // deleted late, within the budget
}

// A project save embeds the bytes; opening it writes them to a new working file under a fresh
// name, and the duration of 90 survives.
TEST(Asset, ProjectSavesEmbedWorkingFilesAndOpeningMakesNewOnes) {
    Folders d;
    AssetManager m(d.temp, d.capture);
    std::string content = "title picture bytes";
    std::string path = m.CreateWorkingFile("t.bmp", content.data(), content.size());
    RefPtr<Asset> a = new Asset(std::string(), 0, 90);
    a->SetWorkingFileName(path);

    std::vector<uint8_t> project = Store(a.get(), Archive::projectSave);
    RefPtr<Asset> opened = Load(project, Archive::otherStream);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(opened->IsWorkingFile());
    EXPECT_NE(opened->GetFileName(), path);
    EXPECT_TRUE(m.IsWorkingFilePath(opened->GetFileName()));
    EXPECT_EQ(test::ReadFile(opened->GetFileName()), content);
    EXPECT_EQ(opened->GetDuration(), 90);

    // Undo and clipboard streams name the file in place, copying nothing.
    std::vector<uint8_t> undo = Store(a.get(), Archive::ownMemory);
    // The memory stream is smaller than the project minus the embedded content, so it holds no
    // copy of the bytes.
    EXPECT_LT(undo.size(), project.size() - content.size());
    RefPtr<Asset> back = Load(undo, Archive::ownMemory);
    EXPECT_TRUE(back->IsWorkingFile());
    EXPECT_EQ(back->GetFileName(), path);
    // a and back are the two users of the one path.
    EXPECT_EQ(m.UserCount(path), 2);
}

TEST(Asset, AProjectCannotClaimSomeoneElsesFileAsWorkingFile) {
    Folders d;
    AssetManager m(d.temp, d.capture);
    std::string victim = test::InHome("holiday.avi");
    WriteFile(victim, 100);
    RefPtr<Asset> a = new Asset;
    a->SetWorkingFileName(victim); // as a crafted project would store it
    std::vector<uint8_t> crafted = Store(a.get(), Archive::ownMemory);
    a.reset();

    // Opening the stream as a project does not take the named outside file as a working file.
    RefPtr<Asset> opened = Load(crafted, Archive::otherStream);
    EXPECT_FALSE(opened->IsWorkingFile());
    opened.reset();
    // Even released past the budget, a file the manager did not make stays.
    m.ReleaseWorkingFile(victim);
    // A file of exactly kBudget bytes pushes the pending total past the budget, and victim still
    // stays because the manager did not make it.
    std::string big = m.CreateWorkingFile(
        "x.wav", std::string(static_cast<size_t>(AssetManager::kBudget), 'x').data(),
        static_cast<size_t>(AssetManager::kBudget));
    m.ReleaseWorkingFile(big);
    EXPECT_TRUE(fs::exists(victim));
}

TEST(Asset, AWorkingFileThatCannotBeReadFailsTheSave) {
    Folders d;
    AssetManager m(d.temp, d.capture);
    RefPtr<Asset> a = new Asset;
    a->SetWorkingFileName(m.Folder() + "_x0099.bmp"); // never made
    // The name lies inside the temporary folder but no file was written there, so embedding it
    // during the save throws.
    EXPECT_THROW(Store(a.get(), Archive::projectSave), FileException);
}

TEST(Asset, EmbeddedLengthBeyondTheStreamIsAnError) {
    Folders d;
    AssetManager m(d.temp, d.capture);
    std::string path = m.CreateWorkingFile("t.bmp", "0123456789", 10);
    RefPtr<Asset> a = new Asset;
    a->SetWorkingFileName(path);
    std::vector<uint8_t> project = Store(a.get(), Archive::projectSave);
    // Dropping the last 4 bytes leaves the embedded length promising more bytes than the stream
    // holds.
    project.resize(project.size() - 4);
    EXPECT_THROW(Load(project, Archive::otherStream), ArchiveException);
    RefObject::SweepOrphans();
}

TEST(Asset, Labels) {
    RefPtr<NamedAsset> scene = new NamedAsset("/any/folder/tape1.avi", 0, 10);
    scene->name = "Beach";
    // With a name that differs from the file stem, the label is the name followed by the stem in
    // brackets; a name equal to the stem, or an empty one, gives just the stem.
    EXPECT_EQ(scene->GetLabel(nullptr), "Beach [tape1]");
    scene->name = "tape1";
    EXPECT_EQ(scene->GetLabel(nullptr), "tape1");
    scene->name = "";
    EXPECT_EQ(scene->GetLabel(nullptr), "tape1");
    RefPtr<NamedAsset> graphic = new NamedAsset;
    graphic->SetWorkingFileName(test::InHome("_x0001.bmp"));
    // A working file with no name gets an empty label rather than its generated name.
    EXPECT_EQ(graphic->GetLabel(nullptr), "");
}

} // namespace orvik

#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"

namespace orvik {

// MakeWorkingCopies gives the clip a new asset whose working file holds a copy of the picture's 64
// bytes, sets the clip's comment to the picture's stem, and leaves the album asset pointing at the
// original picture.
TEST(AssetManager, PicturesPlacedFromTheAlbumGetPrivateCopies) {
    Folders d;
    AssetManager m(d.temp, d.capture);
    std::string picture = test::InHome("beach.bmp");
    WriteFile(picture, 64, 'p');
    RefPtr<GraphicAsset> original = new GraphicAsset(picture, 90, 0);
    RefPtr<ClipList> clips = new ClipList;
    RefPtr<Clip> clip = new Clip(original.get(), 0, 1);
    clips->Add(clip.get());
    RefPtr<Clip> missing = new Clip(new GraphicAsset(test::InHome("gone.bmp"), 90, 0), 90, 1);
    clips->Add(missing.get());

    m.MakeWorkingCopies(*clips);
    Asset* copy = clip->GetAsset();
    EXPECT_NE(copy, original.get());
    EXPECT_TRUE(copy->IsWorkingFile());
    EXPECT_TRUE(m.IsWorkingFilePath(copy->GetFileName()));
    EXPECT_EQ(test::ReadFile(copy->GetFileName()), std::string(64, 'p'));
    EXPECT_EQ(clip->GetComment(), "beach");
    EXPECT_EQ(original->GetFileName(), picture);        // the album's asset is untouched
    // The copy fails because gone.bmp was never written, and that clip keeps its original asset.
    EXPECT_FALSE(missing->GetAsset()->IsWorkingFile()); // a failed copy leaves the clip
}

} // namespace orvik
