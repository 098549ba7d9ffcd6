/*
 * Holds the process's single Services record and empties it back to a fresh process's state.
 * ResetServices clears each entry under the lock or atomic store its readers use, then removes the
 * services the platform layers install for themselves.
 */
#include "base/Services.h"

#include "platform/audio/SystemMixer.h"
#include "platform/gui/AppShell.h"
#include "platform/gui/UserInterface.h"
#include "platform/music/LibraryDrives.h"
#include "platform/titling/VantaUl.h"

namespace orvik {

Services& TheServices() {
    // Never destroyed: threads may still ask while the process exits.
    static Services* services = new Services;
    return *services;
}

void ResetServices() {
    Services& s = TheServices();
    {
        // The engine's threads read the time base under this lock, so it is replaced under it too.
        std::lock_guard<std::mutex> guard(s.timeBaseLock);
        s.timeBase = Services::TimeBase();
    }
    s.pictureResources.store(nullptr);
    s.appPalette.store(nullptr);
    s.wipeFrameWidth.store(0);
    s.wipeFrameHeight.store(0);
    {
        // The wipe folder is a string that can be read off the user-interface thread, so it is
        // cleared under its own lock.
        std::lock_guard<std::mutex> guard(s.wipeFolderLock);
        s.wipeFolder.clear();
    }
    s.titleRenderer = nullptr;
    s.titleFileRenderer = nullptr;
    s.musicGenerator = nullptr;
    s.groupRendererFactory = nullptr;
    s.midiLengthProbe = nullptr;
    s.insertedCdProbe = nullptr;
    s.compressorList.store(nullptr);
    s.player = nullptr;
    s.album = nullptr;
    s.movieWindow = nullptr;
    s.timeline = nullptr;
    s.toolbox = nullptr;
    s.hint = nullptr;
    s.navigation = nullptr;
    s.envelopeGraph = nullptr;
    s.masterVolume = nullptr;
    s.recordLevel = nullptr;
    s.captureQuality = nullptr;
    s.voiceover = nullptr;
    s.cdDevice = nullptr;
    // -1 makes the headless defaults read these levels from the settings again.
    s.keptMasterVolume = -1;
    s.keptRecordLevel = -1;
    s.commandFocus = nullptr;
    s.titleAlbumOpener = nullptr;
    s.playees.clear();
    s.playGeneration = 0;
    s.soundFailureShown = false;
    s.audioMixerConnection.reset();
    s.playbackDriver = nullptr;

    UserInterface::Install(nullptr);
    AppShell::Install(nullptr);
    SystemMixer::Install(nullptr);
    TitleComposer::Install(nullptr);
    SetLibraryDriveRoots({});
}

} // namespace orvik
