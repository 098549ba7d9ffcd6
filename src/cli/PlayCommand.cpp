/*
 * Plays a project through the preview player's media graph with the application core started
 * headless, measuring and optionally keeping what the renderers receive. RunPlay opens the
 * project, checks its media, parses --from and --to, conforms CD and MIDI sound first when a wave
 * file is asked for, and builds a PlayerWnd whose graph renders without a window. After Reload
 * builds the graph, the connected video and sound renderers are found and Taps hooks sample
 * callbacks onto them to write bitmaps and a wave file. PlayToTheEnd runs the player until it
 * stops or a stop signal comes; then the taps are removed and statistics printed.
 */
#include "cli/CliCommand.h"

#include "base/Timecode.h"
#include "cli/HeadlessRun.h"
#include "cli/JsonOutput.h"
#include "edit/EditScript.h"
#include "edit/EditorHooks.h"
#include "edit/Playee.h"
#include "edit/Player.h"
#include "edit/Questions.h"
#include "engine/player/PlayerWnd.h"
#include "media/MediaTrouble.h"
#include "model/ClipList.h"
#include "model/Movie.h"
#include "model/MovieFormat.h"
#include "output/Conformer.h"
#include "platform/avi/WaveWriter.h"
#include "platform/fs/Places.h"
#include "platform/json/Json.h"
#include "platform/mf/FilterGraph.h"
#include "platform/mf/MediaSample.h"
#include "platform/mf/RendererFilter.h"
#include "platform/mf/StockFilters.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

