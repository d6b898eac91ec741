// The natives of the input events: updateAfterEvent asks the frame loop for
// a screen update after the event (one frame per event at most); the stage
// position of a mouse event's local point.
#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/NodeGeometry.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/TwipConversion.h"
#include "player/legacy/Raz1PlayerState.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

// The receiver must be an event object, since the cast is unchecked. The caller passes the
// property names, so the lookup is by name on the script side, not from native fields. For an
// unscaled, unrotated node placed 100 twips right of the stage root, a local x of 10.5 becomes 210
// twips, then 310 on the stage, and 15.5 is returned.
ScriptValue eventStagePosition(MethodEnv* env, ScriptValue receiver, const char* localXName, const char* localYName,
                               StageAxis axis) {
    auto* event = static_cast<EventObject*>(valuePointer(receiver));
    ScriptValue target = event->target();
    auto* o = isObjectValue(target) ? static_cast<ScriptObject*>(valuePointer(target)) : nullptr;
    // Casting the target to DisplayObject below rests on this check. An event not yet dispatched,
    // or one whose target is no InteractiveObject, answers 0.
    if (!isPlayerClassInstance(o, kPlayerInteractiveObject))
        return intToValue(0);
    DisplayNode* node = static_cast<DisplayObject*>(o)->node();
    if (!node)
        return intToValue(0);
    ExecCore* core = env->core();
    Toplevel* tl = env->toplevel();
    // Both coordinates are read even though one axis is returned, because a rotated or skewed node
    // mixes x and y.
    double x = core->valueToNumber(tl->getPublicProperty(receiver, core->internStringLatin1(localXName)));
    double y = core->valueToNumber(tl->getPublicProperty(receiver, core->internStringLatin1(localYName)));
    SPOINT stage = localToGlobal(node, {pixelsToTwipsTruncated(x), pixelsToTwipsTruncated(y)});
    // Dividing by 20.0 keeps the fraction of a pixel that an integer division would drop.
    return core->doubleToValue((axis == StageAxis::X ? stage.x : stage.y) / 20.0);
}

ScriptValue native_MouseEvent_updateAfterEvent(MethodEnv* env, int32_t, ScriptValue*) {
    // Only a flag is set, so repeated calls during one event ask for no more than a single call
    // does.
    static_cast<PlayerVMCore*>(env->core())->player()->raz1()->updateAfterEvent = true;
    return kUndefinedValue;
}

ScriptValue native_MouseEvent_getStageX(MethodEnv* env, int32_t, ScriptValue* argv) {
    return eventStagePosition(env, argv[0], "localX", "localY", StageAxis::X);
}

ScriptValue native_MouseEvent_getStageY(MethodEnv* env, int32_t, ScriptValue* argv) {
    return eventStagePosition(env, argv[0], "localX", "localY", StageAxis::Y);
}

ScriptValue native_KeyboardEvent_updateAfterEvent(MethodEnv* env, int32_t, ScriptValue*) {
    static_cast<PlayerVMCore*>(env->core())->player()->raz1()->updateAfterEvent = true;
    return kUndefinedValue;
}

}  // namespace tuvo
