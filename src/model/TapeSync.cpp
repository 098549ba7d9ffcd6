#include "model/TapeSync.h"

#include "base/FieldVisitor.h"
#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(TapeSync, PersistentObject, kVersionableSchema | 3)

void TapeSync::Serialize(Archive& ar) {
    SerializeFields(ar, [this](FieldVisitor& v) { Fields(v); });
}

void TapeSync::Fields(FieldVisitor& v) {
    // Tapes written before the second table existed hold only the first.
    const uint32_t schema = v.Version();
    v.Array("words", words);
    if (schema != FieldVisitor::kCurrentVersion && schema < 3) {
        dwords.clear();
        return;
    }
    v.Array("dwords", dwords);
}

} // namespace orvik