namespace orvik {

namespace {

void PrintHelp() {
    printf("Usage: orvik play [--from T] [--to T] [--selection] [--fast] [--frames DIR]\n"
           "                  [--wav FILE] [--audio RATE:BITS:CH] [--stats] [--json] PROJECT\n\n"
           "Plays the movie through the preview player's media graph, inside the\n"
           "application core started headless: sound to the sound device (silence where\n"
           "there is none), pictures to a renderer without a window. Exits 0 when the\n"
           "movie played to its end (or to --to), 130 on Ctrl+C.\n\n"
           "  --from T      start at movie time T (default 0)\n"
           "  --to T        stop before movie time T (default the end)\n"
           "  --selection   play only the clips selected in the project\n"
           "  --fast        run as fast as the machine can, without the clock\n"
           "  --frames DIR  write each frame the renderer gets as DIR/%%06d.bmp, named by\n"
           "                the movie frame it starts at\n"
           "  --wav FILE    write the mixed sound as the renderer gets it; CD and MIDI\n"
           "                clips, which otherwise sound from their devices beside the\n"
           "                graph, are made into sound first as for a movie\n"
           "  --audio RATE:BITS:CH  the preview's sound format (default 22050:16:2)\n"
           "  --stats       print frames rendered, late and dropped, wall and CPU time\n"
           "  --json        print the statistics as JSON\n\n"
           "T is a time as orvik edit reads it: frames, seconds with s, or a timecode.\n");
}

// The conforming pass of making a movie, on its own.
class SoundConformer : public Conformer {
public:
    // Stop ends only the conforming pass, the one thing this conformer is run for here.
    void Stop() override { StopConforming(); }
};

// User plus system time of the whole process in seconds; with several busy threads it can exceed
// the wall time.
double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Little-endian, as the bitmap format stores numbers: Put32(out, 0x0A0B0C0D) appends 0D 0C 0B 0A.
void Put16(std::string& out, uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// One picture as a bitmap file: the rows as the renderer got them.
bool WriteBitmap(const std::string& path, const mf::MediaType& type, const uint8_t* data,
                 size_t length) {
    const BitmapInfoHeader& h = type.video.header;
    // Rows are padded to a multiple of 4 bytes: 641 pixels at 24 bits is 15384 bits, (15384 + 31)
    // / 32 = 481 words, so 1924 bytes per row where the pixels need 1923.
    const uint32_t stride = ((static_cast<uint32_t>(h.width) * h.bitCount + 31) / 32) * 4;
    // A negative height means rows stored top-down; the byte count uses its size while the header
    // keeps the sign, so the row order stays as the renderer gave it.
    const uint32_t rows = static_cast<uint32_t>(h.height < 0 ? -h.height : h.height);
    const size_t bytes = static_cast<size_t>(stride) * rows;
    // A sample shorter than the rows is refused rather than read past its end; bytes beyond the
    // rows are dropped.
    if (length < bytes)
        return false;
    std::string out;
    // The 14-byte file header (type, file size, reserved, pixel offset) then the 40-byte info
    // header; 54 is their sum and where the pixels begin.
    out += "BM";
    Put32(out, static_cast<uint32_t>(54 + bytes));
    Put32(out, 0);
    Put32(out, 54);
    Put32(out, 40);
    Put32(out, static_cast<uint32_t>(h.width));
    Put32(out, static_cast<uint32_t>(h.height));
    Put16(out, 1);
    Put16(out, h.bitCount);
    Put32(out, 0);
    Put32(out, static_cast<uint32_t>(bytes));
    Put32(out, 2835);
    Put32(out, 2835);
    Put32(out, 0);
    Put32(out, 0);
    out.append(reinterpret_cast<const char*>(data), bytes);
    // A frame of the folder the person named: written over a frame of an
    // earlier run, never through a link planted in its place.
    const int fd =
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t done = 0;
    // write may take fewer bytes than asked; the loop resumes where it stopped, and an error or
    // zero ends it so the size check below fails.
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n <= 0)
            break;
        done += static_cast<size_t>(n);
    }
    // True only when every byte went out and the close succeeded.
    return ::close(fd) == 0 && done == out.size();
}

// The first filter of type T in the graph's listing, or null.
template <class T> T* FindFilter(mf::FilterGraph& graph) {
    for (const auto& filter : graph.EnumFilters())
        if (auto* f = dynamic_cast<T*>(filter.get()))
            return f;
    return nullptr;
}

// Only renderers with a connected input count; returns the first whose connection is video when
// video is true, otherwise the first whose connection is not.
mf::RendererFilter* FindRenderer(mf::FilterGraph& graph, bool video) {
    for (const auto& filter : graph.EnumFilters()) {
        auto* renderer = dynamic_cast<mf::RendererFilter*>(filter.get());
        if (!renderer || !renderer->Input().IsConnected())
            continue;
        if (renderer->Input().ConnectionMediaType().IsVideo() == video)
            return renderer;
    }
    return nullptr;
}

// What the command line asks of a play.
struct Request {
    std::string fromText, toText, framesDir, wavPath, audioText, project;
    bool selection = false, fast = false, stats = false, json = false;
};

// Gives an exit code when parsing ends the run (help or a bad option) and nothing otherwise;
// MostOperands(1) allows none, so r.project may stay empty for RunPlay to refuse.
std::optional<int> ParseRequest(const std::vector<std::string>& args, Request& r) {
    std::vector<std::string> operands;
    std::optional<int> exit =
        CliOptions("play", " (orvik play --help)")
            .Help(&PrintHelp)
            .Value("--from", r.fromText, "play: --from takes a time")
            .Value("--to", r.toText, "play: --to takes a time")
            .Value("--frames", r.framesDir, "play: --frames takes a folder")
            .Value("--audio", r.audioText, "play: --audio takes RATE:BITS:CHANNELS")
            .Value("--wav", r.wavPath, "play: --wav takes a file")
            .Switch("--selection", r.selection)
            .Switch("--fast", r.fast)
            .Switch("--stats", r.stats)
            .Switch("--json", r.json)
            .MostOperands(1, "play takes one project")
            .Parse(args, operands);
    if (!exit && !operands.empty())
        r.project = operands.front();
    return exit;
}

// The preview player's window for the play: its sound format and a graph
// that renders without a window (without the clock with --fast). Null with
// the refusal in `error`.
std::unique_ptr<PlayerWnd> MakeWindow(const Request& r, std::string& error) {
    auto window = std::make_unique<PlayerWnd>(2);
    if (!r.audioText.empty()) {
        MovieFormat format = window->GetMovieFormat();
        char tail = 0;
        int rate = 0, bits = 0, channels = 0;
        // Exactly three numbers must match: a trailing character fills tail and makes four, so
        // 44100:16:2x is refused; rates run 8000 to 48000, bits 8 or 16, channels 1 or 2.
        if (sscanf(r.audioText.c_str(), "%d:%d:%d%c", &rate, &bits, &channels, &tail) != 3 ||
            rate < 8000 || rate > 48000 || (bits != 8 && bits != 16) || channels < 1 ||
            channels > 2) {
            error = "--audio takes RATE:BITS:CHANNELS, such as 44100:16:2";
            return nullptr;
        }
        format.audioRate = rate;
        format.audioBits = bits;
        format.audioChannels = channels;
        window->SetMovieFormat(format);
    }
    // Applied when the graph is built; with --fast the sound goes to the null renderer and the
    // graph runs without a clock.
    window->SetGraphPreparer([fast = r.fast](mf::FilterGraph& graph) {
        graph.SetDefaultVideoRenderer(mf::StockFilters::kVideoRenderer);
        if (fast) {
            graph.SetDefaultAudioRenderer(mf::StockFilters::kNullAudioRenderer);
            graph.SetNoClock();
        }
    });
    return window;
}

// What the renderers get, kept while the movie plays: each picture as a
// bitmap in a folder, the sound in a wave file.
class Taps {
public:
    // The renderers are borrowed from the graph: the taps only set and clear their sample
    // callbacks, and the destructor clears them on every return path.
    Taps(mf::RendererFilter* videoOut, mf::RendererFilter* soundOut)
        : videoOut_(videoOut), soundOut_(soundOut) {}
    ~Taps() { Remove(); }
    Taps(const Taps&) = delete;
    Taps& operator=(const Taps&) = delete;

