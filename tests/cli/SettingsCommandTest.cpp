// `orvik settings`, run as the program it is, in the test's own ORVIK_HOME.
#include "base/SettingsBase.h"
#include "platform/fs/File.h"
#include "platform/fs/Places.h"
#include "platform/fs/SafeFile.h"
#include "platform/registry/Registry.h"
#include "support/TestHome.h"

#include <gtest/gtest.h>
#include <map>
#include <sys/wait.h>

namespace orvik {
namespace {

// Holds one run of the program; status stays -1 when popen fails or the program ends by a signal
// rather than by exiting.
struct Result {
    int status = -1;
    std::string out, err;
};

// Wraps an argument in single quotes for the shell, turning each quote inside into '\'' (close,
// escaped quote, reopen): it's becomes 'it'\''s'.
std::string Quote(const std::string& arg) {
    std::string q = "'";
    for (char c : arg)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs the built program's settings command through the shell, reading its standard output from
// the pipe and its standard error from a file in the test home, so the two stay apart.
Result RunSettings(const std::vector<std::string>& args) {
    std::string program = std::string(ORVIK_BIN_DIR) + "/orvik";
    // An EXPECT and not an ASSERT, so a missing program still lets the run fail below with status
    // -1 or 127.
    EXPECT_TRUE(FileExists(program)) << "build the orvik program first";
    std::string errFile = test::InHome("stderr.txt");
    std::string command = Quote(program) + " settings";
    for (const std::string& a : args)
        command += " " + Quote(a);
    command += " 2>" + Quote(errFile);
    Result r;
    FILE* p = popen(command.c_str(), "r");
    if (!p)
        return r;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
        r.out.append(buffer, n);
    int status = pclose(p);
    // pclose gives a wait status, so the exit code is taken only on a normal exit.
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.err = test::ReadFile(errFile);
    return r;
}

// "key = value" lines; every line must have that form.
std::map<std::string, std::string> Lines(const std::string& out) {
    // Splits the output on newlines and each line at its first " = ", so a value may itself hold "
    // = ".
    std::map<std::string, std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        // A last line without a newline runs to the end; a trailing newline ends the loop with no
        // empty line, while an empty line in between fails the form check.
        start = end == std::string::npos ? out.size() : end + 1;
        size_t eq = line.find(" = ");
        EXPECT_NE(eq, std::string::npos) << line;
        if (eq == std::string::npos)
            continue;
        // A key listed twice fails, and the later value is the one kept.
        EXPECT_EQ(lines.count(line.substr(0, eq)), 0u) << line;
        lines[line.substr(0, eq)] = line.substr(eq + 3);
    }
    return lines;
}

// Checks that the table's keys with a default, and no others, are listed, that sample defaults are
// right, and that the call stored each one.
TEST(SettingsCommand, AFreshHomeShowsEveryDefaultAfterOneCall) {
    Result r = RunSettings({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::map<std::string, std::string> lines = Lines(r.out);
    size_t listed = 0;
    for (const SettingsBase::KeyInfo& info : SettingsBase::AllKeys()) {
        std::string key = std::string(info.section) + "/" + info.name;
        if (info.rule == SettingsBase::DefaultRule::none) {
            EXPECT_EQ(lines.count(key), 0u) << key;
            continue;
        }
        ++listed;
        EXPECT_EQ(lines.count(key), 1u) << key;
    }
    // Together with the loop this rules out lines for keys outside the table.
    EXPECT_EQ(lines.size(), listed);
    std::string videos = Places::VideosFolder();
    const std::map<std::string, std::string> expected = {
        {"Install/Video standard", "0"},
        {"Install/Language", "US"},
        {"Preferences/Transition duration", "30"},
        {"Preferences/Window position", "None"},
        {"Preferences/Default Tape Name", "Untitled tape"},
        {"Preferences/Grabber path", videos + "/Grabber"},
        {"Make movie/Video width", "640"},
        {"Make movie/Video compressor", "QX5 MJPEG"},
        {"Capture/Video width", "608"},
        {"Caderna Mixer/Video height", "480"},
        {"Make Video/Master volume", "700"},
    };
    // lines[key] inserts an empty value for a missing key, so a missing key fails as a mismatch.
    for (auto& [key, value] : expected)
        EXPECT_EQ(lines[key], value) << key;

    // Every one of them is now in the store, read by the store's own parser.
    for (const char* file : {Registry::kUserFileName, Registry::kMachineFileName}) {
        RegistryStore store;
        std::vector<RegistryStore::Problem> problems;
        store.Parse(test::ReadFile(JoinPath(Places::ConfigFolder(), file)), &problems);
        EXPECT_TRUE(problems.empty());
        // Each key with a default must be stored in the file its machineWide flag names.
        bool machine = std::string(file) == Registry::kMachineFileName;
        for (const SettingsBase::KeyInfo& info : SettingsBase::AllKeys()) {
            if (info.machineWide != machine || info.rule == SettingsBase::DefaultRule::none)
                continue;
            const RegistryStore::Key* key =
                store.Find({"Software", "Torvane", "Orvik", info.section});
            ASSERT_NE(key, nullptr) << info.section;
            EXPECT_EQ(key->values.count(info.name), 1u) << info.section << "/" << info.name;
        }
    }
    // A second call lists the same.
    Result again = RunSettings({});
    // A second call on the stored values must print exactly what the first printed from the
    // defaults.
    EXPECT_EQ(again.out, r.out);
}

// Steps run in order against one store, each reading back what earlier ones set.
TEST(SettingsCommand, ShowsAndSetsOneSetting) {
    struct Step {
        std::vector<std::string> args;
        int status;
        const char* out;
        const char* errPart;
    } steps[] = {
        {{"Make movie/Video width"}, 0, "640\n", ""},
        {{"Make movie/Video width", "800"}, 0, "", ""},
        {{"make MOVIE/video width"}, 0, "800\n", ""},
        {{"Make movie/Video width", "-3"}, 0, "", ""},
        {{"Make movie/Video width"}, 0, "-3\n", ""},
        {{"Make movie/Video width", "0x10"}, 0, "", ""},
        {{"Make movie/Video width"}, 0, "16\n", ""},
        {{"Make movie/Video width", "wide"}, 1, "", "takes a number, not 'wide'"},
        {{"Make movie/Video width", "99999999999"}, 1, "", "takes a number"},
        {{"Make movie/Video width"}, 0, "16\n", ""},
        {{"Preferences/Movie file", "/home/me/My Movies/summer.orv"}, 0, "", ""},
        {{"Preferences/Movie file"}, 0, "/home/me/My Movies/summer.orv\n", ""},
        {{"Install/Video standard", "1"}, 0, "", ""},
        {{"Caderna Mixer/Video height"}, 0, "576\n", ""},
        {{"Install/Video standard", "7"}, 0, "", "is not a standard; it is set to 0"},
        {{"Install/Video standard"}, 0, "0\n", ""},
        {{"No such/key"}, 1, "", "no setting 'No such/key'"},
        {{"Video width"}, 1, "", "no setting"},
        {{"a", "b", "c"}, 1, "", "at most a key and a value"},
    };
    // Each step must match the status and the whole output; stderr must contain errPart when it
    // has text, and be empty otherwise.
    for (const Step& s : steps) {
        Result r = RunSettings(s.args);
        std::string what = s.args.empty() ? "" : s.args[0];
        EXPECT_EQ(r.status, s.status) << what << " " << r.err;
        EXPECT_EQ(r.out, s.out) << what;
        if (*s.errPart) {
            EXPECT_NE(r.err.find(s.errPart), std::string::npos) << what << ": " << r.err;
        } else {
            EXPECT_EQ(r.err, "") << what;
        }
    }
    // A 5000-character value must come back whole.
    std::string longText(5000, 'x');
    ASSERT_EQ(RunSettings({"Preferences/CD name", longText}).status, 0);
    EXPECT_EQ(RunSettings({"Preferences/CD name"}).out, longText + "\n");
}

TEST(SettingsCommand, ListsValuesOutsideTheTableAndReportsADamagedStore) {
    {
        // The block ends the Registry's lifetime before the user file is overwritten and the
        // program runs.
        Registry registry(Places::ConfigFolder());
        registry.OpenKey(RegistryTree::localMachine, "Software/Torvane/Orvik/Cd titles/3A0F", true)
            .SetText("Title", "Road Songs");
        registry.OpenKey(RegistryTree::localMachine, SettingsBase::kDiskSpeedWriteKey, true)
            .SetNumber("/media/tapes", 2500);
    }
    std::string user = JoinPath(Places::ConfigFolder(), Registry::kUserFileName);
    ASSERT_TRUE(SafeFile::WriteAll(user, "[Software/Torvane/Orvik/Preferences]\n"
                                         "\"Maximized\"=dword:00000000\n"
                                         "this line is damaged\n"));
    Result r = RunSettings({});
    ASSERT_EQ(r.status, 0) << r.err;
    std::map<std::string, std::string> lines = Lines(r.out);
    // Values outside the table are listed by their full path below the program's key; a value name
    // starting with "/" follows its key after one more "/", giving the double slash.
    EXPECT_EQ(lines["Cd titles/3A0F/Title"], "Road Songs");
    // The line read before the damaged one still counts.
    EXPECT_EQ(lines["Preferences/Maximized"], "0");
    EXPECT_EQ(lines["Dravex/WriteSpeed//media/tapes"], "2500");
    EXPECT_NE(r.err.find("orvik: RegistryFile::Load: " + user + " is damaged"), std::string::npos)
        << r.err;
    // The damaged store is kept beside its path with ".damaged" added.
    EXPECT_TRUE(FileExists(user + ".damaged"));
    EXPECT_EQ(RunSettings({}).err, ""); // replaced by a sound store
}

TEST(SettingsCommand, Help) {
    Result r = RunSettings({"--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("Usage: orvik settings [KEY [VALUE]]"), std::string::npos);
    // Asking for help creates no config folder.
    EXPECT_FALSE(FileExists(Places::ConfigFolder()));
}

} // namespace
} // namespace orvik
