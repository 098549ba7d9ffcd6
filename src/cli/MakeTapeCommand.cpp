/*
 * Plays a project's movie to tape from the command line by driving the VideoConformer steps the
 * tape panel uses, then the board player. RunMakeTape parses the options, refuses output files
 * that already exist, opens the movie, picks a folder for renders and clears abandoned ones. It
 * then steps the conformer in a polling loop until ready, noting which rendered groups already had
 * files before the start. The board player is the services' playback driver from its creation on
 * and is uninstalled on every later exit; the playee plays both segment lists to their end, this
 * run's renders are deleted unless kept, and a summary is printed.
 */
#include "cli/MakeTape.h"

#include "base/Services.h"
#include "base/Settings.h"
#include "base/Timecode.h"
#include "cli/CliCommand.h"
#include "cli/HeadlessRun.h"
#include "edit/MultiAviPlayer.h"
#include "edit/Questions.h"
#include "edit/VideoPlayee.h"
#include "media/MediaFiles.h"
#include "model/Asset.h"
#include "model/ClipList.h"
#include "model/CompoundAsset.h"
#include "model/Movie.h"
#include "model/MovieFormat.h"
#include "output/CompressorList.h"
#include "output/PlayerFileGraph.h"
#include "output/TapeGroupRenderer.h"
#include "output/VideoConformer.h"
#include "output/VideoMaker.h"
#include "platform/board/BoardPlayer.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <set>
#include <thread>

namespace orvik {

namespace {

void PrintHelp() {
    printf("Usage: orvik make-movie --tape [--record FILE] [--journal FILE] [--segments]\n"
           "                        [--keep-renders] [--allow-missing] PROJECT\n\n"
           "Plays the movie of a project to tape through the capture board, as the\n"
           "Output to Tape mode does: the movie is cut into stretches the board plays\n"
           "straight from the captured files and stretches rendered first (transitions,\n"
           "titles, other formats, mixed sound), the rendered ones are made (those\n"
           "made before for the same clips and format are played again), the board is\n"
           "given the two play lists and plays them to its output to the end.\n\n"
           "On a machine without the board its stand-in plays instead, as fast as it\n"
           "can: --record FILE keeps what reached the output as a motion-JPEG AVI (with\n"
           "FILE's name and .json, the list of what was played from where), --journal\n"
           "FILE every message the board was sent. These files are made new: a file\n"
           "already there is never written over.\n\n"
           "  --segments       print the picture and sound segments\n"
           "  --keep-renders   keep the rendered files (tape-kept-*.avi in the capture\n"
           "                   folder); they are deleted at the end otherwise, or by\n"
           "                   the next run when this one was killed\n"
           "  --allow-missing  play the movie even when media files are missing\n"
           "                   (black and silence there)\n\n"
           "Exit status 0 when the movie was played to its end, 1 on failure, 130 when\n"
           "cancelled (Ctrl+C).\n");
}

// A segment without a group plays straight from its captured file; a grouped one is "rendered"
// only when this run made its file, otherwise "reused".
const char* KindOf(const Clip* segment, bool renderedNow) {
    if (!TapeSegments::GroupOf(segment))
        return "direct";
    return renderedNow ? "rendered" : "reused";
}

// The tape, its list and the journal are made afresh: a file already there
// (the project, a source, a link to elsewhere) is never written over. The
// refusal, or empty.
std::string RefuseMadeFiles(const std::string& record, const std::string& journal) {
    // Every candidate is checked against the disk and against the names before it; the error code
    // keeps the filesystem calls from throwing.
    std::error_code ec;
    std::vector<std::string> made;
    if (!record.empty())
        made = {record, BoardPlayer::PlayedListPath(record)};
    if (!journal.empty())
        made.push_back(journal);
    for (size_t i = 0; i < made.size(); ++i) {
        // symlink_status rather than status, so a link counts as present even when it points
        // nowhere, and writing never follows it elsewhere.
        if (std::filesystem::exists(std::filesystem::symlink_status(made[i], ec)))
            return made[i] + " exists already";
        // Two names for one file are refused, such as out.avi given as --record and ./out.avi as
        // --journal, since both normalize to the same absolute path.
        for (size_t j = 0; j < i; ++j)
            if (std::filesystem::absolute(made[i], ec).lexically_normal() ==
                std::filesystem::absolute(made[j], ec).lexically_normal())
                return made[i] + " would be written twice";
    }
    return std::string();
}

// The board's stand-in at the tape's size, rate and sound.
BoardPlayer::Options BoardOptions(const MovieFormat& format, const std::string& record,
                                  const std::string& journal) {
    BoardPlayer::Options o;
    o.width = format.width;
    o.height = format.height;
    o.rate = format.rate;
    o.soundRate = format.audioRate;
    o.soundBits = format.audioBits;
    o.soundChannels = format.audioChannels;
    o.recordPath = record;
    o.journalPath = journal;
    o.fast = true; // the stand-in's output is a file: no one watches it in real time
    return o;
}

// The rendered groups of the segment lists that have a file.
std::set<const CompoundAsset*> GroupsWithFiles(std::initializer_list<ClipList*> lists) {
    // The set keeps a group shared by several segments once; groups without a file name are
    // skipped, so calling this before rendering yields only groups made by earlier runs.
    std::set<const CompoundAsset*> groups;
    for (ClipList* list : lists)
        for (const auto& s : list->GetClips())
            if (CompoundAsset* g = TapeSegments::GroupOf(s.get()); g && !g->GetFileName().empty())
                groups.insert(g);
    return groups;
}

// The segments played, by kind; each printed with --segments.
struct Segments {
    int direct = 0, rendered = 0, reused = 0;

