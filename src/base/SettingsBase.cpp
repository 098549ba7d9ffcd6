/*
 * Reads and writes the application's settings as numbered keys in a registry store, each described
 * by a table entry from Info: its section, tree, default rule, read rule, type and whether it is
 * cached. Number and Text answer from the cache when it is valid and otherwise read the store
 * through ReadNumber and ReadText, which rewrite a value stored in the wrong form and write the
 * default where nothing is stored; the key's read rule then cleans what is returned. Load must run
 * first: it empties the cache, fixes the main path and the video standard, then reads every listed
 * key. LoadResourceTexts follows once the resource libraries exist, and the CD-title and volume
 * helpers work on named subkeys outside the table.
 */
#include "base/SettingsBase.h"

#include "base/DiagnosticsLog.h"
#include "base/ResourceLibraries.h"
#include "base/Timecode.h"
#include "base/Version.h"
#include "platform/fs/Places.h"
#include "platform/registry/IniFile.h"
#include "platform/registry/Registry.h"
#include "platform/sys/DiskSpeed.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace orvik {

namespace {

// The first SettingsBase made becomes current unless MakeCurrent picks another; a destructor
// clears this only when it belongs to the current one.
SettingsBase* currentSettings = nullptr;

bool EndsWithSeparator(const std::string& path) {
    return !path.empty() && (path.back() == '/' || path.back() == '\\');
}

// Appends "/" only when neither separator ends the path: "Movies" becomes "Movies/", while
// "Movies\" is left as it is.
std::string WithSeparator(const std::string& path) {
    return EndsWithSeparator(path) ? path : path + "/";
}

// A whole decimal number in a text (white space around it allowed), as a
// stored number would be: -2147483648 … 4294967295.
bool ParseWholeNumber(const std::string& text, int32_t& value) {
    const char* s = text.c_str();
    char* end = nullptr;
    errno = 0;
    // strtoll skips leading white space; trailing spaces and tabs are skipped below, so " 25 "
    // parses but "25x" does not.
    long long v = std::strtoll(s, &end, 10);
    if (end == s || errno == ERANGE)
        return false;
    while (*end == ' ' || *end == '\t')
        ++end;
    // The upper bound is UINT32_MAX so that a stored unsigned value reads back intact.
    if (*end != '\0' || v < INT32_MIN || v > static_cast<long long>(UINT32_MAX))
        return false;
    // Values above INT32_MAX wrap through uint32_t: "4294967295" becomes -1.
    value = static_cast<int32_t>(static_cast<uint32_t>(v));
    return true;
}

// Joins with a backslash, so section "A" and name "B" give "A\B"; the CD helpers use it to build
// subkey paths.
std::string KeyName(const std::string& section, const std::string& name) {
    return section + "\\" + name;
}

} // namespace

// An empty store folder means the machine's configuration folder; the CD player file lives in the
// same folder, and the cache holds one slot per key.
SettingsBase::SettingsBase(const std::string& storeFolder)
    : storeFolder_(storeFolder.empty() ? Places::ConfigFolder() : storeFolder),
      registry_(std::make_unique<Registry>(storeFolder_)), cdPlayerFolder_(storeFolder_),
      cache_(static_cast<size_t>(Key::count)) {
    // Registry messages go through Report so that those raised before the log opens are queued
    // with the rest.
    registry_->SetReporter([this](const std::string& line) { Report("%s", line.c_str()); });
    // Every section path is this root plus the section name (see SectionPath).
    rootPath_ = std::string(kRootPrefix) + kCompanyName + "\\" + kProductName + "\\";
    if (!currentSettings)
        currentSettings = this;
}

SettingsBase::~SettingsBase() {
    if (currentSettings == this)
        currentSettings = nullptr;
}

SettingsBase* SettingsBase::Current() {
    return currentSettings;
}

// Overrides the first-come rule in the constructor.
void SettingsBase::MakeCurrent() {
    currentSettings = this;
}

