/*
 * Implements the Math class object and the natives behind its statics. A native reads its
 * arguments as Numbers, runs a C library function or a math:: helper, and boxes the double through
 * ExecCore; the Number copy of each macro-made native forwards to the Math one. Random numbers
 * come from the generator held by the Toplevel's Math class object, so both copies draw from one
 * sequence. The variadic min and max share one scan and differ only in the comparison they pass,
 * while _min and _max use two-argument forms that consult the caller's compatibility flags.
 */
#include "vm/builtins/MathClass.h"

#include "BuiltinClassNumbers.h"

#include <cmath>

#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/MathUtils.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

void* MathClass::createClass(void* classTable) { return constructClassObject<MathClass>(classTable); }

MathClass::MathClass(DispatchTable* vt) : ClassClosure(vt) {
    createPrototype();
    // Seeding in the constructor lets random() draw directly, with no check for an unseeded
    // generator.
    generator_.seed();
}

ScriptValue MathClass::call(int32_t, ScriptValue*) { toplevel()->raiseTypeError(kErrorMathNotFunction); }

ScriptValue MathClass::construct(int32_t, ScriptValue*) { toplevel()->raiseTypeError(kErrorMathNotConstructor); }

MathClass* MathClass::of(Toplevel* toplevel) { return static_cast<MathClass*>(toplevel->builtinClass(kClassMath)); }

void nativeClass_MathClass(NativeClassEntry& e) {
    describeNativeClass<MathClass, ScriptObject>(e, &MathClass::createClass);
}

namespace math {

// Halves go up toward positive infinity, unlike std::round, which takes -2.5 to -3. NaN and the
// infinities come through unchanged.
double round(double x) { return std::floor(x + 0.5); }

namespace {

// True when candidate replaces the current minimum m (both not NaN).
bool beatsMin(double candidate, double m) { return candidate < m || (candidate == m && isNegativeZero(candidate)); }
// True when candidate replaces the current maximum m: +0 beats -0.
bool beatsMax(double candidate, double m) {
    // -0 == +0 holds, so only the sign bit separates the zeros: for max(-0, 0) the scan starts at
    // -0 and +0 replaces it.
    return candidate > m || (candidate == m && candidate == 0 && !std::signbit(candidate));
}

double scan(MethodEnv* env, double x, double y, int32_t restCount, const ScriptValue* rest,
            bool (*beats)(double, double)) {
    // x and y are tested before the loop, so a NaN in either one keeps the rest values from being
    // converted at all.
    if (std::isnan(x))
        return x;
    double m = x;
    if (std::isnan(y))
        return y;
    if (beats(y, m))
        m = y;
    // Each conversion may run script code (valueOf): in order, and none
    // after a NaN.
    for (int32_t i = 0; i < restCount; ++i) {
        double d = env->core()->valueToNumber(rest[i]);
        if (std::isnan(d))
            return d;
        if (beats(d, m))
            m = d;
    }
    return m;
}

bool signedZeros(MethodEnv* env) { return env->core()->currentCompatibilityFlags()->isSet(kSignedZeroSwitch); }

}  // namespace

double min(MethodEnv* env, double x, double y, int32_t restCount, const ScriptValue* rest) {
    return scan(env, x, y, restCount, rest, &beatsMin);
}

double max(MethodEnv* env, double x, double y, int32_t restCount, const ScriptValue* rest) {
    return scan(env, x, y, restCount, rest, &beatsMax);
}

double min2(MethodEnv* env, double a, double b) {
    // NaN has to be ruled out first: comparisons with it are false, so min2(NaN, 1) would
    // otherwise fall through to the last line and give 1.
    if (std::isnan(a))
        return a;
    if (std::isnan(b))
        return b;
    if (a < b)
        return a;
    // Only a winning zero in a needs the flag lookup, since a zero in b is returned below anyway.
    // min2(-0, +0) gives -0 with the switch set and +0 without it.
    if (a == 0 && b == 0 && std::signbit(a) && signedZeros(env))
        return a;
    return b;
}

double max2(MethodEnv* env, double a, double b) {
    if (std::isnan(a))
        return a;
    if (std::isnan(b))
        return b;
    if (a > b)
        return a;
    // Mirrors min2: max2(+0, -0) gives +0 with the switch set and -0 without it.
    if (a == 0 && b == 0 && !std::signbit(a) && signedZeros(env))
        return a;
    return b;
}

}  // namespace math

// ---------------------------------------------------------------------------
// The statics of Math, and Number's copies of them (same behaviour, same
// generator). Arguments arrive coerced to Number; argv[0] is the class.

namespace {

double arg(ScriptValue* argv, int i) { return numberOf(argv[i]); }
ScriptValue result(MethodEnv* env, double d) { return env->core()->doubleToValue(d); }

}  // namespace

// The expression is expanded inside the native's body, so it can name env, argc and argv. argc
// leaves out the class: min(1, 2, 3) has argc 3, hence argc - 2 = 1 rest value, found at argv + 3.
#define TUVO_MATH_STATIC(name, expression)                                           \
    ScriptValue native_Math_##name(MethodEnv* env, int32_t argc, ScriptValue* argv) {  \
        (void)argc;                                                                  \
        return result(env, (expression));                                            \
    }                                                                                \
    ScriptValue native_Number_##name(MethodEnv* env, int32_t argc, ScriptValue* argv) { \
        return native_Math_##name(env, argc, argv);                                  \
    }

#define TUVO_MATH_UNARY(name, function) TUVO_MATH_STATIC(name, function(arg(argv, 1)))
// Each pair in the header's list yields a Math and a Number native. A name added there also needs
// an entry in TUVO_MATH_STATICS to be declared.
TUVO_MATH_UNARY_FUNCTIONS(TUVO_MATH_UNARY)
#undef TUVO_MATH_UNARY
TUVO_MATH_STATIC(atan2, std::atan2(arg(argv, 1), arg(argv, 2)))
TUVO_MATH_STATIC(pow, mathPow(arg(argv, 1), arg(argv, 2)))
TUVO_MATH_STATIC(round, math::round(arg(argv, 1)))
TUVO_MATH_STATIC(random, MathClass::of(env->toplevel())->random())
// The declared x and y are always present (their defaults fill them); the
// rest arguments follow unconverted.
TUVO_MATH_STATIC(min, math::min(env, arg(argv, 1), arg(argv, 2), argc - 2, argv + 3))
TUVO_MATH_STATIC(max, math::max(env, arg(argv, 1), arg(argv, 2), argc - 2, argv + 3))

#undef TUVO_MATH_STATIC

ScriptValue native_Math__min(MethodEnv* env, int32_t, ScriptValue* argv) {
    return result(env, math::min2(env, arg(argv, 1), arg(argv, 2)));
}
ScriptValue native_Math__max(MethodEnv* env, int32_t, ScriptValue* argv) {
    return result(env, math::max2(env, arg(argv, 1), arg(argv, 2)));
}

}  // namespace tuvo
