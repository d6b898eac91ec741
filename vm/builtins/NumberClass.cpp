#include "vm/builtins/NumberClass.h"

#include <cmath>
#include <cstring>

#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/NumberStrings.h"
#include "vm/core/NumberToText.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Switch 5 of the calling code's compatibility record drops the point of
// toFixed(0) for values below 1 (0.7 gives "1", not "1.").
constexpr uint32_t kFixedPointSwitch = 5;

}  // namespace

void* NumberClass::createNumberClass(void* classTable) {
    return constructClassObject<NumberClass>(classTable, Kind::Number);
}
void* NumberClass::createIntClass(void* classTable) { return constructClassObject<NumberClass>(classTable, Kind::Int); }
void* NumberClass::createUIntClass(void* classTable) {
    return constructClassObject<NumberClass>(classTable, Kind::UInt);
}

NumberClass::NumberClass(DispatchTable* vt, Kind kind) : ClassClosure(vt), kind_(kind) { createPrototype(); }

ScriptValue NumberClass::construct(int32_t argc, ScriptValue* argv) {
    if (argc < 1)
        return intToValue(0);
    switch (kind_) {
    case Kind::Number:
        return core()->toNumberValue(argv[1]);
    case Kind::Int:
        return intToValue(core()->valueToInt32(argv[1]));
    case Kind::UInt:
        // ToUint32 is ToInt32's bit pattern read unsigned.
        return uintToValue(uint32_t(core()->valueToInt32(argv[1])));
    }
    return intToValue(0);
}

void nativeClass_NumberClass(NativeClassEntry& e) {
    describeNativeClass<NumberClass, ScriptObject>(e, &NumberClass::createNumberClass);
}
void nativeClass_IntClass(NativeClassEntry& e) {
    describeNativeClass<NumberClass, ScriptObject>(e, &NumberClass::createIntClass);
}
void nativeClass_UIntClass(NativeClassEntry& e) {
    describeNativeClass<NumberClass, ScriptObject>(e, &NumberClass::createUIntClass);
}

String* numberTextInRadix(MethodEnv* env, double x, int32_t radix) {
    ExecCore* core = env->core();
    if (radix == 10 || !std::isfinite(x))
        return core->doubleToString(x);
    if (radix < 2 || radix > 36)
        env->toplevel()->raiseRangeError(kErrorInvalidRadix, core->intToString(radix));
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
        env->toplevel()->raiseRangeError(kErrorInvalidPrecision, core->intToString(digits), core->intToString(low),
                                         core->intToString(high));
    FixedPointForm form =
        core->currentCompatibilityFlags()->isSet(kFixedPointSwitch) ? FixedPointForm::Current : FixedPointForm::Legacy;
    return doubleToString(core, mode, digits, x, form);
}

ScriptValue native_Number__numberToString(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(numberTextInRadix(env, numberOf(argv[1]), int32_t(integerPayload(argv[2]))));
}

ScriptValue native_Number__convert(MethodEnv* env, int32_t, ScriptValue* argv) {
    return stringToValue(numberTextWithDigits(env, numberOf(argv[1]), int32_t(integerPayload(argv[2])),
                                              int32_t(integerPayload(argv[3]))));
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
