#include "cli/CliCommand.h"

#include "base/Settings.h"
#include "base/Timecode.h"
#include "cli/HeadlessRun.h"
#include "cli/JsonOutput.h"
#include "cli/MakeTape.h"
#include "edit/EditScript.h"
#include "edit/Questions.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/MovieFormat.h"
#include "output/CompressorList.h"
#include "output/FileConformer.h"
#include "output/FileWriterConnection.h"
#include "output/PlayerFileGraph.h"
#include "platform/json/Json.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <iterator>
#include <thread>

namespace orvik {

namespace {

void PrintHelp() {
    printf("Usage: orvik make-movie [OPTIONS] PROJECT OUTPUT\n"
           "       orvik make-movie --list-compressors [--json]\n"
           "       orvik make-movie --tape [--record FILE] [--segments] PROJECT\n\n"
           "Makes the movie of a project into a file, as the Make Movie mode does: the\n"
           "movie plays through the engine's graph into the file writer. OUTPUT is an\n"
           ".avi, .mpg (MPEG-1 system stream), .mp4 (H.264 and AAC) or .wav (sound\n"
           "only) file. The file is written beside OUTPUT and takes its name when it\n"
           "is complete: a failed or cancelled making (Ctrl+C) leaves OUTPUT as it was.\n"
           "The format is the one Make Movie keeps in the settings (on a first making,\n"
           "the size, rate and sound of the movie's own clips); the options change it\n"
           "for this making only.\n\n"
           "  --preset N           quality preset 0-3 of the Make Movie slider\n"
           "  --compressor NAME    a video compressor as --list-compressors names it\n"
           "  --list-compressors   list the video compressors and exit\n"
           "  --size WxH           picture size\n"
           "  --rate R             pictures per second (30, 25, 29.97)\n"
           "  --quality Q          picture quality 0-100\n"
           "  --data-rate B        bytes per second of the pictures (0: by quality)\n"
           "  --audio RATE:BITS:CH sound format, such as 22050:16:2\n"
           "  --no-video, --no-audio   leave the pictures or the sound out\n"
           "  --from T, --to T     the stretch to make (--to exclusive), as orvik edit\n"
           "                       reads times\n"
           "  --force              replace an existing OUTPUT\n"
           "  --dry-run            check everything and print what would be made\n"
           "  --allow-missing      make the movie even when media files are missing\n"
           "                       (black and silence there); without it the\n"
           "                       making is refused, naming each missing file\n"
           "  --json               print the result as JSON\n\n"
           "Progress goes to standard error once a second; the result to standard\n"
           "output. Exit status 0 when the file is made, 1 on failure, 130 when\n"
           "cancelled.\n");
}

bool ParseInt(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        return false;
    out = v;
    return true;
}

std::string RateText(const MovieFormat& f) {
    return f.scale == 1 ? std::to_string(f.rate) : MovieFormat::RateText(f.rate, f.scale);
}

std::string SizeText(double bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

std::string Clock(Time t) {
    return Timecode::FormatTimecode(t, Timecode::GetFramesPerSecond(), true);
}

int RunMakeMovie(const std::vector<std::string>& args) {
    CliWatchStopSignals();
    if (std::find(args.begin(), args.end(), "--tape") != args.end()) {
        std::vector<std::string> rest;
        std::copy_if(args.begin(), args.end(), std::back_inserter(rest),
                     [](const std::string& a) { return a != "--tape"; });
        return RunMakeTape(rest);
    }
    if (CliWantsHelp(args)) {
        PrintHelp();
        return 0;
    }
    bool list = false, json = false, force = false, dryRun = false, noVideo = false,
         noAudio = false, allowMissing = false;
    std::string preset, compressor, size, rate, quality, dataRate, audio, from, to;
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size())
                return false;
            out = args[++i];
            return true;
        };
        bool ok = true;
        if (a == "--list-compressors")
            list = true;
        else if (a == "--json")
            json = true;
        else if (a == "--force")
            force = true;
        else if (a == "--dry-run")
            dryRun = true;
        else if (a == "--allow-missing")
            allowMissing = true;
        else if (a == "--no-video")
            noVideo = true;
        else if (a == "--no-audio")
            noAudio = true;
        else if (a == "--preset")
            ok = value(preset);
        else if (a == "--compressor")
            ok = value(compressor);
        else if (a == "--size")
            ok = value(size);
        else if (a == "--rate")
            ok = value(rate);
        else if (a == "--quality")
            ok = value(quality);
        else if (a == "--data-rate")
            ok = value(dataRate);
        else if (a == "--audio")
            ok = value(audio);
        else if (a == "--from")
            ok = value(from);
        else if (a == "--to")
            ok = value(to);
        else if (a.size() > 1 && a[0] == '-')
            return CliFail("make-movie: unknown option " + a);
        else
            operands.push_back(a);
        if (!ok)
            return CliFail("make-movie: " + a + " needs a value");
    }

