/*
 * Runs one file making: it checks the output, fits a derived or loaded movie format to the file's
 * kind, runs the sound conforming pass, and then hands the stretch to the file maker and polls it.
 * Go validates and either enters conforming or starts making. OnProgressTimer advances conforming
 * one step per tick, then follows the maker until it is done or failed. End is where every
 * teardown happens and where the outcome and message are recorded. The QX variant seeds the
 * settings with the board codec.
 */
#include "output/FileConformer.h"

#include "base/DiagnosticsLog.h"
#include "base/SettingsBase.h"
#include "media/MediaFile.h"
#include "model/Asset.h"
#include "output/CompressorList.h"
#include "output/FileWriterConnection.h"

#include <filesystem>
#include <sys/stat.h>

namespace orvik {

namespace {

// weakly_canonical resolves the part of the path that exists. On error the path comes back
// unchanged, so comparisons fall back to the text as given.
std::string Canonical(const std::string& path) {
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : p.string();
}

} // namespace

FileConformer::FileConformer(CompressorList& compressors, FileGraphOwnerFactory factory)
    : compressors_(compressors), maker_(compressors, std::move(factory)) {}

FileConformer::~FileConformer() {
    // Stopping removes a file that is not finished.
    maker_.Stop();
}

void FileConformer::Refresh() {
    // Defaults are seeded before the load, so the first load sees them.
    InitializeDefaults();
    format.LoadFromSettings();
}

// Gathers one fact record per clip in list order and leaves the choice of format to DeriveFrom. A
// clip without an asset still adds a record that holds only its track.
bool FileConformer::DeriveFormat(ClipList& clips, const std::string& path, MovieFormat& out) {
    std::vector<MovieFormat::ClipFacts> facts;
    for (const auto& c : clips.GetClips()) {
        MovieFormat::ClipFacts f;
        f.track = c->GetTrack();
        Asset* asset = c->GetAsset();
        if (asset) {
            f.isScene = asset->GetKind() == Asset::kindScene;
            f.isCdAudio = asset->GetKind() == Asset::kindCd;
            if (f.isScene) {
                // Picture facts come only from scenes whose video file is open.
                if (MediaFile* v = asset->GetVideoFile(); v && v->IsOpen()) {
                    f.hasMediaFile = true;
                    Rect r = v->GetFrameRect();
                    f.width = r.Width();
                    f.height = r.Height();
                    f.frameRate = v->GetRate();
                    f.isOwnFootage = v->IsStockFile();
                    v->GetRateFraction(f.rateNumerator, f.rateDenominator);
                    f.dataRate = static_cast<int32_t>(v->GetDataRate());
                }
            }
            // Sound facts skip CD audio, transitions and graphics. Example: 24-bit sound records
            // 16, 8-bit records 8, and a depth of 0 also records 16.
            if (!f.isCdAudio && asset->GetKind() != Asset::kindTransition &&
                asset->GetKind() != Asset::kindGraphic) {
                if (MediaFile* a = asset->GetAudioFile(); a && a->IsOpen()) {
                    if (auto w = a->GetWaveFormat()) {
                        f.hasAudio = true;
                        f.audioRate = static_cast<int32_t>(w->samplesPerSec);
                        // The movie's sound is made of 8 or 16 bits (its
                        // sources and mixer take no more): deeper, float
                        // and compressed sound is converted to 16.
                        f.audioBits = w->bitsPerSample > 0 && w->bitsPerSample <= 8 ? 8 : 16;
                        f.audioChannels = w->channels;
                    }
                }
            }
        }
        facts.push_back(f);
    }
    return out.DeriveFrom(facts, path);
}

// Decides by extension: .wav turns the pictures off, and with pictures the compressor's kind must
// match the extension. Unless the caller named the compressor, a mismatch is replaced: MPEG system
// for .mpg, MP4 for .mp4, and the board codec or none for .avi.
bool FileConformer::FitToOutput(MovieFormat& f, CompressorList& compressors, bool compressorNamed,
                                std::string& why) {
    const std::string ext = FileWriterConnection::ExtensionOf(f.path);
    if (ext != ".avi" && ext != ".mpg" && ext != ".mp4" && ext != ".wav") {
        why = "the output must be an .avi, .mpg, .mp4 or .wav file";
        return false;
    }
    if (ext == ".wav") {
        if (!f.includeAudio) {
            why = "a .wav file holds sound only; without the sound it has nothing";
            return false;
        }
        f.includeVideo = 0;
    }
    if (f.includeVideo) {
        Compressor* chosen =
            f.videoCompressor.empty() ? nullptr : compressors.FindByName(f.videoCompressor);
        // A missing or unknown compressor counts as the AVI kind. Example: an empty name with a
        // .mp4 path gives kind 0, which does not fit, so the MP4 kind's name is set.
        const int kind = chosen ? chosen->GetKind() : Compressor::kAvi;
        const char* wanted = ext == ".mpg"   ? MpegSystemCompressor::kName
                             : ext == ".mp4" ? Mp4Compressor::kName
                                             : nullptr;
        const bool fits = ext == ".avi" ? kind == Compressor::kAvi
                          : ext == ".mpg"
                              ? kind == Compressor::kMpegSystem || kind == Compressor::kMpegEdit
                              : kind == Compressor::kMp4;
        if (!fits) {
            if (compressorNamed) {
                why = "\"" + f.videoCompressor + "\" does not write " + ext + " files";
                return false;
            }
            if (!wanted) {
                Compressor* board = compressors.FindBoardMjpeg();
                f.SetVideoCompressor(board ? board->GetName() : std::string());
            } else {
                f.SetVideoCompressor(wanted);
            }
        }
        if (f.width <= 0 || f.height <= 0) {
            why = "the format has no picture size";
            return false;
        }
        // The compressor is looked up again, since the replacement above may have changed its
        // name.
        chosen = f.videoCompressor.empty() ? nullptr : compressors.FindByName(f.videoCompressor);
        if (chosen && !chosen->CanCompress(f.width, f.height)) {
            why = "\"" + f.videoCompressor + "\" cannot compress " + std::to_string(f.width) + "x" +
                  std::to_string(f.height) + " pictures";
            return false;
        }
        // Only the AVI kind takes odd sizes: 720x480 passes, while 721x480 fails for .mpg or .mp4.
        if (chosen && chosen->GetKind() != Compressor::kAvi && (f.width % 2 || f.height % 2)) {
            why = ext + " files need an even picture size";
            return false;
        }
    }
    if (f.rate <= 0 || f.scale <= 0) {
        why = "the format has no picture rate";
        return false;
    }
    // A format kept from before (24-bit sound taken from a clip) is one the
    // sound chain cannot make.
    if (f.includeAudio && f.audioBits != 8 && f.audioBits != 16)
        f.audioBits = 16;
    return true;
}

// Refuses an output that is the project, or any clip's source or rendered file, compared after
// canonicalising. It also refuses a folder, or an existing file unless overwriting is allowed, and
// then requires 2000 KB free both in the temporary folder and at the output.
bool FileConformer::CheckOutput(ClipList& clips, std::string& why) const {
    const std::string& path = format.path;
    if (path.empty()) {
        why = "no output file given";
        return false;
    }
    std::string out = Canonical(path);
    if (!projectPath_.empty() && Canonical(projectPath_) == out) {
        why = "the output " + path + " is the project itself";
        return false;
    }
    for (const auto& c : clips.GetClips()) {
        Asset* asset = c->GetAsset();
        if (!asset)
            continue;
        for (const std::string& f : {asset->GetFileName(), asset->GetRenderedFileName()})
            if (!f.empty() && Canonical(f) == out) {
                why = "the output " + path + " is one of the movie's own files";
                return false;
            }
    }
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) {
            why = "the output " + path + " is a folder";
            return false;
        }
        if (!overwrite_) {
            why = path + " exists (--force replaces it)";
            return false;
        }
    }
    std::string drive;
    if (!CheckFreeSpace(path, drive, 2000)) {
        why = "not enough free space on " + drive;
        return false;
    }
    return true;
}

