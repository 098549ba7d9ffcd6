#pragma once

#include "output/FileGraphOwner.h"

#include <memory>

namespace orvik {

// The file-output graph of a movie: a player window in its file-output
// mode.
std::unique_ptr<FileGraphOwner> MakePlayerFileGraph();

} // namespace orvik
