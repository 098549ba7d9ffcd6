// A project is a folder that can be moved: its media are stored absolute, and
// those beside or below the project are found again under the project's new
// folder; older files with relative names open as before.
#include "model/MediaPaths.h"

#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "model/Scene.h"
#include "model/WaveAsset.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

namespace fs = std::filesystem;

void Touch(const std::string& path) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "RIFF";
}

TEST(MediaPaths, StoredPathsAreAbsoluteAndSpelledUnderTheProjectWhenBelowIt) {
    const std::string home = test::Home();
    const fs::path cwd = fs::current_path();
    struct Case {
        std::string media, project, stored;
    };
    const std::vector<Case> cases = {
        {"/m/proj/tape.avi", "/m/proj/movie.orv", "/m/proj/tape.avi"},
        {"/m/proj/./sub/../tape.avi", "/m/proj/movie.orv", "/m/proj/tape.avi"},
        {"/m/other/tape.avi", "/m/proj/movie.orv", "/m/other/tape.avi"},
        {"/m/proj/../other/tape.avi", "/m/proj/movie.orv", "/m/other/tape.avi"},
        {"tape.avi", "/m/proj/movie.orv", (cwd / "tape.avi").string()},
        {"build/demo/tape1.avi", "build/demo/demo.orv", (cwd / "build/demo/tape1.avi").string()},
        {"", "/m/proj/movie.orv", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StoredMediaPath(c.media, c.project), c.stored) << c.media << " in " << c.project;
}

TEST(MediaPaths, AMediumReachedThroughALinkIsSpelledUnderTheProjectsFolder) {
    const std::string real = test::InHome("real");
    Touch(real + "/tape.avi");
    Touch(real + "/sub/sound.wav");
    fs::create_directory_symlink(real, test::InHome("link"));
    // The project through the link, the media by their real folder, and the
    // other way round: both are beside or below the project.
    EXPECT_EQ(StoredMediaPath(real + "/tape.avi", test::InHome("link/movie.orv")),
              test::InHome("link/tape.avi"));
    EXPECT_EQ(StoredMediaPath(real + "/sub/sound.wav", test::InHome("link/movie.orv")),
              test::InHome("link/sub/sound.wav"));
    EXPECT_EQ(StoredMediaPath(test::InHome("link/tape.avi"), real + "/movie.orv"),
              real + "/tape.avi");
    // A link that leads out of the project's folder keeps the path it names.
    fs::create_directory_symlink(real, test::InHome("elsewhere"));
    EXPECT_EQ(StoredMediaPath(test::InHome("elsewhere/x.avi"), test::InHome("proj/movie.orv")),
              test::InHome("elsewhere/x.avi"));
}

TEST(MediaPaths, CandidatesTryTheProjectsNewFolderFirst) {
    const fs::path cwd = fs::current_path();
    struct Case {
        std::string stored, saved, opened;
        std::vector<std::string> candidates;
    };
    const std::vector<Case> cases = {
        // Not moved: the one place.
        {"/a/proj/tape.avi", "/a/proj/m.orv", "/a/proj/m.orv", {"/a/proj/tape.avi"}},
        // Moved: the new folder, then the old place.
        {"/a/proj/tape.avi",
         "/a/proj/m.orv",
         "/b/copy/m.orv",
         {"/b/copy/tape.avi", "/a/proj/tape.avi"}},
        {"/a/proj/sub/deep/t.avi",
         "/a/proj/m.orv",
         "/b/m.orv",
         {"/b/sub/deep/t.avi", "/a/proj/sub/deep/t.avi"}},
        // Outside the project's folder: only where it was.
        {"/a/media/t.avi", "/a/proj/m.orv", "/b/proj/m.orv", {"/a/media/t.avi"}},
        {"/a/proj/../media/t.avi", "/a/proj/m.orv", "/b/proj/m.orv", {"/a/media/t.avi"}},
        // A saved path spelled with `..` is read as it is meant.
        {"/a/proj/t.avi", "/a/x/../proj/m.orv", "/b/m.orv", {"/b/t.avi", "/a/proj/t.avi"}},
        // An older file's relative name: beside the project, then as it stands.
        {"tape.avi", "/a/proj/m.orv", "/b/m.orv", {"/b/tape.avi", (cwd / "tape.avi").string()}},
        {"../tape.avi",
         "",
         "/b/c/m.orv",
         {"/b/tape.avi", (cwd / "../tape.avi").lexically_normal().string()}},
        // No saved path (an older writer): the absolute path alone.
        {"/a/proj/tape.avi", "", "/b/m.orv", {"/a/proj/tape.avi"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MediaCandidates(c.stored, c.saved, c.opened), c.candidates)
            << c.stored << " saved " << c.saved << " opened " << c.opened;
}

// A movie with a scene and a sound beside its project file, a picture below
// it and a sound outside its folder.
struct Project {
    std::string folder, file, tape, picture, inside, outside;
};

Project SaveProject(const std::string& folder) {
    Project p{folder,
              folder + "/movie.orv",
              folder + "/tape1.avi",
              folder + "/pictures/sun.bmp",
              folder + "/music.wav",
              test::InHome("library/outside.wav")};
    for (const std::string* f : {&p.tape, &p.picture, &p.inside, &p.outside})
        Touch(*f);
    RefPtr<Movie> movie = new Movie;
    ClipList& list = *movie->GetClipList();
    RefPtr<Clip> scene = new Clip(new Scene(p.tape, 0, 30), 0, 0);
    RefPtr<Clip> picture = new Clip(new GraphicAsset(p.picture, 60, 0), 0, 1);
    RefPtr<Clip> inside = new Clip(new WaveAsset(p.inside, 0, 30), 0, 3);
    RefPtr<Clip> outside = new Clip(new WaveAsset(p.outside, 0, 30), 30, 3);
    for (Clip* c : {scene.get(), picture.get(), inside.get(), outside.get()})
        list.Add(c);
    EXPECT_TRUE(movie->SaveToFile(p.file)) << movie->LastError();
    return p;
}

std::vector<std::string> FilesOf(Movie& movie) {
    std::vector<std::string> out;
    for (auto& clip : movie.GetClipList()->GetClips())
        out.push_back(clip->GetFileName());
    return out;
}

TEST(MediaPaths, AMovedProjectFolderOpensWithItsMedia) {
    Project p = SaveProject(test::InHome("first/proj"));
    // Moved whole, and copied: each opens with the media beside it.
    fs::rename(test::InHome("first"), test::InHome("second"));
    const std::string moved = test::InHome("second/proj");
    RefPtr<Movie> movie = new Movie;
    ASSERT_TRUE(movie->OpenFromFile(moved + "/movie.orv")) << movie->LastError();
    EXPECT_EQ(FilesOf(*movie),
              (std::vector<std::string>{moved + "/tape1.avi", moved + "/pictures/sun.bmp",
                                        moved + "/music.wav", p.outside}));
    EXPECT_FALSE(movie->IsModified());
    EXPECT_TRUE(movie->GetClipList()->MissingFiles().empty());

    fs::copy(moved, test::InHome("copy"), fs::copy_options::recursive);
    RefPtr<Movie> copy = new Movie;
    ASSERT_TRUE(copy->OpenFromFile(test::InHome("copy/movie.orv")));
    EXPECT_EQ(FilesOf(*copy)[0], test::InHome("copy/tape1.avi"))
        << "a copy plays its own media, not the ones it was copied from";

    // Saved from its new place, it moves again.
    ASSERT_TRUE(copy->SaveToFile(test::InHome("copy/movie.orv")));
    fs::rename(test::InHome("copy"), test::InHome("third"));
    RefPtr<Movie> again = new Movie;
    ASSERT_TRUE(again->OpenFromFile(test::InHome("third/movie.orv")));
    EXPECT_EQ(FilesOf(*again)[1], test::InHome("third/pictures/sun.bmp"));
}

TEST(MediaPaths, AMediumGoneFromTheNewFolderIsLookedForWhereItWas) {
    Project p = SaveProject(test::InHome("proj"));
    fs::copy(p.folder, test::InHome("copy"), fs::copy_options::recursive);
    fs::remove(test::InHome("copy/tape1.avi"));
    RefPtr<Movie> movie = new Movie;
    ASSERT_TRUE(movie->OpenFromFile(test::InHome("copy/movie.orv")));
    EXPECT_EQ(FilesOf(*movie)[0], p.tape);
    // Gone from both: missing where the project expects it now, the place
    // the relinking names.
    fs::remove(p.tape);
    ASSERT_TRUE(movie->OpenFromFile(test::InHome("copy/movie.orv")));
    EXPECT_EQ(FilesOf(*movie)[0], test::InHome("copy/tape1.avi"));
    EXPECT_EQ(movie->GetClipList()->MissingFiles(),
              std::vector<std::string>{test::InHome("copy/tape1.avi")});
}

TEST(MediaPaths, ARelativeNameIsMadeAbsoluteWhenTheProjectIsSaved) {
    const std::string folder = test::InHome("rel");
    Touch(folder + "/tape1.avi");
    const fs::path before = fs::current_path();
    fs::current_path(test::Home());
    RefPtr<Movie> movie = new Movie;
    RefPtr<Clip> scene = new Clip(new Scene("rel/tape1.avi", 0, 30), 0, 0);
    movie->GetClipList()->Add(scene.get());
    const bool saved = movie->SaveToFile("rel/movie.orv");
    fs::current_path(before);
    ASSERT_TRUE(saved) << movie->LastError();
    const std::string bytes = test::ReadFile(folder + "/movie.orv");
    EXPECT_NE(bytes.find(folder + "/tape1.avi"), std::string::npos);
    // Opened from another working folder, it plays.
    RefPtr<Movie> opened = new Movie;
    ASSERT_TRUE(opened->OpenFromFile(folder + "/movie.orv"));
    EXPECT_EQ(FilesOf(*opened)[0], folder + "/tape1.avi");
}

} // namespace
} // namespace orvik
