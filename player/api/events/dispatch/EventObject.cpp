/*
 * Builds Event instances and their class object, and serves script's calls on an Event by reading
 * and writing its native fields. Each entry point finds the event in argv[0]; the constructor
 * stores the interned type and the two options. None of them assigns the target, current target or
 * phase, which are set from outside through the object's setters and public fields. The stop and
 * prevent calls act on nothing themselves: they leave a flag for the dispatching code to read.
 */
#include "player/api/events/dispatch/EventObject.h"

#include <new>

#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

EventObject* eventOf(ScriptValue receiver) { return static_cast<EventObject*>(valuePointer(receiver)); }

}  // namespace

void* EventObject::create(void* classObject) {
    // The memory is sized by the instance table's traits, not by sizeof(EventObject), so the size
    // follows the class being instantiated.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) EventObject(it, c->prototype());
}

// A new field that holds a counted or collected reference must be marked here too; the base class
// then traces its own part and decides the result.
bool EventObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(type_.word());
    gc->markValue(target_.word());
    gc->markValue(currentTarget_.word());
    return ScriptObject::gcTrace(gc, cursor);
}

// Null until setType has stored a string.
String* EventObject::type() const {
    ScriptValue v = type_.word();
    return isStringValue(v) ? stringOf(v) : nullptr;
}

void* EventClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) EventClass(t);
}

EventClass::EventClass(DispatchTable* vt) : ClassClosure(vt, &EventObject::create) { createPrototype(); }

void nativeClass_EventClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&EventClass::createClass);
    // Size and slot offset are equal, so slots start right after the native fields; the cast needs
    // both objects to stay below 65536 bytes.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(EventClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(EventObject));
}

ScriptValue native_Event_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Undefined and other non-string values take the same error as null, since stringOf below
    // needs a real string.
    if (isNull(argv[1]) || !isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("type");
    EventObject* e = eventOf(argv[0]);
    e->setType(env->core()->internString(stringOf(argv[1])));
    // The argument count is ignored, so the caller must have filled in argv[2] and argv[3],
    // defaults included.
    e->bubbles = booleanOf(argv[2]);
    e->cancelable = booleanOf(argv[3]);
    return kUndefinedValue;
}

ScriptValue native_Event_get_type(MethodEnv*, int32_t, ScriptValue* argv) {
    String* t = eventOf(argv[0])->type();
    return t ? stringToValue(t) : kNullString;
}

ScriptValue native_Event_get_bubbles(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(eventOf(argv[0])->bubbles);
}

ScriptValue native_Event_get_cancelable(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(eventOf(argv[0])->cancelable);
}

ScriptValue native_Event_get_target(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptValue v = eventOf(argv[0])->target();
    return isObjectValue(v) ? v : kNullObject;
}

ScriptValue native_Event_get_currentTarget(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptValue v = eventOf(argv[0])->currentTarget();
    return isObjectValue(v) ? v : kNullObject;
}

// An event that was never dispatched answers 2, because the phase field starts as AtTarget.
ScriptValue native_Event_get_eventPhase(MethodEnv*, int32_t, ScriptValue* argv) {
    return uintToValue(static_cast<uint32_t>(eventOf(argv[0])->phase));
}

ScriptValue native_Event_stopPropagation(MethodEnv*, int32_t, ScriptValue* argv) {
    eventOf(argv[0])->stopPropagation = true;
    return kUndefinedValue;
}

ScriptValue native_Event_stopImmediatePropagation(MethodEnv*, int32_t, ScriptValue* argv) {
    eventOf(argv[0])->stopImmediatePropagation = true;
    return kUndefinedValue;
}

ScriptValue native_Event_preventDefault(MethodEnv*, int32_t, ScriptValue* argv) {
    EventObject* e = eventOf(argv[0]);
    // On an event that is not cancelable the call is silently ignored, so isDefaultPrevented stays
    // false.
    if (e->cancelable)
        e->defaultPrevented = true;
    return kUndefinedValue;
}

ScriptValue native_Event_isDefaultPrevented(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(eventOf(argv[0])->defaultPrevented);
}

}  // namespace tuvo
