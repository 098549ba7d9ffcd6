#pragma once

#include <cstdint>
#include <string>

namespace orvik {

class ClipList;
class MultiAviPlayer;

// Gives the board one segment list as a play list of `type` ("vids" or
// "auds"): the segments with continuing stretches of one file joined, each
// as its file from its trim start for its duration, in 100-ns units. True
// when the list is empty or the board accepted every entry and the list;
// otherwise the reason is in `why`.
bool LoadSegmentsIntoBoard(MultiAviPlayer& board, ClipList& segments, uint32_t type,
                           std::string& why);

} // namespace orvik
