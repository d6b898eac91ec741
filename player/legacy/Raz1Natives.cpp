// Receivers and arguments of the legacy native classes as the display and
// bitmap objects they stand for.
#include "player/legacy/Raz1Natives.h"

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1Object.h"

namespace tuvo {
namespace Raz1Natives {

Raz1Object* objectOfValue(Raz1Value value) {
    if (Raz1TargetRef* ref = value.clipRef())
        return ref->resolve(TargetAccess::Skip);
    return value.isObject() ? value.object() : nullptr;
}

DisplayNode* displayNodeOfValue(Raz1Value value) {
    Raz1Object* o = objectOfValue(value);
    return o ? o->displayObject() : nullptr;
}

BitmapDataCore* bitmapOfValue(CorePlayer* player, Raz1Value value) {
    if (value.isString()) {
        OwnedCString path(player->toCString(value));
        Raz1Object* target = findTargetClip(player, path.get());
        return target ? Raz1Geometry::bitmapDataOf(Raz1Value::fromObject(target)) : nullptr;
    }
    return Raz1Geometry::bitmapDataOf(Raz1Value::fromObject(objectOfValue(value)));
}

}  // namespace Raz1Natives
}  // namespace tuvo
