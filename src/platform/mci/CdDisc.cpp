/*
 * Opens a drive or image through libcdio and gathers its raw table-of-contents answers into
 * TocAnswers. ReadToc then checks them and turns them into the Track entries and lead-out that
 * every later call relies on. The CdDisc owns the libcdio handle and destroys it with itself,
 * including when Open rejects the table. Identity and ReadAudio work only from the checked tracks
 * and lead-out.
 */
#include "platform/mci/CdDisc.h"

#include <cdio/cdio.h>
#include <cdio/logging.h>

#include <mutex>

namespace orvik {

namespace {

// libcdio reports through one process-wide handler; its messages would
// otherwise go to the terminal. Failures reach callers through answers.
void QuietLog(cdio_log_level_t, const char*) {}

// Installs the handler once per process, before the first libcdio call that Open makes.
void QuietenLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { cdio_log_set_handler(QuietLog); });
}

// Ignores ASCII case only in `s`, so `tail` must be given in lower case: "Disc.CUE" matches
// ".cue".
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

// Zero or a negative number gives 0; 1234 gives 10.
int DigitSum(int64_t n) {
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
    // An empty source asks libcdio for the default device. A cue sheet needs its own opener. For
    // anything else, libcdio picks the driver from the file or device.
    if (source.empty())
        p = cdio_open(nullptr, DRIVER_DEVICE);
    else if (EndsWith(source, ".cue"))
        p = cdio_open_cue(source.c_str());
    else
        p = cdio_open(source.c_str(), DRIVER_UNKNOWN);
    if (!p)
        return fail(source.empty() ? "no CD drive" : "cannot open \"" + source + "\"");
    // The handle is wrapped at once, so every failure return below destroys it.
    std::unique_ptr<CdDisc> disc(new CdDisc(p));
    TocAnswers answers;
    track_t first = cdio_get_first_track_num(p);
    track_t count = cdio_get_num_tracks(p);
    answers.first = first == CDIO_INVALID_TRACK ? -1 : first;
    answers.count = count == CDIO_INVALID_TRACK ? -1 : count;
    // Tracks are queried only when the first number and the count are plausible. Otherwise
    // answers.tracks stays empty and ReadToc rejects the table.
    if (answers.first >= 0 && answers.count > 0 &&
        answers.first + answers.count - 1 <= CDIO_CD_MAX_TRACKS) {
        answers.leadOut = cdio_get_track_lsn(p, CDIO_CDROM_LEADOUT_TRACK);
        for (int n = first; n < first + count; ++n) {
            const auto number = static_cast<track_t>(n);
            answers.tracks.push_back({cdio_get_track_lsn(p, number),
                                      static_cast<int>(cdio_get_track_format(p, number))});
        }
    }
    std::string why;
    if (!ReadToc(answers, disc->tracks_, disc->leadOut_, &why))
        return fail(why);
    return disc;
}

bool CdDisc::ReadToc(const TocAnswers& answers, std::vector<Track>& tracks, int32_t& leadOut,
                     std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error)
            *error = why;
        return false;
    };
    tracks.clear();
    leadOut = 0;
    const int first = answers.first, count = answers.count;
    if (first < 0 || count <= 0 || first + count - 1 > CDIO_CD_MAX_TRACKS ||
        answers.tracks.size() != static_cast<size_t>(count))
        return fail("no disc, or no table of contents");
    if (answers.leadOut == CDIO_INVALID_LSN || answers.leadOut <= 0)
        return fail("the table of contents has no end");
    // Each track runs up to the next one's start, and the last one up to the lead-out. Starts 0
    // and 15000 with the lead-out at 30000 give two tracks of 15000 sectors each. A start after
    // its successor's, or past the lead-out, rejects the whole table.
    for (int i = 0; i < count; ++i) {
        Track t;
        t.number = first + i;
        const int32_t start = answers.tracks[size_t(i)].start;
        const int32_t next = i + 1 < count ? answers.tracks[size_t(i) + 1].start : answers.leadOut;
        if (start == CDIO_INVALID_LSN || next == CDIO_INVALID_LSN || start < 0 || next < start ||
            next > answers.leadOut)
            return fail("track " + std::to_string(t.number) + " lies outside the disc");
        t.start = start;
        t.sectors = next - start;
        switch (answers.tracks[size_t(i)].format) {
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
        tracks.push_back(t);
    }
    leadOut = answers.leadOut;
    return true;
}

const CdDisc::Track* CdDisc::FindTrack(int number) const {
    for (const Track& t : tracks_)
        if (t.number == number)
            return &t;
    return nullptr;
}

uint32_t CdDisc::IdentityOf(const std::vector<Track>& tracks, int32_t leadOut) {
    // Sector addresses count the two-second lead-in of the disc's time.
    const int64_t lead = 2 * kSectorsPerSecond;
    uint32_t sum = 0;
    for (const Track& t : tracks)
        sum += static_cast<uint32_t>(DigitSum((t.start + lead) / kSectorsPerSecond));
    // Example: one track at sector 0 with the lead-out at 13500. (0+150)/75 = 2 seconds gives a
    // digit sum of 2. The length is (13500+150)/75 − 2 = 180, and the count is 1. The identity is
    // therefore 2<<24 | 180<<8 | 1.
    int64_t firstSeconds = tracks.empty() ? 0 : (tracks.front().start + lead) / kSectorsPerSecond;
    uint32_t length = static_cast<uint32_t>((leadOut + lead) / kSectorsPerSecond - firstSeconds);
    return (sum % 255) << 24 | (length & 0xffff) << 8 |
           (static_cast<uint32_t>(tracks.size()) & 0xff);
}

bool CdDisc::ReadAudio(int32_t first, uint32_t count, void* out) {
    // The sum is widened to 64 bits so a large count cannot wrap past the check. The last readable
    // sector is leadOut_ − 1.
    if (first < 0 || count == 0 || static_cast<int64_t>(first) + count > leadOut_)
        return false;
    return cdio_read_audio_sectors(static_cast<CdIo_t*>(handle_), out, first, count) ==
           DRIVER_OP_SUCCESS;
}

} // namespace orvik
