// Sprite's drag members: startDrag, stopDrag, startTouchDrag, stopTouchDrag
// and dropTarget. The drags themselves belong to the stage host
// (player/core/StageDrag.cpp).
#include "player/api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/display/TwipConversion.h"
#include "vm/core/String.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Null when the core has no player or the player has no main stage; the natives below then do
// nothing, and dropTarget reads null.
StageAccess* dragHostOf(MethodEnv* env) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return player ? player->mainStage() : nullptr;
}

// A Rectangle in pixels as twips of the parent's space; null: none.
SRECT dragBoundsOf(MethodEnv* env, ScriptValue rect) {
    // Null or undefined gives the empty rectangle, the same value startDrag uses when the argument
    // is left out.
    if (!isObjectValue(rect))
        return SRECT::empty();
    VMCore* core = env->core();
    Toplevel* tl = env->toplevel();
    // Properties are looked up by public name and coerced to numbers, so the value need not be a
    // real Rectangle.
    auto read = [&](const char* name) {
        return core->valueToNumber(tl->getPublicProperty(rect, core->internStringLatin1(name)));
    };
    double x = read("x"), y = read("y"), w = read("width"), h = read("height");
    // SRECT takes both x edges before the y edges, and the far edges are summed in pixels before
    // conversion. With 20 twips to a pixel, x 10, y 20, width 100, height 50 gives 200, 2200, 400,
    // 1400.
    return SRECT{pixelsToTwips(x), pixelsToTwips(x + w), pixelsToTwips(y), pixelsToTwips(y + h)};
}

}  // namespace

ScriptValue native_Sprite_startDrag(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    StageAccess* host = dragHostOf(env);
    if (!host)
        return kUndefinedValue;
    // argc leaves out the receiver in argv[0], so the first script argument is argv[1] and is
    // present once argc is 1.
    bool lockCenter = argc >= 1 && env->core()->valueToBoolean(argv[1]);
    SRECT bounds = argc >= 2 ? dragBoundsOf(env, argv[2]) : SRECT::empty();
    host->startDrag(static_cast<DisplayObject*>(valuePointer(argv[0])),
                    lockCenter ? DragAnchor::Centre : DragAnchor::Offset, bounds);
    return kUndefinedValue;
}

ScriptValue native_Sprite_stopDrag(MethodEnv* env, int32_t, ScriptValue*) {
    // No sprite is passed on: the call ends the host's drag whichever sprite it was made on.
    if (StageAccess* host = dragHostOf(env))
        host->stopDrag();
    return kUndefinedValue;
}

ScriptValue native_Sprite_startTouchDrag(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    StageAccess* host = dragHostOf(env);
    if (!host)
        return kUndefinedValue;
    // The touch id comes first, so the optional arguments sit one place later than in startDrag.
    int32_t id = env->core()->valueToInt32(argv[1]);
    bool lockCenter = argc >= 2 && env->core()->valueToBoolean(argv[2]);
    SRECT bounds = argc >= 3 ? dragBoundsOf(env, argv[3]) : SRECT::empty();
    host->startTouchDrag(id, static_cast<DisplayObject*>(valuePointer(argv[0])),
                         lockCenter ? DragAnchor::Centre : DragAnchor::Offset, bounds);
    return kUndefinedValue;
}

ScriptValue native_Sprite_stopTouchDrag(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The id alone picks the drag to end; the receiver is not consulted.
    if (StageAccess* host = dragHostOf(env))
        host->stopTouchDrag(env->core()->valueToInt32(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_Sprite_get_dropTarget(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageAccess* host = dragHostOf(env);
    if (!host)
        return kNullObject;
    // The object under the pointer (or finger) when this sprite was last
    // dragged.
    DisplayObject* target = host->dropTargetOf(static_cast<DisplayObject*>(valuePointer(argv[0])));
    return target ? objectToValue(target) : kNullObject;
}

}  // namespace tuvo
