#include "vm/builtins/ErrorClass.h"

#include <new>

#include "vm/core/CallStackEntry.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

void* ErrorObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ErrorObject(it, c->prototype());
}

ErrorObject::ErrorObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {
    ExecCore* c = core();
    CompatibilityFlags* flags = c->currentCompatibilityFlags();
    if ((flags && flags->isSet(CompatibilityFlags::kStackTraces)) || c->debuggerAttached())
        stackTrace_.set(this, c->captureStackTrace());
}

ErrorObject::~ErrorObject() = default;

bool ErrorObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(stackTrace_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

void* ErrorClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ErrorClass(t);
}

ErrorClass::ErrorClass(DispatchTable* vt) : ClassClosure(vt, &ErrorObject::create) {
    // The prototype is an Error whose own prototype is Object's.
    setPrototype(toplevel()->objectPrototype());
    auto* proto = static_cast<ScriptObject*>(ErrorObject::create(this));
    setPrototype(proto);
}

void* NativeErrorClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NativeErrorClass(t);
}

NativeErrorClass::NativeErrorClass(DispatchTable* vt) : ClassClosure(vt, &ErrorObject::create) { createPrototype(); }

}  // namespace tuvo
