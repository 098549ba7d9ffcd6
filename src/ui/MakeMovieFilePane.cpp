/*
 * Drives the file half of the Make Movie panel. It adds its controls to the shared form and keeps
 * a MakingSession whose format holds the output path, the switches and the compression, and it
 * starts a BackgroundMaking when Make is pressed. Edits to the name, switches or options write the
 * format to the settings and then call Refresh, which hands the settings to PrepareFormat, fills
 * in a default path and redraws the labels. The owner's timer calls Tick, which polls the running
 * job, moves the progress bar and status, and updates the disk figures and buttons. Most handlers
 * return at once while a making runs, so the format cannot change under it.
 */
#include "ui/MakeMovieFilePane.h"

#include "app/OrvikApp.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "base/Version.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "output/Compressor.h"
#include "output/CompressorList.h"
#include "output/Conformer.h"
#include "output/FileConformer.h"
#include "output/FileWriterConnection.h"
#include "platform/gui/UserInterface.h"

#include <algorithm>
#include <filesystem>

namespace orvik {

namespace {

// Timecode text for the status line's position and length.
std::string Clock(Time t) {
    return Timecode::Format(t);
}

// Folder part of a path, or "." when the path has none; e.g. "clip.avi" gives ".", so later joins
// stay relative to the current folder.
std::string FolderOrHere(const std::string& path) {
    std::filesystem::path p(path);
    std::string folder = p.parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Last path component only; e.g. "/m/trip.avi" gives "trip.avi". The field shows this while
// folder_ keeps the rest.
std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The presets of the options: the quality slider's four, then those for
// sharing in high definition (MakingSession::ApplyPreset takes them in this
// order).
const std::vector<std::string>& PresetNames() {
    // Built once on first use. The HD entries come after the slider's presets, so a choice index
    // below MakingSession::kSliderPresets is a slider position.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n{"0: as captured", "1: quarter size, half rate", "2: half width",
                                   "3: full size"};
        for (const MovieFormat::SharingPreset& p : MovieFormat::SharingPresets())
            n.push_back(std::string("HD ") + p.name + " (MP4, 48 kHz)");
        return n;
    }();
    return names;
}

// The extension of the kind of file a compressor writes.
std::string ExtensionFor(Compressor* c) {
    // No compressor found, as for an unknown name, falls back to AVI.
    if (!c)
        return ".avi";
    // Both MPEG kinds share .mpg; every other kind writes AVI.
    switch (c->GetKind()) {
    case Compressor::kMpegSystem:
    case Compressor::kMpegEdit:
        return ".mpg";
    case Compressor::kMp4:
        return ".mp4";
    default:
        return ".avi";
    }
}

} // namespace

// The base keeps the form. movie_ is the document's clip list, bound once here, so it must outlive
// the pane.
MakeMovieFilePane::MakeMovieFilePane(gui::Toolkit& toolkit, gui::Form& form, OrvikApp& app,
                                     CompressorList& compressors)
    : MakeMoviePane(form), toolkit_(toolkit), app_(app), movie_(*app.GetDocument()->GetClipList()),
      compressors_(compressors), session_(compressors) {
    // Each NewRow starts a line of controls. Edits reach ApplyName and ApplySwitches through the
    // callbacks, and the buttons call handlers that return early during a making.
    form.NewRow();
    form.AddText("fileNameLabel", "File name:");
    form.AddField("fileName", std::string(), [this](const std::string& name) { ApplyName(name); });
    form.AddButton("browse", "Browse...", [this] { Browse(); });
    form.NewRow();
    form.AddText("folderLabel", "Folder:");
    form.AddText("folder", std::string());
    form.AddStretch();
    form.NewRow();
    form.AddCheck("includeVideo", "Video", true, [this](bool) { ApplySwitches(); });
    form.AddCheck("includeAudio", "Audio", true, [this](bool) { ApplySwitches(); });
    form.AddButton("options", "Options...", [this] { Options(); });
    form.AddStretch();
    form.NewRow();
    form.AddText("format", std::string());
    form.AddStretch();
    form.NewRow();
    form.AddText("size", std::string());
    form.AddText("free", std::string());
    form.AddStretch();
    form.NewRow();
    form.AddButton("make", "Make Movie", [this] { Make(); });
    form.AddButton("cancel", "Cancel", [this] { CancelMaking(); });
    form.AddButton("playResult", "Play Result", [this] { PlayResult(); });
    form.AddStretch();
    form.NewRow();
    form.AddProgress("progress", kProgressScale);
    form.NewRow();
    form.AddText("status", std::string());
    form.AddStretch();
    // These names let SetVisible show or hide the whole half; the panel's own target choice is not
    // among them.
    controls_ = {"fileNameLabel", "fileName",   "browse",   "folderLabel", "folder", "includeVideo",
                 "includeAudio",  "options",    "format",   "size",        "free",   "make",
                 "cancel",        "playResult", "progress", "status"};
}

