/*
 * Numbers of the application's resource texts. ResourceLibraries::GetText looks each one up by
 * value in the loaded libraries, so every entry's number must match the one its text is stored
 * under there.
 */
#pragma once

#include <cstdint>

namespace orvik {

// Numbers of the application's own resource texts.
enum ResourceText : uint32_t {
    kTextLibraryLoadFailed = 50100, // "%s %s" with the library file name follows
    kTextLibraryLoadCaption = 50101,
    kTextMemoryShort = 50102,
    kTextNeed256Colours = 50103,
    kTextServicesFailed = 50104,
    kTextSplashLine = 50105,
    kTextUndo = 50130,
    kTextRedo = 50131,
    kTextNothingToUndo = 50132,
    kTextNothingToRedo = 50133,
    kTextAlbumSubdivide = 50200,
    kTextAlbumCombine = 50201,
    kTextAlbumSplit = 50202,
    kTextAlbumDetect = 50203,
    kTextAlbumThumbnail = 50204,
    kTextAlbumOpenTape = 50205,
    kTextAlbumProgressTitle = 50206,
    kTextAlbumProgressMessage = 50207,
    kTextAlbumNoTape = 50208,
    kTextAlbumCapturing = 50209,
    kTextAlbumSceneSeconds = 50210,
    kTextVideoExtension = 50294,
    kTextMusicExtension = 50297,
    kTextTitleExtension = 50298,
    kTextSceneExtension = 50299,
    kTextSoundExtension = 50300,
    // kTextUntitled lies outside the 50100–50300 span. As a uint32_t enumerator it still passes to
    // GetText unchanged.
    kTextUntitled = 61443,
};

} // namespace orvik
