/*
 * Tests Settings over a store kept as files in a test folder. The fixture writes values straight
 * into the store through Registry, builds Settings over the same folder, and reads back with
 * RegistryStore's parser what Settings wrote. Construction fills every cached key with its
 * default, normalises the video standard and sets Timecode from it, and reads each key by its
 * type's rules, logging what it had to convert or replace. Reports found while the log is closed
 * are held until LogPendingReports. Other tests cover the key table, window positions, paths, CD
 * titles, resource texts, the data rate limit and which Settings is current.
 */
#include "base/Settings.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Timecode.h"
#include "platform/fs/File.h"
#include "platform/fs/Places.h"
#include "platform/fs/SafeFile.h"
#include "platform/registry/Registry.h"
#include "platform/sys/DiskSpeed.h"
#include "support/TestHome.h"

#include <climits>
#include <filesystem>
#include <gtest/gtest.h>

namespace orvik {
namespace {

using namespace std::string_literals;
using Key = SettingsBase::Key;
// Key path prefix of every section; a section name is appended, as kRoot + "Install".
constexpr const char* kRoot = "Software/Torvane/Orvik/";

struct SettingsTest : testing::Test {
    std::string folder = test::InHome("config");

    // The log is opened so tests can look in it for the reports Settings writes.
    SettingsTest() { OpenLog(test::Home(), 0); }
    // Timecode is process-wide state that Settings sets from the video standard, so it is reset
    // after each test.
    ~SettingsTest() override { Timecode::Reset(); }

    // Writes straight into the store, as the user or another program would.
    void StoreNumber(RegistryTree tree, const std::string& section, const std::string& name,
                     uint32_t value) {
        // A separate Registry over the same folder writes the value as another program would; true
        // lets OpenKey create the section.
        Registry r(folder);
        ASSERT_TRUE(r.OpenKey(tree, kRoot + section, true).SetNumber(name, value));
    }
    void StoreText(RegistryTree tree, const std::string& section, const std::string& name,
                   const std::string& value) {
        Registry r(folder);
        ASSERT_TRUE(r.OpenKey(tree, kRoot + section, true).SetText(name, value));
    }
    // What the store file holds, read with the store's own parser.
    const RegistryStore::Value* Stored(RegistryTree tree, const std::string& section,
                                       const std::string& name) {
        std::string file =
            JoinPath(folder, tree == RegistryTree::currentUser ? Registry::kUserFileName
                                                               : Registry::kMachineFileName);
        // parsed is a member so the returned Value pointer stays valid until the next call to
        // Stored.
        parsed = RegistryStore();
        std::vector<RegistryStore::Problem> problems;
        parsed.Parse(test::ReadFile(file), &problems);
        // Whatever Settings wrote must parse without a problem.
        EXPECT_TRUE(problems.empty());
        const RegistryStore::Key* key = parsed.Find(RegistryStore::SplitPath(kRoot + section));
        if (!key)
            return nullptr;
        auto it = key->values.find(name);
        return it == key->values.end() ? nullptr : &it->second;
    }
    uint32_t StoredNumber(RegistryTree tree, const std::string& section, const std::string& name) {
        const RegistryStore::Value* v = Stored(tree, section, name);
        EXPECT_TRUE(v && v->type == RegistryStore::Value::numberType) << section << "\\" << name;
        // A fixed value is returned when missing so the caller's comparison fails as well as the
        // expectation above.
        return v ? v->number : 0xDEADBEEF;
    }
    std::string StoredText(RegistryTree tree, const std::string& section, const std::string& name) {
        const RegistryStore::Value* v = Stored(tree, section, name);
        EXPECT_TRUE(v && v->type == RegistryStore::Value::textType) << section << "\\" << name;
        return v ? v->text : "<missing>";
    }
    static std::string Log() { return test::ReadFile(LogPath()); }