MakeMovieFilePane::~MakeMovieFilePane() {
    // The window (and the form) may be gone: only what runs is stopped.
    StopJob();
}

void MakeMovieFilePane::Refresh() {
    // The format is prepared first so the labels below show what the next making would use.
    session_.PrepareFormat(app_.GetSettings(), movie_);
    MovieFormat& f = session_.Format();
    std::string path = f.path;
    // An empty path, or one naming a folder, gets a file name: the project file's stem, else the
    // movie's title, else "Movie". E.g. project "/v/trip.xyz" with path "/out" gives
    // "/out/trip.avi".
    if (path.empty() || std::filesystem::is_directory(path)) {
        // A name of the movie's own in the folder of the last output.
        Movie* movie = app_.GetDocument();
        std::string base = movie && !movie->GetPathName().empty()
                               ? std::filesystem::path(movie->GetPathName()).stem().string()
                           : movie && !movie->GetTitle().empty() ? movie->GetTitle()
                                                                 : std::string("Movie");
        // With no path at all the folder is the default movie folder; a folder path is kept as the
        // folder.
        std::string folder = path.empty() ? Movie::MovieFolder() : path;
        path = (std::filesystem::path(folder) / (base + ".avi")).string();
    }
    f.path = path;
    // folder_ is where a relative name typed later is placed (see ApplyName).
    folder_ = FolderOrHere(path);
    form_.SetText("fileName", NameOf(path));
    form_.SetText("folder", folder_);
    form_.SetValue("includeVideo", f.includeVideo ? 1 : 0);
    form_.SetValue("includeAudio", f.includeAudio ? 1 : 0);
    // E.g. "Uncompressed, 320x240 at <rate>, sound 44100 Hz 16 bits stereo". Any channel count
    // other than 1 reads as stereo.
    std::string text =
        f.includeVideo
            ? (f.videoCompressor.empty() ? std::string("Uncompressed") : f.videoCompressor) + ", " +
                  std::to_string(f.width) + "x" + std::to_string(f.height) + " at " +
                  MovieFormat::RateText(f.rate, f.scale)
            : std::string("No pictures");
    text += f.includeAudio
                ? ", sound " + std::to_string(f.audioRate) + " Hz " + std::to_string(f.audioBits) +
                      " bits " + (f.audioChannels == 1 ? "mono" : "stereo")
                : ", no sound";
    form_.SetText("format", text);
    // A new format makes any measured size stale, so the estimate is shown until the next making
    // finishes.
    knownBytes_ = 0;
    knownDuration_ = -1;
    ShowDisk();
    UpdateButtons();
}

void MakeMovieFilePane::ApplyName(const std::string& typed) {
    // The running job already holds its format, so a typed name is not applied until it ends.
    if (making_)
        return;
    std::string name = typed;
    // Blanks and tabs are trimmed at both ends. An all-blank name becomes empty: find_first_not_of
    // returns npos, and the second find gives npos + 1, which is 0.
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    Settings* settings = app_.GetSettings();
    std::string path;
    // A blank name, or one with no stem such as ".avi", falls back to the output file in the
    // settings, or to the current path without settings. An absolute name is taken whole, and any
    // other is put in folder_.
    if (name.empty() || std::filesystem::path(name).stem().empty())
        path = settings ? settings->GetOutputFile() : session_.Format().path;
    else if (std::filesystem::path(name).is_absolute())
        path = name;
    else
        path = (std::filesystem::path(folder_) / name).string();
    // A name with no extension gets .avi; e.g. "trip" becomes "<folder_>/trip.avi".
    if (FileWriterConnection::ExtensionOf(path).empty())
        path += ".avi";
    session_.Format().path = path;
    // The path goes through the settings so that the Refresh below, which prepares the format from
    // them, keeps it.
    session_.Format().SaveToSettings(settings);
    Refresh();
}