void SettingsBase::Report(const char* format, ...) const {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // A first pass with no buffer measures the text; va_copy is needed because that pass consumes
    // its argument list.
    int n = vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string line(n > 0 ? static_cast<size_t>(n) : 0, '\0');
    if (n > 0)
        vsnprintf(line.data(), line.size() + 1, format, args);
    va_end(args);
    // The settings load before the log opens at start-up: what they find
    // then is kept for it.
    if (IsLogOpen())
        LogMessage("%s", line.c_str());
    else
        pendingReports_.push_back(std::move(line));
}

void SettingsBase::LogPendingReports() {
    std::vector<std::string> lines;
    // Swapping first means that, if the log is still closed, Report queues into a fresh list
    // rather than into the one being walked.
    lines.swap(pendingReports_);
    for (const std::string& line : lines)
        Report("%s", line.c_str());
}

// --- Reading and writing one value -------------------------------------------

std::string SettingsBase::SectionPath(const std::string& section) const {
    return rootPath_ + section;
}

RegistryTree SettingsBase::TreeOf(const KeyInfo& info) const {
    // Machine-wide keys live in the local-machine tree, all others in the current user's.
    return info.machineWide ? RegistryTree::localMachine : RegistryTree::currentUser;
}

// A stored number is returned as it is; a text that parses as a whole number is rewritten as a
// number; anything else ends with the fallback written to the store, so after one read the value
// is there in number form.
int32_t SettingsBase::ReadNumber(RegistryTree tree, const std::string& section,
                                 const std::string& name, int32_t fallback) const {
    RegistryKey key = registry_->OpenKey(tree, SectionPath(section), true);
    if (!key.IsOpen())
        return fallback;
    uint32_t stored = 0;
    if (key.QueryNumber(name, stored))
        return static_cast<int32_t>(stored);
    std::string text;
    if (key.QueryText(name, text)) {
        int32_t value = 0;
        if (ParseWholeNumber(text, value)) {
            // The user's value, only in the other form: kept, in the right one.
            key.SetNumber(name, static_cast<uint32_t>(value));
            Report(
                "Settings::ReadNumber: %s held the number %d as a text; it is kept as a number\n",
                KeyName(section, name).c_str(), value);
            return value;
        }
        // An unparsable text such as "abc" is reported and then overwritten by the fallback below.
        Report("Settings::ReadNumber: %s held the text \"%s\" where a number belongs; it reads "
               "as %d\n",
               KeyName(section, name).c_str(), text.c_str(), fallback);
    }
    key.SetNumber(name, static_cast<uint32_t>(fallback));
    return fallback;
}

// Mirrors ReadNumber: a number found where a text belongs is rewritten as its signed decimal text,
// so a stored 4294967295 reads as "-1".
std::string SettingsBase::ReadText(RegistryTree tree, const std::string& section,
                                   const std::string& name, const std::string& fallback) const {
    RegistryKey key = registry_->OpenKey(tree, SectionPath(section), true);
    if (!key.IsOpen())
        return fallback;
    std::string text;
    if (key.QueryText(name, text))
        return text; // any length
    uint32_t stored = 0;
    if (key.QueryNumber(name, stored)) {
        text = std::to_string(static_cast<int32_t>(stored));
        key.SetText(name, text);
        Report("Settings::ReadText: %s held the text %s as a number; it is kept as a text\n",
               KeyName(section, name).c_str(), text.c_str());
        return text;
    }
    key.SetText(name, fallback);
    return fallback;
}

bool SettingsBase::WriteNumber(RegistryTree tree, const std::string& section,
                               const std::string& name, int32_t value) {
    RegistryKey key = registry_->OpenKey(tree, SectionPath(section), true);
    return key.SetNumber(name, static_cast<uint32_t>(value));
}

bool SettingsBase::WriteText(RegistryTree tree, const std::string& section, const std::string& name,
                             const std::string& value) {
    RegistryKey key = registry_->OpenKey(tree, SectionPath(section), true);
    return key.SetText(name, value);
}

// --- Keys of the table ----------------------------------------------------------

bool SettingsBase::IsPalStandard() const {
    int32_t standard = GetVideoStandard();
    // Only 1 and 2 count as PAL; every other value counts as the other standard.
    return standard == 1 || standard == 2;
}

