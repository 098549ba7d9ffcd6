/*
 * Plays one MIDI file. Open reads its length with ReadMidiFileInfo. Each Play builds a new
 * MidiSynth skipped to the start frame, and Feed renders from it under lock_ until endFrame_. Stop
 * and Seek drop the current synth, and the clock alone holds the position.
 */
#include "platform/mci/MidiAudio.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace orvik {

MidiAudio::MidiAudio(std::string path) : path_(std::move(path)) {
    // GetMode reports the clock's mode as it is, so callers see notReady here until Open succeeds.
    clock_.SetMode(Mode::notReady); // until the file is read
}

MidiAudio::~MidiAudio() {
    Stop();
}

bool MidiAudio::Open(std::string* error) {
    std::lock_guard guard(lock_);
    // Opening a second time keeps the first reading.
    if (open_)
        return true;
    if (!ReadMidiFileInfo(path_, info_, error))
        return false;
    open_ = true;
    clock_.SetMode(Mode::stopped);
    return true;
}

int64_t MidiAudio::LengthMs() {
    std::lock_guard guard(lock_);
    return open_ ? EndMs() : 0;
}

int64_t MidiAudio::EndMs() const {
    // Rounds to the nearest millisecond: 2.0004 s gives 2000.
    return static_cast<int64_t>(std::llround(info_.seconds * 1000.0));
}

bool MidiAudio::Play(int64_t fromMs, int64_t toMs) {
    output_.Close();
    {
        std::lock_guard guard(lock_);
        if (!open_)
            return false;
        int64_t from = 0, to = 0;
        if (!clock_.Stretch(fromMs, toMs, EndMs(), from, to))
            return false;
        // The synth is fully set up before it replaces synth_, so a failed open leaves synth_ as
        // it was.
        auto synth = std::make_unique<MidiSynth>();
        if (!synth->Open(path_, 44100, nullptr))
            return false;
        synth->SkipTo(from * 44100 / 1000);
        synth_ = std::move(synth);
        endFrame_ = to * 44100 / 1000;
        clock_.Start(from, to);
    }
    // The sound output, opened with no lock of ours held: the sound
    // library's thread holds its device lock while it takes ours. Without
    // an output the stretch plays on the clock alone.
    output_.Open();
    return true;
}

bool MidiAudio::Pause() {
    output_.Close();
    std::lock_guard guard(lock_);
    if (!open_)
        return false;
    clock_.Pause();
    return true;
}

bool MidiAudio::Stop() {
    output_.Close();
    std::lock_guard guard(lock_);
    clock_.Stop();
    synth_.reset();
    return open_;
}

bool MidiAudio::Seek(int64_t ms) {
    output_.Close();
    std::lock_guard guard(lock_);
    if (!open_ || ms < 0 || ms > EndMs())
        return false;
    clock_.Place(ms);
    synth_.reset();
    return true;
}

int64_t MidiAudio::PositionMs() {
    std::lock_guard guard(lock_);
    return clock_.Position();
}

MidiAudio::Mode MidiAudio::GetMode() {
    std::lock_guard guard(lock_);
    return clock_.GetMode();
}

void MidiAudio::SetVolume(int percent) {
    std::lock_guard guard(lock_);
    volume_ = std::clamp(percent, 0, 100);
}

void MidiAudio::Feed(void* self, uint8_t* stream, int bytes) {
    auto* m = static_cast<MidiAudio*>(self);
    std::memset(stream, 0, static_cast<size_t>(bytes));
    std::lock_guard guard(m->lock_);
    if (!m->synth_ || m->clock_.LastMode() != Mode::playing)
        return;
    auto* samples = reinterpret_cast<int16_t*>(stream);
    // The frames still owed to the stretch, counted from the synth's own position. Once the synth
    // reaches endFrame_, the block stays silent.
    int64_t frames = std::min<int64_t>(bytes / 4, m->endFrame_ - m->synth_->Position());
    if (frames <= 0)
        return;
    size_t done = m->synth_->Render(samples, static_cast<size_t>(frames));
    // Only the rendered frames are scaled; the rest was zeroed above.
    if (m->volume_ < 100)
        for (size_t i = 0; i < done * 2; ++i)
            samples[i] = static_cast<int16_t>(samples[i] * m->volume_ / 100);
}

} // namespace orvik
