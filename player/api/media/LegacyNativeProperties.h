// The read-only native properties of a legacy device object (Camera,
// Microphone): getters by id on the prototype of the content's class of
// that name, installed once per prototype, or on the object itself when
// the content's class library defines no such class. Their setter (id
// 1000) does nothing.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/legacy/Raz1Object.h"

namespace tuvo {

class CorePlayer;

struct LegacyNativeProperty {
    const char* name;
    uintptr_t id;
    int32_t sinceRootVersion;  // left out for older root movies (0: always there)
};

inline constexpr uintptr_t kLegacyNoSetter = 1000;

// Gives `object` the class `className` of the current global object (when
// it has one) and the properties.
void installLegacyNativeProperties(CorePlayer* player, Raz1Object* object, const char* className,
                                   const LegacyNativeProperty* properties, size_t count,
                                   Raz1NativeDispatch dispatch);

}  // namespace tuvo
