#include "cli/MakeTape.h"

#include "base/Services.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "cli/CliCommand.h"
#include "cli/HeadlessRun.h"
#include "edit/MultiAviPlayer.h"
#include "edit/VideoPlayee.h"
#include "media/MediaFiles.h"
#include "model/Asset.h"
#include "model/ClipList.h"
#include "model/CompoundAsset.h"
#include "model/Movie.h"
#include "model/MovieFormat.h"
#include "output/CompressorList.h"
#include "output/FileConformer.h"
#include "output/PlayerFileGraph.h"
#include "output/TapeBoardLoad.h"
#include "output/TapeGroupRenderer.h"
#include "output/VideoMaker.h"
#include "platform/board/BoardPlayer.h"
#include "platform/board/TestPatternBoard.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace orvik {

namespace {

std::atomic<int> stopSignal{0};

void OnStopSignal(int signal) {
    stopSignal = signal;
}

void PrintHelp() {
    printf("Usage: orvik make-movie --tape [--record FILE] [--journal FILE] [--segments]\n"
           "                        [--keep-renders] PROJECT\n\n"
           "Plays the movie of a project to tape through the capture board, as the\n"
           "Output to Tape mode does: the movie is cut into stretches the board plays\n"
           "straight from the captured files and stretches rendered first (transitions,\n"
           "titles, other formats, mixed sound), the rendered ones are made (those\n"
           "made before for the same clips and format are played again), the board is\n"
           "given the two play lists and plays them to its output to the end.\n\n"
           "On a machine without the board its stand-in plays instead, as fast as it\n"
           "can: --record FILE keeps what reached the output as a motion-JPEG AVI (with\n"
           "FILE's name and .json, the list of what was played from where), --journal\n"
           "FILE every message the board was sent.\n\n"
           "  --segments       print the picture and sound segments\n"
           "  --keep-renders   keep the rendered files (in the capture folder); they\n"
           "                   are deleted at the end otherwise\n\n"
           "Exit status 0 when the movie was played to its end, 1 on failure, 130 when\n"
           "cancelled (Ctrl+C).\n");
}

const char* KindOf(const Clip* segment, bool renderedNow) {
    if (!TapeSegments::GroupOf(segment))
        return "direct";
    return renderedNow ? "rendered" : "reused";
}

} // namespace

