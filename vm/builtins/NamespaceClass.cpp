/*
 * Makes Namespace values for script code that calls or constructs the class, and reads their
 * prefix and URI back. Both entry points lead to construct, which picks an ExecCore factory by
 * argument count; call only adds a shortcut that returns an existing namespace.
 */
#include "vm/builtins/NamespaceClass.h"

#include <new>

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

void* NamespaceClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NamespaceClass(t);
}

NamespaceClass::NamespaceClass(DispatchTable* vt) : ClassClosure(vt) { createPrototype(); }

ScriptValue NamespaceClass::call(int32_t argc, ScriptValue* argv) {
    // The null namespace passes the type test as well, so it is excluded here and goes on to
    // construct.
    if (argc == 1 && isNamespaceValue(argv[1]) && argv[1] != kNullNamespace)
        return argv[1];
    return construct(argc, argv);
}

ScriptValue NamespaceClass::construct(int32_t argc, ScriptValue* argv) {
    ExecCore* c = core();
    if (argc <= 0)
        return c->newNamespaceFromValue(c->emptyString()->toValue(), 0)->toValue();
    if (argc == 1)
        return c->newNamespaceFromValue(argv[1], 0)->toValue();
    Namespace* ns = c->newNamespaceFromPrefixAndUri(argv[1], argv[2], 0);
    // Null means the prefix was refused for this URI; the raise does not return, so ns is valid
    // below.
    if (!ns)
        toplevel()->raiseTypeError(kErrorIllegalPrefixForNoNamespace, c->valueToString(argv[1]));
    return ns->toValue();
}

ScriptValue native_Namespace_get_prefix(MethodEnv*, int32_t, ScriptValue* argv) {
    return namespaceOf(argv[0])->prefix();
}

ScriptValue native_Namespace_get_uri(MethodEnv*, int32_t, ScriptValue* argv) {
    return namespaceOf(argv[0])->uri()->toValue();
}

}  // namespace tuvo
