// Receivers and arguments of the legacy native classes as the display and
// bitmap objects they stand for.
#include "player/legacy/Raz1Natives.h"

#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {
namespace Raz1Natives {

DisplayNode* displayNodeOfValue(CorePlayer* player, DisplayNode* base, Raz1Value value) {
    if (value.isString()) {
        OwnedCString path(player->raz1()->toCString(value));
        return findTarget(player, base, path.get());
    }
    return value.toDisplayObject();
}

void valueToClipReference(CorePlayer* player, DisplayNode* base, Raz1Value* value) {
    if (!value->isString())
        return;
    DisplayNode* node = displayNodeOfValue(player, base, *value);
    Raz1Value clip = node ? clipValueOfNode(node) : Raz1Value::undefined();
    *value = clip.isClip() ? clip : Raz1Value::null();
}

BitmapDataCore* bitmapOfValue(CorePlayer* player, DisplayNode* base, Raz1Value value) {
    if (value.isObject())
        return Raz1Geometry::bitmapDataOf(value);
    if (!value.isString() && !value.isClip())
        return nullptr;
    DisplayNode* node = displayNodeOfValue(player, base, value);
    BitmapDataRef* source = node && node->def ? bitmapSourceOf(node->def) : nullptr;
    return source ? source->bitmap : nullptr;
}

}  // namespace Raz1Natives

Raz1Value clipValueOfNode(DisplayNode* node) {
    Raz1Object* o = clipObjectOfNode(node);
    return o ? Raz1Value::fromClip(o->targetRef()) : Raz1Value::undefined();
}

}  // namespace tuvo
