/*
 * Renders a standard MIDI file to interleaved 16-bit stereo PCM through FluidSynth. Open checks
 * the file with ReadMidiFileInfo, keeps its bytes and finds a SoundFont. It then builds the
 * settings, the synthesizer and the player in that order, and releases all three on any failure.
 * Render pulls frames until it reaches a count derived from the file's length in seconds, and
 * SkipTo renders into a scratch buffer to move forward. RenderMidiFile drives one object through
 * the whole file into a vector.
 */
#include "platform/mci/MidiSynth.h"

#include <fluidsynth.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <mutex>
#include <sys/stat.h>

namespace orvik {

namespace {

// FluidSynth writes its messages to the terminal through process-wide
// handlers; failures reach callers through answers instead.
void QuietenSynth() {
    // The log handlers are process-wide, so they are cleared once however many synthesizers are
    // opened, and call_once keeps concurrent first opens from racing.
    static std::once_flag once;
    std::call_once(once, [] {
        // Every level from FLUID_PANIC up to LAST_LOG_LEVEL gets a null handler.
        for (int level = FLUID_PANIC; level < LAST_LOG_LEVEL; ++level)
            fluid_set_log_function(level, nullptr, nullptr);
    });
}

// True only for an existing regular file; a directory or a failing stat counts as missing.
bool Exists(const char* path) {
    struct stat st {};
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

MidiSynth::MidiSynth() = default;

MidiSynth::~MidiSynth() {
    Release();
}

std::string MidiSynth::SoundFontPath() {
    static const char* const places[] = {
        "/usr/share/sounds/sf2/TimGM6mb.sf2",
        "/usr/share/sounds/sf2/default-GM.sf2",
        "/usr/share/sounds/sf2/FluidR3_GM.sf2",
    };
    // The first listed path that exists wins, so the order of the list sets the preference.
    for (const char* p : places)
        if (Exists(p))
            return p;
    return std::string();
}

// Frees the player, then the synthesizer it drives, then the settings the synthesizer was built
// from; all three are reset to null, so a second call does nothing.
void MidiSynth::Release() {
    if (player_)
        delete_fluid_player(static_cast<fluid_player_t*>(player_));
    if (synth_)
        delete_fluid_synth(static_cast<fluid_synth_t*>(synth_));
    if (settings_)
        delete_fluid_settings(static_cast<fluid_settings_t*>(settings_));
    player_ = synth_ = settings_ = nullptr;
}

bool MidiSynth::Open(const std::string& path, int rate, std::string* error) {
    // Reopening frees whatever an earlier Open built.
    Release();
    QuietenSynth();
    // Every failure after this point records its reason and tears down what was built so far, so a
    // failed Open leaves no handles behind.
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        Release();
        return false;
    };
    if (rate < 8000 || rate > 192000)
        return fail("bad sample rate");
    // ReadMidiFileInfo writes its own reason into error, and nothing is built yet, so this path
    // returns without going through fail.
    if (!ReadMidiFileInfo(path, info_, error))
        return false;
    // Files longer than kMaxSeconds are refused before any synthesizer exists.
    if (info_.seconds > kMaxSeconds)
        return fail("MIDI file plays too long");
    {
        // The bytes are kept in bytes_ and handed to the player from memory below, rather than by
        // path.
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string font = SoundFontPath();
    if (font.empty())
        return fail("no General MIDI SoundFont installed");
    rate_ = rate;
    auto* settings = new_fluid_settings();
    settings_ = settings;
    if (!settings)
        return fail("cannot set up the synthesizer");
    // The sample rate goes into the settings before new_fluid_synth, which reads them when it
    // creates the synthesizer.
    fluid_settings_setnum(settings, "synth.sample-rate", rate);
    // The player follows the samples rendered, not the system clock.
    fluid_settings_setstr(settings, "player.timing-source", "sample");
    fluid_settings_setint(settings, "synth.lock-memory", 0);
    fluid_settings_setint(settings, "synth.reverb.active", 0);
    fluid_settings_setint(settings, "synth.chorus.active", 0);
    auto* synth = new_fluid_synth(settings);
    synth_ = synth;
    if (!synth)
        return fail("cannot set up the synthesizer");
    // The third argument asks FluidSynth to reset the presets to the new font.
    if (fluid_synth_sfload(synth, font.c_str(), 1) == FLUID_FAILED)
        return fail("cannot load the SoundFont \"" + font + "\"");
    auto* player = new_fluid_player(synth);
    player_ = player;
    // The null player is tested first, so the other two calls are never made on it; all three
    // failures give the same reason.
    if (!player || fluid_player_add_mem(player, bytes_.data(), bytes_.size()) != FLUID_OK ||
        fluid_player_play(player) != FLUID_OK)
        return fail("the synthesizer refused the MIDI file");
    // The frame count comes from the length in seconds, rounded: 90.5 s at 44100 Hz gives 3991050
    // frames, and Render stops exactly there.
    totalFrames_ = static_cast<int64_t>(std::llround(info_.seconds * rate));
    position_ = 0;
    return true;
}

size_t MidiSynth::Render(int16_t* out, size_t frames) {
    if (!synth_)
        return 0;
    // What is asked, capped by what remains: at position 3990000 of 3991050, asking for 4096 gives
    // 1050.
    int64_t n = std::min<int64_t>(static_cast<int64_t>(frames), totalFrames_ - position_);
    if (n <= 0)
        return 0;
    auto* synth = static_cast<fluid_synth_t*>(synth_);
    // The synthesizer renders in blocks of its own; a few thousand frames
    // at a time keeps the player's timing fine.
    int64_t done = 0;
    while (done < n) {
        int chunk = static_cast<int>(std::min<int64_t>(n - done, 4096));
        // Left and right go into the same buffer, left at even and right at odd indices (offsets 0
        // and 1, stride 2), so out must hold two int16 values per frame.
        fluid_synth_write_s16(synth, chunk, out + done * 2, 0, 2, out + done * 2, 1, 2);
        done += chunk;
    }
    // position_ counts the frames handed out; once it reaches totalFrames_, every later Render
    // returns 0.
    position_ += n;
    return static_cast<size_t>(n);
}

void MidiSynth::SkipTo(int64_t frame) {
    // A scratch block of 4096 stereo frames; with sample timing the player only advances by
    // rendering, so the frames before the target are rendered and dropped.
    std::vector<int16_t> scratch(4096 * 2);
    // A target at or behind the position does nothing; a target past the end stops when Render
    // returns 0.
    while (position_ < frame) {
        size_t want = static_cast<size_t>(std::min<int64_t>(frame - position_, 4096));
        if (Render(scratch.data(), want) == 0)
            break;
    }
}

// Opens a private synthesizer, sizes pcm for the whole file up front and fills it block by block.
bool RenderMidiFile(const std::string& path, int rate, std::vector<int16_t>& pcm,
                    std::string* error) {
    MidiSynth synth;
    if (!synth.Open(path, rate, error))
        return false;
    // Two int16 values per frame; a file of zero length gives an empty vector, and the loop is
    // skipped.
    pcm.assign(static_cast<size_t>(synth.TotalFrames()) * 2, 0);
    size_t done = 0;
    while (done < static_cast<size_t>(synth.TotalFrames())) {
        size_t n =
            synth.Render(pcm.data() + done * 2, static_cast<size_t>(synth.TotalFrames()) - done);
        if (n == 0)
            break;
        done += n;
    }
    // Trims the vector to what was rendered if Render stopped early.
    pcm.resize(done * 2);
    return true;
}

} // namespace orvik
