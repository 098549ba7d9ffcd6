// `orvik edit`, run as the program on the demo's project; the result is read
// back through `orvik dump --json`.
#include "model/AssetManager.h"
#include "model/Clip.h"
#include "model/ClipList.h"
#include "model/GraphicAsset.h"
#include "model/Movie.h"
#include "model/Transition.h"
#include "support/RunOrvik.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sys/mount.h>
#include <sys/stat.h>

namespace orvik {

namespace {

using nlohmann::json;

// The demo's movie, as `orvik demo` makes it (times in frames at 30 fps):
//   1 scene      0..45   trim 0
//   2 dissolve  15..45
//   3 scene     15..60   trim 45
//   4 scene     60..105  trim 90
//   5 scene    105..150  trim 135
//   6 picture   15..105  pinned, track 1
//   7 sound     60..90   pinned, track 3
//   8 music      0..180  track 4
class EditCommandTest : public testing::Test {
protected:
    void SetUp() override {
        dir = test::InHome("demo");
        test::ProgramResult r = test::SmallDemo(dir);
        ASSERT_EQ(r.status, 0) << r.err;
        project = dir + "/demo.orv";
        json start = Dump();
        ASSERT_EQ(start["clips"].size(), 8u);
        ASSERT_EQ(Starts(start), (std::vector<int>{0, 15, 15, 60, 105, 15, 60, 0}));
    }

