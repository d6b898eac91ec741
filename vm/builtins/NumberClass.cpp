#include "vm/builtins/NumberClass.h"

#include <cmath>
#include <cstring>
#include <new>

#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/NumberStrings.h"
#include "vm/core/NumberToText.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

template <class C>
void* makeClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) C(t);
}

// Switch 5 of the calling code's compatibility record drops the point of
// toFixed(0) for values below 1 (0.7 gives "1", not "1.").
constexpr uint32_t kFixedPointSwitch = 5;

}  // namespace

void* NumberClass::createClass(void* classTable) { return makeClass<NumberClass>(classTable); }
NumberClass::NumberClass(DispatchTable* vt) : ClassClosure(vt) { createPrototype(); }
ScriptValue NumberClass::construct(int32_t argc, ScriptValue* argv) {
    return argc > 0 ? core()->toNumberValue(argv[1]) : intToValue(0);
}

void* IntClass::createClass(void* classTable) { return makeClass<IntClass>(classTable); }
IntClass::IntClass(DispatchTable* vt) : ClassClosure(vt) { createPrototype(); }
ScriptValue IntClass::construct(int32_t argc, ScriptValue* argv) {
    return intToValue(argc > 0 ? core()->valueToInt32(argv[1]) : 0);
}

void* UIntClass::createClass(void* classTable) { return makeClass<UIntClass>(classTable); }
UIntClass::UIntClass(DispatchTable* vt) : ClassClosure(vt) { createPrototype(); }
ScriptValue UIntClass::construct(int32_t argc, ScriptValue* argv) {
    // ToUint32 is ToInt32's bit pattern read unsigned.
    return uintToValue(argc > 0 ? uint32_t(core()->valueToInt32(argv[1])) : 0u);
}

void nativeClass_NumberClass(NativeClassEntry& e) {
    describeNativeClass<NumberClass, ScriptObject>(e, &NumberClass::createClass);
}
void nativeClass_IntClass(NativeClassEntry& e) { describeNativeClass<IntClass, ScriptObject>(e, &IntClass::createClass); }
void nativeClass_UIntClass(NativeClassEntry& e) {
    describeNativeClass<UIntClass, ScriptObject>(e, &UIntClass::createClass);
}

String* numberTextInRadix(MethodEnv* env, double x, int32_t radix) {
    ExecCore* core = env->core();
    if (radix == 10 || !std::isfinite(x))
        return core->doubleToString(x);
    if (radix < 2 || radix > 36)
        env->toplevel()->raiseRangeError(1003, core->intToString(radix));
    return doubleToStringRadix(core, radix, x);
}

String* numberTextWithDigits(MethodEnv* env, double x, int32_t digits, int32_t mode) {
    // The script halves pass only the three DTOSTR_ layouts; anything else
    // is read as the fixed one rather than handed to the formatter.
    if (mode != kDoublePrecision && mode != kDoubleExponential)
        mode = kDoubleFixed;
    int32_t low = mode == kDoublePrecision ? 1 : 0;
    int32_t high = mode == kDoublePrecision ? 21 : 20;
    ExecCore* core = env->core();
    if (digits < low || digits > high)
        env->toplevel()->raiseRangeError(1002, core->intToString(digits), core->intToString(low),
                                         core->intToString(high));
    bool legacyFixedPoint = !core->currentCompatibilityFlags()->isSet(kFixedPointSwitch);
    return doubleToString(core, mode, digits, x, legacyFixedPoint);
}

ScriptValue native_Number__numberToString(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(numberTextInRadix(env, numberOf(argv[1]), int32_t(integerPayload(argv[2]))));
}

ScriptValue native_Number__convert(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(numberTextWithDigits(env, numberOf(argv[1]), int32_t(integerPayload(argv[2])),
                                              int32_t(integerPayload(argv[3]))));
}

ScriptValue native_Number__throwIncompatible(MethodEnv* env, int32_t, ScriptValue* argv) {
    env->toplevel()->raiseTypeError(1004, isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr);
}

ScriptValue native_Number__minValue(MethodEnv* env, int32_t, ScriptValue*) {
    // Read at run time: a processor that flushes subnormals to zero reads
    // the smallest subnormal as 0, and then the smallest normal serves.
    volatile uint64_t bits = 1;
    uint64_t copy = bits;
    double d;
    std::memcpy(&d, &copy, sizeof d);
    volatile double check = d;
    return env->core()->doubleToValue(check != 0 ? d : 2.2250738585072014e-308);
}

}  // namespace tuvo