    // Pictures as DIR/%06d.bmp, named by the movie frame each starts at
    // (sample times count from the seek to `from`).
    void Frames(const std::string& folder, Time from) {
        if (!videoOut_ || folder.empty())
            return;
        // Sample times count from the seek, so base shifts them to movie time: with --from 100, a
        // sample starting at 0 is frame 100 and is written as 000100.bmp.
        const mf::RefTime base = Timecode::ToMediaTime(from);
        mf::MediaType type = videoOut_->Input().ConnectionMediaType();
        // The bitmap is written outside the lock; only the first failure is kept in error_.
        videoOut_->SetSampleTap([this, folder, base, type](mf::MediaSample& sample) {
            mf::RefTime start = 0, stop = 0;
            sample.GetTime(start, stop);
            Time frame = Timecode::FromMediaTime(base + start);
            char name[32];
            snprintf(name, sizeof name, "%06d.bmp", frame);
            bool ok = WriteBitmap(JoinPath(folder, name), type, sample.Pointer(),
                                  sample.ActualDataLength());
            std::lock_guard<std::mutex> hold(lock_);
            if (!ok && error_.empty())
                error_ = "cannot write the frame " + std::string(name);
        });
    }

    // The sound into `path`; the refusal when it cannot be.
    std::string Sound(const std::string& path) {
        if (!soundOut_)
            return "the movie's graph has no sound to write";
        // The wave file takes the renderer's connected sound format, so it holds exactly what the
        // renderer gets.
        if (!wave_.Open(path, soundOut_->Input().ConnectionMediaType().wave))
            return "cannot write " + path + ": " + wave_.Error();
        soundOut_->SetSampleTap([this](mf::MediaSample& sample) {
            // One lock guards both the wave writer and error_.
            std::lock_guard<std::mutex> hold(lock_);
            wave_.Write(sample.Pointer(), sample.ActualDataLength());
        });
        return std::string();
    }