bool FileConformer::Go(ClipList& clips, Time start, Time end) {
    // A second Go while busy only sets the message and leaves the running making's outcome
    // untouched.
    if (state != kIdle) {
        message_ = "a making is already running";
        return false;
    }
    outcome_ = Outcome::kIdle;
    message_.clear();
    // Every refusal below goes through End, so outcome_ and message_ say why; after SetList each
    // refusal first releases the list.
    std::string why;
    if (!CheckOutput(clips, why)) {
        End(Outcome::kFailed, why);
        return false;
    }
    SetList(&clips, start, end);
    // With end 0, SetList takes the list's end, so an empty list or a start past the end lands
    // here.
    if (rangeEnd <= rangeStart) {
        ReleaseList();
        End(Outcome::kFailed, "the movie is empty");
        return false;
    }
    // Sound this program cannot make into a file yet would be missing from
    // the movie: refuse instead of leaving it out.
    std::vector<RefPtr<Clip>> missing = Unconformable();
    if (!missing.empty()) {
        Asset* asset = missing.front()->GetAsset();
        ReleaseList();
        End(Outcome::kFailed, "the sound of \"" + (asset ? asset->GetName() : std::string()) +
                                  "\" (CD audio or MIDI) cannot be made into a file yet");
        return false;
    }
    outcome_ = Outcome::kBusy;
    // Conforming comes first when any clip in range needs it; the timer starts the making once it
    // has ended.
    if (conformTotal != 0) {
        SetState(kConforming);
        return true;
    }
    StartMaking();
    // StartMaking may already have failed through End, which the outcome then shows.
    return outcome_ == Outcome::kBusy;
}

