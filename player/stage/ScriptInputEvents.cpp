/*
 * Turns the stage's input records into script events and reports back whether they were
 * dispatched. Each delivery copies its record into the event system's input structure, with the
 * type name looked up as a string constant of the target's core, and passes it to the matching
 * dispatcher; keys have their structure built by a helper. Two further queries read Boolean
 * properties from the script object and treat a failed read as false.
 */
#include "player/stage/ScriptInputEvents.h"

#include <cstring>

#include "player/api/events/InputDelivery.h"
#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/CatchFrame.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// A Boolean property of an object; false when the object's class has no
// such property (reading it would raise) or the read fails.
bool booleanProperty(EventDispatcherObject* o, const char* name) {
    auto* core = static_cast<PlayerVMCore*>(o->toplevel()->core());
    // The frame must exist before the try block, since the handler below uses it to take over the
    // thrown value. The conversion to Boolean is inside the block too, so an error there also
    // gives false.
    CatchFrame frame(core);
    try {
        ScriptValue v = o->toplevel()->getPublicProperty(objectToValue(o), core->internStringLatin1(name));
        return core->valueToBoolean(v);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        return false;
    }
}

}  // namespace

bool ScriptInputEvents::deliverMouse(EventDispatcherObject* target, const MouseEventRecord& event) {
    MouseEventInput input;
    input.type = target->playerCore()->constantString(event.type);
    input.bubbles = event.bubbles;
    input.relatedObject = event.related;
    input.clickCount = event.clickCount;
    input.buttonDown = event.buttonDown;
    input.delta = event.delta;
    input.x = event.x;
    input.y = event.y;
    input.motion = event.motion;
    // Starts as false, so a dispatcher that returns without setting it counts as not dispatched.
    bool dispatched = false;
    dispatchMouseEvent(target, input, &dispatched);
    return dispatched;
}

bool ScriptInputEvents::deliverKey(EventDispatcherObject* target, KeyDirection motion, ZarvelKey& key) {
    KeyboardEventInput input = keyboardEventFor(target, motion, key);
    return dispatchKeyboardEvent(target, input);
}

bool ScriptInputEvents::deliverTouch(EventDispatcherObject* target, const TouchEventRecord& event) {
    TouchEventInput input;
    input.type = target->playerCore()->constantString(event.type);
    input.bubbles = event.bubbles;
    input.relatedObject = event.related;
    input.time = event.timeMs;
    input.touchPointID = event.id;
    input.isPrimary = event.primaryPoint;
    input.x = float(event.x);
    input.y = float(event.y);
    input.sizeX = event.contactX;
    input.sizeY = event.contactY;
    input.pressure = event.pressure;
    bool dispatched = false;
    dispatchTouchEvent(target, input, &dispatched);
    return dispatched;
}

bool ScriptInputEvents::deliverGesture(EventDispatcherObject* target, const GestureEventRecord& event) {
    GestureEventInput input;
    input.type = target->playerCore()->constantString(event.type);
    input.phases = event.phases;
    // The casts drop any fraction toward zero: 12.9 becomes 12 and -12.9 becomes -12.
    input.x = int32_t(event.x);
    input.y = int32_t(event.y);
    // Two-finger taps carry no transform; press-and-tap carries its tap
    // point in the offsets.
    input.isTransform = event.type != kPlayerStrGestureTwoFingerTap && event.type != kPlayerStrGesturePressAndTap;
    // Copied whatever isTransform says, because press-and-tap would lose its tap point if the
    // offsets were left out.
    input.scaleX = event.scaleX;
    input.scaleY = event.scaleY;
    input.offsetX = event.offsetX;
    input.offsetY = event.offsetY;
    input.rotation = event.rotation;
    bool dispatched = false;
    dispatchGestureEvent(target, input, &dispatched);
    return dispatched;
}

bool ScriptInputEvents::doubleClickEnabled(EventDispatcherObject* object) {
    return booleanProperty(object, "doubleClickEnabled");
}

bool ScriptInputEvents::trackAsMenu(EventDispatcherObject* object) { return booleanProperty(object, "trackAsMenu"); }

InputEventSink* scriptInputEvents() {
    // Built on the first call and kept until the process ends, so callers must not delete the
    // pointer.
    static ScriptInputEvents sink;
    return &sink;
}

}  // namespace tuvo