    // The renderers let go; the first fault of the taps, or empty.
    std::string Remove(const std::string& wavPath = {}) {
        // The taps are cleared first; the wave file is closed only when a path is passed, and a
        // close failure is returned ahead of any frame error.
        if (videoOut_)
            videoOut_->SetSampleTap(nullptr);
        if (soundOut_)
            soundOut_->SetSampleTap(nullptr);
        videoOut_ = soundOut_ = nullptr;
        if (!wavPath.empty() && !wave_.Close())
            return "cannot write " + wavPath + ": " + wave_.Error();
        std::lock_guard<std::mutex> hold(lock_);
        return error_;
    }

private:
    mf::RendererFilter* videoOut_;
    mf::RendererFilter* soundOut_;
    std::mutex lock_;
    std::string error_;
    WaveWriter wave_;
};

// The renderer hears only the graph: CD and MIDI clips get their sound
// files first, as making a movie gives them. False with the reason.
bool ConformSound(ClipList& list, std::string& error) {
    SoundConformer conformer;
    conformer.SetList(&list, 0, 0);
    // ConformNext is called until it returns 0; failure is read only after the loop.
    while (conformer.ConformNext() != 0) {
    }
    if (!conformer.ConformFailed())
        return true;
    error = conformer.ConformError();
    return false;
}

struct Timing {
    double wall = 0; // seconds
    double cpu = 0;  // seconds of the process, on every core
};

// Plays from the position set until the movie ends or a stop signal comes,
// then stops the player.
Timing PlayToTheEnd(Player& player) {
    // Wall and CPU time are both taken around the whole play, start included.
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    bool ended = false;
    // The callback marks the end when the player reports stopped; the loop sleeps 20 ms and pumps
    // the player's messages each turn until that end or a stop signal.
    player.stateChanged = [&](int state) {
        if (state == Player::stopped)
            ended = true;
    };
    player.SetSpeed(1.0);
    player.Start();
    while (CliStopSignal() == 0 && !ended) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        player.PumpMessages();
    }
    Timing timing;
    timing.wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    timing.cpu = CpuSeconds() - cpuStart;
    // Timing is read before StopPlaying, so stopping is not counted.
    player.StopPlaying();
    return timing;
}

// Frames rendered, late and dropped of the stretch [from, to), with the
// times, as --stats or --json asks.
void PrintStats(const Request& r, mf::RendererFilter* videoOut, Time from, Time to,
                const Timing& timing) {
    if (!r.stats && !r.json)
        return;
    // Without a video renderer every count stays 0.
    const int64_t rendered = videoOut ? videoOut->RenderedSamples() : 0;
    const int64_t late = videoOut ? videoOut->LateSamples() : 0;
    const int64_t expected = Timecode::ToSample(to) - Timecode::ToSample(from);
    // Dropped is the frames the stretch should show less those rendered, never below 0: 250
    // expected and 240 rendered give 10.
    const int64_t dropped = videoOut ? std::max<int64_t>(expected - rendered, 0) : 0;
    const double wall = timing.wall, cpu = timing.cpu;
    if (r.json) {
        Json out = Json::Object();
        out["frames"] = rendered;
        out["late"] = late;
        out["dropped"] = dropped;
        out["wall_seconds"] = wall;
        out["cpu_seconds"] = cpu;
        // Where the late pictures fell: the movie's second and how late.
        Json lateAt = Json::Array();
        if (videoOut)
            for (const mf::RendererFilter::Lateness& l : videoOut->LateTimes())
                lateAt.Push(Json::Object(
                    {{"second", static_cast<double>(Timecode::ToMediaTime(from) + l.start) / 1e7},
                     {"behind_ms", static_cast<double>(l.behind) / 10000.0}}));
        out["late_at"] = std::move(lateAt);
        PrintJson(out);
    } else {
        printf("frames rendered %lld, late %lld, dropped %lld\n", static_cast<long long>(rendered),
               static_cast<long long>(late), static_cast<long long>(dropped));
        // CPU over wall time; several busy threads can pass 100 %.
        printf("wall %.3f s, cpu %.3f s (%.1f %% of one core)\n", wall, cpu,
               wall > 0 ? 100.0 * cpu / wall : 0.0);
    }
}

