#pragma once

#include <string>
#include <vector>

namespace orvik {

// `orvik make-movie --tape …`: the movie played to tape through the board
// (its arguments without --tape).
int RunMakeTape(const std::vector<std::string>& args);

} // namespace orvik