void MakeMovieFilePane::ApplySwitches() {
    if (making_)
        return;
    MovieFormat& f = session_.Format();
    // The check boxes are read back rather than the callback's argument, so one handler serves
    // both.
    f.includeVideo = form_.Value("includeVideo") ? 1 : 0;
    f.includeAudio = form_.Value("includeAudio") ? 1 : 0;
    f.SaveToSettings(app_.GetSettings());
    Refresh();
}

void MakeMovieFilePane::Browse() {
    if (making_)
        return;
    // The dialog opens at the current path. An empty result means it was dismissed, and nothing
    // changes.
    std::string path = UserInterface::Current().ChooseSaveFile(
        OutputPath(), "Movies (*.avi *.mpg *.mp4);;Sound (*.wav)", ".avi");
    if (path.empty())
        return;
    // The folder is taken from the chosen path. ApplyName then takes the absolute path whole, and
    // Refresh derives folder_ again.
    folder_ = FolderOrHere(path);
    ApplyName(path);
}

void MakeMovieFilePane::Options() {
    if (making_)
        return;
    Settings* settings = app_.GetSettings();
    // The dialog edits a copy; the session's format changes only through the settings after OK.
    MovieFormat f = session_.Format();
    std::unique_ptr<gui::Dialog> d = toolkit_.CreateDialog("Make Movie Options", "makeOptions");
    // indexOf gives -1 for a name not in this list, and that value is passed to the choice as its
    // index.
    std::vector<std::string> names = compressors_.Names();
    auto indexOf = [&](const std::string& name) {
        auto it = std::find(names.begin(), names.end(), name);
        return it == names.end() ? -1 : static_cast<int>(it - names.begin());
    };
    const std::vector<std::string>& rates = MovieFormat::RateChoices();
    const std::vector<int32_t>& soundRates = MovieFormat::AudioRateChoices();
    const std::vector<std::pair<int32_t, int32_t>>& soundFormats =
        MovieFormat::AudioFormatChoices();
    std::vector<std::string> soundRateNames, soundFormatNames;
    for (int32_t r : soundRates)
        soundRateNames.push_back(std::to_string(r) + " Hz");
    for (auto [channels, bits] : soundFormats)
        soundFormatNames.push_back(std::string(channels == 1 ? "Mono" : "Stereo") + " " +
                                   std::to_string(bits) + " bits");
    // The rate is matched by its text, so a rate whose text is not in RateChoices gives -1.
    auto rateIndex = [&](const MovieFormat& m) {
        auto it = std::find(rates.begin(), rates.end(), MovieFormat::RateText(m.rate, m.scale));
        return it == rates.end() ? -1 : static_cast<int>(it - rates.begin());
    };
    auto soundRateIndex = [&](const MovieFormat& m) {
        auto it = std::find(soundRates.begin(), soundRates.end(), m.audioRate);
        return it == soundRates.end() ? -1 : static_cast<int>(it - soundRates.begin());
    };
    // A sound format matches only when both the channels and the bits agree.
    auto soundFormatIndex = [&](const MovieFormat& m) {
        for (size_t i = 0; i < soundFormats.size(); ++i)
            if (soundFormats[i].first == m.audioChannels && soundFormats[i].second == m.audioBits)
                return static_cast<int>(i);
        return -1;
    };
    gui::Dialog& form = *d;
    // Puts a format back into the controls after a preset reshapes it.
    auto show = [&](const MovieFormat& m) {
        form.SetValue("compressor", indexOf(m.videoCompressor));
        form.SetValue("width", m.width);
        form.SetValue("height", m.height);
        form.SetValue("rate", rateIndex(m));
        form.SetValue("quality", m.quality);
        form.SetValue("dataRate", m.dataRate);
        form.SetValue("soundRate", soundRateIndex(m));
        form.SetValue("soundFormat", soundFormatIndex(m));
    };
    form.AddText("", "Quality preset:");
    // Starts at the slider position in the settings, or -1 without settings.
    form.AddChoice("preset", PresetNames(), settings ? settings->GetSliderControl() : -1,
                   [&](int preset) {
                       // Without settings there is nothing to shape the format from, so the choice
                       // is ignored.
                       if (!settings || preset < 0)
                           return;
                       // The preset shapes the format as the quality slider
                       // does; the file stays where it is.
                       MakingSession::ApplyPreset(f, *settings, preset);
                       show(f);
                   });
    form.NewRow();
    form.AddText("", "Compressor:");
    form.AddChoice("compressor", names, indexOf(f.videoCompressor), nullptr);
    form.NewRow();
    form.AddText("", "Picture size:");
    // The number fields bound the width and height to 16 through 4096.
    form.AddNumber("width", 16, 4096, f.width, nullptr);
    form.AddText("", "x");
    form.AddNumber("height", 16, 4096, f.height, nullptr);
    form.AddText("", "Pictures per second:");
    form.AddChoice("rate", rates, rateIndex(f), nullptr);
    form.NewRow();
    form.AddText("", "Quality:");
    form.AddSlider("quality", 0, 100, f.quality, nullptr);
    form.AddText("", "Data rate (bytes/s, 0: by quality):");
    form.AddNumber("dataRate", 0, 100000000, f.dataRate, nullptr);
    form.NewRow();
    form.AddText("", "Sound:");
    form.AddChoice("soundRate", soundRateNames, soundRateIndex(f), nullptr);
    form.AddChoice("soundFormat", soundFormatNames, soundFormatIndex(f), nullptr);
    form.NewRow();
    form.AddStretch();
    // RunModal returns the code given to EndModal: 1 for OK, 0 for Cancel.
    form.AddButton("ok", "OK", [&] { form.EndModal(1); });
    form.AddButton("cancelOptions", "Cancel", [&] { form.EndModal(0); });
    // Any result other than 1 discards the edits, including any preset applied to f.
    if (form.RunModal() != 1)
        return;

    // Starts from f, which holds any preset applied, then overwrites each field from the controls.
    // An out-of-range choice leaves that field as it was.
    MovieFormat chosen = f;
    int c = form.Value("compressor");
    if (c >= 0 && c < static_cast<int>(names.size()))
        chosen.SetVideoCompressor(names[c]);
    chosen.width = form.Value("width");
    chosen.height = form.Value("height");
    int r = form.Value("rate");
    if (r >= 0 && r < static_cast<int>(rates.size())) {
        auto [rate, scale] = MovieFormat::ParseRate(rates[r]);
        chosen.rate = rate;
        chosen.scale = scale;
    }
    chosen.quality = form.Value("quality");
    chosen.dataRate = form.Value("dataRate");
    int sr = form.Value("soundRate");
    if (sr >= 0 && sr < static_cast<int>(soundRates.size()))
        chosen.audioRate = soundRates[sr];
    int sf = form.Value("soundFormat");
    if (sf >= 0 && sf < static_cast<int>(soundFormats.size())) {
        chosen.audioChannels = soundFormats[sf].first;
        chosen.audioBits = soundFormats[sf].second;
    }
    // The file's kind follows the compressor chosen (a sound file stays one).
    if (chosen.includeVideo && FileWriterConnection::ExtensionOf(chosen.path) != ".wav") {
        std::filesystem::path p(chosen.path);
        p.replace_extension(ExtensionFor(compressors_.FindByName(chosen.videoCompressor)));
        chosen.path = p.string();
    }
    std::string why;
    // FitToOutput may adjust its argument, so a copy is checked, and the chosen values are saved
    // as the person set them.
    MovieFormat checked = chosen;
    // The third argument is whether the compressor choice's index was not negative.
    if (!FileConformer::FitToOutput(checked, compressors_, c >= 0, why)) {
        Message("These options cannot make a movie: " + why + ".", true);
        return;
    }
    // Only a slider preset is stored as the slider position; an HD preset shapes the format but is
    // not kept.
    if (settings) {
        int preset = form.Value("preset");
        if (preset >= 0 && preset < MakingSession::kSliderPresets)
            settings->SetSliderControl(preset);
    }
    // Saving and then calling Refresh is how the session takes the new options.
    chosen.SaveToSettings(settings);
    Refresh();
}