    CompressorList compressors;
    if (list) {
        if (!operands.empty())
            return CliFail("make-movie: --list-compressors takes no files");
        if (json) {
            Json names = Json::Array();
            for (const std::string& n : compressors.Names())
                names.Push(n);
            PrintJson(Json::Object({{"compressors", names}}));
        } else {
            for (const std::string& n : compressors.Names())
                printf("%s\n", n.c_str());
        }
        return 0;
    }
    if (operands.size() != 2)
        return CliFail("make-movie takes a project and an output file (orvik make-movie --help)");
    if (noVideo && noAudio)
        return CliFail("make-movie: --no-video and --no-audio leave nothing to make");

    std::error_code ec;
    auto absolute = [&](const std::string& p) {
        std::filesystem::path a = std::filesystem::absolute(p, ec);
        return ec ? p : a.lexically_normal().string();
    };
    const std::string project = absolute(operands[0]);
    const std::string output = absolute(operands[1]);
    const std::string ext = FileWriterConnection::ExtensionOf(output);
    if (ext != ".avi" && ext != ".mpg" && ext != ".mp4" && ext != ".wav")
        return CliFail("make-movie: OUTPUT must be an .avi, .mpg, .mp4 or .wav file");
    if (ext == ".wav" && noAudio)
        return CliFail("make-movie: a .wav file holds sound only; --no-audio leaves nothing");

    HeadlessRun run;
    if (!run.Started())
        return 1;
    OrvikApp& app = run.App();
    Movie* movie = app.GetDocument();
    Settings* settings = app.GetSettings();
    if (!movie || !settings)
        return CliFail("make-movie: the application has no document");
    if (!OpenProjectFile(*movie, project))
        return CliFail("cannot open " + operands[0] + ": " + movie->LastError());
    ClipList* clips = movie->GetClipList();
    if (!clips || clips->IsEmpty())
        return CliFail("make-movie: the movie of " + operands[0] + " is empty");
    if (!CliCheckMedia(clips->MissingFiles(), "make-movie", allowMissing))
        return 1;

    compressors.Register();
    FileConformerQX conformer(compressors, [] { return MakePlayerFileGraph(); });
    // A first making takes its format from the movie's own clips.
    if (settings->GetMakeFileInitialized() == 0) {
        MovieFormat derived;
        derived.LoadFromSettings(settings);
        if (FileConformer::DeriveFormat(*clips, output, derived))
            derived.SaveToSettings(settings);
    }
    conformer.Refresh();
    MovieFormat& f = conformer.format;

