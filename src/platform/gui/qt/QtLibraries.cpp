// The versions of the libraries this layer wraps (LibraryVersions).
#include "platform/sys/LibraryVersions.h"

#include <QtGlobal>

namespace orvik {

namespace {

std::vector<LibraryVersion> Report() {
    return {{"Qt", qVersion()}};
}

const LibraryVersionReport report(&Report);

} // namespace

} // namespace orvik
