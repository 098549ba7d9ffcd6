#pragma once

#include "base/Time.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvik {

class Dib;
class GroupRenderer;
class IPlaybackDriver;
class IVideoCompressorList;
class ResourceLibraries;
class XPalette;
class PlayerHooks;
class AlbumHooks;
class MovieWindowHooks;
class TimelineHooks;
class ToolboxHooks;
class HintHooks;
class EnvelopeGraphHooks;
class MasterVolumeHooks;
class RecordLevelHooks;
class CaptureQualityHooks;
class MovieNavigationHooks;
class Playee;
class VoiceoverRecorder;
class CdDevice;

// Every service that the running program installs for the code below it, in
// one place: the parts above (the titler, the music service, movie output,
// the player, the desktop's views) fill their entries when they start and
// empty them when they end, and the code below asks here. An empty entry
// means the headless default: a hook that is missing is logged and fails, a
// view hook that is missing answers as a program without a window would.
//
// The application owns the record's contents: what it starts installs itself
// and removes itself when it ends; each test starts from a reset record.
//
// Entries are set on the user-interface thread before any thread that reads
// them starts. The time base and the picture settings are also read on the
// engine's threads, under their own lock or atomically.
//
// The platform's own installable services (the user interface and shell of
// the gui layer, the system mixer, the title composer, the music library's
// drive roots) live in their layers, which include nothing above them;
// ResetServices resets those too.
struct Services {
    // The movie time base (see Timecode).
    using TimeBase = orvik::TimeBase;
    TimeBase timeBase; // under timeBaseLock
    std::mutex timeBaseLock;

    // Pictures: the resource libraries pictures are loaded from, the
    // application palette, the mixer's working frame size that wipe patterns
    // are made for (0: from the settings), and the folder of bitmap wipes
    // (empty: "Wipes" beside the program).
    std::atomic<const ResourceLibraries*> pictureResources{nullptr};
    std::atomic<const XPalette*> appPalette{nullptr};
    std::atomic<int> wipeFrameWidth{0};
    std::atomic<int> wipeFrameHeight{0};
    std::string wipeFolder; // under wipeFolderLock
    std::mutex wipeFolderLock;

    // Assets. The title renderer draws a graphic's file, a title or a
    // picture, into a picture of the given size and depth (0: the file's
    // own); the title file renderer draws only title files and refuses every
    // other file (it is there while the titler is); the music generator writes a
    // generated piece and answers its file; the group renderer factory makes
    // what renders a group of clips into one file; the MIDI length probe
    // answers a MIDI file's length in seconds; the inserted-CD probe answers
    // the identity of the disc in the drive; the compressor list names the
    // video compressors a movie format may use.
    using TitleRenderer =
        std::function<bool(Dib& picture, const std::string& path, int width, int height, int bits)>;
    using MusicGenerator = std::function<std::string(
        const std::string& style, const std::string& song, const std::string& version,
        Time duration, const std::string& volumeName, const std::string& libraryName)>;
    using GroupRendererFactory = std::function<std::unique_ptr<GroupRenderer>()>;
    using MidiLengthProbe = std::function<double(const std::string& path)>;
    using InsertedCdProbe = std::function<std::string()>;
    TitleRenderer titleRenderer;
    TitleRenderer titleFileRenderer;
    MusicGenerator musicGenerator;
    GroupRendererFactory groupRendererFactory;
    MidiLengthProbe midiLengthProbe;
    InsertedCdProbe insertedCdProbe;
    std::atomic<const IVideoCompressorList*> compressorList{nullptr};

    // Editing, all on the user-interface thread: the views and tools the
    // commands talk to (null: the headless default), the device levels the
    // headless defaults keep (-1: not read from the settings yet), what
    // gives the focus back after a command, and what shows a saved title in
    // the graphics album.
    PlayerHooks* player = nullptr;
    AlbumHooks* album = nullptr;
    MovieWindowHooks* movieWindow = nullptr;
    TimelineHooks* timeline = nullptr;
    ToolboxHooks* toolbox = nullptr;
    HintHooks* hint = nullptr;
    MovieNavigationHooks* navigation = nullptr;
    EnvelopeGraphHooks* envelopeGraph = nullptr;
    MasterVolumeHooks* masterVolume = nullptr;
    RecordLevelHooks* recordLevel = nullptr;
    // Whoever holds the capture board (the capture panel), told of the
    // quality preset chosen (null: only the setting keeps it).
    CaptureQualityHooks* captureQuality = nullptr;
    // The main view's voice-over recorder, which the record and stop
    // commands drive (null: no recording can be made).
    VoiceoverRecorder* voiceover = nullptr;
    // The application's one CD device (null: no CD audio), shared by the
    // CD filter, the sound renderer and the CD tool; it locks itself.
    CdDevice* cdDevice = nullptr;
    int32_t keptMasterVolume = -1;
    int32_t keptRecordLevel = -1;
    std::function<void()> commandFocus;
    std::function<void(const std::string& path)> titleAlbumOpener;
    // The preview player's playees by id (a lookup finds the first of an
    // id), and the counter that stamps each list the player builds to play.
    std::vector<Playee*> playees;
    int32_t playGeneration = 0;
    // Whether this run told the user that the sound card cannot play.
    bool soundFailureShown = false;
    // The sound-card mixer connection its users share (it restores the
    // card when the last of them lets go).
    std::weak_ptr<void> audioMixerConnection;
    // The board's playback driver (not owned; installed by whoever made it,
    // null: no board to play on). The first board player opens it.
    IPlaybackDriver* playbackDriver = nullptr;
};

// The process's one record.
Services& TheServices();

// Back to the services of a fresh process: every entry above emptied, the
// time base NTSC, the kept levels forgotten, and the platform's installed
// services removed.
void ResetServices();

} // namespace orvik