bool MakeMovieFilePane::ConfirmOverwrite(const std::string& path) {
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(path, ec);
    // A path that does not exist needs no question.
    if (!std::filesystem::exists(st))
        return true;
    // A folder cannot be replaced by the movie, so it is refused outright.
    if (std::filesystem::is_directory(st)) {
        Message(path + " is a folder: choose a file name.", true);
        return false;
    }
    // Only an explicit Yes allows the replacement.
    return UserInterface::Current().MessageBox(NameOf(path) + " exists already.\n\nReplace it?",
                                               kProductName, UserInterface::yesNo,
                                               UserInterface::question) == UserInterface::answerYes;
}

void MakeMovieFilePane::Make() {
    // An empty clip list gives nothing to make, and only one making runs at a time.
    if (making_ || movie_.IsEmpty())
        return;
    // A name typed but not yet confirmed counts.
    if (form_.Text("fileName") != NameOf(OutputPath()))
        ApplyName(form_.Text("fileName"));
    // A copy: FitToOutput may change it, and the job gets this copy.
    MovieFormat format = session_.Format();
    std::string why;
    if (!format.includeVideo && !format.includeAudio) {
        Message("Choose the video, the audio or both to make a movie.", true);
        return;
    }
    // Passes false where the options dialog passes whether a compressor was picked.
    if (!FileConformer::FitToOutput(format, compressors_, false, why)) {
        Message("The movie cannot be made: " + why + ".", true);
        return;
    }
    std::error_code ec;
    // Whether the file was there before the question is passed to the job along with the format.
    const bool existed = std::filesystem::exists(format.path, ec);
    if (!ConfirmOverwrite(format.path)) {
        form_.SetText("status", "Not made: " + NameOf(format.path) + " is as it was.");
        return;
    }
    Movie* movie = app_.GetDocument();
    const std::string project = movie ? movie->GetPathName() : std::string();
    // The session keeps the format as fitted, so Format() shows what is being made.
    session_.Format() = format;
    // Start returns null when it cannot begin, which is reported as an unreadable movie.
    making_ = BackgroundMaking::Start(compressors_, format, movie_, project, existed);
    if (!making_) {
        Message("The movie cannot be made: it could not be read.", true);
        return;
    }
    // The old measured size no longer applies once a new file is being written.
    knownBytes_ = 0;
    knownDuration_ = -1;
    SetProgress("progress", 0);
    form_.SetText("status", "Making " + NameOf(format.path) + "...");
    UpdateButtons();
}