    json Dump() {
        test::ProgramResult r = test::RunOrvik({"dump", "--json", project});
        EXPECT_EQ(r.status, 0) << r.err;
        return json::parse(r.out);
    }
    static std::vector<int> Starts(const json& doc) {
        std::vector<int> out;
        for (const json& c : doc["clips"])
            out.push_back(c["start"]);
        return out;
    }
    std::string WriteScript(const std::string& text) {
        std::string path = test::InHome("script.txt");
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::vector<std::string> Files() {
        std::vector<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    std::string dir;
    std::string project;
};

TEST_F(EditCommandTest, RunsAScriptAndSavesTheProject) {
    std::string script =
        WriteScript("# Shorten the third scene by half a second and note why.\n"
                    "select 4\n"
                    "trim end -15\n"
                    "comment \"too long\"\n"
                    "\n"
                    "# Split the last scene at 3.18 (108 frames); try a fade there, then not.\n"
                    "select 5\n"
                    "split at 3.18\n"
                    "insert transition 2 6301 10 at 108\n"
                    "undo\n"
                    "select 2\n"
                    "reverse\n"
                    "select toggle 2\r\n"
                    "select add 5-6\n");
    test::ProgramResult r = test::RunOrvik({"edit", "--json", project, script});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    json doc = Dump();
    // What the edit printed is what dump prints of the saved project.
    EXPECT_EQ(json::parse(r.out), doc);

    const json& clips = doc["clips"];
    ASSERT_EQ(clips.size(), 9u);
    // The third scene ends 15 frames earlier; the scenes after it follow.
    EXPECT_EQ(clips[3]["start"], 60);
    EXPECT_EQ(clips[3]["duration"], 30);
    EXPECT_EQ(clips[3]["trimStart"], 90);
    EXPECT_EQ(clips[3]["comment"], "too long");
    // The last scene, now at 90, in two parts at 108: 18 and 27 frames
    // whose sources meet.
    EXPECT_EQ(clips[4]["start"], 90);
    EXPECT_EQ(clips[4]["duration"], 18);
    EXPECT_EQ(clips[4]["trimStart"], 135);
    EXPECT_EQ(clips[5]["start"], 108);
    EXPECT_EQ(clips[5]["duration"], 27);
    EXPECT_EQ(clips[5]["trimStart"], 153);
    // The picture over the shortened scene loses the 15 frames too.
    EXPECT_EQ(clips[6]["start"], 15);
    EXPECT_EQ(clips[6]["duration"], 75);
    // The fade was undone: one transition, the demo's dissolve, reversed.
    int transitions = 0;
    for (const json& c : clips)
        transitions += doc["assets"][c["asset"].get<int>()]["kind"] == 1;
    EXPECT_EQ(transitions, 1);
    EXPECT_EQ(clips[1]["flags"].get<uint32_t>() & 0x20000u, 0x20000u);
    // The last two lines: Control-click took the dissolve out of the
    // selection, Shift added a rubber band over clips 5 and 6.
    std::vector<bool> selected;
    for (const json& c : clips)
        selected.push_back(c["selected"]);
    EXPECT_EQ(selected,
              (std::vector<bool>{false, false, false, false, true, true, false, false, false}));
}

TEST_F(EditCommandTest, InsertsTrimsAndTheClipboard) {
    std::string script = WriteScript("insert scene " + dir +
                                     "/tape1.avi 30 60 at 150\n"
                                     "insert sound \"" +
                                     dir +
                                     "/whoosh.wav\" 5 20 at 100\n"
                                     "insert graphic " +
                                     dir +
                                     "/title.bmp 1.00 at 120 track title\n"
                                     "select 2\n"
                                     "trim transition -10\n"
                                     "select 5\n"
                                     "trim start 10\n"
                                     "trim overlap -6\n"
                                     "select 6\n"
                                     "trim start 5\n"
                                     "reset start\n"
                                     "select 5\n"
                                     "cut\n"
                                     "paste at 0 track video\n"
                                     "select 1\n"
                                     "move to 1:00.00\n");
    test::ProgramResult r = test::RunOrvik({"edit", project, script});
    ASSERT_EQ(r.status, 0) << r.err;
    json doc = Dump();
    const json& clips = doc["clips"];
    ASSERT_EQ(clips.size(), 11u) << doc.dump(1);
    auto kind = [&](const json& c) { return doc["assets"][c["asset"].get<int>()]["kind"]; };
    // Track 0: the dissolve 10 frames shorter; the fourth scene trimmed by 10
    // at its start, then the cut before it moved 6 frames earlier, cut and
    // pasted at the start, then moved to the end; the new scene from frames
    // 30 to 60 of the tape, trimmed and reset.
    std::vector<int> trims, durations, kinds;
    for (const json& c : clips) {
        if (c["track"] != 0)
            continue;
        trims.push_back(c["trimStart"]);
        durations.push_back(c["duration"]);
        kinds.push_back(kind(c));
    }
    EXPECT_EQ(kinds, (std::vector<int>{2, 1, 2, 2, 2, 2}));
    EXPECT_EQ(trims, (std::vector<int>{0, 0, 45, 90, 30, 139}));
    EXPECT_EQ(durations, (std::vector<int>{45, 20, 45, 39, 30, 41}));
    // The sound from 5 frames into its file, the picture for a second, each
    // pinned on its own track.
    bool sound = false, picture = false;
    for (const json& c : clips) {
        if (c["track"] == 3 && c["trimStart"] == 5) {
            sound = true;
            // 15 frames, of which the 10 over the start trimmed off the
            // fourth scene went with it.
            EXPECT_EQ(c["duration"], 5);
            EXPECT_TRUE(c["pinned"].get<bool>());
        }
        if (c["track"] == 1 && c["duration"] == 30) {
            picture = true;
            EXPECT_TRUE(c["pinned"].get<bool>());
        }
    }
    EXPECT_TRUE(sound);
    EXPECT_TRUE(picture);
}

TEST_F(EditCommandTest, AFailingLineLeavesTheProjectAlone) {
    const std::string before = test::ReadFile(project);
    const std::vector<std::string> files = Files();
    struct Bad {
        std::string script;
        std::string message;
    };
    const std::string picture = dir + "/title.bmp";
    const Bad kBad[] = {
        // Found by reading the script: nothing runs.
        {"select 4\ntrim end -15\n\nfrobnicate\n", "line 4: unknown command \"frobnicate\""},
        // Found by running it: the lines before ran, but nothing is saved.
        {"select 4\ntrim end -15\nselect 12\n",
         "line 3: there is no clip 12 (the movie has 8 clips)"},
        {"select 4\ntrim start 1:00.00\n", "line 2: the start of clip 4 cannot move by"},
        {"delete\n", "line 1: no clip is selected"},
        {"undo\n", "line 1: nothing to undo"},
        {"paste at 0\n", "line 1: the clipboard holds no clips"},
        {"insert scene nowhere.avi 0 10 at 0\n", "line 1: no such file: nowhere.avi"},
        {"insert scene " + picture + " 0 10 at 0\n", "line 1: cannot read the video of"},
        {"insert graphic " + picture + " 30 at 0 track sound\n",
         "line 1: the sound track does not take a graphic"},
        {"select 2\nsplit at 20\n", "line 2: no clip (other than a transition) is selected"},
        {"select 1\nsplit at 44\n", "line 2: 0:00:01.14 does not lie inside clip 1"},
        {"select 1\nreverse\n", "line 2: no selected transition plays at the movie's position"},
        {"insert transition 3 6399 30 at 90\n",
         "line 1: the transition album has no wipe numbered 6399"},
    };
    for (const Bad& b : kBad) {
        SCOPED_TRACE(b.script);
        std::string script = WriteScript(b.script);
        test::ProgramResult r = test::RunOrvik({"edit", project, script});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find(b.message), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("orvik: " + script + ": line ", 0), 0u) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(test::ReadFile(project), before);
        EXPECT_EQ(Files(), files);
    }
}

TEST_F(EditCommandTest, SaveLinesDryRunsAndStandardInput) {
    const std::string before = test::ReadFile(project);
    // A dry run prints the edited movie and leaves the file alone.
    test::ProgramResult dry =
        test::RunOrvik({"edit", "--dry-run", "--json", project, "-"}, "select 4\ndelete\n");
    ASSERT_EQ(dry.status, 0) << dry.err;
    json edited = json::parse(dry.out);
    EXPECT_EQ(edited["path"], project);
    // The third scene is gone; the last one closes up behind the second, and
    // the sound that lay over the gone scene moves back with the video.
    EXPECT_EQ(Starts(edited), (std::vector<int>{0, 15, 15, 60, 15, 15, 0}));
    EXPECT_EQ(edited["clips"][3]["trimStart"], 135);
    EXPECT_EQ(test::ReadFile(project), before);
    test::ProgramResult table =
        test::RunOrvik({"edit", "--dry-run", "--dump", project, "-"}, "select 4\ndelete\n");
    ASSERT_EQ(table.status, 0) << table.err;
    EXPECT_EQ(table.out.rfind("Path: " + project + "\n", 0), 0u) << table.out;
    EXPECT_NE(table.out.find("SEQ   Movie Start"), std::string::npos) << table.out;

    // A save line keeps what came before it, even when a later line fails;
    // save FILE writes a copy elsewhere.
    std::string copy = test::InHome("copy.orv");
    test::ProgramResult r =
        test::RunOrvik({"edit", project, "-"}, "select 4\ndelete\nsave\nselect 1\nsave " + copy +
                                                   "\nundo\nundo\nselect 99\n");
    EXPECT_NE(r.status, 0);
    EXPECT_NE(r.err.find("standard input: line 8: there is no clip 99"), std::string::npos)
        << r.err;
    json saved = Dump();
    EXPECT_EQ(saved["clips"].size(), 7u);
    EXPECT_EQ(Starts(saved), Starts(edited));
    test::ProgramResult copied = test::RunOrvik({"dump", "--json", copy});
    ASSERT_EQ(copied.status, 0) << copied.err;
    json other = json::parse(copied.out);
    EXPECT_EQ(other["path"], copy);
    EXPECT_EQ(other["clips"][0]["selected"], true);
    EXPECT_EQ(saved["clips"][0]["selected"], false);
}

TEST_F(EditCommandTest, ALatin1CommentGivesValidJsonAfterTheSave) {
    std::string script = WriteScript("select 4\ncomment \"\xe9t\xe9 \xe0 Nice\"\n");
    test::ProgramResult r = test::RunOrvik({"edit", "--json", project, script});
    ASSERT_EQ(r.status, 0) << r.err;
    json doc = json::parse(r.out); // throws on bytes that are not UTF-8
    EXPECT_EQ(doc["clips"][3]["comment"], "\xef\xbf\xbdt\xef\xbf\xbd \xef\xbf\xbd Nice");
    EXPECT_NE(r.err.find("not UTF-8"), std::string::npos) << r.err;
    // The project holds the comment's own bytes.
    EXPECT_NE(test::ReadFile(project).find("\xe9t\xe9 \xe0 Nice"), std::string::npos);
}

TEST_F(EditCommandTest, APictureThatDoesNotLoadIsRefused) {
    const std::string before = test::ReadFile(project);
    std::string good = test::ReadFile(dir + "/title.bmp");
    ASSERT_GT(good.size(), 1000u);
    const std::string empty = test::InHome("empty.bmp"), cut = test::InHome("cut.bmp");
    std::ofstream(empty, std::ios::binary).flush();
    std::ofstream(cut, std::ios::binary) << good.substr(0, 40);
    for (const std::string& picture : {empty, cut}) {
        SCOPED_TRACE(picture);
        std::string script = WriteScript("insert graphic " + picture + " 30 at 0\n");
        test::ProgramResult r = test::RunOrvik({"edit", project, script});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("line 1: cannot read the picture " + picture), std::string::npos)
            << r.err;
        EXPECT_EQ(test::ReadFile(project), before);
    }
}

// What is not a file (a pipe, which held the reader until something wrote
// to it, or a device without an end, of which a MIDI reader took 173 MB) is
// refused with one line before anything reads it.
TEST_F(EditCommandTest, WhatIsNotAFileIsRefused) {
    const std::string before = test::ReadFile(project);
    const std::string pipe = test::InHome("pipe.avi");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    for (const std::string& line :
         {"insert scene " + pipe + " 0 30 at 0", "insert sound " + pipe + " at 0",
          "insert midi " + pipe + " at 0", "insert graphic " + pipe + " 30 at 0",
          "album open " + pipe, std::string("insert midi /dev/zero at 0")}) {
        SCOPED_TRACE(line);
        test::ProgramResult r = test::RunOrvik({"edit", project, WriteScript(line + "\n")});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("is not a regular file"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(test::ReadFile(project), before);
    }
}

// A project whose picture is a working file embedded in it. When a run
// cannot unpack it (no cache folder can be made, or its disk is full), the
// project opens without it, says so, and is not saved over.
TEST_F(EditCommandTest, MediaThatCannotBeUnpackedAreNotSavedAway) {
    project = test::InHome("embedded.orv");
    {
        std::string bytes = test::ReadFile(dir + "/title.bmp");
        AssetManager assets(test::InHome("setup"), test::InHome("setup"));
        RefPtr<GraphicAsset> picture = new GraphicAsset(std::string(), 60, 0);
        picture->SetWorkingFileName(
            assets.CreateWorkingFile("title.bmp", bytes.data(), bytes.size()));
        RefPtr<Movie> movie = new Movie;
        RefPtr<Clip> first = new Clip(new Transition(2, 7), 0, 0);
        movie->GetClipList()->Add(first.get());
        RefPtr<Clip> clip = new Clip(picture.get(), 0, 1);
        movie->GetClipList()->Add(clip.get());
        ASSERT_TRUE(movie->SaveToFile(project));
        ASSERT_GT(test::ReadFile(project).size(), bytes.size());
    }
    const std::string before = test::ReadFile(project);
    const std::string cache = test::InHome("cache");
    struct Case {
        const char* what;
        bool mountSmallDisk;
    } cases[] = {{"the cache folder cannot be made", false}, {"the cache disk is full", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(cache);
        if (c.mountSmallDisk) {
            std::filesystem::create_directories(cache);
            if (mount("tmpfs", cache.c_str(), "tmpfs", 0, "size=16k") != 0) {
                std::cerr << "skipped: cannot mount a small tmpfs here\n";
                continue;
            }
        } else {
            std::ofstream(cache) << "a file where the folder would go";
        }
        std::string script = WriteScript("select 2\ncomment \"the title\"\n");
        test::ProgramResult r = test::RunOrvik({"edit", project, script});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("could not be unpacked"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("cannot save " + project), std::string::npos) << r.err;
        EXPECT_EQ(test::ReadFile(project), before);
        // Looking at it is fine, and says so too.
        r = test::RunOrvik({"dump", "--json", project});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.err.find("could not be unpacked"), std::string::npos) << r.err;
        EXPECT_NO_THROW(json::parse(r.out));
        if (c.mountSmallDisk) {
            // The runs left nothing on the small disk.
            EXPECT_TRUE(std::filesystem::is_empty(cache));
            umount2(cache.c_str(), MNT_DETACH);
        }
    }
    std::filesystem::remove_all(cache);
    // With room again, the project edits as before.
    test::ProgramResult r = test::RunOrvik({"edit", project, WriteScript("select 2\n")});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err.find("could not be unpacked"), std::string::npos) << r.err;
    EXPECT_GE(test::ReadFile(project).size(), before.size());
}

TEST_F(EditCommandTest, HelpAndUsage) {
    test::ProgramResult help = test::RunOrvik({"edit", "--help"});
    EXPECT_EQ(help.status, 0);
    for (const char* word : {"insert scene", "select at", "trim overlap", "undo", "--dry-run"})
        EXPECT_NE(help.out.find(word), std::string::npos) << word;
    for (const std::vector<std::string>& args : {std::vector<std::string>{"edit"},
                                                 {"edit", project},
                                                 {"edit", "--frob", project, "-"},
                                                 {"edit", "--dump", "--json", project, "-"},
                                                 {"edit", project, "/no/such/script"},
                                                 {"edit", "/no/such/project.orv", "-"}}) {
        test::ProgramResult r = test::RunOrvik(args, "select 1\n");
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

} // namespace

} // namespace orvik

namespace orvik {
namespace {

std::vector<uint8_t> Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Album lines: each is an entry of the history, and the scene file beside
// the tape always matches the album; undone, the file returns exactly.
TEST_F(EditCommandTest, AlbumLinesChangeTheScenesAndUndoGivesTheFileBack) {
    std::string tape = dir + "/tape1.avi";
    std::string scenes = dir + "/tape1.scn";
    ASSERT_TRUE(std::filesystem::exists(scenes));

    test::ProgramResult r =
        test::RunOrvik({"edit", project, WriteScript("album open " + tape + "\nalbum detect\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<uint8_t> detected = Bytes(scenes);
    ASSERT_FALSE(detected.empty());

    r = test::RunOrvik({"edit", project,
                        WriteScript("album open " + tape +
                                    "\nalbum detect\n"
                                    "album combine 1-2\n"
                                    "album split 1 at 1.00\n"
                                    "album subdivide 1\n"
                                    "album thumbnail 2 at 0.10\n"
                                    "undo\nundo\nundo\nundo\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Bytes(scenes), detected);

    // A scene into the movie, at its start.
    r = test::RunOrvik(
        {"edit", project, WriteScript("album open " + tape + "\nalbum insert 2 at 0\nsave\n")});
    ASSERT_EQ(r.status, 0) << r.err;
    json doc = Dump();
    ASSERT_EQ(doc["clips"].size(), 9u);
    const json& first = doc["clips"][0];
    EXPECT_EQ(first["start"], 0);
    EXPECT_EQ(doc["assets"][first["asset"].get<int>()]["class"], "Scene");
}

TEST_F(EditCommandTest, AlbumLinesSayWhatIsWrong) {
    struct Case {
        std::string script;
        std::string says;
    } cases[] = {
        {"album open " + dir + "/missing.avi\n", "cannot read the video of"},
        {"album combine 2\n", "combine takes two scenes or more"},
        {"album split 1-2 at 0.10\n", "split takes one scene"},
        {"album subdivide 0\n", "is not a number from 1 to 1000"},
        {"album open " + dir + "/tape1.avi\nalbum split 99 at 0.10\n", "there is no scene 99"},
        {"album open " + dir + "/tape1.avi\nalbum split 1 at 0\n", "does not lie inside it"},
        {"album frobnicate\n", "album \"frobnicate\""},
        {"album open " + dir + "/tape1.avi\nalbum detect 9\n", "there is no scene 9"},
        {"album subdivide 2 3-1\n", "runs backwards"},
    };
    for (const Case& c : cases) {
        test::ProgramResult r = test::RunOrvik({"edit", project, WriteScript(c.script)});
        EXPECT_NE(r.status, 0) << c.script;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.script << "\n" << r.err;
    }
}

// The volume lines change the envelope of a sound track, as the envelope
// gesture of the timeline does: the track envelope of the sound-effect track
// starts with the level at 0 (500, added where the first clip's envelope
// starts later), and its points are cut back into the clips (the sound lies
// at 60..90, so a point at 70 is the clip's point at 10).
TEST_F(EditCommandTest, VolumeLinesShapeASoundTracksEnvelope) {
    auto points = [&] {
        json doc = Dump();
        const json& v = doc["clips"][6]["volumeList"];
        std::vector<std::pair<int, int>> out;
        if (!v.is_null())
            for (const json& p : v["points"])
                out.push_back({p["time"], p["level"]});
        return out;
    };
    using P = std::vector<std::pair<int, int>>;
    auto run = [&](const std::string& text) {
        return test::RunOrvik({"edit", project, WriteScript(text)});
    };
    test::ProgramResult r = run("volume add sound 800 at 70\nsave\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(points(), (P{{10, 800}}));
    r = run("volume move 3 2 200 at 80\nsave\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(points(), (P{{20, 200}}));
    r = run("volume move 3 2 300 at 75\nundo\nsave\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(points(), (P{{20, 200}}));
    r = run("volume delete 3 2\nsave\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(points(), P{});

    const std::pair<const char*, const char*> kBad[] = {
        {"volume add 3 800 at 10\n", "line 1: no sound plays at 0:00:00.10 on the sound track"},
        {"volume add 3 800 at 90\n", "line 1: no sound plays at"},
        {"volume move 3 2 100 at 70\n", "line 1: the envelope of the sound track has 1 point"},
        {"volume move 3 1 100 at 5\n", "line 1: point 1 stays at 0:00:00.00"},
        {"volume add 3 800 at 70\nvolume move 3 2 800 at 70\n", "line 2: point 2 is there"},
        {"volume add 3 800 at 70\nvolume move 3 2 800 at 95\n",
         "line 2: point 2 may move from 0:00:00.01 to"},
        {"volume add title 500 at 70\n", "line 1: track \"title\" has no sound"},
        {"volume add 3 1001 at 70\n", "line 1: level: \"1001\" is not a number from 0 to 1000"},
        {"volume delete 3 0\n", "line 1: point: \"0\" is not a number"},
        {"volume raise 3\n", "line 1: volume \"raise\": add, move or delete"},
        {"volume add 3 500\n", "line 1: \"at TIME\" expected"},
    };
    for (const auto& [script, message] : kBad) {
        r = run(script);
        EXPECT_NE(r.status, 0) << script;
        EXPECT_NE(r.err.find(message), std::string::npos) << script << r.err;
    }
    EXPECT_EQ(points(), P{});
}

} // namespace
} // namespace orvik