// byStandard picks the PAL number when IsPalStandard holds; seconds multiplies by the frame rate,
// so 4 at 25 frames per second gives 100.
int32_t SettingsBase::DefaultNumber(Key key) const {
    const KeyInfo& info = Info(key);
    switch (info.rule) {
    case DefaultRule::byStandard:
        return IsPalStandard() ? info.palNumber : info.number;
    case DefaultRule::seconds:
        return info.number * GetFramesPerSecond();
    default:
        return info.number;
    }
}

// The mainPath rule depends on mainPath_, which Load sets before it reads such keys; a
// resourceText default stays empty until LoadResourceTexts supplies the libraries, and a null text
// gives an empty string.
std::string SettingsBase::DefaultText(Key key) const {
    const KeyInfo& info = Info(key);
    switch (info.rule) {
    case DefaultRule::mainPath:
        return mainPath_ + info.text;
    case DefaultRule::resourceText:
        return GetResourceText(static_cast<uint32_t>(info.number));
    default:
        return info.text ? info.text : std::string();
    }
}

int32_t SettingsBase::ReadNumberRaw(const KeyInfo& info) const {
    // Keys without a default rule are only read: nothing is written, and a missing value reads as
    // 0.
    if (info.rule == DefaultRule::none) {
        uint32_t stored = 0;
        RegistryKey key = registry_->OpenKey(TreeOf(info), SectionPath(info.section), false);
        return key.QueryNumber(info.name, stored) ? static_cast<int32_t>(stored) : 0;
    }
    return ReadNumber(TreeOf(info), info.section, info.name, DefaultNumber(info.key));
}

std::string SettingsBase::ReadTextRaw(const KeyInfo& info) const {
    return ReadText(TreeOf(info), info.section, info.name, DefaultText(info.key));
}

// Applied on every read, cached or not, so the store and the cache keep the raw value while
// callers see the cleaned one: under standard, 5 reads as 0; under mode, 7 reads as 1; under
// positive, 0 or less reads as the key's default.
int32_t SettingsBase::ApplyReadRule(const KeyInfo& info, int32_t value) const {
    switch (info.read) {
    case ReadRule::standard:
        return (value == 1 || value == 2) ? value : 0;
    case ReadRule::mode:
        return (value == 0 || value == 2) ? value : 1;
    case ReadRule::movieView:
        return (value == 2 || value == 3) ? value : 1;
    case ReadRule::flag:
        return value == 1 ? 1 : 0;
    case ReadRule::positive:
        return value > 0 ? value : DefaultNumber(info.key);
    case ReadRule::positiveOne:
        return value > 0 ? value : 1;
    default:
        return value;
    }
}

std::string SettingsBase::ApplyReadRule(const KeyInfo& info, const std::string& value) const {
    if (info.read == ReadRule::nonEmpty && value.empty())
        return DefaultText(info.key);
    return value;
}

// The cache holds the raw value from before the read rule; keys not marked cached go to the store
// on every call.
int32_t SettingsBase::Number(Key key) const {
    const KeyInfo& info = Info(key);
    Cached& c = cache_[static_cast<size_t>(key)];
    if (info.cached && c.valid)
        return ApplyReadRule(info, c.number);
    int32_t value = ReadNumberRaw(info);
    if (info.cached) {
        c.valid = true;
        c.number = value;
    }
    return ApplyReadRule(info, value);
}

std::string SettingsBase::Text(Key key) const {
    const KeyInfo& info = Info(key);
    Cached& c = cache_[static_cast<size_t>(key)];
    if (info.cached && c.valid)
        return ApplyReadRule(info, c.text);
    std::string value = ReadTextRaw(info);
    if (info.cached) {
        c.valid = true;
        c.text = value;
    }
    return ApplyReadRule(info, value);
}

// The cache takes the new value before the store is written; the result is the write's.
bool SettingsBase::SetNumber(Key key, int32_t value) {
    const KeyInfo& info = Info(key);
    if (info.cached) {
        Cached& c = cache_[static_cast<size_t>(key)];
        c.valid = true;
        c.number = value;
    }
    return WriteNumber(TreeOf(info), info.section, info.name, value);
}

