/*
 * Serialises a transition's effect kind and effect number after the asset's own fields, and clones
 * it by copying. Two transitions compare equal only when the other is a transition, the asset
 * fields match, and the kind and number match.
 */
#include "model/Transition.h"

#include "platform/archive/Archive.h"

namespace orvik {

ORVIK_IMPLEMENT_SERIAL(Transition, Asset, kVersionableSchema | 1)

Transition::Transition(int32_t effect, int32_t effectNumber)
    : Asset(std::string(), 0, 0), effect_(effect), effectNumber_(effectNumber) {}

RefObject* Transition::Clone() const {
    return new Transition(*this);
}

void Transition::Fields(FieldVisitor& v) {
    Asset::Fields(v);
    v.Field("effect", effect_);
    v.Field("effectNumber", effectNumber_);
}

bool Transition::IsEqual(const Asset* other) const {
    const Transition* t = DynamicCast<const Transition>(other);
    return t && Asset::IsEqual(other) && t->effect_ == effect_ && t->effectNumber_ == effectNumber_;
}

} // namespace orvik
