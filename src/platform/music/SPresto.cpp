/*
 * Answers music requests from the loaded music libraries. Initialize loads each library file in
 * the library folder and in its enablers subfolder, and QueryLibrary lists style, song or version
 * names into reply_. StartPreview and GenerateFile resolve a request to a song and version, seed a
 * MusicComposer from their names, and either play the piece or write it as a WAV file. Libraries
 * are kept one per title, a later load replacing an earlier one. The playing piece belongs to
 * preview_, which is stopped before any new preview and on destruction.
 */
#include "platform/music/SPresto.h"

#include "platform/fs/SafeFile.h"
#include "platform/gui/UserInterface.h"
#include "platform/music/LibraryDrives.h"
#include "platform/music/MusicComposer.h"
#include "platform/music/MusicPreview.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace orvik {

namespace fs = std::filesystem;

namespace {

constexpr const char* kAll = "All";

bool IsAny(const std::string& name) {
    // An empty name and "All" both match anything.
    return name.empty() || name == kAll;
}

// Written beside the old file and renamed over it (never through a link).
bool WriteText(const std::string& path, const std::string& text) {
    return SafeFile::WriteAll(path, text);
}

void AddUnique(std::vector<std::string>& names, const std::string& name) {
    // Keeps names in first-seen order, without duplicates.
    for (const std::string& n : names)
        if (n == name)
            return;
    names.push_back(name);
}

} // namespace

SPresto::SPresto() = default;

SPresto::~SPresto() {
    StopPreview();
}

int SPresto::Initialize(void*, const std::string& path, const std::string&, const std::string&) {
    std::error_code ec;
    // Errors go to ec instead of throwing; the check below decides whether the folder is usable.
    fs::create_directories(path, ec);
    if (!fs::is_directory(path, ec))
        return 1;
    std::string builtIn = (fs::path(path) / kBuiltInMusicLibraryFile).string();
    // The built-in library is written only when absent, so an existing copy is kept.
    if (!fs::exists(builtIn, ec) && !WriteText(builtIn, BuiltInMusicLibraryText()))
        return 1;
    libraries_.clear();
    enablers_ = (fs::path(path) / "Library Enablers").string();
    for (const std::string& file : LibraryFilesIn(path)) {
        MusicLibrary lib;
        if (ReadMusicLibrary(file, lib, nullptr))
            Take(std::move(lib));
    }
    // Enablers are read after the folder's own files, so an enabler with the same title replaces
    // that library through Take.
    for (const std::string& file : LibraryFilesIn(enablers_)) {
        MusicLibrary lib;
        if (ReadMusicLibrary(file, lib, nullptr))
            Take(std::move(lib));
    }
    // 2 means the folder is usable but held no readable library.
    return libraries_.empty() ? 2 : 0;
}

void SPresto::SetLibraryMode(int) {
    // Any mode only clears the last reply.
    reply_ = SReply();
}

bool SPresto::AddLibrary(const std::string& path) {
    MusicLibrary lib;
    if (!ReadMusicLibrary(path, lib, nullptr))
        return false;
    for (const MusicLibrary& existing : libraries_)
        if (existing.title == lib.title && existing.source.empty() && existing.path != path)
            // A library kept in the library folder itself stays: the copy on
            // a volume adds nothing but the need for that volume.
            return true;
    if (lib.source.empty() && !enablers_.empty()) {
        // The copy names where it came from: its volume is asked for when
        // that file is gone.
        std::error_code ec;
        std::string text;
        FILE* f = std::fopen(path.c_str(), "rb");
        char buf[4096];
        size_t n;
        // Reading stops once the text passes kMusicLibraryMaxBytes; a file that cannot be opened
        // leaves the text empty.
        while (f && (n = std::fread(buf, 1, sizeof buf, f)) > 0 &&
               text.size() <= kMusicLibraryMaxBytes)
            text.append(buf, n);
        if (f)
            std::fclose(f);
        std::string absolute = fs::absolute(path, ec).string();
        fs::create_directories(enablers_, ec);
        std::string name;
        for (char c : lib.title)
            name += c == '/' ? '_' : c;
        std::string line = "source " + absolute + "\n";
        // The enabler is written only when the folder calls succeeded and the text fits the limit,
        // but lib.source records the absolute path either way.
        if (!ec && name != "." && name != ".." &&
            text.size() + line.size() <= kMusicLibraryMaxBytes)
            WriteText((fs::path(enablers_) / (name + ".sdi")).string(), line + text);
        lib.source = absolute;
    }
    return Take(std::move(lib));
}

bool SPresto::Take(MusicLibrary lib) {
    // Titles stay unique: a known title is replaced in place, keeping its position in the list.
    for (MusicLibrary& existing : libraries_) {
        if (existing.title == lib.title) {
            existing = std::move(lib);
            return true;
        }
    }
    libraries_.push_back(std::move(lib));
    return true;
}

const MusicStyle* SPresto::FindStyle(const std::string& name, const MusicLibrary** library) const {
    // The first match in load order wins.
    for (const MusicLibrary& lib : libraries_)
        for (const MusicStyle& style : lib.styles)
            if (style.name == name) {
                if (library)
                    *library = &lib;
                return &style;
            }
    return nullptr;
}

const char* SPresto::VolumeNeeded(const SRequestStruct& request) {
    if (IsAny(request.style))
        return nullptr;
    for (const MusicLibrary& lib : libraries_) {
        for (const MusicStyle& style : lib.styles) {
            if (style.name != request.style)
                continue;
            bool hasSong = IsAny(request.song);
            for (const MusicSong& song : style.songs)
                hasSong = hasSong || song.name == request.song;
            if (!hasSong)
                continue;
            std::error_code ec;
            // The file checked is the recorded source if there is one, else the library's own
            // path; if it exists, no volume is needed.
            if (fs::exists(lib.source.empty() ? lib.path : lib.source, ec))
                return nullptr;
            // The name is kept in the member so the returned pointer stays valid until the next
            // call.
            volumeNeeded_ = lib.volume;
            return volumeNeeded_.c_str();
        }
    }
    return nullptr;
}