    void Count(ClipList& list, const char* name, const std::set<const CompoundAsset*>& madeBefore,
               bool print) {
        for (const auto& s : list.GetClips()) {
            // A group absent from madeBefore had no file when the run began, so this run rendered
            // it.
            CompoundAsset* g = TapeSegments::GroupOf(s.get());
            bool now = g && !madeBefore.count(g);
            (g ? (now ? rendered : reused) : direct) += 1;
            if (print)
                printf("%-8s %s  %s  %-8s %s\n", name, Timecode::Format(s->GetStart()).c_str(),
                       Timecode::Format(s->GetDuration()).c_str(), KindOf(s.get(), now),
                       s->GetAsset()->GetFileName().c_str());
        }
    }
};

} // namespace

// Returns the parser's code when it ends the run, 130 on a stop signal during conforming or
// playing, 1 when the movie cannot be opened, otherwise what CliFail or run.Finish gives.
int RunMakeTape(const std::vector<std::string>& args) {
    std::string record, journal;
    bool printSegments = false, keepRenders = false, allowMissing = false;
    std::vector<std::string> operands;
    if (std::optional<int> exit =
            CliOptions("make-movie --tape")
                .Help(&PrintHelp)
                .Switch("--segments", printSegments)
                .Switch("--keep-renders", keepRenders)
                .Switch("--allow-missing", allowMissing)
                .Value("--record", record, "make-movie: --record needs a file")
                .Value("--journal", journal, "make-movie: --journal needs a file")
                .Parse(args, operands))
        return *exit;
    if (operands.size() != 1)
        return CliFail("make-movie --tape takes one project (orvik make-movie --tape --help)");
    // Checked before the project opens, so a refused output costs no loading or rendering.
    if (std::string why = RefuseMadeFiles(record, journal); !why.empty())
        return CliFail("make-movie: " + why);
    std::error_code ec;

    HeadlessRun run;
    // The operand is both the path to open and the name used in messages.
    ClipList* clips =
        OpenMovieToMake(run, operands[0], operands[0], "make-movie --tape", allowMissing);
    if (!clips)
        return 1;
    Settings* settings = run.App().GetSettings();

    CompressorList compressors;
    // Registration must precede the lookup; the board's motion-JPEG compressor has to be among
    // those registered.
    compressors.Register();
    if (!compressors.FindBoardMjpeg())
        return CliFail("make-movie: the board's motion-JPEG compressor is missing");
    std::string folder = settings->GetCaptureFolder();
    // An unset or vanished capture folder falls back to the project file's folder: /work/a.prj
    // gives /work.
    if (folder.empty() || !std::filesystem::is_directory(folder, ec))
        folder = std::filesystem::absolute(operands[0], ec).parent_path().string();
    // What runs killed before their end left in the folder goes first.
    VideoMaker::RemoveAbandonedRenders(folder);

    // The tape panel's steps: prepare, conform, pre-render, load the board.
    std::recursive_mutex playerLock;
    // Each format needing renders gets a TapeGroupRenderer sharing the compressor list, each with
    // its own player file graph from the inner factory.
    VideoConformer conformer(
        *clips, playerLock,
        [&compressors](const MovieFormat& f) {
            return std::make_unique<TapeGroupRenderer>(f, compressors,
                                                       [] { return MakePlayerFileGraph(); });
        },
        folder);
    // The conformer leaves the master volume alone, keeps or deletes renders per --keep-renders,
    // and Show(true) turns the output on before any step runs.
    conformer.holdsMasterVolume = false;
    conformer.keepRenders = keepRenders;
    conformer.Show(true);
    const MovieFormat& format = conformer.format;
    // A size of zero or less means no board scene gave the tape a size; no board player is made
    // then.
    if (format.width <= 0 || format.height <= 0)
        return CliFail("make-movie: the movie has no board scene to take the tape's size from");
    BoardPlayer boardPlayer(BoardOptions(format, record, journal));
    if (!boardPlayer.JournalError().empty())
        return CliFail("make-movie: cannot make the journal " + boardPlayer.JournalError());
    // From here every return goes through uninstall, directly or via cancelled: the driver pointer
    // names the local boardPlayer, which ends with this function.
    TheServices().playbackDriver = &boardPlayer;
    auto uninstall = [&] {
        conformer.Show(false); // the board's output off, halted
        boardPlayer.Close();
        TheServices().playbackDriver = nullptr;
    };

    // Stops the conformer before uninstalling, finishes the run with 1 and returns 130, the status
    // the help gives for Ctrl+C.
    auto cancelled = [&] {
        conformer.Stop();
        uninstall();
        fprintf(stderr, "orvik: make-movie: cancelled\n");
        run.Finish(1);
        return 130;
    };
    // Groups that have a file before the start were made before.
    std::set<const CompoundAsset*> madeBefore;
    bool started = false;
    auto nextReport = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    // Polls the conformer's steps every 10 ms. Idle before anything started means waiting to
    // begin: groups already on disk are noted and Go() starts; idle once started, or with a
    // problem, means the making stopped.
    while (conformer.GetStep() != VideoConformer::ready) {
        if (CliStopSignal() != 0)
            return cancelled();
        conformer.RunStep();
        if (conformer.GetStep() == VideoConformer::idle) {
            if (started || !conformer.Problem().empty()) {
                std::string why = conformer.Problem().empty() ? std::string("the making stopped")
                                                              : conformer.Problem();
                uninstall();
                return CliFail("make-movie: " + why);
            }
            // With no maker yet, madeBefore stays empty and every grouped segment counts as
            // rendered now.
            if (VideoMaker* maker = conformer.Maker())
                madeBefore = GroupsWithFiles(
                    {maker->GetVideoSegments().get(), maker->GetAudioSegments().get()});
            started = true;
            conformer.Go();
        } else if (conformer.GetStep() == VideoConformer::startConforming) {
            started = true;
        }
        auto now = std::chrono::steady_clock::now();
        // At most one progress line per second, only while pre-rendering, on stderr so stdout
        // holds just the segment list and summary.
        if (now >= nextReport && conformer.GetStep() == VideoConformer::preRendering) {
            nextReport = now + std::chrono::seconds(1);
            fprintf(stderr, "rendering %s of %s\n",
                    Timecode::Format(conformer.Maker()->GetDoneProgress()).c_str(),
                    Timecode::Format(conformer.Maker()->GetRenderTotal()).c_str());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Once ready, madeBefore sorts these lists' groups into rendered and reused.
    RefPtr<ClipList> pictures = conformer.VideoSegments();
    RefPtr<ClipList> sound = conformer.AudioSegments();

    Segments segments;
    segments.Count(*pictures, "picture", madeBefore, printSegments);
    segments.Count(*sound, "sound", madeBefore, printSegments);

    // The board holds the lists: play to the end, as the user would with
    // the player's transport.
    VideoPlayee* playee = conformer.Playee();
    // Play returns at once; Poll reports the end and is checked every 10 ms alongside the stop
    // signal.
    playee->Play();
    while (!playee->Poll()) {
        if (CliStopSignal() != 0)
            return cancelled();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The board is closed before any render is deleted.
    uninstall();
    if (!keepRenders) {
        // Nothing keeps this run's groups: their files would only pile up.
        ReleaseMediaFiles();
        for (const CompoundAsset* g : GroupsWithFiles({pictures.get(), sound.get()}))
            if (!madeBefore.count(g))
                std::filesystem::remove(g->GetFileName(), ec);
    }
    // A recording failure is reported only after playing and cleanup, so this run's renders are
    // still removed.
    if (!boardPlayer.RecordError().empty())
        return CliFail("make-movie: the tape " + record + ": " + boardPlayer.RecordError());
    CliTellMediaTrouble("make-movie");
    // The counts cover both lists together; the length shown is the clip list's end.
    printf("tape %dx%d at %d, %s\n  segments   %d direct, %d rendered, %d reused\n", format.width,
           format.height, format.rate, Timecode::Format(clips->GetEnd()).c_str(), segments.direct,
           segments.rendered, segments.reused);
    if (!record.empty())
        printf("  recorded   %s\n", record.c_str());
    return run.Finish();
}

} // namespace orvik
