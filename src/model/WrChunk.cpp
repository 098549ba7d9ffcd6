/*
 * Saves and loads a run of min/max slots through one field visitor that serves both directions. A
 * count comes first, then each slot's min and max as 16-bit fields; on load the slots are read
 * into a fresh vector that replaces the old one only after every slot is read.
 */
#include "model/WrChunk.h"

#include "base/FieldVisitor.h"
#include "platform/archive/Archive.h"
#include "platform/archive/ArchiveException.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(WrChunk, RefObject, 1)

WrChunk::WrChunk(int32_t count) : slots(count > 0 ? static_cast<size_t>(count) : 0) {}

void WrChunk::Serialize(Archive& ar) {
    SerializeFields(ar, [this](FieldVisitor& v) { Fields(v); });
}

void WrChunk::Fields(FieldVisitor& v) {
    const bool loading = v.IsLoading();
    int32_t count = GetCount();
    v.Field("count", count);
    if (count < 0)
        throw ArchiveException(ArchiveException::generic, "WrChunk: negative count");
    // Asks the visitor to allow for count slots of four bytes each, two 16-bit fields per slot,
    // before any vector of that size is made.
    v.Require(static_cast<uint64_t>(count), 4);
    std::vector<Slot> read(loading ? static_cast<size_t>(count) : 0);
    for (Slot& s : loading ? read : slots) {
        // Each signed value travels as its 16-bit pattern: a min of -1 is written as 65535 and
        // read back as -1.
        uint16_t min = static_cast<uint16_t>(s.min), max = static_cast<uint16_t>(s.max);
        v.Field("min", min);
        v.Field("max", max);
        if (loading) {
            s.min = static_cast<int16_t>(min);
            s.max = static_cast<int16_t>(max);
        }
    }
    if (loading)
        slots = std::move(read);
}

} // namespace orvik