void FileConformer::StartMaking() {
    SetState(kMaking);
    // The reset keeps the progress from showing the previous making's position.
    lastPosition_ = 0;
    if (!maker_.Start(format, *list, rangeStart, rangeEnd)) {
        std::string why = maker_.Error();
        End(Outcome::kFailed, why.empty() ? "the movie could not be made" : why);
    }
}

void FileConformer::OnProgressTimer() {
    // Each tick runs one conforming step. Only a pass that ended without failure and is still in
    // the conforming state goes on to make.
    if (state == kConforming) {
        if (ConformNext() != 0)
            return;
        if (ConformFailed()) {
            End(Outcome::kFailed, ConformError());
            return;
        }
        // A pass cancelled on the way leaves the conformer idle.
        if (state == kConforming)
            StartMaking();
        return;
    }
    if (state != kMaking)
        return;
    Time position = maker_.GetPosition();
    // A negative position is ignored, so the last good one stays.
    if (position >= 0)
        lastPosition_ = position;
    switch (maker_.Poll()) {
    case AviFileMaker::Outcome::kDone:
        End(Outcome::kDone, "the movie is made");
        break;
    case AviFileMaker::Outcome::kFailed:
        End(Outcome::kFailed, maker_.Error());
        break;
    default:
        break;
    }
}

Time FileConformer::ProgressPosition() {
    // While conforming, progress is the time conformed so far; after a finished making it is the
    // full stretch length.
    if (state == kConforming)
        return conformedTime;
    if (outcome_ == Outcome::kDone)
        return GetRangeLength();
    return lastPosition_;
}

void FileConformer::End(Outcome outcome, const std::string& message) {
    // Teardown happens only when not idle, but the outcome and message are recorded even when
    // idle, and only failures are logged.
    if (state != kIdle) {
        if (state == kConforming)
            StopConforming();
        maker_.Stop();
        ReleaseList();
        SetState(kIdle);
    }
    outcome_ = outcome;
    message_ = message;
    if (outcome == Outcome::kFailed)
        LogMessage("FileConformer: %s\n", message.c_str());
}

void FileConformer::Stop() {
    // Does nothing when idle, so a stop after the end keeps the recorded outcome.
    if (state == kIdle)
        return;
    End(Outcome::kCancelled, "the making was stopped");
}

void FileConformer::Cancel() {
    if (state == kIdle)
        return;
    End(Outcome::kCancelled, "the making was cancelled");
}

void FileConformer::Show(bool visible) {
    // Hiding stops a running making; showing does nothing.
    if (!visible)
        Stop();
}

void FileConformerQX::InitializeDefaults() {
    SettingsBase* settings = SettingsBase::Current();
    // Seeds the settings only once, guarded by the initialized flag. It sets the board codec when
    // one is installed and PCM sound when no sound compressor is set.
    if (!settings || settings->GetMakeFileInitialized() != 0)
        return;
    settings->SetMakeFileInitialized(1);
    MovieFormat f;
    f.LoadFromSettings(settings);
    if (Compressor* board = compressors_.FindBoardMjpeg())
        f.SetVideoCompressor(board->GetName());
    if (f.audioCompressor.empty())
        f.audioCompressor = "PCM";
    f.SaveToSettings(settings);
}

void FileConformerQX::Refresh() {
    FileConformer::Refresh();
    // The settings' default names the board codec by its generic name; the
    // installed one takes its place.
    if (!format.videoCompressor.empty() && !compressors_.FindByName(format.videoCompressor) &&
        CompressorList::IsBoardCodecName(format.videoCompressor))
        if (Compressor* board = compressors_.FindBoardMjpeg())
            format.SetVideoCompressor(board->GetName());
}

} // namespace orvik