bool SettingsBase::SetText(Key key, const std::string& value) {
    const KeyInfo& info = Info(key);
    if (info.cached) {
        Cached& c = cache_[static_cast<size_t>(key)];
        c.valid = true;
        c.text = value;
    }
    bool written = WriteText(TreeOf(info), info.section, info.name, value);
    // Keeps mainPath_ in step so that main-path defaults and derived folders follow at once; an
    // empty value falls back to the videos folder.
    if (key == Key::mainPath)
        mainPath_ = WithSeparator(value.empty() ? Places::VideosFolder() : value);
    return written;
}

bool SettingsBase::IsStored(Key key) const {
    const KeyInfo& info = Info(key);
    RegistryKey k = registry_->OpenKey(TreeOf(info), SectionPath(info.section), false);
    // A value of any type counts as stored.
    return k.QueryType(info.name) != RegistryKey::ValueType::none;
}

// --- Loading ---------------------------------------------------------------------

void SettingsBase::Load() {
    // One save of each store for the whole load.
    Registry::Batch batch(*registry_);
    // Every cached key is read again from the store.
    for (Cached& c : cache_)
        c = Cached();
    // Read first because main-path defaults of the keys below are built from mainPath_.
    std::string main = Text(Key::mainPath);
    mainPath_ = WithSeparator(main.empty() ? Places::VideosFolder() : main);

    // Read raw so that no read rule runs; SetVideoStandard then keeps only 1 or 2, writes the
    // value back and fixes the time code and mixer size before any key whose default depends on
    // the standard or the frame rate is read.
    SetVideoStandard(ReadNumberRaw(Info(Key::videoStandard)));
    static const Key order[] = {
        Key::maximized,
        Key::windowPosition,
        Key::forceResolution,
        Key::largeThumbnails,
        Key::mode,
        Key::movieView,
        Key::capturedVideoFile,
        Key::graphicFile,
        Key::soundFile,
        Key::movieFile,
        Key::cdName,
        Key::autoTrimAmount,
        Key::displayAutoTrim,
        Key::volumeFadeDuration,
        Key::transitionDuration,
        Key::graphicDuration,
        Key::toolTips,
        Key::grabberSource,
        Key::grabberPath,
        Key::cdRecordLevel,
        Key::microphoneRecordLevel,
        Key::midiRecordLevel,
        Key::conformer,
        Key::outputFile,
        Key::makeVideoCompressor,
        Key::enableVideo,
        Key::makeVideoWidth,
        Key::makeVideoHeight,
        Key::makeVideoRate,
        Key::makeVideoScale,
        Key::makeVideoQuality,
        Key::makeVideoDataRate,
        Key::makeVideoInterleave,
        Key::makeMovieLog,
        Key::reduceFlicker,
        Key::mixerVideoFormat,
        Key::mixerVideoWidth,
        Key::mixerVideoHeight,
        Key::makeTapeConstraints,
        Key::graphicLoad,
        Key::alphaLoad,
        Key::effectLoad,
        Key::makeTapeMasterVolume,
        // Read here too so that every cached key is in the store after a
        // start; the library's text replaces it in LoadResourceTexts.
        Key::defaultTapeName,
    };
    // Each read fills the cache and, for a missing key with a default rule, writes the default
    // into the store.
    for (Key key : order) {
        if (Info(key).type == Type::number)
            Number(key);
        else
            Text(key);
    }
}

void SettingsBase::LoadResourceTexts(const ResourceLibraries& libraries) {
    // Only a pointer is kept, so the libraries must stay alive while texts are read from them.
    libraries_ = &libraries;
    std::string name = GetResourceText(kTextDefaultTapeName);
    // A library without the text must not wipe the stored name.
    if (!name.empty())
        SetText(Key::defaultTapeName, name);
}

std::string SettingsBase::GetResourceText(uint32_t id) const {
    // Without libraries every resource text is empty.
    return libraries_ ? libraries_->GetProductText(id) : std::string();
}

// --- Video standard ------------------------------------------------------------------

