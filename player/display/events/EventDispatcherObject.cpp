/*
 * Builds the EventDispatcher class and its instances in collector memory and gives script access
 * to the two values each instance holds. The class entry supplies createClass, the class closure
 * it makes supplies create for instances, and the accessors then work on the receiver in argv[0].
 */
#include "player/display/events/EventDispatcherObject.h"

#include <new>

#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"

namespace tuvo {

namespace {

// The cast is unchecked: the receiver must already be an EventDispatcherObject or a subclass of
// it.
EventDispatcherObject* dispatcherOf(ScriptValue receiver) {
    return static_cast<EventDispatcherObject*>(valuePointer(receiver));
}

}  // namespace

void* EventDispatcherObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) EventDispatcherObject(it, c->prototype());
}

// Both members must be marked here, as they are native fields and not script slots; the base then
// traces the rest from the cursor.
bool EventDispatcherObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(target_.word());
    gc->markValue(listeners_.word());
    return ScriptObject::gcTrace(gc, cursor);
}

void* EventDispatcherClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) EventDispatcherClass(t);
}

EventDispatcherClass::EventDispatcherClass(DispatchTable* vt) : ClassClosure(vt, &EventDispatcherObject::create) {
    createPrototype();
}

// Slots start where the native object ends, so size and slot offset are equal and follow the
// fields through sizeof.
void nativeClass_EventDispatcherClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&EventDispatcherClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(EventDispatcherClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(EventDispatcherObject));
}

ScriptValue native_EventDispatcher_get_m_target(MethodEnv*, int32_t, ScriptValue* argv) {
    return dispatcherOf(argv[0])->target();
}

ScriptValue native_EventDispatcher_set_m_target(MethodEnv*, int32_t, ScriptValue* argv) {
    dispatcherOf(argv[0])->setTarget(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_EventDispatcher_get_m_listeners(MethodEnv*, int32_t, ScriptValue* argv) {
    return dispatcherOf(argv[0])->listeners();
}

ScriptValue native_EventDispatcher_set_m_listeners(MethodEnv*, int32_t, ScriptValue* argv) {
    dispatcherOf(argv[0])->setListeners(argv[1]);
    return kUndefinedValue;
}

}  // namespace tuvo