void MakeMovieFilePane::CancelMaking() {
    if (!making_)
        return;
    // Cancel only asks. PollJob sees the finished report and clears making_, and Cancel stays
    // disabled until then.
    making_->Cancel();
    form_.SetText("status", "Cancelling...");
    form_.SetEnabled("cancel", false);
}

void MakeMovieFilePane::StopJob() {
    if (!making_)
        return;
    // Unlike CancelMaking, this waits in Stop and drops the job at once, with no outcome shown.
    making_->Stop();
    making_.reset();
}

void MakeMovieFilePane::PollJob() {
    if (!making_)
        return;
    const BackgroundMaking::Report report = making_->Poll();
    // The path is read here because making_ may be reset below.
    const std::string path = making_->Path();
    if (!report.finished) {
        const bool conforming = report.progress.conforming;
        const Time position = report.progress.position, length = report.progress.length;
        // Guards the division. The position is clamped to the length and the product is taken in
        // 64 bits; e.g. 30 of 120 gives 1000 * 30 / 120 = 250.
        if (length > 0)
            SetProgress("progress", static_cast<int>(static_cast<int64_t>(kProgressScale) *
                                                     std::min(position, length) / length));
        // No pace is shown while the sound is being prepared.
        const std::string pace = conforming ? std::string() : report.progress.PaceText();
        form_.SetText("status", std::string(conforming ? "Preparing the sound: " : "Making: ") +
                                    Clock(position) + " of " + Clock(length) +
                                    (pace.empty() ? std::string() : " (" + pace + ")"));
        // The disk must keep room while the file grows.
        std::string drive;
        // Free space is checked only while writing, not while conforming. On failure the job is
        // stopped at once, and drive names the place reported short.
        if (!conforming && !Conformer::CheckFreeSpace(path, drive, 2000)) {
            StopJob();
            form_.SetText("status", "Stopped: not enough free space on " + drive + ".");
            UpdateButtons();
        }
        return;
    }
    // The duration is read before the job is stopped and destroyed.
    const Time duration = making_->Duration();
    making_->Stop();
    making_.reset();
    const std::string& message = report.message;
    switch (report.outcome) {
    case FileConformer::Outcome::kDone: {
        // The measured size and the duration it belongs to let SizeEstimate report the real size
        // while the movie's end stays the same.
        lastFile_ = path;
        std::error_code ec;
        auto bytes = std::filesystem::file_size(path, ec);
        // A size that cannot be read counts as unknown (0).
        knownBytes_ = ec ? 0 : static_cast<double>(bytes);
        knownDuration_ = duration;
        SetProgress("progress", kProgressScale);
        form_.SetText("status", "Made " + NameOf(path) + ".");
        break;
    }
    case FileConformer::Outcome::kCancelled:
        SetProgress("progress", 0);
        form_.SetText("status", "Cancelled: " + NameOf(path) + " is as it was.");
        break;
    // Any other outcome is a failure; an empty message gets a generic reason.
    default:
        SetProgress("progress", 0);
        form_.SetText("status", "Not made.");
        Message("The movie could not be made: " +
                    (message.empty() ? std::string("the making failed") : message) + ".",
                true);
        break;
    }
    ShowDisk();
    UpdateButtons();
}

