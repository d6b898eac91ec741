/*
 * Creates Error objects and the class objects behind them, and implements the natives that look up
 * message text, print a stack trace and throw a numbered error. Both class objects pass
 * ErrorObject::create to ClassClosure as their instance creator, so a trace is captured once, in
 * the ErrorObject constructor, and only read afterwards. The core reaches it through the reader
 * that ErrorClass registers, scripts through the stack trace native. A null trace is a normal
 * state that both paths pass on.
 */
#include "vm/builtins/ErrorClass.h"

#include "BuiltinClassNumbers.h"

#include <new>

#include "vm/core/CallStackEntry.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

void* ErrorObject::create(void* classObject) {
    // The class object supplies both the instance table and the prototype, so an instance of a
    // subclass gets the subclass's traits although the C++ type is the same.
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ErrorObject(it, c->prototype());
}

ErrorObject::ErrorObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {
    ExecCore* c = core();
    CompatibilityFlags* flags = c->currentCompatibilityFlags();
    // The flags pointer may be null, and then errorDetailsWanted alone decides. When neither
    // condition holds, stackTrace_ stays null for the object's whole life.
    if ((flags && flags->isSet(CompatibilityFlags::kStackTraces)) || c->errorDetailsWanted())
        stackTrace_.set(this, c->captureStackTrace());
}

ErrorObject::~ErrorObject() = default;

StackTrace* ErrorObject::stackTraceOf(ScriptValue error) {
    // Every instance of Error and its subclasses is made by ErrorObject's
    // creator (the core asks only for values of the Error type).
    ScriptObject* o = asObject(error);
    return o ? static_cast<ErrorObject*>(o)->stackTrace() : nullptr;
}

bool ErrorObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(stackTrace_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

void* ErrorClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ErrorClass(t);
}

ErrorClass::ErrorClass(DispatchTable* vt) : ClassClosure(vt, &ErrorObject::create) {
    core()->setErrorTraceReader(&ErrorObject::stackTraceOf);
    // The prototype is an Error whose own prototype is Object's.
    setPrototype(toplevel()->objectPrototype());
    // ErrorObject::create reads this class's current prototype, so Object's prototype has to be in
    // place before this call. Only then can the new error replace it as the prototype that later
    // instances get.
    auto* proto = static_cast<ScriptObject*>(ErrorObject::create(this));
    setPrototype(proto);
}

void* NativeErrorClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NativeErrorClass(t);
}

NativeErrorClass::NativeErrorClass(DispatchTable* vt) : ClassClosure(vt, &ErrorObject::create) { createPrototype(); }

// ---------------------------------------------------------------------------
// Error natives

ScriptValue native_Error_getErrorMessage(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* text = env->core()->errorMessage(env->core()->valueToInt32(argv[1]));
    return text ? stringToValue(text) : kNullString;
}

ScriptValue native_Error_getStackTrace(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptObject* self = asObject(argv[0]);
    // The cast below is unchecked, so the receiver's traits are compared with Error's first. Any
    // other receiver leaves the trace null, and the core is still asked for a text.
    StackTrace* trace = self && self->traits()->isSubtypeOf(env->toplevel()->builtinClass(kClassError)->instanceTraits())
                            ? static_cast<ErrorObject*>(self)->stackTrace()
                            : nullptr;
    String* text = env->core()->errorStackTraceText(argv[0], trace);
    return text ? stringToValue(text) : kNullString;
}

// throwError(type, index, ...rest): the message text of index with "%1" to
// "%6" replaced by the text of the rest arguments (a placeholder without
// its argument, or of another digit, is dropped), thrown as a new instance
// of type made with (text, index).
ScriptValue native_Error_throwError(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    ExecCore* c = env->core();
    Toplevel* tl = env->toplevel();
    ScriptValue type = argv[1];
    int32_t index = c->valueToInt32(argv[2]);
    // argc leaves out the receiver but counts type and index: with argc 4 there are two rest
    // arguments, at argv[3] and argv[4].
    int32_t restCount = argc > 2 ? argc - 2 : 0;
    String* text = c->errorMessage(index);
    if (!text)
        tl->raiseTypeError(kErrorNullObject);
    StringUtf8Copy source(text);
    TextBuffer buffer(c->gc());
    TextWriter w(&buffer);
    const char* p = source.c_str();
    for (int32_t i = 0; i < source.length(); ++i) {
        if (p[i] == '%' && i + 1 < source.length() && p[i + 1] >= '0' && p[i + 1] <= '9') {
            // "%2" gives k = 1 and so argv[4]. "%0" gives -1 and "%7" gives 6, which the range
            // test drops. Only one digit is taken, so "%10" is placeholder 1 followed by a literal
            // 0.
            int32_t k = p[i + 1] - '1';
            if (k >= 0 && k < 6 && k < restCount)
                w.writeString(c->valueToString(argv[3 + k]));
            ++i;
            continue;
        }
        // Copying single bytes keeps UTF-8 text whole, since neither '%' nor a digit occurs inside
        // a multi-byte sequence.
        w.writeBytes(p + i, 1);
    }
    String* message = c->newStringUTF8(reinterpret_cast<const uint8_t*>(buffer.text()), int32_t(buffer.length()));
    // The type is tested only here, after the rest arguments that the message uses were converted
    // to text.
    if (!isObjectValue(type))
        tl->raiseTypeError(isUndefinedWord(type) ? kErrorUndefinedObject : kErrorNullObject);
    // Slot 0 is the receiver and is not counted, hence three values but an argument count of 2.
    ScriptValue args[3] = {type, stringToValue(message), intToValue(index)};
    c->throwValue(objectOf(type)->construct(2, args));
}

}  // namespace tuvo
