/*
 * Reads an archived count and checks the bytes left for it, and asks the archive for the object's
 * stored schema only once.
 */
#include "base/FieldVisitor.h"

namespace orvik {

void LoadingFields::Count(std::string_view, uint32_t& count, uint64_t itemSize) {
    count = ar_.ReadCount();
    ar_.RequireBytes(count, itemSize);
}

uint32_t LoadingFields::Version() {
    if (!versionAsked_) {
        version_ = ar_.GetObjectSchema();
        versionAsked_ = true;
    }
    return version_;
}

} // namespace orvik
