/*
 * Hands a segment list to the board as one play list of the given type. Clips that continue one
 * another in both movie time and file time are merged first. Each stretch is then added between
 * ListBegin and ListEnd, with its trim and duration in media time. An empty list leaves the board
 * untouched, and only the first failure's reason is written to why.
 */
#include "output/TapeBoardLoad.h"

#include "base/Timecode.h"
#include "edit/MultiAviPlayer.h"
#include "model/Asset.h"
#include "model/Clip.h"
#include "model/ClipList.h"

#include <vector>

namespace orvik {

namespace {

struct Stretch {
    std::string file;
    Time trim = 0, start = 0, duration = 0;
};

} // namespace

bool LoadSegmentsIntoBoard(MultiAviPlayer& board, ClipList& segments, uint32_t type,
                           std::string& why) {
    std::vector<Stretch> list;
    for (const auto& c : segments.GetClips()) {
        Stretch s{c->GetAsset() ? c->GetAsset()->GetFileName() : std::string(), c->GetTrimStart(),
                  c->GetStart(), c->GetDuration()};
        if (!list.empty()) {
            Stretch& last = list.back();
            // E.g. clips of one file at 0 for 100 with trim 50 and at 100 for 60 with trim 150
            // merge into one stretch at 0 for 160 from trim 50.
            if (last.file == s.file && last.start + last.duration == s.start &&
                last.trim + last.duration == s.trim) {
                last.duration += s.duration;
                continue;
            }
        }
        list.push_back(s);
    }
    if (list.empty())
        return true;
    const char* kind = type == MultiAviPlayer::kPictures ? "picture" : "sound";
    board.ListBegin();
    for (const Stretch& s : list) {
        if (s.file.empty()) {
            why = std::string("a ") + kind + " segment at " + Timecode::Format(s.start) +
                  " has no file";
            board.AddEntry(s.file, 0, 0, type); // refused: the list is not valid
            continue;
        }
        if (!board.AddEntry(s.file, Timecode::ToMediaTime(s.trim),
                            Timecode::ToMediaTime(s.duration), type) &&
            why.empty())
            why = std::string("the board refused the ") + kind + " segment " + s.file + " at " +
                  Timecode::Format(s.start);
    }
    board.ListEnd();
    // This check catches a refusal of the whole list; a reason already set by an entry is kept.
    if (!board.IsListValid() && why.empty())
        why = std::string("the board refused the ") + kind + " list";
    return board.IsListValid();
}

} // namespace orvik