void SettingsBase::SetVideoStandard(int32_t standard) {
    // Any value other than 1 or 2 becomes 0: 7 is written as 0 with a mixer height of 480, while 2
    // gives 576; the width is always 720.
    if (standard != 1 && standard != 2)
        standard = 0;
    SetNumber(Key::videoStandard, standard);
    // The board records full frame rate.
    Timecode::SetFramesPerSample(1);
    Timecode::SetStandard(standard);
    SetNumber(Key::mixerVideoWidth, 720);
    SetNumber(Key::mixerVideoHeight, standard == 0 ? 480 : 576);
}

// --- Derived values -------------------------------------------------------------------

int32_t SettingsBase::GetUpdateVersion() const {
    // Only the leading digits count: "12.3" gives 12, an empty text or one starting with a
    // non-digit gives 0, and anything past INT32_MAX saturates there.
    std::string text = Text(Key::updateVersion);
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            break;
        value = value * 10 + (c - '0');
        if (value > INT32_MAX)
            return INT32_MAX;
    }
    return static_cast<int32_t>(value);
}

WindowRect SettingsBase::GetWindowPosition() const {
    WindowRect rect;
    // The text is "left top width height": "10 20 300 200" gives left 10, top 20, right 310,
    // bottom 220.
    std::string text = Text(Key::windowPosition);
    long long v[4];
    const char* s = text.c_str();
    for (long long& x : v) {
        char* end = nullptr;
        errno = 0;
        x = std::strtoll(s, &end, 10);
        // If any of the four numbers cannot be read, the result is a default rectangle.
        if (end == s || errno == ERANGE || x < INT32_MIN || x > INT32_MAX)
            return WindowRect(); // "None" and anything unreadable
        s = end;
    }
    auto clamp = [](long long x) {
        return static_cast<int32_t>(std::clamp<long long>(x, INT32_MIN, INT32_MAX));
    };
    rect.left = clamp(v[0]);
    rect.top = clamp(v[1]);
    rect.right = clamp(v[0] + v[2]);
    rect.bottom = clamp(v[1] + v[3]);
    return rect;
}

void SettingsBase::SetWindowPosition(const WindowRect& rect) {
    char text[64];
    // The width and height are worked out in long long so that the subtraction cannot overflow an
    // int.
    snprintf(text, sizeof text, "%d %d %lld %lld", rect.left, rect.top,
             static_cast<long long>(rect.right) - rect.left,
             static_cast<long long>(rect.bottom) - rect.top);
    SetText(Key::windowPosition, text);
}

std::string SettingsBase::GetCapturedVideoFile() const {
    std::string path = Text(Key::capturedVideoFile);
    if (!path.empty())
        return path;
    // With nothing stored, the folder under the main path is cached but not written to the store.
    path = mainPath_ + "CapturedVideo/";
    Cached& c = cache_[static_cast<size_t>(Key::capturedVideoFile)];
    c.valid = true;
    c.text = path;
    return path;
}

std::string SettingsBase::GetCaptureFolder() const {
    std::string path = GetCapturedVideoFile();
    // A path ending in a separator is itself the folder; otherwise the folder of the file is
    // returned with a trailing separator, or empty if it has none.
    if (EndsWithSeparator(path))
        return NormalizeSeparators(path);
    std::string folder = FolderOf(path);
    return folder.empty() ? std::string() : WithSeparator(folder);
}

std::string SettingsBase::GetProgramFolder() const {
    return WithSeparator(Places::StateFolder());
}

std::string SettingsBase::GetEffectsFolder() const {
    return mainPath_ + "Video Zefira L/";
}

std::string SettingsBase::GetCdPlayerFile() const {
    return JoinPath(cdPlayerFolder_, kCdPlayerFileName);
}

void SettingsBase::SetRemembered(Key key, const std::string& path) {
    if (!path.empty()) {
        SetText(key, path);
        return;
    }
    // Keep where the user was: the folder of the current value.
    std::string folder = FolderOf(Text(key));
    SetText(key, folder.empty() ? std::string() : WithSeparator(folder));
}

