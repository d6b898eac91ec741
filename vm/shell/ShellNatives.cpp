// The natives of the shell's library block (ShellLibrary.as), bound by name
// through its generated tables.
#include "vm/core/TextWriter.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

extern const int shellBlockNatives;
const int shellBlockNatives = 1;

// argv[0] is the global object; the values follow it as passed (a native
// handler receives its rest values in place).
ScriptValue native_global_trace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    ExecCore* core = env->core();
    TextWriter& out = core->console();
    for (int32_t i = 1; i <= argc; ++i) {
        if (i > 1)
            out.writeChar(' ');
        out.writeString(core->valueToString(argv[i]));
    }
    out.writeChar('\n');
    return kUndefinedValue;
}

}  // namespace tuvo
