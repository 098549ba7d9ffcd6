/*
 * Makes a project's movie into an AVI, MPEG, MP4 or wave file from the command line. RunMakeMovie
 * hands --tape runs to RunMakeTape, reads the options into a Request, and checks operands and the
 * output extension before starting the core. OpenMovieToMake starts the core, opens the project
 * and checks its media. A MakingSession prepares the format from the settings and clips,
 * ApplyFormatOptions overrides it option by option, and FitToOutput matches the compressor to the
 * file kind. A dry run only checks and estimates; otherwise the session starts, Follow reports
 * progress until it ends, and Made prints the result.
 */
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
#include "media/MediaTrouble.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/MovieFormat.h"
#include "output/CompressorList.h"
#include "output/FileConformer.h"
#include "output/FileWriterConnection.h"
#include "output/MakingSession.h"
#include "platform/json/Json.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iterator>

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
           "  --preset N           quality preset 0-3 of the Make Movie slider, or one\n"
           "                       for sharing in HD (H.264 and AAC at 48 kHz):\n"
           "                       720p25, 720p30, 720p50, 720p60, 1080p25, ... 1080p60\n"
           "  --compressor NAME    a video compressor as --list-compressors names it\n"
           "  --list-compressors   list the video compressors and exit\n"
           "  --size WxH           picture size\n"
           "  --rate R             pictures per second (30, 25, 29.97, 50, 60)\n"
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
           "  --render-all         render every picture: without it, a motion-JPEG\n"
           "                       AVI takes the pictures of scenes that play\n"
           "                       untouched (their own size, rate and layout,\n"
           "                       nothing over them) from their files as they are\n"
           "  --json               print the result as JSON\n\n"
           "Progress goes to standard error once a second; the result to standard\n"
           "output. Exit status 0 when the file is made, 1 on failure, 130 when\n"
           "cancelled.\n");
}

// Parses a whole base-10 integer within low..high inclusive. Empty text, trailing characters or
// overflow (errno) fail, so "12x" and "99999999999999999999" are refused, and "-1" fails for a low
// of 0.
bool ParseInt(const std::string& text, long low, long high, long& out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || v < low || v > high)
        return false;
    out = v;
    return true;
}

// A whole-number rate (scale 1) prints as the integer, such as 25; any other rate is left to
// MovieFormat::RateText.
std::string RateText(const MovieFormat& f) {
    return f.scale == 1 ? std::to_string(f.rate) : MovieFormat::RateText(f.rate, f.scale);
}

// Decimal megabytes with one decimal place: 2500000 bytes gives "2.5 MB".
std::string SizeText(double bytes) {
    char text[32];
    snprintf(text, sizeof text, "%.1f MB", bytes / 1e6);
    return text;
}

// A movie time as a timecode at Timecode's current frames per second.
std::string Clock(Time t) {
    return Timecode::FormatTimecode(t, Timecode::GetFramesPerSecond(), true);
}

// What the command line asks of a making.
struct Request {
    // Each switch stays false and each value empty until its option is given; later code takes an
    // empty value to mean the option is absent.
    bool list = false, json = false, force = false, dryRun = false, noVideo = false,
         noAudio = false, allowMissing = false, renderAll = false;
    std::string preset, compressor, size, rate, quality, dataRate, audio, from, to;
    std::vector<std::string> operands;
};

// Declares every make-movie option and fills r. A value in the answer is the status the command
// ends with, for help or a refusal. No value means go on, with the operands left in r.operands.
std::optional<int> ParseRequest(const std::vector<std::string>& args, Request& r) {
    return CliOptions("make-movie")
        .Help(&PrintHelp)
        .Switch("--list-compressors", r.list)
        .Switch("--json", r.json)
        .Switch("--force", r.force)
        .Switch("--dry-run", r.dryRun)
        .Switch("--allow-missing", r.allowMissing)
        .Switch("--render-all", r.renderAll)
        .Switch("--no-video", r.noVideo)
        .Switch("--no-audio", r.noAudio)
        .Value("--preset", r.preset)
        .Value("--compressor", r.compressor)
        .Value("--size", r.size)
        .Value("--rate", r.rate)
        .Value("--quality", r.quality)
        .Value("--data-rate", r.dataRate)
        .Value("--audio", r.audio)
        .Value("--from", r.from)
        .Value("--to", r.to)
        .Parse(args, r.operands);
}