int RunMakeTape(const std::vector<std::string>& args) {
    if (CliWantsHelp(args)) {
        PrintHelp();
        return 0;
    }
    std::string record, journal;
    bool printSegments = false, keepRenders = false;
    std::vector<std::string> operands;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--segments") {
            printSegments = true;
        } else if (a == "--keep-renders") {
            keepRenders = true;
        } else if (a == "--record" || a == "--journal") {
            if (i + 1 >= args.size())
                return CliFail("make-movie: " + a + " needs a file");
            (a == "--record" ? record : journal) = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return CliFail("make-movie --tape: unknown option " + a);
        } else {
            operands.push_back(a);
        }
    }
    if (operands.size() != 1)
        return CliFail("make-movie --tape takes one project (orvik make-movie --tape --help)");
    std::error_code ec;
    if (!record.empty() && std::filesystem::exists(std::filesystem::symlink_status(record, ec)))
        return CliFail("make-movie: " + record + " exists already");

    HeadlessRun run;
    if (!run.Started())
        return 1;
    OrvikApp& app = run.App();
    Movie* movie = app.GetDocument();
    Settings* settings = app.GetSettings();
    if (!movie || !settings)
        return CliFail("make-movie: the application has no document");
    if (!movie->OpenFromFile(operands[0]))
        return CliFail("cannot open " + operands[0] + ": " + movie->LastError());
    ClipList* clips = movie->GetClipList();
    if (!clips || clips->IsEmpty())
        return CliFail("make-movie: the movie of " + operands[0] + " is empty");

    // The tape's format: the movie's own size and sound, at the board's
    // picture rate, in the board's motion-JPEG.
    CompressorList compressors;
    compressors.Register();
    MovieFormat format;
    format.LoadFromSettings(settings);
    FileConformer::DeriveFormat(*clips, std::string(), format);
    const TestPatternBoard::Standard standard =
        TestPatternBoard::ForVideoStandard(settings->GetVideoStandard());
    format.rate = standard.rate;
    format.scale = 1;
    Compressor* board = compressors.FindBoardMjpeg();
    if (!board)
        return CliFail("make-movie: the board's motion-JPEG compressor is missing");
    format.SetVideoCompressor(board->GetName());
    format.includeVideo = 1;
    format.includeAudio = 1;
    format.path.clear();
    if (format.width <= 0 || format.height <= 0)
        return CliFail("make-movie: the movie has no board scene to take the tape's size from");

    std::string folder = settings->GetCaptureFolder();
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        folder = std::filesystem::absolute(operands[0], ec).parent_path().string();

    // Cut and pre-render.
    TapeRenders renders;
    VideoMaker maker(
        [&compressors](const MovieFormat& f) {
            return std::make_unique<TapeGroupRenderer>(f, compressors,
                                                       [] { return MakePlayerFileGraph(); });
        },
        folder, renders);
    const Time end = clips->GetEnd();
    maker.Prepare(format, *clips, 0, end);
    RefPtr<ClipList> pictures = maker.GetVideoSegments();
    RefPtr<ClipList> sound = maker.GetAudioSegments();
    // Groups with a file already were made before (none in one run).
    std::vector<const CompoundAsset*> waiting;
    for (ClipList* list : {pictures.get(), sound.get()})
        for (const auto& s : list->GetClips())
            if (CompoundAsset* g = TapeSegments::GroupOf(s.get()); g && g->GetFileName().empty())
                waiting.push_back(g);

    stopSignal = 0;
    auto previousInt = std::signal(SIGINT, OnStopSignal);
    auto previousTerm = std::signal(SIGTERM, OnStopSignal);
    auto restore = [&] {
        std::signal(SIGINT, previousInt);
        std::signal(SIGTERM, previousTerm);
    };
    maker.Start();
    auto nextReport = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (maker.IsRunning()) {
        if (stopSignal != 0) {
            maker.Stop();
            restore();
            fprintf(stderr, "orvik: make-movie: cancelled\n");
            run.Finish(1);
            return 130;
        }
        auto now = std::chrono::steady_clock::now();
        if (now >= nextReport) {
            nextReport = now + std::chrono::seconds(1);
            fprintf(stderr, "rendering %s of %s\n",
                    Timecode::Format(maker.GetDoneProgress()).c_str(),
                    Timecode::Format(maker.GetRenderTotal()).c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!maker.Error().empty()) {
        restore();
        return CliFail("make-movie: " + maker.Error());
    }
    ReleaseMediaFiles();

    int direct = 0, rendered = 0, reused = 0;
    auto count = [&](ClipList& list, const char* name) {
        for (const auto& s : list.GetClips()) {
            CompoundAsset* g = TapeSegments::GroupOf(s.get());
            bool now = g && std::find(waiting.begin(), waiting.end(), g) != waiting.end();
            (g ? (now ? rendered : reused) : direct) += 1;
            if (printSegments)
                printf("%-8s %s  %s  %-8s %s\n", name, Timecode::Format(s->GetStart()).c_str(),
                       Timecode::Format(s->GetDuration()).c_str(), KindOf(s.get(), now),
                       s->GetAsset()->GetFileName().c_str());
        }
    };
    count(*pictures, "picture");
    count(*sound, "sound");

    // Load the board and play to the end.
    BoardPlayer::Options o;
    o.width = format.width;
    o.height = format.height;
    o.rate = standard.rate;
    o.soundRate = format.audioRate;
    o.soundBits = format.audioBits;
    o.soundChannels = format.audioChannels;
    o.recordPath = record;
    o.journalPath = journal;
    o.fast = true; // the stand-in's output is a file: no one watches it in real time
    BoardPlayer boardPlayer(o);
    TheServices().playbackDriver = &boardPlayer;
    std::string why;
    bool played = false;
    {
        VideoPlayee playee(pictures.get());
        MultiAviPlayer& player = playee.Board();
        player.Prepare();
        player.ListReset();
        bool ready = LoadSegmentsIntoBoard(player, *pictures, MultiAviPlayer::kPictures, why) &&
                     LoadSegmentsIntoBoard(player, *sound, MultiAviPlayer::kSound, why);
        if (ready) {
            player.Seek(0, 2);
            if (pictures->GetCount() > 0)
                player.EnableOutput();
            playee.Play();
            // The board reports the end as its position stops and it no
            // longer plays.
            while (!playee.Poll()) {
                if (stopSignal != 0)
                    break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            played = stopSignal == 0;
        }
        playee.Bind(nullptr); // output off, halted
    }
    boardPlayer.Close();
    TheServices().playbackDriver = nullptr;
    restore();
    if (!keepRenders) {
        // Nothing keeps this run's groups: their files would only pile up.
        ReleaseMediaFiles();
        for (ClipList* list : {pictures.get(), sound.get()})
            for (const auto& s : list->GetClips())
                if (CompoundAsset* g = TapeSegments::GroupOf(s.get());
                    g && !g->GetFileName().empty())
                    std::filesystem::remove(g->GetFileName(), ec);
    }
    if (!why.empty())
        return CliFail("make-movie: " + why);
    if (!played) {
        fprintf(stderr, "orvik: make-movie: cancelled\n");
        run.Finish(1);
        return 130;
    }
    if (!boardPlayer.RecordError().empty())
        return CliFail("make-movie: the tape " + record + ": " + boardPlayer.RecordError());
    printf("tape %dx%d at %d, %s\n  segments   %d direct, %d rendered, %d reused\n", format.width,
           format.height, standard.rate, Timecode::Format(end).c_str(), direct, rendered, reused);
    if (!record.empty())
        printf("  recorded   %s\n", record.c_str());
    return run.Finish();
}

} // namespace orvik
