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

} // namespace orvik::mf
