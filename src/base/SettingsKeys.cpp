/*
 * Builds the one table of every settings key and answers lookups into it. Small factory functions
 * fill a KeyInfo for each kind of default, and MakeTable lists one row per key. All builds the
 * table on its first call and keeps it for the life of the program. Info indexes that table by the
 * key's enum value, so the rows must stay in Key order. Find walks the rows and matches section
 * and name without regard to ASCII case.
 */
#include "base/SettingsKeys.h"

#include "base/SettingsBase.h"

#include <cctype>

namespace orvik {

namespace {

using K = SettingsKeys::Key;
using T = SettingsKeys::Type;
using D = SettingsKeys::DefaultRule;
using R = SettingsKeys::ReadRule;

// These four name the positional bools of a row: user and machine fill machineWide, and cached and
// plain fill cached. A row then reads as words instead of a run of true and false.
constexpr bool user = false;
constexpr bool machine = true;
constexpr bool cached = true;
constexpr bool plain = false;

// Builds a number key with a fixed default. The default goes into both number and palNumber, so
// either field gives the same value whatever the video standard. The text is null, and the read
// rule is asStored unless one is given.
SettingsKeys::KeyInfo N(K key, const char* section, const char* name, bool tree, bool c,
                        int32_t number, R read = R::asStored) {
    return {key, section, name, tree, T::number, c, D::fixed, number, number, nullptr, read};
}

// Builds a number key whose default depends on the video standard. The NTSC value goes in number
// and the 25-frame value in palNumber, as makeVideoHeight does with 480 and 576.
SettingsKeys::KeyInfo ByStandard(K key, const char* section, const char* name, bool tree, bool c,
                                 int32_t ntsc, int32_t pal, R read = R::asStored) {
    return {key, section, name, tree, T::number, c, D::byStandard, ntsc, pal, nullptr, read};
}

// Builds a number key whose default is a count of seconds, held in both number fields under the
// seconds rule. By that rule the count is turned into frames of the video standard, so the table
// holds the seconds and not a frame count. The read rule here is always asStored.
SettingsKeys::KeyInfo Seconds(K key, const char* section, const char* name, bool tree, bool c,
                              int32_t seconds) {
    return {key,        section, name,    tree,    T::number,  c,
            D::seconds, seconds, seconds, nullptr, R::asStored};
}

// Builds a text key with a fixed default text. Both number fields are 0 because a text key does
// not use them.
SettingsKeys::KeyInfo S(K key, const char* section, const char* name, bool tree, bool c,
                        const char* text, R read = R::asStored) {
    return {key, section, name, tree, T::text, c, D::fixed, 0, 0, text, read};
}

// Builds a text key whose default is the main path followed by `text`. In this row `text` holds
// only a suffix, for example "Grabber" or "CadtarnMovies.log".
SettingsKeys::KeyInfo UnderMain(K key, const char* section, const char* name, bool tree, bool c,
                                const char* suffix) {
    return {key, section, name, tree, T::text, c, D::mainPath, 0, 0, suffix, R::asStored};
}

std::vector<SettingsKeys::KeyInfo> MakeTable() {
    // These section names point to string literals, which have static storage. The table's section
    // pointers therefore stay valid after MakeTable returns.
    const char* install = "Install";
    const char* prefs = "Preferences";
    const char* make = "Make movie";
    const char* capture = "Capture";
    const char* mixer = "Caderna Mixer";
    const char* tape = "Make tape";
    const char* video = "Make Video";
    // Each row must sit at the index of its Key, because Info reads All() by position. A row
    // added, dropped or moved out of place makes every later key get another key's info. Two rows
    // are written out in full. defaultTapeName uses the resourceText rule and carries the resource
    // id in number. captureVideoEnable uses the rule none, so it has no default and is never
    // written by a read.
    return {
        S(K::mainPath, install, "Main Path", machine, cached, ""),
        N(K::videoStandard, install, "Video standard", machine, cached, 0, R::standard),
        N(K::warn640x480, install, "Warn 640x480", machine, plain, 1),
        N(K::warn256Colors, install, "Warn 256 colors", machine, plain, 1),
        N(K::warnDirectXCertified, install, "Warn DirectX Certified", machine, plain, 1),
        S(K::installedFrom, install, "Installed From", machine, plain, ""),
        S(K::language, install, "Language", machine, plain, "US"),
        S(K::updateVersion, install, "Update Version", machine, plain, "0"),

        N(K::maximized, prefs, "Maximized", user, cached, 1),
        S(K::windowPosition, prefs, "Window position", user, cached, "None"),
        N(K::forceResolution, prefs, "Force resolution", user, cached, 0),
        N(K::largeThumbnails, prefs, "Large thumbnails", user, cached, 0),
        N(K::mode, prefs, "Mode", user, cached, 1, R::mode),
        N(K::movieView, prefs, "Movie view", user, cached, 1, R::movieView),
        S(K::capturedVideoFile, prefs, "Captured video file", user, cached, ""),
        S(K::graphicFile, prefs, "Graphic file", user, cached, ""),
        S(K::soundFile, prefs, "Sound file", user, cached, ""),
        S(K::movieFile, prefs, "Movie file", user, cached, ""),
        S(K::cdName, prefs, "CD name", user, cached, ""),
        N(K::autoTrimAmount, prefs, "Auto-trim amount", user, cached, 0),
        N(K::displayAutoTrim, prefs, "Display auto-trim", user, cached, 0),
        Seconds(K::volumeFadeDuration, prefs, "Volume fade duration", user, cached, 2),
        Seconds(K::transitionDuration, prefs, "Transition duration", user, cached, 1),
        Seconds(K::graphicDuration, prefs, "Graphic duration", user, cached, 4),
        N(K::toolTips, prefs, "Tool tips", user, cached, 1),
        N(K::grabberSource, prefs, "Grabber source", user, cached, 0),
        UnderMain(K::grabberPath, prefs, "Grabber path", user, cached, "Grabber"),
        N(K::cdRecordLevel, prefs, "CD record level", user, cached, 65),
        N(K::microphoneRecordLevel, prefs, "Microphone record level", user, cached, 100),
        N(K::midiRecordLevel, prefs, "MIDI record level", user, cached, 10),
        UnderMain(K::smartSoundFolder, prefs, "SmartSound Folder", user, plain, "SmartSound"),
        {K::defaultTapeName, prefs, "Default Tape Name", user, T::text, cached, D::resourceText,
         static_cast<int32_t>(SettingsBase::kTextDefaultTapeName), 0, "", R::asStored},
        N(K::captureVideoPanel, prefs, "Capture video panel", user, plain, 0),
        N(K::captureAudioPanel, prefs, "Capture audio panel", user, plain, 0),
        S(K::cdImage, prefs, "CD image", user, plain, ""),
        N(K::voiceoverMasterVolume, prefs, "Voiceover master volume", user, plain, -1),

        N(K::reset, prefs, "Reset", machine, plain, 0),
        S(K::audioMixerLineIn, prefs, "Audio mixer line-in", machine, plain, "Line"),
        S(K::audioMixerMic, prefs, "Audio mixer mic", machine, plain, "Mic"),
        S(K::audioMixerCd, prefs, "Audio mixer CD", machine, plain, "CD"),
        S(K::audioMixerWave, prefs, "Audio mixer wave", machine, plain, "Wave"),

        N(K::conformer, make, "Conformer", user, cached, 1, R::flag),
        S(K::outputFile, make, "Output file", user, cached, ""),
        S(K::makeVideoCompressor, make, "Video compressor", user, cached, "QX5 MJPEG"),
        N(K::enableVideo, make, "Enable video", user, cached, 1),
        N(K::makeVideoWidth, make, "Video width", user, cached, 640),
        ByStandard(K::makeVideoHeight, make, "Video height", user, cached, 480, 576),
        ByStandard(K::makeVideoRate, make, "Video rate", user, cached, 30, 25),
        N(K::makeVideoScale, make, "Video scale", user, cached, 1),
        N(K::makeVideoQuality, make, "Video quality", user, cached, 100),
        N(K::makeVideoDataRate, make, "Video data rate", user, cached, 3000000),
        N(K::makeVideoInterleave, make, "Video interleave", user, cached, 0),
        UnderMain(K::makeMovieLog, make, "Make movie log", user, cached, "CadtarnMovies.log"),
        N(K::makeFileInitialized, make, "Make file initialized", user, plain, 0),
        N(K::sliderControl, make, "Slider control", user, plain, 0),
        S(K::makeAudioCompressor, make, "Audio compressor", user, plain, "PCM"),
        N(K::enableAudio, make, "Enable audio", user, plain, 1),
        N(K::makeAudioRate, make, "Audio rate", user, plain, 44100),
        N(K::makeAudioBits, make, "Audio bits", user, plain, 16),
        N(K::makeAudioChannels, make, "Audio channels", user, plain, 2),

        N(K::reduceFlicker, capture, "Reduce flicker", user, cached, 1),
        N(K::audioInput, capture, "Audio input", user, plain, 0),
        N(K::voiceoverRate, capture, "Voiceover rate", user, plain, 44100),
        N(K::voiceoverBits, capture, "Voiceover bits", user, plain, 16),
        N(K::voiceoverChannels, capture, "Voiceover channels", user, plain, 2),
        N(K::captureVideoQuality, capture, "Video quality", user, plain, 2),
        N(K::videoSource, capture, "Video source", user, plain, 0),
        N(K::videoBrightness, capture, "Video brightness", user, plain, 128),
        N(K::videoContrast, capture, "Video contrast", user, plain, 128),
        N(K::videoSharpness, capture, "Video sharpness", user, plain, 128),
        N(K::videoHue, capture, "Video hue", user, plain, 128),
        N(K::videoSaturation, capture, "Video saturation", user, plain, 128),
        N(K::audioEnabled, capture, "Audio enabled", user, plain, 1),
        S(K::captureVideoCompressor, capture, "Video compressor", user, plain, "QX5 MJPEG",
          R::nonEmpty),
        {K::captureVideoEnable, capture, "Video enable", user, T::number, plain, D::none, 0, 0,
         nullptr, R::asStored},
        ByStandard(K::captureVideoWidth, capture, "Video width", user, plain, 608, 720),
        ByStandard(K::captureVideoHeight, capture, "Video height", user, plain, 456, 540),
        ByStandard(K::captureVideoRate, capture, "Video rate", user, plain, 30, 25, R::positive),
        N(K::captureVideoScale, capture, "Video scale", user, plain, 1, R::positiveOne),
        N(K::captureVideoDataRate, capture, "Video data rate", user, plain, 0),
        N(K::captureVideoInterleave, capture, "Video interleave", user, plain, 0),
        N(K::captureAudioEnable, capture, "Audio enable", user, plain, 1),
        S(K::captureAudioCompressor, capture, "Audio compressor", user, plain, ""),
        N(K::captureAudioRate, capture, "Audio rate", user, plain, 44100),
        N(K::captureAudioBits, capture, "Audio bits", user, plain, 16),
        N(K::captureAudioChannels, capture, "Audio channels", user, plain, 2),
        N(K::sceneDetect, capture, "Scene detect", user, plain, 0),
        N(K::subdivideSeconds, capture, "Subdivide seconds", user, plain, 10),

        N(K::mixerVideoFormat, mixer, "Video format", machine, cached, 0, R::flag),
        N(K::mixerVideoWidth, mixer, "Video width", machine, cached, 720),
        ByStandard(K::mixerVideoHeight, mixer, "Video height", machine, cached, 480, 576),
        Seconds(K::graphicLoad, mixer, "Graphic load", machine, cached, 4),
        Seconds(K::alphaLoad, mixer, "Alpha load", machine, cached, 2),
        Seconds(K::effectLoad, mixer, "Effect load", machine, cached, 1),

        N(K::makeTapeConstraints, tape, "Make tape constraints", machine, cached, 0),
        N(K::makeTapeMasterVolume, tape, "Master volume", machine, cached, 100),

        N(K::makeVideoAudioEnabled, video, "Audio enabled", user, plain, 1),
        N(K::makeVideoMasterVolume, video, "Master volume", user, plain, 700),
        // The desktop's own: how often an unsaved movie is copied aside.
        N(K::autosaveMinutes, prefs, "Autosave minutes", user, plain, 3),
    };
}

// Compares a std::string with a C string, one character at a time, after lowering the case of
// each. The casts to unsigned char keep bytes above 127 within the range that tolower accepts.
bool SameNoCase(const std::string& a, const char* b) {
    // `i` lives outside the loop so that the check after it can see where the comparison stopped.
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    // Equal only when both strings end at the same place. For example, "Instal" against "Install"
    // stops at i == 6 with b[6] == 'l', so the result is false. An empty `a` matches only an empty
    // `b`.
    return i == a.size() && b[i] == '\0';
}

} // namespace

// A function-local static is built once, on the first call, and C++ makes that first build safe
// across threads. Every later call returns the same vector, so references from Info and pointers
// from Find stay valid until the program ends.
const std::vector<SettingsKeys::KeyInfo>& SettingsKeys::All() {
    static const std::vector<KeyInfo> table = MakeTable();
    return table;
}

// The precondition is that `key` is a real key below count, because the index is not checked. The
// result is right only while the table order matches the enum.
const SettingsKeys::KeyInfo& SettingsKeys::Info(Key key) {
    return All()[static_cast<size_t>(key)];
}

// Scans the rows in order and returns the first match. Names such as "Video width" or "Master
// volume" occur in several sections, so only the section tells them apart. The pointer refers into
// the lasting static table.
const SettingsKeys::KeyInfo* SettingsKeys::Find(const std::string& section,
                                                const std::string& name) {
    for (const KeyInfo& info : All())
        if (SameNoCase(section, info.section) && SameNoCase(name, info.name))
            return &info;
    // Returns nullptr when no row has both the section and the name, and also when either one is
    // empty, since no row's section or name is empty.
    return nullptr;
}

} // namespace orvik
