/*
 * Makes float values from script arguments and implements float's static natives. Most natives
 * come from one macro that evaluates an expression and boxes the float result through the
 * collector. They read their operands with floatOf, without converting them, so the arguments must
 * already be floats, while construct converts its argument itself. The text natives hand over to
 * the number formatting helpers.
 */
#include "vm/builtins/FloatClass.h"

#include <cmath>
#include <cstring>

#include "vm/builtins/MathClass.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/NumberClass.h"
#include "vm/core/MathUtils.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

void* FloatClass::createClass(void* classTable) { return constructClassObject<FloatClass>(classTable); }

FloatClass::FloatClass(DispatchTable* vt) : ClassClosure(vt) { createPrototype(); }

ScriptValue FloatClass::construct(int32_t argc, ScriptValue* argv) {
    ExecCore* c = core();
    if (argc > 1)
        toplevel()->raiseArgumentError(kErrorArgumentCount, toplevel()->text(instanceTraits()), c->intToString(1),
                                       c->intToString(argc));
    // argv[1] is read only when argc is 1, as slot 0 belongs to the receiver.
    return floatToValue(c->gc(), argc == 1 ? c->valueToFloat(argv[1]) : 0.0f);
}

void nativeClass_FloatClass(NativeClassEntry& e) {
    describeNativeClass<FloatClass, ScriptObject>(e, &FloatClass::createClass);
}

namespace {

float arg(ScriptValue* argv, int i) { return floatOf(argv[i]); }
ScriptValue result(MethodEnv* env, float f) { return floatToValue(env->core()->gc(), f); }

// Math.random's double in [0, 1) rounded to float; the values within 2^-25
// of 1 would round up to 1, outside the range, so they take the largest
// float below 1.
float randomFloat(MethodEnv* env) {
    float f = static_cast<float>(MathClass::of(env->toplevel())->random());
    // For example, 1 - 2^-26 becomes 1.0f when narrowed, fails the test and is returned as 1 -
    // 2^-24.
    return f < 1.0f ? f : std::nextafter(1.0f, 0.0f);
}

float minValue() {
    // Read at run time: a processor that flushes subnormals reads the
    // smallest subnormal as 0, and then the smallest normal serves.
    volatile uint32_t bits = 1;
    uint32_t copy = bits;
    float f;
    std::memcpy(&f, &copy, sizeof f);
    // The bit pattern 1 is 2^-149. Storing it in a volatile makes the comparison use a value
    // loaded at run time, not one the compiler worked out beforehand.
    volatile float check = f;
    return check != 0 ? f : 1.17549435e-38f;
}

}  // namespace

// The expression is expanded inside the function body, so it can use env and argv by name.
// Operands start at argv[1].
#define TUVO_FLOAT_STATIC(name, expression)                                            \
    ScriptValue native_float_##name(MethodEnv* env, int32_t, ScriptValue* argv) {       \
        (void)argv;                                                                    \
        return result(env, (expression));                                              \
    }

// std's overloads for float keep these in single precision.
#define TUVO_FLOAT_UNARY(name, function) TUVO_FLOAT_STATIC(name, function(arg(argv, 1)))
// Among the natives after this list, round takes the floor of the value plus one half, so ties go
// upwards: 2.5 gives 3 and -2.5 gives -2.
TUVO_MATH_UNARY_FUNCTIONS(TUVO_FLOAT_UNARY)
#undef TUVO_FLOAT_UNARY
TUVO_FLOAT_STATIC(atan2, std::atan2(arg(argv, 1), arg(argv, 2)))
TUVO_FLOAT_STATIC(round, std::floor(arg(argv, 1) + 0.5f))
TUVO_FLOAT_STATIC(pow, static_cast<float>(mathPow(arg(argv, 1), arg(argv, 2))))
TUVO_FLOAT_STATIC(random, randomFloat(env))
TUVO_FLOAT_STATIC(reciprocal, 1.0f / arg(argv, 1))
TUVO_FLOAT_STATIC(rsqrt, 1.0f / std::sqrt(arg(argv, 1)))
TUVO_FLOAT_STATIC(_minValue, minValue())

#undef TUVO_FLOAT_STATIC

ScriptValue native_float__floatToString(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The radix is read straight from the value's integer payload, so argv[2] must already be an
    // integer value.
    return stringToValue(numberTextInRadix(env, arg(argv, 1), int32_t(integerPayload(argv[2]))));
}

ScriptValue native_float__convert(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(
        numberTextWithDigits(env, arg(argv, 1), int32_t(integerPayload(argv[2])), int32_t(integerPayload(argv[3]))));
}

}  // namespace tuvo
