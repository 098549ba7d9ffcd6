#pragma once

#include "platform/mf/InterfaceId.h"

namespace orvik::mf {

// The root of everything that answers an interface query. QueryInterface
// answers a pointer already converted to the interface asked for (so that
// Query<T> can cast it back), or null. The pointer is valid as long as the
// object is; it carries no count of its own.
class Unknown {
public:
    virtual ~Unknown() = default;
    virtual void* QueryInterface(const InterfaceId& id) {
        (void)id;
        return nullptr;
    }
};

// Query<IMediaSeekingLike>(object): the interface T (which names itself
// with a static `kIid`), or null.
template <class T> T* Query(Unknown* object) {
    return object ? static_cast<T*>(object->QueryInterface(T::kIid)) : nullptr;
}

// The base of a class that implements `Interfaces` (each naming itself with
// a static `kIid`): it answers the queries for them and passes the rest to
// `Base`. A filter writes its own QueryInterface only for what it answers
// from its members.
//   class KeyerFilter : public Answering<MixerFilter, IKeyer> { ... };
template <class Base, class... Interfaces> class Answering : public Base, public Interfaces... {
public:
    using Base::Base;

    void* QueryInterface(const InterfaceId& id) override {
        void* found = nullptr;
        ((found = !found && id == Interfaces::kIid ? static_cast<Interfaces*>(this) : found), ...);
        return found ? found : Base::QueryInterface(id);
    }
};

} // namespace orvik::mf