void SettingsBase::SetGraphicFile(const std::string& path) {
    SetRemembered(Key::graphicFile, path);
}
void SettingsBase::SetSoundFile(const std::string& path) {
    SetRemembered(Key::soundFile, path);
}
void SettingsBase::SetOutputFile(const std::string& path) {
    SetRemembered(Key::outputFile, path);
}
// The recent-file list of the desktop application adds the path itself.
void SettingsBase::SetMovieFile(const std::string& path) {
    SetText(Key::movieFile, path);
}

std::string SettingsBase::GetOutputFile() const {
    std::string path = Text(Key::outputFile);
    if (!path.empty())
        return path;
    std::string movie = GetMovieFile();
    if (movie.empty())
        return std::string();
    // With no output file stored, the movie file's name has its extension, as ExtensionOf returns
    // it, swapped for the video file extension; the result is cached, not stored.
    std::string ext = ExtensionOf(movie);
    path = movie.substr(0, movie.size() - ext.size()) + GetVideoFileExtension();
    Cached& c = cache_[static_cast<size_t>(Key::outputFile)];
    c.valid = true;
    c.text = path;
    return path;
}

// --- Version record ---------------------------------------------------------------------

std::string SettingsBase::GetProductName() const {
    return kProductName;
}
std::string SettingsBase::GetCompanyName() const {
    return kCompanyName;
}

std::string SettingsBase::GetProductVersionText() const {
    // The product version text has a space after the prefix; the file version text below has none.
    return GetResourceText(kTextVersionPrefix) + " " + kProductVersion;
}

std::string SettingsBase::GetFileVersionText() const {
    return GetResourceText(kTextVersionPrefix) + kProductVersion;
}

// --- Disk speed ------------------------------------------------------------------------

int32_t SettingsBase::GetDataRateLimit() const {
    return GetDataRateLimitFor(GetCaptureFolder());
}

int32_t SettingsBase::GetDataRateLimitFor(const std::string& path) const {
    std::string drive = DiskSpeed::DriveOf(path);
    // A path with no drive gets the fixed limit of 3000000.
    if (drive.empty())
        return 3000000;
    // A call made while another is measuring gets 1500000 at once instead of reading the speeds.
    if (measuring_.exchange(true))
        return 1500000;
    auto speed = [&](const char* keyPath) -> uint64_t {
        RegistryKey key = registry_->OpenKey(RegistryTree::localMachine, keyPath, true);
        uint32_t value = 0;
        // A drive with no stored speed counts as 1500.
        return key.QueryNumber(drive, value) ? value : 1500;
    };
    uint64_t slowest = std::min(speed(kDiskSpeedReadKey), speed(kDiskSpeedWriteKey));
    measuring_ = false;
    // The slower of the read and write speeds, less a tenth, capped at 6000, then multiplied by
    // 1000: 1800 gives 1620000, 8000 gives 6000000, and two missing speeds give 1350000.
    uint64_t limit = std::min<uint64_t>(slowest * 9 / 10, 6000);
    return static_cast<int32_t>(limit * 1000);
}

// --- CD titles -------------------------------------------------------------------------

bool SettingsBase::ValidSubkeyName(const std::string& name, const char* operation) const {
    // An empty name, or one containing a slash or backslash, would not name a single subkey, so it
    // is reported and refused.
    if (!name.empty() && name.find_first_of("/\\") == std::string::npos)
        return true;
    Report("Settings::%s: bad name \"%s\"\n", operation, name.c_str());
    return false;
}

std::string SettingsBase::GetCdTitle(const std::string& cd) const {
    if (!ValidSubkeyName(cd, "GetCdTitle"))
        return std::string();
    std::string title =
        ReadText(RegistryTree::localMachine, KeyName(kCdTitlesSection, cd), "Title", "");
    if (!title.empty())
        return title;
    // With no stored title, the CD player file is searched under the section named by the disc's
    // identity; without the file the title is empty.
    IniFile ini;
    if (!ini.Load(GetCdPlayerFile()))
        return std::string();
    return ini.Get(cd, "title");
}

void SettingsBase::SetCdTitle(const std::string& cd, const std::string& title) {
    if (ValidSubkeyName(cd, "SetCdTitle"))
        WriteText(RegistryTree::localMachine, KeyName(kCdTitlesSection, cd), "Title", title);
}

