#pragma once

#include <string>

namespace orvik {

// Gives a sound-only AVI file a frame count that players accept: from the
// file's length and its suggested buffer size, keeping the product of frame
// count and frame duration. Files with video, files that are not AVI files
// with sound, and headers whose values give no sensible count are left as
// they are, with a line in the log. True when the header was rewritten.
bool PatchTotalFrames(const std::string& path);

} // namespace orvik
