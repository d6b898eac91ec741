/*
 * Creates the class object of Class and answers the prototype of class objects to script.
 * createClass allocates room sized by the traits and constructs in place; the constructor then
 * registers the object with its Toplevel before creating the prototype.
 */
#include "vm/builtins/ClassClass.h"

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

void* ClassClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ClassClass(t);
}

ClassClass::ClassClass(DispatchTable* vt) : ClassClosure(vt) {
    toplevel()->setClassClass(this);
    createPrototype();
}

ScriptValue ClassClass::construct(int32_t, ScriptValue*) {
    // There is no return value, so this relies on raiseTypeError never returning.
    toplevel()->raiseTypeError(kErrorNotConstructor, core()->newStringLatin1("Class$"));
}

// The prototype of a class object (its own, not Class.prototype).
ScriptValue native_Class_get_prototype(MethodEnv*, int32_t, ScriptValue* argv) {
    ClassClosure* c = objectOf(argv[0])->asClassClosure();
    // An object that is not a class closure answers undefined.
    return c ? c->prototypeValue() : kUndefinedValue;
}

}  // namespace tuvo
