/*
 * Creates the Boolean class object and its prototype, and converts the first argument of a
 * construct or call to a primitive boolean.
 */
#include "vm/builtins/BooleanClass.h"

#include "BuiltinClassNumbers.h"

#include <new>

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

void* BooleanClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) BooleanClass(t);
}

BooleanClass::BooleanClass(DispatchTable* vt) : ClassClosure(vt) { createPrototype(); }

ScriptValue BooleanClass::construct(int32_t argc, ScriptValue* argv) {
    // argv[0] is the receiver and argc leaves it out, so with argc 1 the value to convert is
    // argv[1].
    return argc > 0 ? boolToValue(core()->valueToBoolean(argv[1])) : kFalseValue;
}

}  // namespace tuvo
