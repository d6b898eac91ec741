// The natives of the touch and gesture events: the stage points of their
// local points, and the tool buttons of a touch.
#include <new>

#include "player/api/events/GuardedDelivery.h"
#include "player/api/events/TouchEventObject.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

void* TouchEventObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TouchEventObject(it, c->prototype());
}

void* TouchEventClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TouchEventClass(t);
}

TouchEventClass::TouchEventClass(DispatchTable* vt) : ClassClosure(vt, &TouchEventObject::create) {
    createPrototype();
}

void nativeClass_TouchEventClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TouchEventClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TouchEventClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TouchEventObject));
}

// Indexes past the eight buttons answer false.
ScriptValue native_TouchEvent_isToolButtonDown(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* event = static_cast<TouchEventObject*>(valuePointer(argv[0]));
    uint32_t bit = static_cast<uint32_t>(env->core()->valueToInt32(argv[1])) & 31u;
    return boolToValue(bit < 8 && (event->toolButtons >> bit) & 1u);
}

ScriptValue native_TouchEvent_getStageX(MethodEnv* env, int32_t, ScriptValue* argv) {
    return eventStagePosition(env, argv[0], "localX", "localY", StageAxis::X);
}

ScriptValue native_TouchEvent_getStageY(MethodEnv* env, int32_t, ScriptValue* argv) {
    return eventStagePosition(env, argv[0], "localX", "localY", StageAxis::Y);
}

ScriptValue native_GestureEvent_getStageX(MethodEnv* env, int32_t, ScriptValue* argv) {
    return eventStagePosition(env, argv[0], "localX", "localY", StageAxis::X);
}

ScriptValue native_GestureEvent_getStageY(MethodEnv* env, int32_t, ScriptValue* argv) {
    return eventStagePosition(env, argv[0], "localX", "localY", StageAxis::Y);
}

ScriptValue native_PressAndTapGestureEvent_getTapStageX(MethodEnv* env, int32_t, ScriptValue* argv) {
    return eventStagePosition(env, argv[0], "tapLocalX", "tapLocalY", StageAxis::X);
}

ScriptValue native_PressAndTapGestureEvent_getTapStageY(MethodEnv* env, int32_t, ScriptValue* argv) {
    return eventStagePosition(env, argv[0], "tapLocalX", "tapLocalY", StageAxis::Y);
}

}  // namespace tuvo