int SPresto::QueryLibrary(const SRequestStruct& request) {
    reply_ = SReply();
    std::vector<std::string> names;
    // An empty style lists every style name. A style with an empty song lists its songs, and a
    // named song lists its versions.
    if (request.style.empty()) {
        for (const MusicLibrary& lib : libraries_)
            for (const MusicStyle& style : lib.styles)
                AddUnique(names, style.name);
    } else {
        bool anyStyle = request.style == kAll;
        bool styleFound = false;
        bool songFound = false;
        for (const MusicLibrary& lib : libraries_) {
            for (const MusicStyle& style : lib.styles) {
                if (!anyStyle && style.name != request.style)
                    continue;
                styleFound = true;
                for (const MusicSong& song : style.songs) {
                    if (request.song.empty()) {
                        AddUnique(names, song.name);
                        continue;
                    }
                    // "All" stands for the first song listed.
                    if (request.song == kAll ? songFound : song.name != request.song)
                        continue;
                    songFound = true;
                    for (const MusicVersion& v : song.versions)
                        AddUnique(names, v.name);
                }
            }
        }
        // 1 when the named style, or the named song within it, was not found.
        if (!styleFound || (!request.song.empty() && !songFound))
            return 1;
    }
    // The list is capped at 0xFFFF names.
    if (names.size() > 0xFFFF)
        names.resize(0xFFFF);
    reply_.names_ = std::move(names);
    return 0;
}

bool SPresto::Resolve(const SRequestStruct& request, bool preview, Choice& out) const {
    out = Choice();
    std::string styleName = request.style;
    std::string songName = request.song;
    if (preview && request.style.empty()) {
        // A preview names a style in the song place: its first song that
        // offers the version plays.
        styleName = request.song;
        songName.clear();
    }
    for (const MusicLibrary& lib : libraries_) {
        for (const MusicStyle& style : lib.styles) {
            // The first song, in library and style order, matching both names wins; an empty name
            // or "All" matches any.
            if (!IsAny(styleName) && style.name != styleName)
                continue;
            for (const MusicSong& song : style.songs) {
                if (!IsAny(songName) && song.name != songName)
                    continue;
                const MusicVersion* version = nullptr;
                for (const MusicVersion& v : song.versions)
                    if (v.name == request.version)
                        version = &v;
                if (!version && preview && songName.empty() && !IsAny(request.version))
                    continue; // another song of the style may offer it
                out.library = &lib;
                out.song = &song;
                // The named version, or else the song's first version; a song needs at least one
                // version.
                out.version = version ? version : &song.versions.front();
                out.style = style.name;
                return true;
            }
        }
    }
    // A preview naming a song that matched nothing fails here.
    if (preview && !songName.empty())
        return false;
    // For example, previewing a style with version "Short" that none of its songs offers retries
    // with an empty version, which plays the style's first song in its first version.
    if (preview && !IsAny(request.version)) {
        // No song of the style offers that version: its first version plays.
        SRequestStruct any = request;
        any.version.clear();
        return Resolve(any, true, out);
    }
    return false;
}

int SPresto::StartPreview(const SRequestStruct& request) {
    StopPreview();
    Choice choice;
    // 1 for a zero length or an unresolvable request, and 2 when no audio device opens.
    if (request.length == 0 || !Resolve(request, true, choice))
        return 1;
    // The seed comes from the chosen names, so a preview and a file of the same length get the
    // same piece.
    uint32_t seed = MusicHash(choice.library->title + "/" + choice.style + "/" + choice.song->name +
                              "/" + choice.version->name);
    auto piece =
        std::make_unique<MusicComposer>(*choice.song, *choice.version, seed, request.length);
    preview_ = std::make_unique<MusicPreview>(std::move(piece));
    if (!preview_->Start(nullptr)) {
        preview_.reset();
        return 2;
    }
    return 0;
}

void SPresto::StopPreview() {
    if (preview_) {
        preview_->Stop();
        preview_.reset();
    }
}

uint32_t SPresto::GetPreviewPosition() const {
    // The position is reported one above the frame count, so 0 is left to mean that nothing is
    // playing.
    return preview_ && preview_->Playing() ? preview_->Position() + 1 : 0;
}

int SPresto::GenerateFile(const std::string& path, const SRequestStruct& request, const void*) {
    Choice choice;
    // Lengths above kMaxSamples are refused here, while a preview of such a length is cut to it by
    // the composer.
    if (request.length == 0 || request.length > MusicComposer::kMaxSamples)
        return 1;
    if (!Resolve(request, false, choice))
        return 2;
    uint32_t seed = MusicHash(choice.library->title + "/" + choice.style + "/" + choice.song->name +
                              "/" + choice.version->name);
    MusicComposer piece(*choice.song, *choice.version, seed, request.length);
    // 3 when the file cannot be created, written or committed.
    return WriteMusicWave(path, piece, nullptr) ? 0 : 3;
}

void SPresto::DoAbout() {
    std::string text = "Music library: background music composed to length.\n";
    for (const MusicLibrary& lib : libraries_)
        text += "\n" + lib.title + " (" + std::to_string(lib.styles.size()) + " styles)";
    UserInterface::Current().MessageBox(text, "About the music library", UserInterface::ok,
                                        UserInterface::information);
}

} // namespace orvik
