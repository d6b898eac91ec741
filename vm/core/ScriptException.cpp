/*
 * Wraps a thrown value and its stack trace in one collected object and marks both for the
 * collector. Both are stored when the object is made, before a handler can look at them.
 */
#include "vm/core/ScriptException.h"

#include "vm/core/CallStackEntry.h"
#include "vm/core/VMCore.h"

namespace tuvo {

ScriptException* ScriptException::create(VMCore* core, ScriptValue value) {
    GC* gc = core->gc();
    void* memory = gc->alloc(sizeof(ScriptException),
                             AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace);
    auto* e = ::new (memory) ScriptException();
    e->value_.set(e, kNullObject);
    if (value != kNullObject)
        e->value_.set(e, value);
    e->flags = 0;
    Traits* errorTraits = core->errorTraits();
    StackTrace* trace;
    // An error object is asked for its own trace; any other value, such as a thrown number, gets
    // one captured here.
    if (errorTraits && core->isType(value, errorTraits))
        trace = core->errorObjectStackTrace(value);
    else
        trace = core->captureStackTrace();
    e->stackTrace_.set(e, trace);
    return e;
}

bool ScriptException::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    gc->markValue(value_.word());
    gc->markObject(stackTrace_.get());
    return false;
}

}  // namespace tuvo