int RunPlay(const std::vector<std::string>& args) {
    // Watched before anything slow starts, so every later CliStopSignal check sees a Ctrl+C.
    CliWatchStopSignals();
    Request r;
    if (std::optional<int> exit = ParseRequest(args, r))
        return *exit;
    const std::string& project = r.project;
    if (project.empty())
        return CliFail("play: which project? (orvik play --help)");

    HeadlessRun run;
    if (!run.Started())
        return 1; // the reason is on stderr already
    Movie* movie = run.App().GetDocument();
    if (!movie)
        return CliFail("play: the application has no document");
    if (!OpenProjectFile(*movie, project))
        return CliFail("cannot open " + project + ": " + movie->LastError());
    ClipList* list = movie->GetClipList();
    if (!list || list->IsEmpty())
        return CliFail("play: " + project + " has no clips to play");
    // A missing file plays as black and silence; it is named once.
    MediaTrouble::Take(); // what checking the files met is told by the check
    CliCheckMedia(*list, "play", true);

    std::string error;
    // to = -1 marks the end; it is replaced by the list's duration once the player has built it.
    Time from = 0, to = -1;
    if (!r.fromText.empty() && !ParseScriptTime(r.fromText, false, from, error))
        return CliFail("play: --from " + r.fromText + ": " + error);
    if (!r.toText.empty() && !ParseScriptTime(r.toText, false, to, error))
        return CliFail("play: --to " + r.toText + ": " + error);
    if (!r.framesDir.empty() && !Places::EnsureFolder(r.framesDir, &error))
        return CliFail("play: cannot make " + r.framesDir + ": " + error);

    // Conformed before the window and played list exist, so the made sound files are in the list
    // the player builds.
    if (!r.wavPath.empty() && !ConformSound(*list, error))
        return CliFail("play: " + error);
    std::unique_ptr<PlayerWnd> window = MakeWindow(r, error);
    if (!window)
        return CliFail("play: " + error);
    Player player(std::move(window));
    EditorHooks::Install(static_cast<PlayerHooks*>(&player));
    Playee playee(Playee::kMovieId, list);
    playee.selectionOnly = r.selection;
    player.SetPlayee(&playee);
    // The played list must exist before ListDuration is asked; a --to beyond it is clamped to it.
    player.BuildPlayedList();
    PlayerWnd& wnd = *player.Window();
    const Time duration = wnd.ListDuration();
    if (to < 0 || to > duration)
        to = duration;
    // An empty stretch is refused: --from 300 on a 250-frame movie clamps to to 250, and 300 >=
    // 250.
    if (from >= to)
        return CliFail("play: nothing to play between " + std::to_string(from) + " and " +
                       std::to_string(to));
    // Reload builds the graph at from; the renderers can only be found after it.
    if (!wnd.Reload(from))
        return CliFail("play: " + wnd.LastError());
    mf::FilterGraph* graph = wnd.Graph();
    mf::RendererFilter* videoOut = graph ? FindRenderer(*graph, true) : nullptr;
    mf::RendererFilter* soundOut = graph ? FindRenderer(*graph, false) : nullptr;

    // The taps go on before the position is set and play starts, so the first frame is kept.
    Taps taps(videoOut, soundOut);
    taps.Frames(r.framesDir, from);
    if (videoOut)
        videoOut->SetLateThreshold(wnd.GetSampleDuration());
    if (!r.wavPath.empty()) {
        error = taps.Sound(r.wavPath);
        if (!error.empty())
            return CliFail("play: " + error);
    }
    // The stop position: the graph ends the movie at `to`.
    if (to < duration) {
        mf::RefTime stop = Timecode::ToMediaTime(to);
        // Only the stop is set; SetPosition below places the start. When to is the end, the
        // movie's own end stops the graph.
        graph->SetPositions(nullptr, mf::MediaSeeking::kNoPositioning, &stop,
                            mf::MediaSeeking::kAbsolutePositioning);
    }
    wnd.SetPosition(from);

    const Timing timing = PlayToTheEnd(player);
    // The taps are removed before the statistics, so a wave close failure fails the run.
    error = taps.Remove(r.wavPath);
    if (!error.empty())
        return CliFail("play: " + error);
    PrintStats(r, videoOut, from, to, timing);
    CliTellMediaTrouble("play");
    EditorHooks::Install(static_cast<PlayerHooks*>(nullptr));
    // A stopped play still goes through run.Finish before returning 130.
    if (CliStopSignal() != 0) {
        run.Finish();
        return 130;
    }
    return run.Finish();
}

// Registers play at static initialization with its usage line, description and entry point.
const CliCommandRegistrar registrar{
    {"play",
     "play [--from T] [--to T] [--selection] [--fast] [--frames DIR] [--wav FILE] [--stats] "
     "[--json] PROJECT",
     "play a movie through the preview graph (frames, sound, statistics)", &RunPlay}};

} // namespace

} // namespace orvik
