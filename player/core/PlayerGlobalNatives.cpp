// The package-level natives of the player library (PlayerLibrary.as), bound
// by name through the block's generated tables.
#include "player/core/PlayerVMCore.h"
#include "vm/core/String.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

// The anchor the generated tables refer to (the natives are linked whole).
extern const int playerBlockNatives;
const int playerBlockNatives = 1;

// argv[0] is the global object; the values follow as passed.
ScriptValue native_global_trace(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    auto* core = static_cast<PlayerVMCore*>(env->core());
    String* line = core->newConstantString("");
    for (int32_t i = 1; i <= argc; ++i) {
        if (i > 1)
            line = core->concatStrings(line, core->newConstantString(" "));
        line = core->concatStrings(line, core->valueToString(argv[i]));
    }
    core->traceOutput(line);
    return kUndefinedValue;
}

}  // namespace tuvo
