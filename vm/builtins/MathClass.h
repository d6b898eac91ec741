// Math: a class object that is neither callable nor constructible, holding
// the pseudo-random generator behind Math.random (and Number.random and
// float.random, which use the Math class of their Toplevel), and the math
// operations of Math's statics, which Number carries a second copy of.
#pragma once

#include <cstdint>

#include "vm/core/RandomGenerator.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;
class Toplevel;

class MathClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit MathClass(DispatchTable* vt);

    // TypeError 1075 and 1076: Math is only a holder of statics.
    ScriptValue call(int32_t argc, ScriptValue* argv) override;
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;

    // A double in [0, 1) from the class's generator.
    double random() { return generator_.nextDouble(); }
    RandomGenerator& generator() { return generator_; }

    // The Math class of a Toplevel (the shared generator of Number and float).
    static MathClass* of(Toplevel* toplevel);

private:
    // Seeded from the low 32 bits of the tick clock when the class is made.
    RandomGenerator generator_;
};

// The operations under Math's statics (and Number's copies of them).
namespace math {

// floor(x + 0.5): -0.5 gives +0, 2.5 gives 3, -2.5 gives -2.
double round(double x);
// The smallest of x, y and the rest (converted in order by ToNumber); -0
// beats +0; a NaN gives NaN at once, and the rest after it are not
// converted.
double min(MethodEnv* env, double x, double y, int32_t restCount, const ScriptValue* rest);
// The mirror image: the largest, +0 beats -0.
double max(MethodEnv* env, double x, double y, int32_t restCount, const ScriptValue* rest);
// The two-argument forms compiled code calls: a NaN gives NaN; between two
// zeros the sign decides only when the calling code's compatibility switch
// kSignedZeroSwitch is set (-0 for min, +0 for max), else the second wins.
double min2(MethodEnv* env, double a, double b);
double max2(MethodEnv* env, double a, double b);

// The compatibility switch that makes the two-argument min and max tell -0
// from +0 (on from version 6).
constexpr uint32_t kSignedZeroSwitch = 17;

}  // namespace math

// The one-argument functions of Math, Number and float with the C library
// function each applies (in double precision for Math and Number, in single
// precision for float).
#define TUVO_MATH_UNARY_FUNCTIONS(X)                                                                         \
    X(abs, std::fabs) X(acos, std::acos) X(asin, std::asin) X(atan, std::atan) X(ceil, std::ceil) X(cos, std::cos) \
    X(exp, std::exp) X(floor, std::floor) X(log, std::log) X(sin, std::sin) X(sqrt, std::sqrt) X(tan, std::tan)

// The natives of Math's statics, and Number's copies (native_Number_<name>):
// (class, arguments coerced to Number[, rest arguments]).
#define TUVO_MATH_STATICS(X) \
    X(abs) X(ceil) X(floor) X(sqrt) X(acos) X(asin) X(atan) X(atan2) X(cos) X(sin) X(tan) X(exp) X(log) X(pow) \
    X(round) X(random) X(min) X(max)
#define TUVO_DECLARE_MATH_STATIC(name)                                            \
    ScriptValue native_Math_##name(MethodEnv* env, int32_t argc, ScriptValue* argv); \
    ScriptValue native_Number_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_MATH_STATICS(TUVO_DECLARE_MATH_STATIC)
#undef TUVO_DECLARE_MATH_STATIC
ScriptValue native_Math__min(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Math__max(MethodEnv* env, int32_t argc, ScriptValue* argv);

// The class descriptions the builtin block's native metadata names.
void nativeClass_MathClass(NativeClassEntry& e);

}  // namespace tuvo