bool SettingsBase::IsCdTitle(const std::string& cd, const std::string& title) const {
    return GetCdTitle(cd) == title;
}

int32_t SettingsBase::GetTrackCount(const std::string& cd) const {
    if (!ValidSubkeyName(cd, "GetTrackCount"))
        return 0;
    // Reading a missing count writes 0 into the store.
    return ReadNumber(RegistryTree::localMachine, KeyName(kCdTitlesSection, cd), "Num tracks", 0);
}

void SettingsBase::SetTrackCount(const std::string& cd, int32_t count) {
    if (ValidSubkeyName(cd, "SetTrackCount"))
        WriteNumber(RegistryTree::localMachine, KeyName(kCdTitlesSection, cd), "Num tracks", count);
}

void SettingsBase::GetTrackValues(const std::string& cd, std::vector<int32_t>& list) const {
    list.clear();
    int32_t count = GetTrackCount(cd);
    // Reads "Track 1" up to the count and stops at the first negative value; a missing value is
    // written as -1 and ends the list.
    for (int32_t i = 1; i <= count; ++i) {
        int32_t v = ReadNumber(RegistryTree::localMachine, KeyName(kCdTitlesSection, cd),
                               "Track " + std::to_string(i), -1);
        if (v < 0)
            break;
        list.push_back(v);
    }
}

void SettingsBase::SetTrackValues(const std::string& cd, const std::vector<int32_t>& list) {
    if (!ValidSubkeyName(cd, "SetTrackValues"))
        return;
    // One save for all the writes; the track count is not changed here, since SetTrackCount is
    // separate.
    Registry::Batch batch(*registry_);
    for (size_t i = 0; i < list.size(); ++i)
        WriteNumber(RegistryTree::localMachine, KeyName(kCdTitlesSection, cd),
                    "Track " + std::to_string(i + 1), list[i]);
}

void SettingsBase::GetTrackNames(const std::string& cd, std::vector<std::string>& list) const {
    list.clear();
    int32_t count = GetTrackCount(cd);
    IniFile ini;
    ini.Load(GetCdPlayerFile()); // no file: every track keeps its numbered name
    for (int32_t i = 0; i < count; ++i) {
        // The file's track keys start at "0", while fallback names start at "Track 1".
        std::string name = ini.Get(cd, std::to_string(i));
        list.push_back(name.empty() ? "Track " + std::to_string(i + 1) : name);
    }
}

void SettingsBase::ListCdTitles(std::vector<std::string>& list) const {
    list.clear();
    RegistryKey titles =
        registry_->OpenKey(RegistryTree::localMachine, SectionPath(kCdTitlesSection), false);
    // Only subkeys with a non-empty stored title are listed; the CD player file is not consulted.
    for (const std::string& id : titles.SubKeyNames()) {
        std::string title;
        if (titles.OpenSubKey(id, false).QueryText("Title", title) && !title.empty())
            list.push_back(title);
    }
}

std::string SettingsBase::FindCdByTitle(const std::string& title) const {
    RegistryKey titles =
        registry_->OpenKey(RegistryTree::localMachine, SectionPath(kCdTitlesSection), false);
    // Answers the first subkey whose stored title matches exactly, or an empty string when none
    // does.
    for (const std::string& id : titles.SubKeyNames()) {
        std::string stored;
        if (titles.OpenSubKey(id, false).QueryText("Title", stored) && stored == title)
            return id;
    }
    return std::string();
}

std::string SettingsBase::GetSmartSoundVolume(const std::string& name) const {
    if (!ValidSubkeyName(name, "GetSmartSoundVolume"))
        return std::string();
    // Reading a missing volume writes an empty text into the store.
    return ReadText(RegistryTree::localMachine, KeyName(kSmartSoundSection, name), "Volume", "");
}

void SettingsBase::SetSmartSoundVolume(const std::string& name, const std::string& volume) {
    if (ValidSubkeyName(name, "SetSmartSoundVolume"))
        WriteText(RegistryTree::localMachine, KeyName(kSmartSoundSection, name), "Volume", volume);
}

} // namespace orvik