    long n = 0;
    if (!preset.empty()) {
        if (!ParseInt(preset, 0, 3, n))
            return CliFail("make-movie: --preset takes 0, 1, 2 or 3");
        int32_t kept = settings->GetSliderControl();
        settings->SetSliderControl(static_cast<int32_t>(n));
        f.ApplyPreset(settings);
        settings->SetSliderControl(kept);
    }
    if (!compressor.empty()) {
        if (!compressors.FindByName(compressor))
            return CliFail("make-movie: no video compressor \"" + compressor +
                           "\" (orvik make-movie --list-compressors)");
        f.SetVideoCompressor(compressor);
    }
    if (!size.empty()) {
        long w = 0, h = 0;
        size_t x = size.find('x');
        if (x == std::string::npos || !ParseInt(size.substr(0, x), 16, 4096, w) ||
            !ParseInt(size.substr(x + 1), 16, 4096, h))
            return CliFail("make-movie: --size takes WxH, such as 720x480");
        f.width = static_cast<int32_t>(w);
        f.height = static_cast<int32_t>(h);
    }
    if (!rate.empty()) {
        auto [r, s] = MovieFormat::ParseRate(rate);
        if (r <= 0 || s <= 0 || static_cast<double>(r) / s > 120)
            return CliFail("make-movie: --rate takes pictures per second, such as 25 or 29.97");
        f.rate = r;
        f.scale = s;
    }
    if (!quality.empty()) {
        if (!ParseInt(quality, 0, 100, n))
            return CliFail("make-movie: --quality takes 0 to 100");
        f.quality = static_cast<int32_t>(n);
    }
    if (!dataRate.empty()) {
        if (!ParseInt(dataRate, 0, 100000000, n))
            return CliFail("make-movie: --data-rate takes bytes per second");
        f.dataRate = static_cast<int32_t>(n);
    }
    if (!audio.empty()) {
        long r = 0, b = 0, c = 0;
        size_t p1 = audio.find(':'), p2 = p1 == std::string::npos ? p1 : audio.find(':', p1 + 1);
        if (p2 == std::string::npos || !ParseInt(audio.substr(0, p1), 8000, 48000, r) ||
            !ParseInt(audio.substr(p1 + 1, p2 - p1 - 1), 8, 16, b) || (b != 8 && b != 16) ||
            !ParseInt(audio.substr(p2 + 1), 1, 2, c))
            return CliFail("make-movie: --audio takes RATE:BITS:CHANNELS, such as 22050:16:2");
        f.audioRate = static_cast<int32_t>(r);
        f.audioBits = static_cast<int32_t>(b);
        f.audioChannels = static_cast<int32_t>(c);
    }
    std::string error;
    f.includeVideo = noVideo || ext == ".wav" ? 0 : 1;
    f.includeAudio = noAudio ? 0 : 1;
    f.path = output;

    // The kind of file follows the name: the compressor must write it.
    if (!FileConformer::FitToOutput(f, compressors, !compressor.empty(), error))
        return CliFail("make-movie: " + error);

    Time start = 0, end = clips->GetEnd();
    if (!from.empty() && !ParseScriptTime(from, false, start, error))
        return CliFail("make-movie: --from: " + error);
    if (!to.empty() && !ParseScriptTime(to, false, end, error))
        return CliFail("make-movie: --to: " + error);
    if (end > clips->GetEnd())
        end = clips->GetEnd();
    if (start >= end)
        return CliFail("make-movie: nothing to make between " + Clock(start) + " and " +
                       Clock(end));

    conformer.SetProjectPath(project);
    conformer.SetOverwrite(force);
    std::string container = !f.includeVideo && ext == ".wav" ? "wav"
                            : ext == ".mpg"                  ? "mpeg"
                                                             : ext.substr(1);
    auto soundText = [&]() -> std::string {
        if (!f.includeAudio)
            return "none";
        std::string codec = container == "mpeg" ? "MP2" : container == "mp4" ? "AAC" : "PCM";
        return codec + " " + std::to_string(f.audioRate) + " Hz " + std::to_string(f.audioBits) +
               " bits " + std::to_string(f.audioChannels) +
               (f.audioChannels == 1 ? " channel" : " channels");
    };
    Time length = end - start;
    auto printResult = [&](int64_t frames, int64_t bytes) {
        if (json) {
            Json j;
            j["path"] = output;
            j["container"] = container;
            j["compressor"] = f.includeVideo
                                  ? Json(f.videoCompressor.empty() ? std::string("(uncompressed)")
                                                                   : f.videoCompressor)
                                  : Json();
            j["width"] = f.includeVideo ? Json(f.width) : Json();
            j["height"] = f.includeVideo ? Json(f.height) : Json();
            j["rate"] = RateText(f);
            j["frames"] = frames;
            j["sound"] = soundText();
            j["bytes"] = bytes;
            j["dryRun"] = dryRun;
            PrintJson(j);
        } else {
            printf("%s\n  container  %s\n", output.c_str(), container.c_str());
            if (f.includeVideo)
                printf("  compressor %s\n  size       %dx%d\n",
                       f.videoCompressor.empty() ? "(uncompressed)" : f.videoCompressor.c_str(),
                       f.width, f.height);
            printf("  rate       %s\n  frames     %lld\n  sound      %s\n  bytes      %lld\n",
                   RateText(f).c_str(), static_cast<long long>(frames), soundText().c_str(),
                   static_cast<long long>(bytes));
        }
    };
    // Pictures the stretch makes at the format's rate.
    auto expectedFrames = [&]() -> int64_t {
        double seconds =
            static_cast<double>(Timecode::ToMediaTime(length)) / Timecode::kUnitsPerSecond;
        return static_cast<int64_t>(seconds * f.rate / f.scale + 0.5);
    };

