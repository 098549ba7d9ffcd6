/*
 * Plays a CD or disc image through CdDisc, keeping the play state in a PlayClock, while a
 * PcmOutput pulls samples through Feed. The disc and play-state calls all take lock_. Play, Pause,
 * Stop and Seek close the output before taking the lock, and Play reopens it only after releasing
 * the lock, so a caller never holds lock_ while the sound thread waits for it inside Feed. Play
 * turns the clock's millisecond stretch into a pair of 44 100 Hz frame counters, which Feed walks
 * sector by sector. The position reported comes from the clock, not from the samples actually
 * played.
 */
#include "platform/mci/CdAudio.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>
#include <sys/stat.h>
#include <vector>

namespace orvik {

namespace {

// An empty source means the default drive, and a path under /dev/ means a drive's device. Anything
// else is an image file, and the file existing stands for a disc being inserted.
bool IsImage(const std::string& source) {
    return !source.empty() && source.rfind("/dev/", 0) != 0;
}

} // namespace

CdAudio::CdAudio(std::string source) : source_(std::move(source)) {}

CdAudio::~CdAudio() {
    Stop();
}

bool CdAudio::RefreshLocked(std::string* error) {
    if (IsImage(source_)) {
        struct stat st {};
        if (stat(source_.c_str(), &st) != 0) {
            disc_.reset();
            imageSize_ = -1;
            if (error)
                *error = "no disc";
            return false;
        }
        // The modification time in nanoseconds, together with the size, tells a rewritten or
        // replaced image from the one already open, so an unchanged file is not reopened on every
        // call.
        int64_t time = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        if (disc_ && st.st_size == imageSize_ && time == imageTime_)
            return true;
        imageSize_ = st.st_size;
        imageTime_ = time;
        // When Open fails, disc_ is null but the size and time stay recorded. The next call finds
        // no disc and tries again.
        disc_ = CdDisc::Open(source_, error);
        return disc_ != nullptr;
    }
    // A drive: its table of contents is read again each time, since the
    // disc may have changed.
    disc_ = CdDisc::Open(source_, error);
    return disc_ != nullptr;
}

bool CdAudio::Refresh(std::string* error) {
    std::lock_guard guard(lock_);
    // The identity is read before refreshing, so a disc swapped for another counts as a change.
    // The test below checks !present and !had first, so disc_ is dereferenced only when it is set.
    bool had = disc_ != nullptr;
    uint32_t was = had ? disc_->Identity() : 0;
    bool present = RefreshLocked(error);
    if (!present || !had || disc_->Identity() != was) {
        // A disc that went or changed ends what played.
        clock_.Place(0);
    }
    return present;
}

bool CdAudio::HasDisc() {
    std::lock_guard guard(lock_);
    return disc_ != nullptr;
}

std::vector<CdDisc::Track> CdAudio::Tracks() {
    std::lock_guard guard(lock_);
    return disc_ ? disc_->Tracks() : std::vector<CdDisc::Track>();
}

bool CdAudio::FindTrack(int number, CdDisc::Track& out) {
    std::lock_guard guard(lock_);
    const CdDisc::Track* t = disc_ ? disc_->FindTrack(number) : nullptr;
    if (!t)
        return false;
    out = *t;
    return true;
}

int64_t CdAudio::LengthMs() {
    std::lock_guard guard(lock_);
    return disc_ ? SectorToMs(disc_->LeadOut()) : 0;
}

uint32_t CdAudio::Identity() {
    std::lock_guard guard(lock_);
    return disc_ ? disc_->Identity() : 0;
}

bool CdAudio::ReadAudio(int32_t first, uint32_t count, void* out) {
    std::lock_guard guard(lock_);
    return disc_ && disc_->ReadAudio(first, count, out);
}

bool CdAudio::Play(int64_t fromMs, int64_t toMs) {
    output_.Close();
    {
        std::lock_guard guard(lock_);
        if (!disc_)
            return false;
        int64_t from = 0, to = 0;
        if (!clock_.Stretch(fromMs, toMs, SectorToMs(disc_->LeadOut()), from, to))
            return false;
        // Converts milliseconds to 44 100 Hz frames. From 2000 ms gives 88 200 frames, which Feed
        // finds at sector 150, offset 0: two seconds at 75 sectors a second.
        cursorFrame_ = from * 44100 / 1000;
        endFrame_ = to * 44100 / 1000;
        clock_.Start(from, to);
    }
    // The sound output, opened with no lock of ours held: the sound
    // library's thread holds its device lock while it takes ours. Without
    // an output the stretch plays on the clock alone.
    output_.Open();
    return true;
}

bool CdAudio::Pause() {
    // The output is closed before lock_ is taken, keeping the lock order Play's comment gives.
    // Stop and Seek do the same.
    output_.Close();
    std::lock_guard guard(lock_);
    if (!disc_)
        return false;
    clock_.Pause();
    return true;
}

bool CdAudio::Stop() {
    output_.Close();
    std::lock_guard guard(lock_);
    clock_.Stop();
    return disc_ != nullptr;
}

bool CdAudio::Seek(int64_t ms) {
    output_.Close();
    std::lock_guard guard(lock_);
    // Accepts any position from 0 through the disc's length, both ends included.
    if (!disc_ || ms < 0 || ms > SectorToMs(disc_->LeadOut()))
        return false;
    clock_.Place(ms);
    return true;
}

int64_t CdAudio::PositionMs() {
    std::lock_guard guard(lock_);
    return clock_.Position();
}

CdAudio::Mode CdAudio::GetMode() {
    std::lock_guard guard(lock_);
    if (!disc_)
        return Mode::notReady;
    return clock_.GetMode();
}

void CdAudio::SetVolume(int percent) {
    std::lock_guard guard(lock_);
    volume_ = std::clamp(percent, 0, 100);
}

int CdAudio::GetVolume() {
    std::lock_guard guard(lock_);
    return volume_;
}

void CdAudio::ReleaseThreadState() {
    // Frees the SDL thread-local storage of the calling thread.
    SDL_TLSCleanup();
}

// The sound library's thread: the next block of the stretch, read from the
// disc sector by sector, scaled by the volume; silence past its end.
void CdAudio::Feed(void* self, uint8_t* stream, int bytes) {
    auto* cd = static_cast<CdAudio*>(self);
    std::memset(stream, 0, static_cast<size_t>(bytes));
    std::lock_guard guard(cd->lock_);
    if (!cd->disc_ || cd->clock_.LastMode() != Mode::playing)
        return;
    // A frame is four bytes: two 16-bit channels. The stream was zeroed above, so anything the
    // loop leaves unfilled stays silent, whether past the stretch's end or from a failed read.
    int64_t frames = bytes / 4;
    std::vector<uint8_t> sector(CdDisc::kSectorBytes);
    int64_t done = 0;
    while (done < frames && cd->cursorFrame_ < cd->endFrame_) {
        int64_t s = cd->cursorFrame_ / CdDisc::kFramesPerSector;
        int64_t offset = cd->cursorFrame_ % CdDisc::kFramesPerSector;
        // Each pass copies at most the rest of the block, the rest of the current sector and the
        // rest of the stretch. With the cursor at frame 1000, that is sector 1 at offset 412, so
        // at most 176 frames come from that sector.
        int64_t n = std::min(
            {frames - done, CdDisc::kFramesPerSector - offset, cd->endFrame_ - cd->cursorFrame_});
        // A sector that cannot be read stays silent, but the cursor still advances, so the output
        // keeps pace with the clock.
        if (cd->disc_->ReadAudio(static_cast<int32_t>(s), 1, sector.data()))
            std::memcpy(stream + done * 4, sector.data() + offset * 4, static_cast<size_t>(n) * 4);
        done += n;
        cd->cursorFrame_ += n;
    }
    if (cd->volume_ < 100) {
        auto* samples = reinterpret_cast<int16_t*>(stream);
        // Scales only the samples written this block, two per frame. At 50 percent, a sample of
        // 1000 becomes 500.
        for (int64_t i = 0; i < done * 2; ++i)
            samples[i] = static_cast<int16_t>(samples[i] * cd->volume_ / 100);
    }
}

} // namespace orvik
