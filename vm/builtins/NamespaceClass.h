// The class object of Namespace and the natives of namespace values.
// Namespace values are not script objects: construction makes a Namespace
// of the VM core, and the natives read it off the receiver word.
#pragma once

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;

class NamespaceClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NamespaceClass(DispatchTable* vt);
    // One argument that is a namespace: that namespace; else as construct.
    ScriptValue call(int32_t argc, ScriptValue* argv) override;
    // (): the public namespace of no URI; (uri): the namespace of a value;
    // (prefix, uri): TypeError 1098 for a prefix without a URI.
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
};

ScriptValue native_Namespace_get_prefix(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Namespace_get_uri(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
