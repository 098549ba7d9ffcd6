#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvik {

// An audio CD's table of contents and its sectors, read through libcdio from
// a drive or from a disc image (a ".cue" sheet with its ".bin" file, or any
// other image libcdio knows). Sector numbers count from the start of the
// first track's program area (logical sectors); 75 sectors make a second,
// each audio sector holds 588 frames of 16-bit stereo at 44 100 Hz.
//
// Not thread-safe: its owner serialises every call.
class CdDisc {
public:
    static constexpr int kSectorsPerSecond = 75;
    static constexpr int kSectorBytes = 2352;
    static constexpr int kFramesPerSector = 588;

    enum class TrackType { audio, data, other };
    struct Track {
        int number = 0; // 1-based, as on the disc
        TrackType type = TrackType::other;
        int32_t start = 0;   // first sector
        int32_t sectors = 0; // up to the next track's start or the lead-out
    };

    ~CdDisc();
    CdDisc(const CdDisc&) = delete;
    CdDisc& operator=(const CdDisc&) = delete;

    // Opens `source`: a disc image's file, a drive's device, or the
    // system's default drive when empty. Null with the reason in `error`
    // when there is nothing to read or no readable table of contents.
    static std::unique_ptr<CdDisc> Open(const std::string& source, std::string* error);

    // What libcdio answers about a table of contents, as it gives it: the
    // first track's number, the track count, the lead-out's sector and each
    // track's start sector and format (CDIO_INVALID_LSN and the track_format_t
    // values pass through as they are).
    struct TocAnswers {
        int first = 0;
        int count = 0;
        int32_t leadOut = 0;
        struct Entry {
            int32_t start = 0;
            int format = 0;
        };
        std::vector<Entry> tracks; // `count` entries from track `first` on
    };
    // The tracks and lead-out `answers` describe, checked: false with the
    // reason in `error` when they make no table of contents a disc can have.
    static bool ReadToc(const TocAnswers& answers, std::vector<Track>& tracks, int32_t& leadOut,
                        std::string* error);

    const std::vector<Track>& Tracks() const { return tracks_; }
    // The track numbered `number` (1-based), or null.
    const Track* FindTrack(int number) const;
    int32_t LeadOut() const { return leadOut_; }
    // The disc's identity worked out from its table of contents: the track
    // starts' seconds summed digit by digit (mod 255) in the top byte, the
    // playing time in seconds in the middle two, the track count below.
    uint32_t Identity() const { return IdentityOf(tracks_, leadOut_); }
    static uint32_t IdentityOf(const std::vector<Track>& tracks, int32_t leadOut);

    // Reads `count` audio sectors from `first` into `out` (count ×
    // kSectorBytes bytes, little-endian 16-bit stereo). False when any lies
    // outside the disc or cannot be read.
    bool ReadAudio(int32_t first, uint32_t count, void* out);

private:
    explicit CdDisc(void* handle) : handle_(handle) {}

    void* handle_; // CdIo_t
    std::vector<Track> tracks_;
    int32_t leadOut_ = 0;
};

} // namespace orvik
