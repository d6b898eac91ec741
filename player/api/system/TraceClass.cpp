// The natives of Trace: the VM debugger's trace levels and listener. The VM
// keeps those only while a debugger is attached; without one the levels read
// as off and every change is dropped.
#include <new>

#include "vm/core/ErrorMessages.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/VMDebugger.h"

namespace tuvo {

namespace {

// Targets below the listener's number name the console.
constexpr int32_t kTargetListener = 2;

// Null when no debugger is attached; each native tests for that before using the record.
VMDebugger* traceRecord(MethodEnv* env) { return env->core()->vmDebugger(); }

}  // namespace

class TraceClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TraceClass(t);
    }
    explicit TraceClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
        createPrototype();
    }
};

void nativeClass_TraceClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TraceClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TraceClass));
    // Trace has no native instance state, so the plain ScriptObject size is enough.
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_Trace_setLevel(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    VMDebugger* record = traceRecord(env);
    // Leaves before the arguments are converted, so without a debugger they are not even looked
    // at.
    if (!record)
        return kUndefinedValue;
    // The level keeps its bits as unsigned: -1 is stored as 4294967295, and getLevel's cast turns
    // it back into -1.
    auto level = uint32_t(env->core()->valueToInt32(argv[1]));
    // argc leaves out the receiver, so argv[2] exists only from argc 2 on. A call with level 3
    // alone sets the listener's level; with target 1 it sets the console's.
    int32_t target = argc >= 2 ? env->core()->valueToInt32(argv[2]) : kTargetListener;
    if (target < kTargetListener)
        record->setTraceLevel(level);
    else
        record->setListener(record->listener(), level);
    return kUndefinedValue;
}

ScriptValue native_Trace_getLevel(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    VMDebugger* record = traceRecord(env);
    if (!record)
        return intToValue(0);
    int32_t target = argc >= 1 ? env->core()->valueToInt32(argv[1]) : kTargetListener;
    return intToValue(int32_t(target < kTargetListener ? record->traceLevel() : record->listenerLevel()));
}

ScriptValue native_Trace_setListener(MethodEnv* env, int32_t, ScriptValue* argv) {
    VMDebugger* record = traceRecord(env);
    if (!record)
        return kUndefinedValue;
    ScriptValue f = argv[1];
    // Undefined is stored as null, so either value removes the listener. Anything else must be a
    // function.
    if (isNullOrUndefined(f))
        f = kNullObject;
    else if (!env->toplevel()->functionClass()->isInstance(f))
        env->toplevel()->raiseArgumentErrorNamed(kErrorInvalidArgument, "Function");
    // The level carries over, so a new listener starts at the one set before.
    record->setListener(f, record->listenerLevel());
    return kUndefinedValue;
}

ScriptValue native_Trace_getListener(MethodEnv* env, int32_t, ScriptValue*) {
    VMDebugger* record = traceRecord(env);
    // A stored value that is not an object reads as null.
    return record && isObjectValue(record->listener()) ? record->listener() : kNullObject;
}

}  // namespace tuvo