void MakeMovieFilePane::PlayResult() {
    // There is nothing to play while a making runs or before any file was made.
    if (making_ || lastFile_.empty())
        return;
    std::error_code ec;
    if (!std::filesystem::exists(lastFile_, ec)) {
        Message(lastFile_ + " is no longer there.", true);
        return;
    }
    // The system's movie player plays it; without one the file is named.
    if (toolkit_.OpenWithSystem(lastFile_)) {
        form_.SetText("status", "Playing " + lastFile_ + " in your movie player.");
        return;
    }
    // knownBytes_ is 0 here if the file's size could not be read.
    Message("The movie is in " + lastFile_ + " (" + Megabytes(knownBytes_) +
                "): open it with the movie player of your choice.",
            false);
}

// Tries three sources in order: the measured size of the last file, then the running job's
// estimate, then the movie's length times the format's bytes per second. actual is true only for
// the first.
double MakeMovieFilePane::SizeEstimate(bool& actual) {
    actual = false;
    // The measured size holds only while the movie's end equals the duration it was made with.
    if (knownBytes_ > 0 && knownDuration_ == movie_.GetEnd()) {
        actual = true;
        return knownBytes_;
    }
    if (making_) {
        const double estimate = making_->Poll().progress.estimate;
        if (estimate > 0)
            return estimate;
    }
    // E.g. 60 s at 500000 bytes per second gives 30000000 bytes, shown as "30.0 MB".
    double seconds = Timecode::ToMilliseconds(movie_.GetEnd()) / 1000.0;
    return seconds * session_.Format().EstimateBytesPerSecond();
}

void MakeMovieFilePane::ShowDisk() {
    // -1 means the free space is unknown.
    freeKilobytes_ = Conformer::FreeKilobytes(OutputPath());
    bool actual = false;
    double size = SizeEstimate(actual);
    form_.SetText("size", std::string(actual ? "Size: " : "Estimated size: ") + Megabytes(size));
    form_.SetText("free", FreeSpaceText(freeKilobytes_));
}

void MakeMovieFilePane::UpdateButtons() {
    const bool making = making_ != nullptr;
    bool actual = false;
    double size = SizeEstimate(actual);
    // The estimate in thousands of bytes must be below the free kilobytes; e.g. 30000000 bytes
    // needs more than 30000 free. Unknown free space (-1) counts as room.
    const bool room = freeKilobytes_ < 0 || size * 0.001 < static_cast<double>(freeKilobytes_);
    // Make needs no running job, a non-empty movie, a positive estimate and room on the disk.
    form_.SetEnabled("make", !making && !movie_.IsEmpty() && size > 0 && room);
    form_.SetEnabled("cancel", making);
    std::error_code ec;
    form_.SetEnabled("playResult",
                     !making && !lastFile_.empty() && std::filesystem::exists(lastFile_, ec));
    for (const char* name : {"fileName", "browse", "includeVideo", "includeAudio", "options"})
        form_.SetEnabled(name, !making);
    // "target" is the panel's choice on the shared form, so the target cannot change during a
    // making.
    form_.SetEnabled("target", !making);
}

void MakeMovieFilePane::Tick() {
    PollJob();
    // Disk and buttons refresh on every tenth tick when idle and on each tick while making. When a
    // job has just ended, PollJob has already refreshed them.
    if (++ticks_ % 10 == 0 || making_) {
        ShowDisk();
        UpdateButtons();
    }
}

} // namespace orvik
