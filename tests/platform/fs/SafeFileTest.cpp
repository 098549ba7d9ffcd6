// Safe saves beside the final file: never through a planted link, never over
// a file of another's, no litter, and the previous file whole on a full disk.
#include "platform/fs/SafeFile.h"

#include "platform/fs/Abandoned.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace orvik {

namespace {

namespace fs = std::filesystem;

// The stream is a temporary, so it is closed and flushed at the end of the statement, before the
// caller reads or lists the folder.
void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Sorted, so the expected lists below do not depend on the order the directory is read in.
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// The id of a process that has ended (and been reaped).
long GonePid() {
    // The child calls _exit rather than returning, so it runs none of the parent's copied atexit
    // handlers or stdio flushes.
    pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

} // namespace

TEST(SafeFile, APlantedLinkAndAUsersFileNamedLikeTheOldTemporaryStay) {
    std::string folder = test::InHome("movies");
    fs::create_directories(folder);
    std::string project = folder + "/trip.orv";
    std::string victim = test::InHome("victim.txt");
    Write(project, "old project");
    Write(victim, "someone's file");
    // The name the save used to write through, planted as a link; and a
    // user's own file of the other name it used.
    fs::create_symlink(victim, project + ".saving");
    Write(folder + "/notes.orv.saving", "the user's notes");

    // Both saves must succeed even though each old fixed temporary name is already taken.
    ASSERT_TRUE(SafeFile::WriteAll(project, "new project"));
    ASSERT_TRUE(SafeFile::WriteAll(folder + "/notes.orv", "notes project"));
    EXPECT_EQ(test::ReadFile(project), "new project");
    // An unchanged victim shows the save did not follow the planted link.
    EXPECT_EQ(test::ReadFile(victim), "someone's file");
    EXPECT_TRUE(fs::is_symlink(project + ".saving"));
    EXPECT_EQ(test::ReadFile(folder + "/notes.orv.saving"), "the user's notes");
    // The listing holds only the four names made above, so neither save left a temporary file
    // behind.
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"notes.orv", "notes.orv.saving", "trip.orv",
                                                       "trip.orv.saving"}));
}

TEST(SafeFile, TheTemporaryFileIsNewAndTheSavedFileKeepsItsPermissions) {
    std::string project = test::InHome("private.orv");
    Write(project, "old");
    ASSERT_EQ(chmod(project.c_str(), 0600), 0);
    SafeFile f;
    ASSERT_TRUE(f.Open(project));
    struct stat st;
    // lstat does not follow links, so a link at the temporary path would fail S_ISREG instead of
    // passing as its target.
    ASSERT_EQ(lstat(f.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_NE(f.Path(), project + ".saving");
    // TemporaryOwner takes the final file's name and the temporary's name and gives the process id
    // recorded in the temporary's name.
    EXPECT_EQ(SafeFile::TemporaryOwner("private.orv", fs::path(f.Path()).filename().string()),
              static_cast<long>(getpid()));
    f.Write("new", 3);
    ASSERT_TRUE(f.Commit());
    ASSERT_EQ(stat(project.c_str(), &st), 0);
    // The replaced file keeps the 0600 mode set before the save.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(Names(test::Home()).size(), 1u) << "no temporary file left";

    // A save that is not committed leaves nothing either.
    {
        // Leaving this scope without Commit must remove the temporary and leave the committed
        // content of the first save.
        SafeFile aborted;
        ASSERT_TRUE(aborted.Open(project));
        aborted.Write("half", 4);
    }
    EXPECT_EQ(test::ReadFile(project), "new");
    EXPECT_EQ(Names(test::Home()), std::vector<std::string>{"private.orv"});
}

TEST(SafeFile, OnlyTheTemporaryFilesOfGoneSavesAreRemoved) {
    std::string folder = test::InHome("movies");
    fs::create_directories(folder);
    std::string project = folder + "/trip.orv";
    Write(project, "project");
    std::string victim = test::InHome("victim.txt");
    Write(victim, "someone's file");
    // The id of a reaped child stands for a save that was killed; getpid stands for one still
    // running.
    const std::string gone = std::to_string(GonePid());
    const std::string mine = std::to_string(getpid());

    struct Case {
        std::string name;
        bool removed;
    } cases[] = {
        {"trip.orv." + gone + "-aB3dE9.saving", true},  // a killed save's
        {"trip.orv." + mine + "-zzzzzz.saving", false}, // a live save's (locked below)
        {"trip.orv.saving", false},                     // a user's file
        {"trip.orv." + gone + "-aB3dE9.saving.bak", false},
        {"trip.orv." + gone + "-aB3.saving", false},
        {"other.orv." + gone + "-aB3dE9.saving", false}, // another file's
        {"trip.orv." + gone + "-link00.saving", false},  // a link: not ours to follow
    };
    for (const Case& c : cases) {
        if (c.name.find("link00") != std::string::npos)
            fs::create_symlink(victim, folder + "/" + c.name);
        else
            Write(folder + "/" + c.name, "bytes");
    }
    // The lock on the open descriptor marks this temporary as in use; the descriptor stays open
    // until after the checks.
    int live = open((folder + "/" + cases[1].name).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_TRUE(TakeOwnerLock(live));

    SafeFile::RemoveAbandoned(project);
    for (const Case& c : cases)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder + "/" + c.name)), !c.removed) << c.name;
    EXPECT_EQ(test::ReadFile(victim), "someone's file");
    close(live);
}

TEST(SafeFile, AFullDiskFailsTheSaveAndKeepsTheOldFile) {
    std::string disk = test::InHome("small-disk");
    fs::create_directories(disk);
    // Mounting needs privileges; without them the test is skipped rather than failed.
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "cannot mount a small tmpfs here";
    std::string project = disk + "/trip.orv";
    // 20000 bytes fit in the 64 KiB filesystem; the 200000 of the next save cannot.
    ASSERT_TRUE(SafeFile::WriteAll(project, std::string(20000, 'o')));
    std::string error;
    EXPECT_FALSE(SafeFile::WriteAll(project, std::string(200000, 'n'), &error));
    EXPECT_FALSE(error.empty());
    std::string kept = test::ReadFile(project);
    EXPECT_EQ(kept, std::string(20000, 'o'));
    // The failed save must not leave a partial temporary on the full disk.
    EXPECT_EQ(Names(disk), std::vector<std::string>{"trip.orv"});
    // A lazy detach, so the unmount does not fail if something still holds the mount.
    umount2(disk.c_str(), MNT_DETACH);
}

} // namespace orvik
