#include "platform/mci/CdDisc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <mutex>

namespace orvik {

namespace {

// libcdio reports through one process-wide handler; its messages would
// otherwise go to the terminal. Failures reach callers through answers.
void QuietLog(cdio_log_level_t, const char*) {}

void QuietenLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(QuietLog); });
}

bool EndsWith(const std::string& s, const std::string& tail) {
    if (s.size() < tail.size())
        return false;
    for (size_t i = 0; i < tail.size(); ++i) {
        char c = s[s.size() - tail.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != tail[i])
            return false;
    }
    return true;
}

int DigitSum(int32_t n) {
    int sum = 0;
    for (; n > 0; n /= 10)
        sum += static_cast<int>(n % 10);
    return sum;
}

} // namespace

CdDisc::~CdDisc() {
    if (handle_)
        cdio_destroy(static_cast<CdIo_t*>(handle_));
}

std::unique_ptr<CdDisc> CdDisc::Open(const std::string& source, std::string* error) {
    QuietenLibrary();
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return nullptr;
    };
    CdIo_t* p = nullptr;
    if (source.empty())
        p = cdio_open(nullptr, DRIVER_DEVICE);
    else if (EndsWith(source, ".cue"))
        p = cdio_open_cue(source.c_str());
    else
        p = cdio_open(source.c_str(), DRIVER_UNKNOWN);
    if (!p)
        return fail(source.empty() ? "no CD drive" : "cannot open \"" + source + "\"");
    std::unique_ptr<CdDisc> disc(new CdDisc(p));
    track_t first = cdio_get_first_track_num(p);
    track_t count = cdio_get_num_tracks(p);
    if (first == CDIO_INVALID_TRACK || count == CDIO_INVALID_TRACK || count == 0 ||
        first + count - 1 > CDIO_CD_MAX_TRACKS)
        return fail("no disc, or no table of contents");
    lsn_t leadOut = cdio_get_track_lsn(p, CDIO_CDROM_LEADOUT_TRACK);
    if (leadOut == CDIO_INVALID_LSN || leadOut <= 0)
        return fail("the table of contents has no end");
    disc->leadOut_ = leadOut;
    for (int n = first; n < first + count; ++n) {
        Track t;
        t.number = n;
        lsn_t start = cdio_get_track_lsn(p, static_cast<track_t>(n));
        lsn_t next =
            n + 1 < first + count ? cdio_get_track_lsn(p, static_cast<track_t>(n + 1)) : leadOut;
        if (start == CDIO_INVALID_LSN || next == CDIO_INVALID_LSN || start < 0 || next < start ||
            next > leadOut)
            return fail("track " + std::to_string(n) + " lies outside the disc");
        t.start = start;
        t.sectors = next - start;
        switch (cdio_get_track_format(p, static_cast<track_t>(n))) {
        case TRACK_FORMAT_AUDIO:
            t.type = TrackType::audio;
            break;
        case TRACK_FORMAT_DATA:
        case TRACK_FORMAT_XA:
        case TRACK_FORMAT_CDI:
            t.type = TrackType::data;
            break;
        default:
            t.type = TrackType::other;
            break;
        }
        disc->tracks_.push_back(t);
    }
    return disc;
}

const CdDisc::Track* CdDisc::FindTrack(int number) const {
    for (const Track& t : tracks_)
        if (t.number == number)
            return &t;
    return nullptr;
}

uint32_t CdDisc::Identity() const {
    // Sector addresses count the two-second lead-in of the disc's time.
    const int32_t lead = 2 * kSectorsPerSecond;
    uint32_t sum = 0;
    for (const Track& t : tracks_)
        sum += static_cast<uint32_t>(DigitSum((t.start + lead) / kSectorsPerSecond));
    uint32_t firstSeconds =
        tracks_.empty() ? 0
                        : static_cast<uint32_t>((tracks_.front().start + lead) / kSectorsPerSecond);
    uint32_t length = static_cast<uint32_t>((leadOut_ + lead) / kSectorsPerSecond) - firstSeconds;
    return (sum % 255) << 24 | (length & 0xffff) << 8 |
           (static_cast<uint32_t>(tracks_.size()) & 0xff);
}

bool CdDisc::ReadAudio(int32_t first, uint32_t count, void* out) {
    if (first < 0 || count == 0 || static_cast<int64_t>(first) + count > leadOut_)
        return false;
    return cdio_read_audio_sectors(static_cast<CdIo_t*>(handle_), out, first, count) ==
           DRIVER_OP_SUCCESS;
}

} // namespace orvik
