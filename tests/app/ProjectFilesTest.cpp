// The recent projects and the autosave: the list keeps the newest four once
// each and reads a damaged list as far as it is sound; the autosave copies a
// changed movie without touching the movie's own file, path or flag, and a
// copy of a new movie names no project.
#include "app/ProjectFiles.h"

#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/WaveAsset.h"
#include "platform/fs/Places.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

using List = std::vector<std::string>;

TEST(RecentProjects, TheNewestFourOnceEach) {
    EXPECT_TRUE(RecentProjects::Load().empty());
    for (const char* name :
         {"/p/a.orv", "/p/b.orv", "/p/c.orv", "/p/a.orv", "/p/d.orv", "/p/e.orv"})
        ASSERT_TRUE(RecentProjects::Add(name));
    EXPECT_EQ(RecentProjects::Load(), (List{"/p/e.orv", "/p/d.orv", "/p/a.orv", "/p/c.orv"}));
    EXPECT_TRUE(RecentProjects::Remove("/p/a.orv"));
    EXPECT_EQ(RecentProjects::Load(), (List{"/p/e.orv", "/p/d.orv", "/p/c.orv"}));
    // A name that would break the list is not taken.
    EXPECT_FALSE(RecentProjects::Add("/p/two\nlines.orv"));
    EXPECT_FALSE(RecentProjects::Add(""));
}

TEST(RecentProjects, ADamagedListIsReadAsFarAsItIsSound) {
    ASSERT_TRUE(Places::EnsureFolder(Places::ConfigFolder()));
    std::ofstream(RecentProjects::ListPath(), std::ios::binary)
        << "relative.orv\n\n/x.orv\n/x.orv\n"
        << std::string("\0\xff", 2) << "\n/y.orv";
    EXPECT_EQ(RecentProjects::Load(), (List{"/x.orv", "/y.orv"}));
}

struct Changed {
    RefPtr<Movie> movie = new Movie;
    RefPtr<Clip> clip = new Clip(new WaveAsset(test::InHome("sound.wav"), 0, 30), 0, 3);
    Changed() {
        movie->ResetMovie();
        movie->GetClipList()->Add(clip.get());
        movie->SetModifiedFlag(true);
    }
};

TEST(Autosave, ACopyOfAChangedMovieLeavesTheMovieAsItWas) {
    Changed changed;
    Movie& movie = *changed.movie;
    const std::string project = test::InHome("mine.orv");
    ASSERT_TRUE(movie.SaveToFile(project));
    movie.SetModifiedFlag(true);
    const std::string before = test::ReadFile(project);

    ASSERT_TRUE(Autosave::SaveNow(movie));
    EXPECT_TRUE(Autosave::Waiting());
    EXPECT_FALSE(Autosave::WrittenAt().empty());
    EXPECT_EQ(movie.GetPathName(), project);
    EXPECT_TRUE(movie.IsModified());
    EXPECT_EQ(test::ReadFile(project), before);
    // The copy names the project it was made of.
    RefPtr<Movie> copy = new Movie;
    ASSERT_TRUE(copy->OpenFromFile(Autosave::Path()));
    EXPECT_EQ(copy->SavedPath(), project);
    EXPECT_EQ(copy->GetClipList()->GetCount(), 1);
    copy->AdoptPath(copy->SavedPath());
    EXPECT_EQ(copy->GetPathName(), project);
    EXPECT_TRUE(copy->HasFile());
    EXPECT_TRUE(copy->IsModified());

    // Nothing changed: nothing to recover.
    movie.SetModifiedFlag(false);
    EXPECT_FALSE(Autosave::SaveNow(movie));
    EXPECT_FALSE(Autosave::Waiting());
}

TEST(Autosave, ACopyOfANewMovieNamesNoProject) {
    Changed changed;
    ASSERT_FALSE(changed.movie->HasFile());
    ASSERT_TRUE(Autosave::SaveNow(*changed.movie));
    RefPtr<Movie> copy = new Movie;
    ASSERT_TRUE(copy->OpenFromFile(Autosave::Path()));
    EXPECT_EQ(copy->SavedPath(), "");
    copy->AdoptPath(copy->SavedPath());
    EXPECT_FALSE(copy->HasFile());
    EXPECT_EQ(copy->GetTitle(), Movie::DefaultTitle());
    EXPECT_TRUE(copy->IsModified());
    Autosave::Discard();
    EXPECT_FALSE(Autosave::Waiting());
}

} // namespace
} // namespace orvik
