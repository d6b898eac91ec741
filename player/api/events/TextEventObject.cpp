/*
 * Creates the native objects behind TextEvent and its class, and copies the typed key from one
 * event to another. The registration entry gives the VM the class factory and the native sizes;
 * the class's constructor in turn passes on the instance factory.
 */
#include "player/api/events/TextEventObject.h"

#include <new>

#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

void* TextEventObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // The size comes from the traits, so memory is taken from the collector first and the object
    // is then constructed in place.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TextEventObject(it, c->prototype());
}

void* TextEventClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TextEventClass(t);
}

TextEventClass::TextEventClass(DispatchTable* vt) : ClassClosure(vt, &TextEventObject::create) { createPrototype(); }

void nativeClass_TextEventClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TextEventClass::createClass);
    // Slots start where the C++ object ends, so a field added to either type moves them along
    // through sizeof.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TextEventClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TextEventObject));
}

// A source without a key record leaves this event's own record in place.
ScriptValue native_TextEvent_copyNativeData(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* self = static_cast<TextEventObject*>(valuePointer(argv[0]));
    if (isObjectValue(argv[1])) {
        auto* source = static_cast<TextEventObject*>(valuePointer(argv[1]));
        // The record is copied by value, so the two events share no key storage afterwards.
        if (const ZarvelKey* key = source->keyRecord())
            self->setKeyRecord(*key);
    }
    return kUndefinedValue;
}

}  // namespace tuvo
