/*
 * Drives the board's playback driver for the preview: every operation packs a small record and
 * passes it through Send, which keeps the driver's answer. A play list is built with ListBegin,
 * then AddEntry for each stretch laid end to end, then ListEnd; IsListValid combines the driver's
 * verdict on the whole list with its acceptance of each entry. The current position and mode are
 * cached, so that repeated Seek and SetMode calls send nothing. When no driver could be found or
 * opened, driver_ stays null and every Send answers 1 without sending anything.
 */
#include "edit/MultiAviPlayer.h"

#include "base/DiagnosticsLog.h"
#include "base/Services.h"
#include "media/MediaFile.h"
#include "media/MediaFiles.h"
#include "platform/board/BoardPlayer.h"

#include <cstring>

namespace orvik {

namespace {

// Used only to log times in milliseconds: 10000 units of 100 ns make 1 ms.
constexpr int64_t kUnitsPerMs = 10000;

} // namespace

MultiAviPlayer::MultiAviPlayer(intptr_t window, int clientWidth, int clientHeight)
    : window_(window), clientWidth_(clientWidth), clientHeight_(clientHeight) {
    IPlaybackDriver* driver = TheServices().playbackDriver;
    if (!driver) {
        LogMessage("MultiAviPlayer: no board to play on\n");
        return;
    }
    // A driver that is already open is reused as it is; it is opened by name only when it is
    // closed.
    if (!driver->IsOpen() && !driver->Open(kDriverName)) {
        LogMessage("MultiAviPlayer: can't open %s\n", kDriverName);
        return;
    }
    driver_ = driver;
}

MultiAviPlayer::~MultiAviPlayer() = default;

void MultiAviPlayer::SetWindow(intptr_t window, int clientWidth, int clientHeight) {
    window_ = window;
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
}

uint32_t MultiAviPlayer::Send(uint32_t message, uint32_t flags, void* record, size_t size) {
    // With no driver the answer is 1 and nothing is sent.
    lastResult_ = driver_ ? driver_->SendDriverMessage(message, flags, record, size) : 1;
    return lastResult_;
}

void MultiAviPlayer::Prepare() {
    // Any playback is halted before the open message; the window is then sized and the mode
    // message is sent.
    Halt();
    uint32_t open[7] = {0, 0, 0, 0, 0, 0x40000000u, static_cast<uint32_t>(window_)};
    Send(board::kOpen, 0x30000, open, sizeof open);
    RefreshWindow();
    uint32_t mode[2] = {0, 0};
    Send(board::kSetMode, 0x400, mode, sizeof mode);
}

void MultiAviPlayer::Halt() {
    uint32_t zero = 0;
    Send(board::kHalt, 0, &zero, sizeof zero);
}

void MultiAviPlayer::RefreshWindow() {
    // With no window, neither the window message nor its refresh is sent.
    if (!window_)
        return;
    uint32_t rect[5] = {0, 0, 0, static_cast<uint32_t>(clientWidth_),
                        static_cast<uint32_t>(clientHeight_)};
    Send(board::kWindow, 0x210000, rect, sizeof rect);
    Refresh();
}

void MultiAviPlayer::Refresh() {
    uint32_t record[1] = {0};
    Send(board::kRefresh, 0x42424242u, record, sizeof record);
}

void MultiAviPlayer::EnableOutput() {
    uint32_t record[4] = {0, 0, 8, 0};
    Send(board::kOutput, 0x40000, record, sizeof record);
    Refresh();
}

void MultiAviPlayer::DisableOutput() {
    uint32_t record[4] = {0, 0, 0, 0};
    Send(board::kOutput, 0x40000, record, sizeof record);
    Refresh();
}

void MultiAviPlayer::ListReset() {
    uint8_t record[board::kEntrySize] = {};
    Send(board::kList, board::kListReset, record, sizeof record);
    // Makes the next Seek send its message even when it asks for the cached position.
    resetPending_ = true;
    listValid_ = false;
}

void MultiAviPlayer::ListBegin() {
    LogMessage("MultiAviPlayer::ListBegin\n");
    // The list clock restarts at 0; the list counts as invalid until ListEnd reports on it.
    listPosition_ = 0;
    listValid_ = false;
    entriesAccepted_ = true;
    Send(board::kList, board::kListBegin, nullptr, 0);
}

bool MultiAviPlayer::AddEntry(const std::string& path, int64_t inPoint, int64_t duration,
                              uint32_t type) {
    LogMessage("'%s' offset: %lld duration: %lld\n", path.c_str(),
               static_cast<long long>(inPoint / kUnitsPerMs),
               static_cast<long long>(duration / kUnitsPerMs));
    board::Entry entry;
    entry.path = path;
    entry.type = type;
    entry.in = inPoint;
    entry.out = inPoint + duration;
    // Entries follow one another on the list's timeline: two 2-second entries (20,000,000 units
    // each) cover 0 to 20,000,000 and 20,000,000 to 40,000,000.
    entry.listStart = listPosition_;
    entry.listEnd = listPosition_ + duration;
    uint8_t record[board::kEntrySize];
    // On refusal the list clock does not advance and nothing is sent to the driver.
    if (!board::WriteEntry(entry, record)) {
        // Shortened, the path would name another file (or none).
        LogMessage("MultiAviPlayer::AddEntry: path too long for the board: '%s'\n", path.c_str());
        entriesAccepted_ = false;
        return false;
    }
    listPosition_ += duration;
    // Check, then commit, on the same record; the acceptance bit is read from the record after the
    // commit.
    Send(board::kList, board::kListCheck, record, sizeof record);
    Send(board::kList, board::kListCommit, record, sizeof record);
    // With no driver the entry counts as refused.
    bool accepted = driver_ && (record[304] & board::kEntryAccepted) != 0;
    if (!accepted)
        entriesAccepted_ = false;
    return accepted;
}

void MultiAviPlayer::ListEnd() {
    LogMessage("MultiAviPlayer::ListEnd\n");
    uint8_t record[board::kEntrySize] = {};
    Send(board::kList, board::kListEnd, record, sizeof record);
    // Valid only when every bit of kListValid is set in the answer.
    listValid_ = driver_ && (record[304] & board::kListValid) == board::kListValid;
    QueryStatus(1);
}

uint32_t MultiAviPlayer::QueryStatus(uint32_t item) {
    uint32_t record[3] = {0, 0, item};
    Send(board::kStatus, 0x100, record, sizeof record);
    // Only a position query updates the cached position.
    if (item == board::kStatusPosition)
        position_ = record[1];
    return record[1];
}

void MultiAviPlayer::SetMode(int32_t mode) {
    // mode_ starts at 2, so on a fresh player SetMode(2), and therefore Play, sends no mode
    // message.
    if (mode == mode_)
        return;
    mode_ = mode;
    uint32_t record[2] = {0, static_cast<uint32_t>(mode)};
    // Any mode other than 0 is followed by a seek back to the cached position.
    if (mode != 0) {
        Send(board::kSetMode, 0x12000, record, sizeof record);
        uint32_t seek[2] = {0, static_cast<uint32_t>(position_)};
        Send(board::kSeek, 8, seek, sizeof seek);
    } else {
        Send(board::kSetMode, 0x14000, record, sizeof record);
    }
}

void MultiAviPlayer::Seek(int64_t milliseconds, int32_t mode) {
    SetMode(mode);
    // Seek(5000, m) twice in a row sends one seek; after a ListReset the second one is sent as
    // well.
    if (!resetPending_ && milliseconds == position_)
        return;
    uint32_t record[2] = {0, static_cast<uint32_t>(milliseconds)};
    Send(board::kSeek, 8, record, sizeof record);
    position_ = milliseconds;
    resetPending_ = false;
}

void MultiAviPlayer::Play() {
    SetMode(2);
    uint32_t record[1] = {0};
    Send(board::kPlay, 0, record, sizeof record);
    // The position is taken from the driver's status answer rather than kept.
    position_ = QueryStatus(board::kStatusPosition);
}

void MultiAviPlayer::Pause() {
    uint32_t zero = 0;
    Send(board::kPause, 0, &zero, sizeof zero);
}

bool MultiAviPlayer::AddFile(const std::string& path, uint32_t type) {
    RefPtr<MediaFile> file = OpenMediaFile(path, type == kPictures ? 0 : 1, 0);
    // A rate of 0 or less is refused, which also keeps the division below from dividing by zero.
    if (!file || !file->IsValid() || file->GetRate() <= 0)
        return false;
    // The whole stream, in the list's own unit (100 ns), in 64 bits.
    auto duration =
        static_cast<int64_t>(static_cast<double>(file->GetSampleCount()) * 1e7 / file->GetRate());
    // The file is closed before the list is built; only its path goes to the driver.
    file->Close();
    ListBegin();
    bool ok = AddEntry(path, 0, duration, type);
    ListEnd();
    // Both the entry and the ended list must be accepted.
    return ok && IsListValid();
}

} // namespace orvik
