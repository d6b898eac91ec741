// The two invokers of compiled bodies that have no invoker of their own:
// they take a call by value words (argv[0] the receiver), convert each
// argument to its parameter's native representation as the method's shape
// declares it, call the body with the x86-64 calling convention of
// compiled code, and box the result. The Number form is for bodies whose
// result is a Number (read from the floating-point return register); the
// general form reads the result by the declared result type.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class MethodEnv;

ScriptValue compiledGeneralInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue compiledNumberInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
