#include "ui/MakeMoviePanel.h"

#include "app/OrvikApp.h"
#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "base/Version.h"
#include "base/WorkerLatch.h"
#include "base/XMemFile.h"
#include "edit/MultiAviPlayer.h"
#include "edit/VideoPlayee.h"
#include "edit/VolumeCommands.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "output/CompressorList.h"
#include "output/FileConformer.h"
#include "output/FileWriterConnection.h"
#include "output/MakeTapeConstraintsCommand.h"
#include "output/PlayerFileGraph.h"
#include "output/SetConformerTypeCommand.h"
#include "output/TapeGroupRenderer.h"
#include "output/VideoConformer.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"
#include "platform/board/BoardPlayer.h"
#include "platform/gui/UserInterface.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace orvik {

namespace {

constexpr int kTickMs = 100;
constexpr int kProgressScale = 1000;

std::string Megabytes(double bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", bytes * 0.000001);
    return text;
}

std::string Clock(Time t) {
    return Timecode::Format(t);
}

std::string FolderOrHere(const std::string& path) {
    std::filesystem::path p(path);
    std::string folder = p.parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

std::string NameOf(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// The movie as it is now, as bytes: the making reads its own copy of it on
// its thread while the person may go on looking at (and changing) the movie.
std::vector<uint8_t> StoreMovie(ClipList& list) {
    try {
        XMemFile out;
        Archive ar(out, Archive::store);
        ar.SetPurpose(Archive::ownMemory);
        list.Serialize(ar);
        ar.Close();
        return out.Bytes();
    } catch (const ArchiveException& e) {
        LogMessage("MakeMoviePanel: the movie cannot be copied: %s\n", e.what());
    } catch (const FileException& e) {
        LogMessage("MakeMoviePanel: the movie cannot be copied: %s\n", e.what());
    }
    return {};
}

// The copy, with clips and assets of its own.
RefPtr<ClipList> LoadMovie(const std::vector<uint8_t>& bytes) {
    try {
        RefPtr<ClipList> copy = new ClipList;
        XMemFile in(bytes.data(), bytes.size());
        Archive ar(in, Archive::load);
        ar.SetPurpose(Archive::ownMemory);
        copy->Serialize(ar);
        ar.Close();
        copy->Relink();
        return copy;
    } catch (const ArchiveException& e) {
        LogMessage("MakeMoviePanel: the movie's copy cannot be read: %s\n", e.what());
    } catch (const FileException& e) {
        LogMessage("MakeMoviePanel: the movie's copy cannot be read: %s\n", e.what());
    }
    return RefPtr<ClipList>();
}

// The picture-size presets of the options, as the quality slider has them.
const std::vector<std::string>& PresetNames() {
    static const std::vector<std::string> names{"0: as captured", "1: quarter size, half rate",
                                                "2: half width", "3: full size"};
    return names;
}

// The extension of the kind of file a compressor writes.
std::string ExtensionFor(Compressor* c) {
    if (!c)
        return ".avi";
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

std::string TapeText(uint32_t id, const std::string& drive) {
    switch (id) {
    case VideoConformer::kTextPreRendering:
        return "Pre-rendering the transitions, titles and mixed sound...";
    case VideoConformer::kTextLoaded:
        return "The board holds the movie: start the recorder, then Play to Tape.";
    case VideoConformer::kTextReady:
        return "Press Start to prepare the movie for tape.";
    case VideoConformer::kTextEmpty:
        return "The movie is empty: there is nothing to put on tape.";
    case VideoConformer::kTextSpaceLow:
        return "Not enough free space on " + drive + ".";
    case VideoConformer::kTextSpaceStopped:
        return "There is not enough free space on " + drive +
               " for the tape's rendered files: the preparation stopped.";
    default:
        return std::string();
    }
}

} // namespace

// A making on its own thread: the file conformer works there over its own
// copy of the movie, as `orvik make-movie` does; the panel reads the
// progress under the lock and asks for a cancel.
struct MakeMoviePanel::Job {
    std::mutex lock;
    std::condition_variable wake;
    bool cancel = false;
    bool finished = false;
    FileConformer::Outcome outcome = FileConformer::Outcome::kBusy;
    std::string message;
    bool conforming = false;
    Time position = 0;
    Time length = 0;
    double estimate = 0;
    std::string path;
    Time duration = 0;
    std::thread thread;

    static void Run(std::shared_ptr<Job> job, CompressorList* compressors, MovieFormat format,
                    std::vector<uint8_t> movie, std::string project, bool overwrite) {
        RefPtr<ClipList> list = LoadMovie(movie);
        if (!list) {
            std::lock_guard<std::mutex> hold(job->lock);
            job->outcome = FileConformer::Outcome::kFailed;
            job->message = "the movie could not be read";
            job->finished = true;
            return;
        }
        FileConformerQX conformer(*compressors, [] { return MakePlayerFileGraph(); });
        conformer.format = format;
        conformer.SetProjectPath(project);
        conformer.SetOverwrite(overwrite);
        // Refused (the output is the project, a folder, short of room):
        // the reason comes back as the outcome.
        conformer.Go(*list);
        while (conformer.GetOutcome() == FileConformer::Outcome::kBusy) {
            {
                std::lock_guard<std::mutex> hold(job->lock);
                if (job->cancel)
                    break;
            }
            conformer.OnProgressTimer();
            double estimate = conformer.state == Conformer::kMaking
                                  ? conformer.GetMaker().EstimateFinalBytes()
                                  : 0.0;
            std::unique_lock<std::mutex> hold(job->lock);
            job->conforming = conformer.state == Conformer::kConforming;
            job->position = conformer.ProgressPosition();
            job->length = conformer.ProgressLength();
            job->estimate = estimate;
            hold.unlock();
            // The desktop's tests hold the making here, with its progress
            // told, to see the window answer while it runs.
            WorkerLatch::Pass("movie.make");
            hold.lock();
            job->wake.wait_for(hold, std::chrono::milliseconds(20), [&] { return job->cancel; });
        }
        if (conformer.GetOutcome() == FileConformer::Outcome::kBusy)
            conformer.Cancel();
        // Nothing of the making may outlive the conformer's teardown.
        list = RefPtr<ClipList>();
        std::lock_guard<std::mutex> hold(job->lock);
        job->outcome = conformer.GetOutcome();
        job->message = conformer.Message();
        job->finished = true;
    }
};

MakeMoviePanel::MakeMoviePanel(gui::Toolkit& toolkit, gui::Frame& frame, OrvikApp& app)
    : toolkit_(toolkit), frame_(frame), app_(app), movie_(*app.GetDocument()->GetClipList()),
      compressors_(std::make_unique<CompressorList>()) {
    compressors_->Fill();
    compressors_->Register();
    file_ = std::make_unique<FileConformerQX>(*compressors_, [] { return MakePlayerFileGraph(); });
    Build();
}

MakeMoviePanel::~MakeMoviePanel() {
    // The window (and the form) may be gone: only what runs is stopped.
    if (timer_)
        toolkit_.StopTimer(timer_);
    StopJob();
    if (tape_) {
        tape_->hooks = VideoConformer::Hooks();
        tape_->Show(false);
        tape_.reset();
    }
    if (board_) {
        board_->Close();
        if (TheServices().playbackDriver == board_.get())
            TheServices().playbackDriver = nullptr;
        board_.reset();
    }
    file_.reset();
    compressors_->Unregister();
}

void MakeMoviePanel::Build() {
    gui::Form& f = frame_.AddForm(gui::Frame::Area::library, "makeMovie");
    form_ = &f;
    f.AddHeading("Make Movie");
    f.AddText("", "Make the movie");
    f.AddChoice("target", {"To a File", "To Tape"}, 0, [this](int i) {
        int32_t type = i == 1 ? SetConformerTypeCommand::kTape : SetConformerTypeCommand::kFile;
        if (type != SetConformerTypeCommand::CurrentType())
            SetConformerTypeCommand(type).Execute();
        FollowTarget();
    });
    f.AddStretch();

    // To a file.
    f.NewRow();
    f.AddText("fileNameLabel", "File name:");
    f.AddField("fileName", std::string(), [this](const std::string& name) { ApplyName(name); });
    f.AddButton("browse", "Browse...", [this] { Browse(); });
    f.NewRow();
    f.AddText("folderLabel", "Folder:");
    f.AddText("folder", std::string());
    f.AddStretch();
    f.NewRow();
    f.AddCheck("includeVideo", "Video", true, [this](bool) { ApplySwitches(); });
    f.AddCheck("includeAudio", "Audio", true, [this](bool) { ApplySwitches(); });
    f.AddButton("options", "Options...", [this] { Options(); });
    f.AddStretch();
    f.NewRow();
    f.AddText("format", std::string());
    f.AddStretch();
    f.NewRow();
    f.AddText("size", std::string());
    f.AddText("free", std::string());
    f.AddStretch();
    f.NewRow();
    f.AddButton("make", "Make Movie", [this] { Make(); });
    f.AddButton("cancel", "Cancel", [this] { CancelMaking(); });
    f.AddButton("playResult", "Play Result", [this] { PlayResult(); });
    f.AddStretch();
    f.NewRow();
    f.AddProgress("progress", kProgressScale);
    f.NewRow();
    f.AddText("status", std::string());
    f.AddStretch();
    fileControls_ = {"fileNameLabel", "fileName",     "browse",       "folderLabel",
                     "folder",        "includeVideo", "includeAudio", "options",
                     "format",        "size",         "free",         "make",
                     "cancel",        "playResult",   "progress",     "status"};

    // To tape.
    f.NewRow();
    f.AddText("tapeStatus", std::string());
    f.AddStretch();
    f.NewRow();
    f.AddText("tapeStepLabel", "Preparing:");
    f.AddProgress("tapeProgress", kProgressScale);
    f.NewRow();
    f.AddButton("tapeStart", "Start", [this] {
        if (tape_)
            tape_->Go();
    });
    f.AddButton("tapeStop", "Stop", [this] {
        if (!tape_)
            return;
        if (playingOut_ && tape_->Playee()) {
            tape_->Playee()->Pause();
            playingOut_ = false;
        }
        tape_->Cancel();
    });
    f.AddButton("playOut", "Play to Tape", [this] { PlayOut(); });
    f.AddCheck("tapeOutput", "Board output", true, [this](bool on) {
        if (!tape_ || !tape_->Playee())
            return;
        MultiAviPlayer& board = tape_->Playee()->Board();
        if (on)
            board.EnableOutput();
        else
            board.DisableOutput();
    });
    f.AddStretch();
    f.NewRow();
    f.AddText("masterVolumeLabel", "Master volume:");
    f.AddSlider("masterVolume", 0, 1000, 500,
                [](int v) { MasterVolumeCommand(static_cast<int32_t>(v)).Execute(); });
    f.NewRow();
    f.AddCheck("tapeConstraints", "Keep scenes where the tape can play them", false,
               [](bool on) { MakeTapeConstraintsCommand(on ? 1 : 0).Execute(); });
    f.AddStretch();
    f.NewRow();
    f.AddText("tapeSize", std::string());
    f.AddText("tapeFree", std::string());
    f.AddStretch();
    tapeControls_ = {"tapeStatus",   "tapeStepLabel",   "tapeProgress", "tapeStart",
                     "tapeStop",     "playOut",         "tapeOutput",   "masterVolumeLabel",
                     "masterVolume", "tapeConstraints", "tapeSize",     "tapeFree"};
    f.NewRow();
    f.AddStretch();
}

// --- Modes and targets -------------------------------------------------------------------------

void MakeMoviePanel::Activate(bool active) {
    if (active == active_) {
        if (active)
            FollowTarget();
        return;
    }
    active_ = active;
    if (active) {
        frame_.ShowForm(*form_);
        shownType_ = -1;
        FollowTarget();
        timer_ = toolkit_.StartTimer(kTickMs, [this] { OnTick(); });
        return;
    }
    if (timer_) {
        toolkit_.StopTimer(timer_);
        timer_ = 0;
    }
    // Leaving the mode stops what it started.
    StopJob();
    ShowTape(false);
    shownType_ = -1;
    frame_.SetStatus(std::string());
}

bool MakeMoviePanel::MayLeave() {
    if (!IsMaking())
        return true;
    UserInterface::Answer answer = UserInterface::Current().MessageBox(
        "The movie is being made. Stop the making?", kProductName, UserInterface::yesNo,
        UserInterface::question);
    if (answer != UserInterface::answerYes)
        return false;
    CancelMaking();
    return true;
}

void MakeMoviePanel::FollowTarget() {
    ShowTarget(SetConformerTypeCommand::CurrentType());
}

void MakeMoviePanel::ShowTarget(int32_t type) {
    if (type != SetConformerTypeCommand::kTape)
        type = SetConformerTypeCommand::kFile;
    if (type == shownType_)
        return;
    const bool tape = type == SetConformerTypeCommand::kTape;
    // A making of the other target stops when the target changes.
    if (tape)
        StopJob();
    shownType_ = type;
    form_->SetValue("target", tape ? 1 : 0);
    for (const std::string& name : fileControls_)
        form_->SetVisible(name, !tape);
    for (const std::string& name : tapeControls_)
        form_->SetVisible(name, tape);
    if (tape) {
        ShowTape(true);
    } else {
        ShowTape(false);
        RefreshFile();
    }
}

bool MakeMoviePanel::IsMaking() const {
    if (job_)
        return true;
    return tape_ && tape_->GetStep() != VideoConformer::hidden &&
           (tape_->GetStep() == VideoConformer::startConforming ||
            tape_->GetStep() == VideoConformer::conforming ||
            tape_->GetStep() == VideoConformer::preRendering || playingOut_);
}

void MakeMoviePanel::SetProgress(const std::string& name, int value) {
    // A bar is told only of a change: each repaint of one costs the toolkit.
    auto it = progressShown_.find(name);
    if (it != progressShown_.end() && it->second == value)
        return;
    progressShown_[name] = value;
    form_->SetValue(name, value);
}

void MakeMoviePanel::Message(const std::string& text, bool error) {
    UserInterface::Current().MessageBox(text, kProductName, UserInterface::ok,
                                        error ? UserInterface::error : UserInterface::information);
}

// --- To a file -----------------------------------------------------------------------------

const MovieFormat& MakeMoviePanel::Format() const {
    return file_->format;
}

std::string MakeMoviePanel::OutputPath() const {
    return file_->format.path;
}

void MakeMoviePanel::RefreshFile() {
    Settings* settings = app_.GetSettings();
    // A first making takes its format from the movie's own clips.
    if (settings && settings->GetMakeFileInitialized() == 0 && !movie_.IsEmpty()) {
        MovieFormat derived;
        derived.LoadFromSettings(settings);
        if (FileConformer::DeriveFormat(movie_, derived.path, derived))
            derived.SaveToSettings(settings);
    }
    file_->Refresh();
    MovieFormat& f = file_->format;
    std::string path = f.path;
    if (path.empty() || std::filesystem::is_directory(path)) {
        // A name of the movie's own in the folder of the last output.
        Movie* movie = app_.GetDocument();
        std::string base = movie && !movie->GetPathName().empty()
                               ? std::filesystem::path(movie->GetPathName()).stem().string()
                           : movie && !movie->GetTitle().empty() ? movie->GetTitle()
                                                                 : std::string("Movie");
        std::string folder = path.empty() ? Movie::MovieFolder() : path;
        path = (std::filesystem::path(folder) / (base + ".avi")).string();
    }
    f.path = path;
    folder_ = FolderOrHere(path);
    form_->SetText("fileName", NameOf(path));
    form_->SetText("folder", folder_);
    form_->SetValue("includeVideo", f.includeVideo ? 1 : 0);
    form_->SetValue("includeAudio", f.includeAudio ? 1 : 0);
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
    form_->SetText("format", text);
    knownBytes_ = 0;
    knownDuration_ = -1;
    ShowDisk();
    UpdateButtons();
}

void MakeMoviePanel::ApplyName(const std::string& typed) {
    if (job_)
        return;
    std::string name = typed;
    name.erase(0, name.find_first_not_of(" \t"));
    name.erase(name.find_last_not_of(" \t") + 1);
    Settings* settings = app_.GetSettings();
    std::string path;
    if (name.empty() || std::filesystem::path(name).stem().empty())
        path = settings ? settings->GetOutputFile() : file_->format.path;
    else if (std::filesystem::path(name).is_absolute())
        path = name;
    else
        path = (std::filesystem::path(folder_) / name).string();
    if (FileWriterConnection::ExtensionOf(path).empty())
        path += ".avi";
    file_->format.path = path;
    file_->format.SaveToSettings(settings);
    RefreshFile();
}

void MakeMoviePanel::ApplySwitches() {
    if (job_)
        return;
    MovieFormat& f = file_->format;
    f.includeVideo = form_->Value("includeVideo") ? 1 : 0;
    f.includeAudio = form_->Value("includeAudio") ? 1 : 0;
    f.SaveToSettings(app_.GetSettings());
    RefreshFile();
}

void MakeMoviePanel::Browse() {
    if (job_)
        return;
    std::string path = UserInterface::Current().ChooseSaveFile(
        OutputPath(), "Movies (*.avi *.mpg *.mp4);;Sound (*.wav)", ".avi");
    if (path.empty())
        return;
    folder_ = FolderOrHere(path);
    ApplyName(path);
}

void MakeMoviePanel::Options() {
    if (job_)
        return;
    Settings* settings = app_.GetSettings();
    MovieFormat f = file_->format;
    std::unique_ptr<gui::Dialog> d = toolkit_.CreateDialog("Make Movie Options", "makeOptions");
    std::vector<std::string> names = compressors_->Names();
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
    auto rateIndex = [&](const MovieFormat& m) {
        auto it = std::find(rates.begin(), rates.end(), MovieFormat::RateText(m.rate, m.scale));
        return it == rates.end() ? -1 : static_cast<int>(it - rates.begin());
    };
    auto soundRateIndex = [&](const MovieFormat& m) {
        auto it = std::find(soundRates.begin(), soundRates.end(), m.audioRate);
        return it == soundRates.end() ? -1 : static_cast<int>(it - soundRates.begin());
    };
    auto soundFormatIndex = [&](const MovieFormat& m) {
        for (size_t i = 0; i < soundFormats.size(); ++i)
            if (soundFormats[i].first == m.audioChannels && soundFormats[i].second == m.audioBits)
                return static_cast<int>(i);
        return -1;
    };
    gui::Dialog& form = *d;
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
    form.AddChoice("preset", PresetNames(), settings ? settings->GetSliderControl() : -1,
                   [&](int preset) {
                       if (!settings || preset < 0)
                           return;
                       // The preset shapes the format as the quality slider
                       // does; the file stays where it is.
                       int32_t kept = settings->GetSliderControl();
                       settings->SetSliderControl(preset);
                       std::string path = f.path;
                       f.ApplyPreset(settings);
                       f.path = path;
                       settings->SetSliderControl(kept);
                       show(f);
                   });
    form.NewRow();
    form.AddText("", "Compressor:");
    form.AddChoice("compressor", names, indexOf(f.videoCompressor), nullptr);
    form.NewRow();
    form.AddText("", "Picture size:");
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
    form.AddButton("ok", "OK", [&] { form.EndModal(1); });
    form.AddButton("cancelOptions", "Cancel", [&] { form.EndModal(0); });
    if (form.RunModal() != 1)
        return;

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
        p.replace_extension(ExtensionFor(compressors_->FindByName(chosen.videoCompressor)));
        chosen.path = p.string();
    }
    std::string why;
    MovieFormat checked = chosen;
    if (!FileConformer::FitToOutput(checked, *compressors_, c >= 0, why)) {
        Message("These options cannot make a movie: " + why + ".", true);
        return;
    }
    if (settings) {
        int preset = form.Value("preset");
        if (preset >= 0 && preset <= 3)
            settings->SetSliderControl(preset);
    }
    chosen.SaveToSettings(settings);
    RefreshFile();
}

bool MakeMoviePanel::ConfirmOverwrite(const std::string& path) {
    std::error_code ec;
    std::filesystem::file_status st = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(st))
        return true;
    if (std::filesystem::is_directory(st)) {
        Message(path + " is a folder: choose a file name.", true);
        return false;
    }
    return UserInterface::Current().MessageBox(NameOf(path) + " exists already.\n\nReplace it?",
                                               kProductName, UserInterface::yesNo,
                                               UserInterface::question) == UserInterface::answerYes;
}

void MakeMoviePanel::Make() {
    if (job_ || movie_.IsEmpty())
        return;
    // A name typed but not yet confirmed counts.
    if (form_->Text("fileName") != NameOf(OutputPath()))
        ApplyName(form_->Text("fileName"));
    MovieFormat format = file_->format;
    std::string why;
    if (!format.includeVideo && !format.includeAudio) {
        Message("Choose the video, the audio or both to make a movie.", true);
        return;
    }
    if (!FileConformer::FitToOutput(format, *compressors_, false, why)) {
        Message("The movie cannot be made: " + why + ".", true);
        return;
    }
    std::error_code ec;
    const bool existed = std::filesystem::exists(format.path, ec);
    if (!ConfirmOverwrite(format.path)) {
        form_->SetText("status", "Not made: " + NameOf(format.path) + " is as it was.");
        return;
    }
    Movie* movie = app_.GetDocument();
    const std::string project = movie ? movie->GetPathName() : std::string();
    file_->format = format;
    std::vector<uint8_t> copy = StoreMovie(movie_);
    if (copy.empty()) {
        Message("The movie cannot be made: it could not be read.", true);
        return;
    }
    auto job = std::make_shared<Job>();
    job->path = format.path;
    job->duration = movie_.GetEnd();
    job->length = movie_.GetEnd();
    job_ = job;
    knownBytes_ = 0;
    knownDuration_ = -1;
    SetProgress("progress", 0);
    form_->SetText("status", "Making " + NameOf(format.path) + "...");
    job->thread =
        std::thread(&Job::Run, job, compressors_.get(), format, std::move(copy), project, existed);
    UpdateButtons();
}

void MakeMoviePanel::CancelMaking() {
    if (!job_)
        return;
    {
        std::lock_guard<std::mutex> hold(job_->lock);
        job_->cancel = true;
    }
    job_->wake.notify_all();
    form_->SetText("status", "Cancelling...");
    form_->SetEnabled("cancel", false);
}

void MakeMoviePanel::StopJob() {
    if (!job_)
        return;
    {
        std::lock_guard<std::mutex> hold(job_->lock);
        job_->cancel = true;
    }
    job_->wake.notify_all();
    if (job_->thread.joinable())
        job_->thread.join();
    job_.reset();
}

void MakeMoviePanel::PollJob() {
    if (!job_)
        return;
    std::shared_ptr<Job> job = job_;
    bool finished = false, conforming = false;
    Time position = 0, length = 0;
    FileConformer::Outcome outcome = FileConformer::Outcome::kBusy;
    std::string message;
    {
        std::lock_guard<std::mutex> hold(job->lock);
        finished = job->finished;
        conforming = job->conforming;
        position = job->position;
        length = job->length;
        outcome = job->outcome;
        message = job->message;
    }
    if (!finished) {
        if (length > 0)
            SetProgress("progress", static_cast<int>(static_cast<int64_t>(kProgressScale) *
                                                     std::min(position, length) / length));
        form_->SetText("status", std::string(conforming ? "Preparing the sound: " : "Making: ") +
                                     Clock(position) + " of " + Clock(length));
        // The disk must keep room while the file grows.
        std::string drive;
        if (!conforming && !Conformer::CheckFreeSpace(job->path, drive, 2000)) {
            StopJob();
            form_->SetText("status", "Stopped: not enough free space on " + drive + ".");
            UpdateButtons();
        }
        return;
    }
    if (job->thread.joinable())
        job->thread.join();
    job_.reset();
    switch (outcome) {
    case FileConformer::Outcome::kDone: {
        lastFile_ = job->path;
        std::error_code ec;
        auto bytes = std::filesystem::file_size(job->path, ec);
        knownBytes_ = ec ? 0 : static_cast<double>(bytes);
        knownDuration_ = job->duration;
        SetProgress("progress", kProgressScale);
        form_->SetText("status", "Made " + NameOf(job->path) + ".");
        break;
    }
    case FileConformer::Outcome::kCancelled:
        SetProgress("progress", 0);
        form_->SetText("status", "Cancelled: " + NameOf(job->path) + " is as it was.");
        break;
    default:
        SetProgress("progress", 0);
        form_->SetText("status", "Not made.");
        Message("The movie could not be made: " +
                    (message.empty() ? std::string("the making failed") : message) + ".",
                true);
        break;
    }
    ShowDisk();
    UpdateButtons();
}

void MakeMoviePanel::PlayResult() {
    if (job_ || lastFile_.empty())
        return;
    std::error_code ec;
    if (!std::filesystem::exists(lastFile_, ec)) {
        Message(lastFile_ + " is no longer there.", true);
        return;
    }
    Message("The movie is in " + lastFile_ + " (" + Megabytes(knownBytes_) +
                "): open it with the movie player of your choice.",
            false);
}

double MakeMoviePanel::SizeEstimate(bool& actual) {
    actual = false;
    if (knownBytes_ > 0 && knownDuration_ == movie_.GetEnd()) {
        actual = true;
        return knownBytes_;
    }
    if (job_) {
        std::lock_guard<std::mutex> hold(job_->lock);
        if (job_->estimate > 0)
            return job_->estimate;
    }
    double seconds = Timecode::ToMilliseconds(movie_.GetEnd()) / 1000.0;
    return seconds * file_->format.EstimateBytesPerSecond();
}

void MakeMoviePanel::ShowDisk() {
    freeKilobytes_ = Conformer::FreeKilobytes(OutputPath());
    bool actual = false;
    double size = SizeEstimate(actual);
    form_->SetText("size", std::string(actual ? "Size: " : "Estimated size: ") + Megabytes(size));
    form_->SetText("free", freeKilobytes_ < 0
                               ? std::string("Free space: unknown")
                               : "Free space: " + Megabytes(freeKilobytes_ * 1000.0));
}

void MakeMoviePanel::UpdateButtons() {
    const bool making = job_ != nullptr;
    bool actual = false;
    double size = SizeEstimate(actual);
    const bool room = freeKilobytes_ < 0 || size * 0.001 < static_cast<double>(freeKilobytes_);
    form_->SetEnabled("make", !making && !movie_.IsEmpty() && size > 0 && room);
    form_->SetEnabled("cancel", making);
    std::error_code ec;
    form_->SetEnabled("playResult",
                      !making && !lastFile_.empty() && std::filesystem::exists(lastFile_, ec));
    for (const char* name : {"fileName", "browse", "includeVideo", "includeAudio", "options"})
        form_->SetEnabled(name, !making);
    form_->SetEnabled("target", !making);
}

void MakeMoviePanel::OnTick() {
    // A message box shown from here runs the event loop: no second tick
    // meanwhile.
    if (inTick_ || !active_)
        return;
    inTick_ = true;
    ++ticksHandled_;
    // The target may have changed by undo or redo.
    FollowTarget();
    if (shownType_ == SetConformerTypeCommand::kTape) {
        TapeTick();
    } else {
        PollJob();
        if (++ticks_ % 10 == 0 || job_) {
            ShowDisk();
            UpdateButtons();
        }
    }
    inTick_ = false;
}

// --- To tape -------------------------------------------------------------------------------

void MakeMoviePanel::ShowTape(bool visible) {
    if (!visible) {
        if (tape_) {
            if (playingOut_ && tape_->Playee())
                tape_->Playee()->Pause();
            playingOut_ = false;
            tape_->Show(false);
        }
        if (board_) {
            board_->Close(); // the stand-in's recording is finished
            if (TheServices().playbackDriver == board_.get())
                TheServices().playbackDriver = nullptr;
            board_.reset();
        }
        return;
    }
    if (!tape_) {
        Settings* settings = app_.GetSettings();
        std::string folder = settings ? settings->GetCaptureFolder() : std::string();
        std::error_code ec;
        if (folder.empty() || !std::filesystem::is_directory(folder, ec))
            folder = Movie::MovieFolder();
        tapeFolder_ = folder;
        CompressorList* compressors = compressors_.get();
        tape_ = std::make_unique<VideoConformer>(
            movie_, playerLock_,
            [compressors](const MovieFormat& f) {
                return std::make_unique<TapeGroupRenderer>(f, *compressors,
                                                           [] { return MakePlayerFileGraph(); });
            },
            folder);
        VideoConformer::Hooks& h = tape_->hooks;
        h.status = [this](uint32_t text, bool) {
            form_->SetText("tapeStatus", TapeText(text, std::string()));
        };
        h.buttons = [this](bool start, bool stop) {
            form_->SetEnabled("tapeStart", start);
            form_->SetEnabled("tapeStop", stop);
        };
        h.prompt = [this](uint32_t text, const std::string& drive) {
            Message(TapeText(text, drive), true);
        };
        h.showPosition = [](Time) {};
        h.setPlayee = [this](VideoPlayee* playee) {
            form_->SetEnabled("playOut", playee != nullptr);
            form_->SetEnabled("tapeOutput", playee != nullptr);
        };
        h.slider = [this](int32_t level) { form_->SetValue("masterVolume", level); };
    }
    form_->SetEnabled("playOut", false);
    form_->SetEnabled("tapeOutput", false);
    form_->SetValue("tapeOutput", 1);
    SetProgress("tapeProgress", 0);
    Settings* settings = app_.GetSettings();
    form_->SetValue("tapeConstraints", settings && settings->GetMakeTapeConstraints() ? 1 : 0);
    playedOut_ = false;
    playingOut_ = false;
    tape_->Show(true);
    // The board's stand-in, at the tape's size, rate and sound, unless a
    // board is there.
    if (!TheServices().playbackDriver) {
        const MovieFormat& f = tape_->format;
        BoardPlayer::Options o;
        if (f.width > 0 && f.height > 0) {
            o.width = f.width;
            o.height = f.height;
        }
        o.rate = f.rate > 0 ? f.rate : o.rate;
        o.soundRate = f.audioRate;
        o.soundBits = f.audioBits;
        o.soundChannels = f.audioChannels;
        if (const char* record = std::getenv("ORVIK_TAPE_RECORD"); record && *record) {
            o.recordPath = record;
            // No one watches a recording to a file: as fast as it can.
            o.fast = true;
        }
        board_ = std::make_unique<BoardPlayer>(o);
        TheServices().playbackDriver = board_.get();
    }
    TapeTick();
}

void MakeMoviePanel::TapeTick() {
    if (!tape_)
        return;
    ++tapeTicks_;
    // The step machine every 500 ms, the disk every second, the meter every
    // 100 ms, as the tape panel's timers go.
    if (tapeTicks_ % 5 == 0)
        tape_->OnTimer(VideoConformer::kStepTimer);
    if (tapeTicks_ % 10 == 0)
        tape_->OnTimer(VideoConformer::kDiskTimer);
    tape_->OnTimer(VideoConformer::kMeterTimer);
    if (!tape_)
        return;
    const int32_t step = tape_->GetStep();
    Time done = 0, total = 0;
    if (step == VideoConformer::conforming) {
        done = tape_->conformedTime;
        total = tape_->conformTotal;
        form_->SetText("tapeStepLabel", "Preparing the sound:");
    } else if (step == VideoConformer::preRendering && tape_->Maker()) {
        done = tape_->Maker()->GetDoneProgress();
        total = tape_->Maker()->GetRenderTotal();
        form_->SetText("tapeStepLabel", "Pre-rendering:");
    } else if (step == VideoConformer::ready) {
        done = total = 1;
        form_->SetText("tapeStepLabel", playingOut_ ? "Playing to tape:" : "Ready:");
    }
    SetProgress("tapeProgress", total > 0 ? static_cast<int>(static_cast<int64_t>(kProgressScale) *
                                                             std::min(done, total) / total)
                                          : 0);
    if (!tape_->Problem().empty() && step == VideoConformer::idle)
        form_->SetText("tapeStatus", "Not ready: " + tape_->Problem() + ".");
    if (playingOut_ && tape_->Playee() && tape_->Playee()->Poll()) {
        playingOut_ = false;
        playedOut_ = true;
        form_->SetText("tapeStatus", "The movie was played to tape to its end.");
    }
    if (tapeTicks_ % 10 == 1) {
        double bytes =
            tape_->EstimateConformBytes() + (tape_->Maker() ? tape_->Maker()->RenderBytes() : 0.0);
        form_->SetText("tapeSize", "To render: " + Megabytes(bytes));
        int64_t free = Conformer::FreeKilobytes(tapeFolder_);
        form_->SetText("tapeFree", free < 0 ? std::string("Free space: unknown")
                                            : "Free space: " + Megabytes(free * 1000.0));
    }
}

void MakeMoviePanel::PlayOut() {
    if (!tape_ || tape_->GetStep() != VideoConformer::ready || !tape_->Playee())
        return;
    VideoPlayee* playee = tape_->Playee();
    playee->Seek(0);
    playee->Play();
    playingOut_ = true;
    playedOut_ = false;
    form_->SetText("tapeStatus", "Playing the movie to tape...");
}

} // namespace orvik
