// The class object of float, the VM's single-precision number, and the
// natives of float's script half: single-precision math, the smallest
// positive float, and text conversions that widen the float to a double
// and print it as Number does (0.1f prints 0.10000000149011612).
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class FloatClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FloatClass(DispatchTable* vt);
    // No argument gives 0, one ToFloat of it, more ArgumentError 1063. The
    // result is a float value, not an object.
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
};

// float's statics: (class, arguments coerced to float).
#define TUVO_FLOAT_STATICS(X)                                                                                         \
    X(abs) X(acos) X(asin) X(atan) X(cos) X(sin) X(tan) X(exp) X(log) X(sqrt) X(atan2) X(ceil) X(floor) X(round) X(pow) \
    X(random) X(reciprocal) X(rsqrt) X(_minValue) X(_floatToString) X(_convert)
#define TUVO_DECLARE_FLOAT_STATIC(name) ScriptValue native_float_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_FLOAT_STATICS(TUVO_DECLARE_FLOAT_STATIC)
#undef TUVO_DECLARE_FLOAT_STATIC

// The class descriptions the builtin block's native metadata names.
void nativeClass_FloatClass(NativeClassEntry& e);

}  // namespace tuvo