int ListCompressors(CompressorList& compressors, const Request& r) {
    // Runs before the core starts; file operands are refused because listing makes nothing.
    if (!r.operands.empty())
        return CliFail("make-movie: --list-compressors takes no files");
    if (r.json) {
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

// "720p25, 720p30, ...".
std::string SharingPresetNames() {
    std::string names;
    for (const MovieFormat::SharingPreset& p : MovieFormat::SharingPresets())
        names += (names.empty() ? "" : ", ") + std::string(p.name);
    return names;
}

// The options that change the format, in their order: the refusal of the
// first one that is wrong, else empty.
std::string ApplyFormatOptions(const Request& r, MovieFormat& f, SettingsBase& settings,
                               CompressorList& compressors) {
    // n is shared by the preset, quality and data-rate steps. The preset comes first, so every
    // later option overrides what it set.
    long n = 0;
    if (!r.preset.empty()) {
        const auto& sharing = MovieFormat::SharingPresets();
        auto named = std::find_if(sharing.begin(), sharing.end(),
                                  [&](const auto& p) { return r.preset == p.name; });
        // A sharing preset's number follows the slider presets: the first name in SharingPresets
        // becomes kSliderPresets, the second kSliderPresets + 1. Any other text must be a slider
        // number from 0 to kSliderPresets - 1.
        if (named != sharing.end())
            n = MakingSession::kSliderPresets + (named - sharing.begin());
        else if (!ParseInt(r.preset, 0, MakingSession::kSliderPresets - 1, n))
            return "--preset takes 0, 1, 2 or 3, or one for sharing: " + SharingPresetNames();
        MakingSession::ApplyPreset(f, settings, static_cast<int32_t>(n));
    }
    if (!r.compressor.empty()) {
        if (!compressors.FindByName(r.compressor))
            return "no video compressor \"" + r.compressor +
                   "\" (orvik make-movie --list-compressors)";
        f.SetVideoCompressor(r.compressor);
    }
    if (!r.size.empty()) {
        long w = 0, h = 0;
        // Splits at the first x and bounds each side to 16..4096: "720x480" gives 720 by 480,
        // while "720x" fails because the height is empty.
        size_t x = r.size.find('x');
        if (x == std::string::npos || !ParseInt(r.size.substr(0, x), 16, 4096, w) ||
            !ParseInt(r.size.substr(x + 1), 16, 4096, h))
            return "--size takes WxH, such as 720x480";
        f.width = static_cast<int32_t>(w);
        f.height = static_cast<int32_t>(h);
    }
    if (!r.rate.empty()) {
        auto [rate, scale] = MovieFormat::ParseRate(r.rate);
        // Refused when either part is not positive, or when the rate divided by the scale passes
        // 120 pictures per second.
        if (rate <= 0 || scale <= 0 || static_cast<double>(rate) / scale > 120)
            return "--rate takes pictures per second, such as 25 or 29.97";
        f.rate = rate;
        f.scale = scale;
    }
    if (!r.quality.empty()) {
        if (!ParseInt(r.quality, 0, 100, n))
            return "--quality takes 0 to 100";
        f.quality = static_cast<int32_t>(n);
    }
    if (!r.dataRate.empty()) {
        if (!ParseInt(r.dataRate, 0, 100000000, n))
            return "--data-rate takes bytes per second";
        f.dataRate = static_cast<int32_t>(n);
    }
    if (!r.audio.empty()) {
        const std::string& a = r.audio;
        long rate = 0, b = 0, c = 0;
        // p2 is sought only after a first colon is found. For "22050:16:2", p1 is 5 and p2 is 8,
        // so the parts are 22050, 16 and 2. Bits must be exactly 8 or 16 and channels 1 or 2;
        // "22050:16" fails because it has no second colon.
        size_t p1 = a.find(':'), p2 = p1 == std::string::npos ? p1 : a.find(':', p1 + 1);
        if (p2 == std::string::npos || !ParseInt(a.substr(0, p1), 8000, 48000, rate) ||
            !ParseInt(a.substr(p1 + 1, p2 - p1 - 1), 8, 16, b) || (b != 8 && b != 16) ||
            !ParseInt(a.substr(p2 + 1), 1, 2, c))
            return "--audio takes RATE:BITS:CHANNELS, such as 22050:16:2";
        f.audioRate = static_cast<int32_t>(rate);
        f.audioBits = static_cast<int32_t>(b);
        f.audioChannels = static_cast<int32_t>(c);
    }
    // Empty means every given option was accepted.
    return std::string();
}

// What a making made (or would make), as the result prints it.
struct Made {
    // Holds references to the request and the session's format, so a Made must not outlive them,
    // and it prints the format as it stands when Print runs.
    const Request& request;
    const MovieFormat& format;
    std::string output;
    std::string container;
    std::string formatReason;

    std::string SoundText() const {
        const MovieFormat& f = format;
        if (!f.includeAudio)
            return "none";
        // The sound codec follows the container: mpeg gives MP2, mp4 gives AAC, and avi or wav
        // give PCM.
        std::string codec = container == "mpeg" ? "MP2" : container == "mp4" ? "AAC" : "PCM";
        return codec + " " + std::to_string(f.audioRate) + " Hz " + std::to_string(f.audioBits) +
               " bits " + std::to_string(f.audioChannels) +
               (f.audioChannels == 1 ? " channel" : " channels");
    }

    // The defaults, no copied pictures and one piece, serve a dry run. Without video, the JSON
    // gives null compressor, width and height, and the text leaves those lines out. The copied
    // line appears only when pictures were copied.
    void Print(int64_t frames, int64_t bytes, int64_t copied = 0, int pieces = 1) const {
        const MovieFormat& f = format;
        if (request.json) {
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
            j["formatReason"] = formatReason;
            j["sound"] = SoundText();
            j["bytes"] = bytes;
            j["copiedFrames"] = copied;
            j["pieces"] = pieces;
            j["dryRun"] = request.dryRun;
            PrintJson(j);
        } else {
            printf("%s\n  container  %s\n", output.c_str(), container.c_str());
            if (f.includeVideo)
                printf("  compressor %s\n  size       %dx%d\n",
                       f.videoCompressor.empty() ? "(uncompressed)" : f.videoCompressor.c_str(),
                       f.width, f.height);
            printf("  rate       %s\n  frames     %lld\n  sound      %s\n  bytes      %lld\n",
                   RateText(f).c_str(), static_cast<long long>(frames), SoundText().c_str(),
                   static_cast<long long>(bytes));
            if (copied > 0)
                printf("  copied     %lld pictures as they were in the scenes' files\n",
                       static_cast<long long>(copied));
            if (!formatReason.empty())
                printf("  format     %s\n", formatReason.c_str());
        }
    }
};

// Runs the started making to its end, its progress on stderr once a second:
// the making's outcome.
FileConformer::Outcome Follow(MakingSession& session, CancelFlag& stop, Time length) {
    const MovieFormat& f = session.Format();
    auto nextReport = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // The callback prints at most once a second and only while the making is busy, moving the next
    // report time forward each time it prints.
    return session.Follow(stop, [&](const MakingProgress& p) {
        auto now = std::chrono::steady_clock::now();
        if (now < nextReport || !p.busy)
            return;
        nextReport = now + std::chrono::seconds(1);
        double estimate = p.estimate;
        // Without an estimate from the making, the size is reckoned from the format: 500000 bytes
        // per second over a 10-second stretch gives 5000000 bytes, printed as "5.0 MB".
        if (estimate <= 0)
            estimate = f.EstimateBytesPerSecond() * Timecode::ToMilliseconds(length) / 1000.0;
        const std::string pace = p.PaceText();
        fprintf(stderr, "making %s / %s  %3d%%  about %s%s%s\n", Clock(p.position).c_str(),
                Clock(p.length).c_str(),
                p.length > 0 ? static_cast<int>(100LL * p.position / p.length) : 0,
                SizeText(estimate).c_str(), pace.empty() ? "" : "  ", pace.c_str());
    });
}

// The pictures in the file made (the stretch's count for a sound file).
int64_t FramesMade(const MovieFormat& f, const std::string& output, Time length) {
    // Starts from the count the stretch should hold; with video, the written file is opened and
    // its own sample count is used when it opens.
    int64_t frames = MakingSession::FramesOf(f, length);
    if (f.includeVideo) {
        RefPtr<MediaFile> made = OpenMediaFile(output, MediaFile::kindVideo, 0);
        if (made && made->IsOpen())
            frames = made->GetSampleCount();
        // The reference is dropped first, so this file is no longer held by it when
        // ReleaseMediaFiles runs.
        made = RefPtr<MediaFile>();
        ReleaseMediaFiles();
    }
    return frames;
}

int RunMakeMovie(const std::vector<std::string>& args) {
    // Stop signals are watched from the start, for the tape route as well.
    CliWatchStopSignals();
    // --tape anywhere on the line hands the other arguments, without it, to RunMakeTape.
    if (std::find(args.begin(), args.end(), "--tape") != args.end()) {
        std::vector<std::string> rest;
        std::copy_if(args.begin(), args.end(), std::back_inserter(rest),
                     [](const std::string& a) { return a != "--tape"; });
        return RunMakeTape(rest);
    }
    Request r;
    if (std::optional<int> exit = ParseRequest(args, r))
        return *exit;
    CompressorList compressors;
    if (r.list)
        return ListCompressors(compressors, r);
    const std::vector<std::string>& operands = r.operands;
    // Operands, switches and the output extension are checked before HeadlessRun is made, so a
    // command refused here never starts the core.
    if (operands.size() != 2)
        return CliFail("make-movie takes a project and an output file (orvik make-movie --help)");
    if (r.noVideo && r.noAudio)
        return CliFail("make-movie: --no-video and --no-audio leave nothing to make");

    std::error_code ec;
    // Makes a path absolute and normal; when that fails the path is kept as given.
    auto absolute = [&](const std::string& p) {
        std::filesystem::path a = std::filesystem::absolute(p, ec);
        return ec ? p : a.lexically_normal().string();
    };
    const std::string project = absolute(operands[0]);
    const std::string output = absolute(operands[1]);
    const std::string ext = FileWriterConnection::ExtensionOf(output);
    if (ext != ".avi" && ext != ".mpg" && ext != ".mp4" && ext != ".wav")
        return CliFail("make-movie: OUTPUT must be an .avi, .mpg, .mp4 or .wav file");
    if (ext == ".wav" && r.noAudio)
        return CliFail("make-movie: a .wav file holds sound only; --no-audio leaves nothing");

    HeadlessRun run;
    ClipList* clips = OpenMovieToMake(run, project, operands[0], "make-movie", r.allowMissing);
    // Null only after OpenMovieToMake has reported the reason.
    if (!clips)
        return 1;
    Settings& settings = *run.App().GetSettings();

    compressors.Register();
    MakingSession session(compressors);
    // The format starts from the settings and the clips, for this output, before any option
    // changes it.
    session.PrepareFormat(&settings, *clips, output);
    MovieFormat& f = session.Format();
    std::string error = ApplyFormatOptions(r, f, settings, compressors);
    if (!error.empty())
        return CliFail("make-movie: " + error);
    // Reads as (noVideo or wav) ? 0 : 1, so a .wav output never carries pictures.
    f.includeVideo = r.noVideo || ext == ".wav" ? 0 : 1;
    f.includeAudio = r.noAudio ? 0 : 1;
    f.path = output;

    // The kind of file follows the name: the compressor must write it.
    if (!FileConformer::FitToOutput(f, compressors, !r.compressor.empty(), error))
        return CliFail("make-movie: " + error);

    // The stretch defaults to the whole clip list. --to is cut back to the list's end, and a start
    // at or past the end is refused below. Example: with the end at time 600 and --to 900, end
    // becomes 600.
    Time start = 0, end = clips->GetEnd();
    if (!r.from.empty() && !ParseScriptTime(r.from, false, start, error))
        return CliFail("make-movie: --from: " + error);
    if (!r.to.empty() && !ParseScriptTime(r.to, false, end, error))
        return CliFail("make-movie: --to: " + error);
    if (end > clips->GetEnd())
        end = clips->GetEnd();
    if (start >= end)
        return CliFail("make-movie: nothing to make between " + Clock(start) + " and " +
                       Clock(end));

    session.Conformer().SetProjectPath(project);
    session.Conformer().SetOverwrite(r.force);
    // The container name is wav for a sound-only .wav and mpeg for .mpg; otherwise it is the
    // extension without its dot, so .mp4 gives mp4 and .avi gives avi.
    const Made made{r, f, output,
                    !f.includeVideo && ext == ".wav" ? "wav"
                    : ext == ".mpg"                  ? "mpeg"
                                                     : ext.substr(1),
                    session.FormatReason()};
    const Time length = end - start;
    // A dry run checks the making and prints the computed frame count and an estimated size, then
    // ends without starting the session.
    if (r.dryRun) {
        if (!session.Check(*clips, error))
            return CliFail("make-movie: " + error);
        made.Print(MakingSession::FramesOf(f, length),
                   static_cast<int64_t>(f.EstimateBytesPerSecond() *
                                        Timecode::ToMilliseconds(length) / 1000.0));
        return run.Finish();
    }

    // Ends the core with a failure first, then answers 130; the destructor's later Finish does
    // nothing.
    auto cancelled = [&] {
        fprintf(stderr, "orvik: make-movie: cancelled; %s is as it was\n", operands[1].c_str());
        run.Finish(1);
        return 130;
    };
    CancelFlag stop([] { return CliStopSignal() != 0; });
    // A stop already raised during setup cancels before the session is started.
    if (stop.Raised())
        return cancelled();
    // Without --render-all, the maker may take pieces from the scenes' files as they are.
    session.Conformer().GetMaker().SetPieces(!r.renderAll);
    if (!session.Start(*clips, start, end))
        return CliFail("make-movie: " + session.Message());
    // Any outcome other than done or cancelled is a failure, reported with the session's message.
    switch (Follow(session, stop, length)) {
    case FileConformer::Outcome::kDone:
        break;
    case FileConformer::Outcome::kCancelled:
        return cancelled();
    default:
        return CliFail("make-movie: " + session.Message());
    }
    std::error_code sizeError;
    // A size that cannot be read prints as 0 bytes.
    auto bytes = std::filesystem::file_size(output, sizeError);
    // The copied count and the piece count come from the maker once the making has ended.
    made.Print(FramesMade(f, output, length), sizeError ? 0 : static_cast<int64_t>(bytes),
               session.Conformer().GetMaker().CopiedFrames(),
               session.Conformer().GetMaker().PieceCount());
    CliTellMediaTrouble("make-movie");
    return run.Finish();
}

// Registers make-movie with a usage line that also shows the --tape form.
const CliCommandRegistrar registrar{
    {"make-movie",
     "make-movie [--preset N] [--compressor NAME] [--list-compressors] [--size WxH] [--rate R] "
     "[--quality Q] [--data-rate B] [--audio RATE:BITS:CH] [--no-video] [--no-audio] [--from T] "
     "[--to T] [--force] [--dry-run] [--allow-missing] [--render-all] [--json] PROJECT OUTPUT | "
     "--tape "
     "[--record FILE] "
     "[--segments] PROJECT",
     "make the movie of a project into an AVI, MPEG, MP4 or wave file", &RunMakeMovie}};

} // namespace

// Opens the project into the application's document for a making and answers its clip list. It
// answers null after reporting why when the core did not start (its reason already on stderr),
// there is no document or settings, the file does not open, the movie is empty, or the media check
// refuses. allowMissing is passed on to that check.
ClipList* OpenMovieToMake(HeadlessRun& run, const std::string& project, const std::string& named,
                          const std::string& command, bool allowMissing) {
    if (!run.Started())
        return nullptr;
    Movie* movie = run.App().GetDocument();
    if (!movie || !run.App().GetSettings()) {
        CliFail("make-movie: the application has no document");
        return nullptr;
    }
    if (!OpenProjectFile(*movie, project)) {
        CliFail("cannot open " + named + ": " + movie->LastError());
        return nullptr;
    }
    ClipList* clips = movie->GetClipList();
    if (!clips || clips->IsEmpty()) {
        CliFail("make-movie: the movie of " + named + " is empty");
        return nullptr;
    }
    MediaTrouble::Take(); // what checking the files met is told by the check
    if (!CliCheckMedia(*clips, command, allowMissing))
        return nullptr;
    return clips;
}

} // namespace orvik
