// The native class object of Boolean.
//
// Natives are named as the builtin block's generated tables bind them
// (native_<Class>_<name>, see tools/nativegen). They take the method
// environment, the argument count and the arguments already coerced to their
// declared types; argv[0] is the receiver (the class object for statics).
#pragma once

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class BooleanClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit BooleanClass(DispatchTable* vt);
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    ScriptValue call(int32_t argc, ScriptValue* argv) override { return construct(argc, argv); }
};

}  // namespace tuvo
