#pragma once

#include "platform/mf/MediaType.h"

#include <string>

namespace orvik {

// The descriptive text by which the engine compares media types: files whose
// pictures have the same key are played by one video source, and the chain
// dump names the type on each pin with it.
std::string FormatKey(const mf::MediaType& type);

} // namespace orvik