    if (dryRun) {
        if (!conformer.CheckOutput(*clips, error))
            return CliFail("make-movie: " + error);
        printResult(expectedFrames(),
                    static_cast<int64_t>(f.EstimateBytesPerSecond() *
                                         Timecode::ToMilliseconds(length) / 1000.0));
        return run.Finish();
    }

    auto cancelled = [&] {
        fprintf(stderr, "orvik: make-movie: cancelled; %s is as it was\n", operands[1].c_str());
        run.Finish(1);
        return 130;
    };
    if (CliStopSignal() != 0)
        return cancelled();
    if (!conformer.Go(*clips, start, end))
        return CliFail("make-movie: " + conformer.Message());
    auto nextReport = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (conformer.GetOutcome() == FileConformer::Outcome::kBusy) {
        if (CliStopSignal() != 0) {
            conformer.Cancel();
            break;
        }
        conformer.OnProgressTimer();
        auto now = std::chrono::steady_clock::now();
        if (now >= nextReport && conformer.GetOutcome() == FileConformer::Outcome::kBusy) {
            nextReport = now + std::chrono::seconds(1);
            Time done = conformer.ProgressPosition();
            Time total = conformer.ProgressLength();
            double estimate = conformer.GetMaker().EstimateFinalBytes();
            if (estimate <= 0)
                estimate = f.EstimateBytesPerSecond() * Timecode::ToMilliseconds(length) / 1000.0;
            fprintf(stderr, "making %s / %s  %3d%%  about %s\n", Clock(done).c_str(),
                    Clock(total).c_str(), total > 0 ? static_cast<int>(100LL * done / total) : 0,
                    SizeText(estimate).c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    switch (conformer.GetOutcome()) {
    case FileConformer::Outcome::kDone:
        break;
    case FileConformer::Outcome::kCancelled:
        return cancelled();
    default:
        return CliFail("make-movie: " + conformer.Message());
    }
    int64_t frames = expectedFrames();
    if (f.includeVideo) {
        RefPtr<MediaFile> made = OpenMediaFile(output, MediaFile::kindVideo, 0);
        if (made && made->IsOpen())
            frames = made->GetSampleCount();
        made = RefPtr<MediaFile>();
        ReleaseMediaFiles();
    }
    std::error_code sizeError;
    auto bytes = std::filesystem::file_size(output, sizeError);
    printResult(frames, sizeError ? 0 : static_cast<int64_t>(bytes));
    return run.Finish();
}

const CliCommandRegistrar registrar{
    {"make-movie",
     "make-movie [--preset N] [--compressor NAME] [--list-compressors] [--size WxH] [--rate R] "
     "[--quality Q] [--data-rate B] [--audio RATE:BITS:CH] [--no-video] [--no-audio] [--from T] "
     "[--to T] [--force] [--dry-run] [--allow-missing] [--json] PROJECT OUTPUT | --tape "
     "[--record FILE] "
     "[--segments] PROJECT",
     "make the movie of a project into an AVI, MPEG, MP4 or wave file", &RunMakeMovie}};

} // namespace

} // namespace orvik
