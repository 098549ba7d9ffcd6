// The model and the engine answer outcomes; these put them to the person:
// media an open could not unpack, a file that is nowhere, the sound card
// that cannot play. (Asking for a CD is tested with the CD asset.)
#include "edit/Questions.h"

#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "model/WaveAsset.h"
#include "platform/gui/UserInterface.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace orvik {
namespace {

HeadlessUserInterface& Ui() {
    return dynamic_cast<HeadlessUserInterface&>(UserInterface::Current());
}

// A project whose title picture is embedded: opened without a working
// folder, the picture cannot be unpacked.
std::string SaveProjectWithAnEmbeddedPicture() {
    std::string path = test::InHome("title.orv");
    AssetManager manager(test::InHome("cache"), test::InHome("Videos"));
    std::string picture = manager.CreateWorkingFile("t.bmp", "BM picture", 10);
    RefPtr<GraphicAsset> title = new GraphicAsset(std::string(), 60, 0);
    title->SetWorkingFileName(picture);
    RefPtr<Movie> movie = new Movie;
    RefPtr<Clip> clip = new Clip(title.get(), 0, 1);
    movie->GetClipList()->Add(clip.get());
    EXPECT_TRUE(movie->SaveToFile(path));
    movie->ResetMovie();
    return path;
}

TEST(Questions, TheOpenOfAProjectWithLostMediaWarnsTheModelDoesNot) {
    const std::string path = SaveProjectWithAnEmbeddedPicture();
    const int before = Ui().MessageCount();

    RefPtr<Movie> quiet = new Movie;
    ASSERT_TRUE(quiet->OpenFromFile(path));
    EXPECT_EQ(Ui().MessageCount(), before);
    const std::string warning = quiet->LostMediaWarning(path);
    EXPECT_NE(warning.find(path + ": the media embedded in this project could not be unpacked"),
              std::string::npos)
        << warning;
    EXPECT_NE(warning.find(".bmp (10 bytes)"), std::string::npos) << warning;

    RefPtr<Movie> told = new Movie;
    ASSERT_TRUE(OpenProjectFile(*told, path));
    EXPECT_EQ(Ui().MessageCount(), before + 1);
    EXPECT_EQ(Ui().LastMessage(), warning);

    // Opened whole, nothing to tell.
    AssetManager manager(test::InHome("cache"), test::InHome("Videos"));
    RefPtr<Movie> whole = new Movie;
    ASSERT_TRUE(OpenProjectFile(*whole, path));
    EXPECT_TRUE(whole->LostMediaWarning(path).empty());
    EXPECT_EQ(Ui().MessageCount(), before + 1);
    // A file that is no project is not opened, and the open tells nothing.
    EXPECT_FALSE(OpenProjectFile(*whole, test::InHome("none.orv")));
    EXPECT_EQ(Ui().MessageCount(), before + 1);
}

TEST(Questions, AMissingFileIsAskedForOnceAndItsAnswerRelinksEveryClip) {
    const std::string gone = test::InHome("away/gone.wav");
    const std::string found = test::InHome("found.wav");
    std::ofstream(found) << "RIFF";
    RefPtr<Movie> movie = new Movie;
    RefPtr<WaveAsset> a = new WaveAsset(gone, 0, 50);
    RefPtr<WaveAsset> b = new WaveAsset(gone, 0, 50);
    RefPtr<Clip> first = new Clip(a.get(), 0, 3);
    RefPtr<Clip> second = new Clip(b.get(), 60, 3);
    movie->GetClipList()->Add(first.get());
    movie->GetClipList()->Add(second.get());

    // Nobody to ask: the clips stay as they are.
    const int before = Ui().MessageCount();
    RefPtr<Movie> alone = new Movie;
    RefPtr<WaveAsset> c = new WaveAsset(gone, 0, 50);
    RefPtr<Clip> third = new Clip(c.get(), 0, 3);
    alone->GetClipList()->Add(third.get());
    alone->RelinkMissingMedia(nullptr);
    EXPECT_EQ(third->GetFileName(), gone);
    EXPECT_EQ(Ui().MessageCount(), before);

    std::vector<Movie::MissingFile> asked;
    movie->RelinkMissingMedia([&](const Movie::MissingFile& missing) {
        asked.push_back(missing);
        return found;
    });
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].path, gone);
    EXPECT_EQ(asked[0].extension, ".wav");
    EXPECT_EQ(asked[0].startPath.substr(asked[0].startPath.size() - 9), "/gone.wav");
    EXPECT_EQ(first->GetFileName(), found);
    EXPECT_EQ(second->GetFileName(), found);
    EXPECT_EQ(Ui().MessageCount(), before);

    // The person is asked whether to look (the headless one says no).
    EXPECT_EQ(AskForMissingFile(asked[0]), "");
    EXPECT_EQ(Ui().MessageCount(), before + 1);
    EXPECT_NE(Ui().LastMessage().find(gone), std::string::npos) << Ui().LastMessage();
}

TEST(Questions, TheSoundCardThatCannotPlayIsToldOnceARun) {
    const int before = Ui().MessageCount();
    TellSoundCannotPlay();
    EXPECT_EQ(Ui().MessageCount(), before + 1);
    TellSoundCannotPlay();
    EXPECT_EQ(Ui().MessageCount(), before + 1);
}

} // namespace
} // namespace orvik