    RegistryStore parsed;
};

TEST_F(SettingsTest, AFreshStoreHoldsEveryCachedKeyWithItsDefault) {
    // Constructing Settings over an empty folder writes the defaults into both files.
    Settings settings(folder);
    const auto user = RegistryTree::currentUser;
    const auto machine = RegistryTree::localMachine;
    // Hand-checked defaults of the NTSC standard.
    struct NumberCase {
        RegistryTree tree;
        const char* section;
        const char* name;
        uint32_t value;
    } numbers[] = {
        {machine, "Install", "Video standard", 0},
        {user, "Preferences", "Maximized", 1},
        {user, "Preferences", "Mode", 1},
        {user, "Preferences", "Movie view", 1},
        {user, "Preferences", "Volume fade duration", 60},
        {user, "Preferences", "Transition duration", 30},
        {user, "Preferences", "Graphic duration", 120},
        {user, "Preferences", "Tool tips", 1},
        {user, "Preferences", "CD record level", 65},
        {user, "Preferences", "Microphone record level", 100},
        {user, "Preferences", "MIDI record level", 10},
        {user, "Make movie", "Video width", 640},
        {user, "Make movie", "Video height", 480},
        {user, "Make movie", "Video rate", 30},
        {user, "Make movie", "Video quality", 100},
        {user, "Make movie", "Video data rate", 3000000},
        {user, "Capture", "Reduce flicker", 1},
        {machine, "Caderna Mixer", "Video width", 720},
        {machine, "Caderna Mixer", "Video height", 480},
        {machine, "Caderna Mixer", "Graphic load", 120},
        {machine, "Caderna Mixer", "Alpha load", 60},
        {machine, "Caderna Mixer", "Effect load", 30},
        {machine, "Make tape", "Master volume", 100},
    };
    for (const NumberCase& c : numbers)
        EXPECT_EQ(StoredNumber(c.tree, c.section, c.name), c.value) << c.section << " " << c.name;
    EXPECT_EQ(StoredText(user, "Preferences", "Window position"), "None");
    EXPECT_EQ(StoredText(user, "Make movie", "Video compressor"), "QX5 MJPEG");
    // Path defaults are built on GetMainPath, so they follow this machine's places.
    EXPECT_EQ(StoredText(user, "Preferences", "Grabber path"), settings.GetMainPath() + "Grabber");
    EXPECT_EQ(StoredText(user, "Make movie", "Make movie log"),
              settings.GetMainPath() + "CadtarnMovies.log");

    // And every cached key of either tree, whatever its default.
    for (const SettingsBase::KeyInfo& info : SettingsBase::AllKeys()) {
        // Only cached keys must be present after construction, so others are skipped.
        if (!info.cached)
            continue;
        const RegistryStore::Value* v =
            Stored(info.machineWide ? machine : user, info.section, info.name);
        ASSERT_NE(v, nullptr) << info.section << " " << info.name;
        // The stored type must match the table's: number keys as numbers, the rest as text.
        EXPECT_EQ(v->type, info.type == SettingsBase::Type::number
                               ? RegistryStore::Value::numberType
                               : RegistryStore::Value::textType)
            << info.name;
    }
    // A fresh store needs no conversion, so no Settings report may reach the log.
    EXPECT_EQ(Log().find("Settings::"), std::string::npos);
}

TEST_F(SettingsTest, TheKeyTableIsInKeyOrderAndNamesAreUnique) {
    const auto& keys = SettingsBase::AllKeys();
    // The table has one entry per Key value and entry i describes Key i, so Info can index it
    // directly.
    ASSERT_EQ(keys.size(), static_cast<size_t>(Key::count));
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(static_cast<size_t>(keys[i].key), i);
        EXPECT_EQ(SettingsBase::FindKey(keys[i].section, keys[i].name), &keys[i]);
    }
    // Lookup by section and name ignores case.
    EXPECT_EQ(SettingsBase::FindKey("make MOVIE", "video WIDTH"),
              &SettingsBase::Info(Key::makeVideoWidth));
    EXPECT_EQ(SettingsBase::FindKey("Make movie", "Nonsense"), nullptr);
}

TEST_F(SettingsTest, VideoStandardIsNormalisedAndSetsTheTimeBase) {
    // stored is the raw number put in the store; the other fields are what a Settings built over
    // it must report.
    struct Case {
        uint32_t stored;
        int32_t standard;
        int fps;
        uint32_t mixerHeight;
        int32_t transition;
        int32_t captureWidth;
    } cases[] = {
        {7, 0, 30, 480, 30, 608}, {0, 0, 30, 480, 30, 608},          {1, 1, 25, 576, 25, 720},
        {2, 2, 25, 576, 25, 720}, {0xFFFFFFFF, 0, 30, 480, 30, 608},
    };
    // Unknown values such as 7 or 0xFFFFFFFF fall back to standard 0 with 30 frames a second; 1
    // and 2 give 25 frames, a 576-line mixer height and a 720 full output width.
    for (const Case& c : cases) {
        // Each case starts from an empty folder so the stored standard is the only earlier value.
        std::filesystem::remove_all(folder);
        StoreNumber(RegistryTree::localMachine, "Install", "Video standard", c.stored);
        // Frames per sample is set to 2 first, so reading 1 afterwards shows that Settings set it.
        Timecode::SetFramesPerSample(2);
        Settings settings(folder);
        EXPECT_EQ(settings.GetVideoStandard(), c.standard) << c.stored;
        // The normalised standard is written back, so a stored 7 becomes 0.
        EXPECT_EQ(StoredNumber(RegistryTree::localMachine, "Install", "Video standard"),
                  static_cast<uint32_t>(c.standard));
        EXPECT_EQ(StoredNumber(RegistryTree::localMachine, "Caderna Mixer", "Video height"),
                  c.mixerHeight);
        EXPECT_EQ(settings.GetCaptureHeight(), static_cast<int32_t>(c.mixerHeight));
        EXPECT_EQ(Timecode::GetFramesPerSecond(), c.fps);
        EXPECT_EQ(Timecode::GetFramesPerSample(), 1);
        EXPECT_EQ(Timecode::GetVideoRate(), c.fps);
        // The transition duration follows the frame rate: 30 or 25.
        EXPECT_EQ(settings.GetTransitionDuration(), c.transition);
        EXPECT_EQ(settings.GetFullOutputWidth(), c.captureWidth);
    }
}

TEST_F(SettingsTest, ValuesReadAsTheirRulesSay) {
    const auto user = RegistryTree::currentUser;
    // Mode 5 reads as 1 while Movie view 3 is kept, so each key has its own rule.
    StoreNumber(user, "Preferences", "Mode", 5);
    StoreNumber(user, "Preferences", "Movie view", 3);
    StoreNumber(user, "Make movie", "Conformer", 7);
    // A zero rate reads as 25, the frame rate of standard 1 stored below, and an all-ones scale
    // reads as 1.
    StoreNumber(user, "Capture", "Video rate", 0);
    StoreNumber(user, "Capture", "Video scale", 0xFFFFFFFF);
    // An empty compressor name reads as the default name.
    StoreText(user, "Capture", "Video compressor", "");
    StoreNumber(RegistryTree::localMachine, "Install", "Video standard", 1);
    Settings settings(folder);
    EXPECT_EQ(settings.GetMode(), 1);
    EXPECT_EQ(settings.GetMovieView(), 3);
    EXPECT_EQ(settings.GetConformer(), 0);
    EXPECT_EQ(settings.Number(Key::captureVideoRate), 25);
    EXPECT_EQ(settings.Number(Key::captureVideoScale), 1);
    EXPECT_EQ(settings.Text(Key::captureVideoCompressor), "QX5 MJPEG");
    // Reading as the default does not rewrite what is stored.
    EXPECT_EQ(StoredNumber(user, "Preferences", "Mode"), 5u);
    EXPECT_EQ(StoredNumber(user, "Capture", "Video scale"), 0xFFFFFFFFu);
    EXPECT_EQ(StoredText(user, "Capture", "Video compressor"), "");
}

TEST_F(SettingsTest, NothingTheUserSetIsLost) {
    const auto user = RegistryTree::currentUser;
    // A 600-character folder and a 70000-character title check that long texts are read whole.
    std::string longPath = "/home/someone/" + std::string(600, 'v') + "/movie.orv";
    std::string longTitle(70000, 't');
    StoreText(user, "Preferences", "Movie file", longPath);
    StoreText(user, "Preferences", "Window position", "10 20 300 200");
    StoreNumber(user, "Preferences", "Maximized", 0);
    // The right value in the wrong form is kept and stored in the right one.
    StoreText(user, "Make movie", "Video width", " 800 ");
    // Language is a text key stored here as a number; it reads as "5" and is rewritten as text.
    StoreNumber(RegistryTree::localMachine, "Install", "Language", 5);
    // What cannot be read as its key's type takes the default, with a line
    // in the log that names what was there.
    StoreText(user, "Preferences", "Tool tips", "on");
    StoreText(RegistryTree::localMachine, "Cd titles/ABCD", "Title", longTitle);

    Settings settings(folder);
    EXPECT_EQ(settings.GetMovieFile(), longPath);
    EXPECT_EQ(StoredText(user, "Preferences", "Movie file"), longPath);
    // The stored text is left, top, width, height; the rect holds right and bottom, so 10+300
    // gives 310 and 20+200 gives 220.
    EXPECT_EQ(settings.GetWindowPosition(), (WindowRect{10, 20, 310, 220}));
    EXPECT_EQ(settings.GetMaximized(), 0);
    EXPECT_EQ(StoredNumber(user, "Preferences", "Maximized"), 0u);
    EXPECT_EQ(settings.Number(Key::makeVideoWidth), 800);
    EXPECT_EQ(StoredNumber(user, "Make movie", "Video width"), 800u);
    EXPECT_EQ(settings.GetLanguage(), "5");
    EXPECT_EQ(StoredText(RegistryTree::localMachine, "Install", "Language"), "5");
    // The unreadable "on" takes the default 1, which replaces it in the store as a number.
    EXPECT_EQ(settings.GetToolTips(), 1);
    EXPECT_EQ(StoredNumber(user, "Preferences", "Tool tips"), 1u);
    EXPECT_EQ(settings.GetCdTitle("ABCD"), longTitle);

    std::string log = Log();
    EXPECT_NE(
        log.find(
            "Settings::ReadNumber: Make movie\\Video width held the number 800 as a text; it is "
            "kept as a number\n"),
        std::string::npos)
        << log;
    EXPECT_NE(
        log.find("Settings::ReadNumber: Preferences\\Tool tips held the text \"on\" where a number "
                 "belongs; it reads as 1\n"),
        std::string::npos)
        << log;
}

TEST_F(SettingsTest, ADamagedStoreKeepsWhatCanBeReadAndTheRestTakesDefaults) {
    ASSERT_TRUE(Places::EnsureFolder(folder));
    std::string file = JoinPath(folder, Registry::kUserFileName);
    const std::string damaged = "[Software/Torvane/Orvik/Preferences]\n"
                                "\"Maximized\"=dword:00000000\n"
                                "\"Window position\"=\"1 2 3 4\n"
                                "\"Movie file\"=\"/videos/holiday.orv\"\n"
                                "\xff\xfe\x00garbage\n"
                                "[Software/Torvane/Orvik/Make movie]\n"
                                "\"Video width\"=dword:0000016\n"s;
    // The literal holds a zero byte; the s suffix keeps the text after it in the string.
    ASSERT_NE(damaged.find("Make movie"), std::string::npos); // the zero byte ends nothing
    ASSERT_TRUE(SafeFile::WriteAll(file, damaged));

    Settings settings(folder);
    EXPECT_EQ(settings.GetMaximized(), 0);
    EXPECT_EQ(settings.GetMovieFile(), "/videos/holiday.orv");
    // The unreadable window position takes its default, an empty rect, and is stored as None.
    EXPECT_EQ(settings.GetWindowPosition(), WindowRect{});
    // dword values are hexadecimal, so 0000016 reads as 0x16, 22, even with seven digits.
    EXPECT_EQ(settings.Number(Key::makeVideoWidth), 0x16);
    // The damaged file is kept byte for byte under a .damaged suffix before the store is
    // rewritten.
    EXPECT_EQ(test::ReadFile(file + ".damaged"), damaged);
    EXPECT_EQ(StoredText(RegistryTree::currentUser, "Preferences", "Window position"), "None");
    std::string log = Log();
    // The report counts the unreadable lines and names the first by its line number and cause.
    EXPECT_NE(log.find("RegistryFile::Load: " + file +
                       " is damaged (2 unreadable lines, the first at "
                       "line 3: unterminated field); kept as " +
                       file + ".damaged"),
              std::string::npos)
        << log;
}

TEST_F(SettingsTest, WhatIsFoundBeforeTheLogOpensIsLoggedWhenItDoes) {
    CloseLog(); // at start-up the settings come before the log
    ASSERT_TRUE(Places::EnsureFolder(folder));
    ASSERT_TRUE(SafeFile::WriteAll(JoinPath(folder, Registry::kUserFileName),
                                   "[Software/Torvane/Orvik/Capture]\n"
                                   "\"Audio input\"=\"two\"\njunk\n"));
    Settings settings(folder);
    // The damaged-store report is held because the log is closed.
    EXPECT_EQ(settings.PendingReportCount(), 1u); // the damaged store
    // Reading the text "two" as a number gives 0 and adds a second held report.
    EXPECT_EQ(settings.Number(Key::audioInput), 0);
    EXPECT_EQ(settings.PendingReportCount(), 2u);
    ASSERT_TRUE(OpenLog(test::Home(), 0));
    // Once the log is open the held reports are written and the list emptied.
    settings.LogPendingReports();
    EXPECT_EQ(settings.PendingReportCount(), 0u);
    std::string log = Log();
    EXPECT_NE(log.find("RegistryFile::Load: "), std::string::npos) << log;
    EXPECT_NE(log.find("Settings::ReadNumber: Capture\\Audio input held the text \"two\""),
              std::string::npos)
        << log;
    // A second call writes nothing, as the list is already empty.
    settings.LogPendingReports();
    EXPECT_EQ(Log(), log);
}

TEST_F(SettingsTest, CachedKeysFollowTheSettersAndReachTheStore) {
    {
        Settings settings(folder);
        settings.SetMode(2);
        // The rect is left, top, right, bottom; it is stored as width and height, so 795-(-5)
        // gives 800 and 610-10 gives 600.
        settings.SetWindowPosition({-5, 10, 795, 610});
        settings.SetTransitionDuration(45);
        EXPECT_EQ(settings.GetMode(), 2);
        // A setter writes to the store at once, before this Settings goes.
        EXPECT_EQ(StoredText(RegistryTree::currentUser, "Preferences", "Window position"),
                  "-5 10 800 600");
    }
    // A new Settings reads back what the first one stored.
    Settings again(folder);
    EXPECT_EQ(again.GetMode(), 2);
    EXPECT_EQ(again.GetWindowPosition(), (WindowRect{-5, 10, 795, 610}));
    EXPECT_EQ(again.GetTransitionDuration(), 45);
}

TEST_F(SettingsTest, WindowPositionTexts) {
    struct Case {
        const char* text;
        WindowRect rect;
    } cases[] = {
        {"10 20 300 200", {10, 20, 310, 220}},
        {"  10\t20\n300   200 ", {10, 20, 310, 220}},
        {"None", {}},
        {"10 20 300", {}},
        {"", {}},
        {"1 2 3 99999999999", {}},
        {"2147483647 0 10 10", {INT32_MAX, 0, INT32_MAX, 10}},
    };
    // Any whitespace separates the four numbers; None, too few numbers, empty text or a number
    // beyond int32 give an empty rect, and INT32_MAX plus a width of 10 keeps INT32_MAX as the
    // right edge.
    Settings settings(folder);
    for (const Case& c : cases) {
        settings.SetText(Key::windowPosition, c.text);
        EXPECT_EQ(settings.GetWindowPosition(), c.rect) << c.text;
    }
}

TEST_F(SettingsTest, UpdateVersion) {
    struct Case {
        const char* text;
        int32_t version;
    } cases[] = {
        {"412b", 412}, {"b412", 0}, {"", 0}, {"0", 0}, {"7", 7}, {"99999999999", INT32_MAX},
    };
    Settings settings(folder);
    EXPECT_EQ(settings.GetUpdateVersion(), 0);
    // The version is the text's leading digits: "412b" gives 412, a leading letter gives 0, and
    // digits beyond int32 give INT32_MAX.
    for (const Case& c : cases) {
        StoreText(RegistryTree::localMachine, "Install", "Update Version", c.text);
        // Each read goes to the store, so a value written after construction is seen.
        EXPECT_EQ(settings.GetUpdateVersion(), c.version) << c.text;
    }
}

TEST_F(SettingsTest, PathsLieInThePlacesOfThisMachine) {
    Settings settings(folder);
    // Folder paths end in a separator; the music folder is the one without.
    std::string main = Places::VideosFolder() + "/";
    EXPECT_EQ(settings.GetMainPath(), main);
    EXPECT_EQ(settings.GetProgramFolder(), Places::StateFolder() + "/");
    EXPECT_EQ(settings.GetCapturedVideoFile(), main + "CapturedVideo/");
    EXPECT_EQ(settings.GetCaptureFolder(), main + "CapturedVideo/");
    EXPECT_EQ(settings.GetEffectsFolder(), main + "Video Zefira L/");
    EXPECT_EQ(settings.GetMusicFolder(), main + "SmartSound");
    EXPECT_EQ(settings.GetCdPlayerFile(), JoinPath(folder, "cdplayer.ini"));
    // The root path uses backslashes, unlike kRoot in the store file.
    EXPECT_EQ(settings.GetRootPath(), "Software\\Torvane\\Orvik\\");
    // The default store folder is the settings folder.
    EXPECT_EQ(SettingsBase().StoreFolder(), Places::ConfigFolder());

    settings.SetCapturedVideoFile("/data/tapes/tape1.avi");
    // The capture folder is the captured file's folder with its trailing slash.
    EXPECT_EQ(settings.GetCaptureFolder(), "/data/tapes/");
    settings.SetText(Key::mainPath, "/opt/orvik");
    // A main path given without a trailing slash gets one.
    EXPECT_EQ(settings.GetMainPath(), "/opt/orvik/");
}

TEST_F(SettingsTest, RememberedFilesKeepTheirFolder) {
    Settings settings(folder);
    settings.SetGraphicFile("/pictures/2024/beach.bmp");
    // An empty file name keeps the folder of the one before; with none before, the result stays
    // empty.
    settings.SetGraphicFile("");
    EXPECT_EQ(settings.GetGraphicFile(), "/pictures/2024/");
    settings.SetSoundFile("");
    EXPECT_EQ(settings.GetSoundFile(), "");
    settings.SetOutputFile("/out/movie.avi");
    settings.SetOutputFile("");
    EXPECT_EQ(settings.GetOutputFile(), "/out/");
}

TEST_F(SettingsTest, ResourceTextsAndTheVersionRecord) {
    ResourceLibraries libraries;
    ASSERT_TRUE(libraries.Load("US", 0, 1024, 768));
    StoreText(RegistryTree::currentUser, "Preferences", "Default Tape Name", "old name");
    Settings settings(folder);
    // Until resource texts load, the stored tape name is used.
    EXPECT_EQ(settings.GetDefaultTapeName(), "old name");
    EXPECT_EQ(settings.GetOutputFile(), "");
    settings.SetMovieFile("/movies/summer.orv");
    // Without resources the version text has only a space before the number.
    EXPECT_EQ(settings.GetProductVersionText(), " 0.1.0");

    // Loading resource texts replaces the stored tape name with the resource's and supplies the
    // video extension.
    settings.LoadResourceTexts(libraries);
    std::string tapeName = libraries.GetProductText(SettingsBase::kTextDefaultTapeName);
    ASSERT_FALSE(tapeName.empty());
    EXPECT_EQ(settings.GetDefaultTapeName(), tapeName);
    EXPECT_EQ(StoredText(RegistryTree::currentUser, "Preferences", "Default Tape Name"), tapeName);
    EXPECT_EQ(settings.GetVideoFileExtension(), ".avi");
    // The output file follows the movie file with the video extension: summer.orv gives
    // summer.avi.
    EXPECT_EQ(settings.GetOutputFile(), "/movies/summer.avi");
    EXPECT_EQ(settings.GetProductName(), "Orvik");
    EXPECT_EQ(settings.GetCompanyName(), "Torvane");
    EXPECT_EQ(settings.GetProductVersionText(), "Version 0.1.0");
    EXPECT_EQ(settings.GetFileVersionText(), "Version0.1.0");
}

TEST_F(SettingsTest, DataRateLimitFromTheMeasuredSpeeds) {
    Settings settings(folder);
    std::string capture = test::InHome("tapes/");
    ASSERT_TRUE(Places::EnsureFolder(capture));
    settings.SetCapturedVideoFile(capture + "tape.avi");
    std::string drive = DiskSpeed::DriveOf(capture);
    ASSERT_FALSE(drive.empty());

    // Never measured: 1500 each, not written.
    EXPECT_EQ(settings.GetDataRateLimit(), 1350000);
    // Reading the limit does not write the default speeds into the store.
    EXPECT_EQ(settings.GetRegistry()
                  .OpenKey(RegistryTree::localMachine, SettingsBase::kDiskSpeedReadKey, false)
                  .ValueNames(),
              std::vector<std::string>{});
    // The limit is the lower speed times 900, cut to whole thousands and capped at 6000000: 2500
    // gives 2250000, 6666 gives 5999400 cut to 5999000, 6667 passes the cap, and a zero speed
    // gives 0.
    struct Case {
        uint32_t read, write;
        int32_t limit;
    } cases[] = {
        {4000, 2500, 2250000}, {9000, 8000, 6000000},
        {0, 5000, 0},          {0xFFFFFFFF, 0xFFFFFFFF, 6000000},
        {6667, 7000, 6000000}, {6666, 7000, 5999000},
    };
    Registry& registry = settings.GetRegistry();
    for (const Case& c : cases) {
        // Both speeds are stored under the capture drive's name, each in its own key.
        registry.OpenKey(RegistryTree::localMachine, SettingsBase::kDiskSpeedReadKey, true)
            .SetNumber(drive, c.read);
        registry.OpenKey(RegistryTree::localMachine, SettingsBase::kDiskSpeedWriteKey, true)
            .SetNumber(drive, c.write);
        EXPECT_EQ(settings.GetDataRateLimit(), c.limit) << c.read << " " << c.write;
    }
    // A network path has no drive.
    settings.SetCapturedVideoFile("\\\\server\\share\\tape.avi");
    // With no drive the limit is a flat 3000000, for backslash and slash forms alike.
    EXPECT_EQ(settings.GetDataRateLimit(), 3000000);
    settings.SetCapturedVideoFile("//server/share/tape.avi");
    EXPECT_EQ(settings.GetDataRateLimit(), 3000000);
}

TEST_F(SettingsTest, CdTitlesFromTheStoreAndTheCdPlayerFile) {
    Settings settings(folder);
    // Sections are disc ids, key names match without case and spaces around = are trimmed; a blank
    // track name falls back to Track n.
    ASSERT_TRUE(SafeFile::WriteAll(settings.GetCdPlayerFile(),
                                   "[3A0F1B12]\nartist=Band\nTitle=Road Songs\n0=Opening\n"
                                   "1=\n2 = Finale \n[77]\ntitle=Other\n"));
    EXPECT_EQ(settings.GetCdTitle("3A0F1B12"), "Road Songs");
    EXPECT_TRUE(settings.IsCdTitle("3A0F1B12", "Road Songs"));
    // A track count of 4 pads the names with Track n past those in the file.
    settings.SetTrackCount("3A0F1B12", 4);
    std::vector<std::string> names;
    settings.GetTrackNames("3A0F1B12", names);
    EXPECT_EQ(names, (std::vector<std::string>{"Opening", "Track 2", "Finale", "Track 4"}));

    // Values are kept per track; reading stops at the first entry that is not a number.
    settings.SetTrackValues("3A0F1B12", {120, 0, 300});
    std::vector<int32_t> values;
    settings.GetTrackValues("3A0F1B12", values);
    EXPECT_EQ(values, (std::vector<int32_t>{120, 0, 300})); // "Track 4" reads -1 and stops

    // A title set in the store takes the place of the file's.
    settings.SetCdTitle("3A0F1B12", "My Road Songs");
    settings.SetCdTitle("10", "Ten");
    settings.SetCdTitle("20", "");
    EXPECT_EQ(settings.GetCdTitle("3A0F1B12"), "My Road Songs");
    std::vector<std::string> titles;
    settings.ListCdTitles(titles);
    // Only titles set in the store are listed, not the file's Other, and the empty one is left
    // out.
    EXPECT_EQ(titles, (std::vector<std::string>{"Ten", "My Road Songs"}));
    EXPECT_EQ(settings.FindCdByTitle("Ten"), "10");
    // Titles are matched with case; no match gives an empty id.
    EXPECT_EQ(settings.FindCdByTitle("ten"), "");
    EXPECT_EQ(settings.GetCdTitle("77"), "Other");
    // An id with a slash is refused, reads as empty and is logged.
    EXPECT_EQ(settings.GetCdTitle("a/b"), "");
    EXPECT_NE(Log().find("Settings::GetCdTitle: bad name \"a/b\"\n"), std::string::npos);

    settings.SetSmartSoundVolume("MUSIC1", "SmartSound Vol 1");
    EXPECT_EQ(settings.GetSmartSoundVolume("MUSIC1"), "SmartSound Vol 1");
    // A name never set reads as empty.
    EXPECT_EQ(settings.GetSmartSoundVolume("unknown"), "");
}

TEST_F(SettingsTest, TheFirstSettingsAreTheCurrentOnes) {
    // Current is process-wide: null before any Settings exists.
    EXPECT_EQ(SettingsBase::Current(), nullptr);
    {
        Settings first(folder);
        Settings second(folder);
        // The first Settings built is current; a later one replaces it only by MakeCurrent.
        EXPECT_EQ(SettingsBase::Current(), &first);
        second.MakeCurrent();
        EXPECT_EQ(SettingsBase::Current(), &second);
    }
    // Once both are gone no Settings is current.
    EXPECT_EQ(SettingsBase::Current(), nullptr);
}

} // namespace
} // namespace orvik
