/*
 * Creates the script object that holds a pair of answer functions and runs either one for native
 * code. The object records the security context of the code running at its creation, and the
 * constructor native fills in the functions afterwards. When an answer arrives, invokeResponder
 * runs the chosen function inside its own run scope and catch frame, and reports a thrown error
 * against the recorded context, not against whatever is current by then.
 */
#include "player/net/url/ResponderObject.h"

#include <new>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

void* ResponderObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    auto* o = ::new (ScriptObject::allocate(gcOf(c), it->traits())) ResponderObject(it, c->prototype());
    auto* core = static_cast<PlayerVMCore*>(o->core());
    // With no current code context the member stays null, and later errors are reported with a
    // null context.
    if (PlayerCodeContext* cc = PlayerCodeContext::fromCodeContext(core->currentCodeContext()))
        o->creatorContext_.set(o, cc->securityContext());
    return o;
}

bool ResponderObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(result_.get());
    gc->markObject(status_.get());
    gc->markObject(creatorContext_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

void ResponderObject::setFunctions(ScriptObject* result, ScriptObject* status) {
    result_.set(this, result);
    status_.set(this, status);
}

bool ResponderObject::invokeResponder(ResponderObject* responder, ScriptObject* function, ScriptValue argument) {
    auto* core = static_cast<PlayerVMCore*>(responder->core());
    TelemetrySpan span(".as.respondercall", core->player() ? core->player()->telemetry().session() : nullptr);
    if (!function)
        return false;
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        // Slot 0 is the receiver and is not counted, so the count of 1 covers only argument in
        // slot 1.
        ScriptValue argv[2] = {kNullObject, argument};
        callFunctionWithJitter(function, 1, argv);
        return true;
    } catch (ScriptThrow& thrown) {
        // The catch frame takes over the thrown object first; only then is the exception read from
        // it for the report.
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception(), responder->creatorContext());
        return false;
    }
}

void* ResponderClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ResponderClass(t);
}

ResponderClass::ResponderClass(DispatchTable* vt) : ClassClosure(vt, &ResponderObject::create) { createPrototype(); }

void nativeClass_ResponderClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ResponderClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ResponderClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ResponderObject));
}

ScriptValue native_Responder_ctor(MethodEnv*, int32_t, ScriptValue* argv) {
    // Null, undefined and values that are no object, such as a number, become a null function, for
    // which invokeResponder returns false.
    auto functionOf = [](ScriptValue v) {
        return isObjectValue(v) && !isNullOrUndefined(v) ? static_cast<ScriptObject*>(valuePointer(v)) : nullptr;
    };
    static_cast<ResponderObject*>(valuePointer(argv[0]))->setFunctions(functionOf(argv[1]), functionOf(argv[2]));
    return kUndefinedValue;
}

}  // namespace tuvo
