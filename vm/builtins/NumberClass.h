// The class objects of Number, int and uint, which make primitive values
// (never objects) when called or constructed, and the natives of Number's
// script half: text in a radix and in the three digit layouts of toFixed,
// toPrecision and toExponential, and the smallest positive Number. float's
// natives (FloatClass.h) format through the same two text routines.
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

// The class object of Number, int or uint. Called or constructed, it
// converts its first argument (ToNumber, ToInt32, ToUint32); without one it
// gives the integer 0.
class NumberClass : public ClassClosure {
public:
    enum class Kind : uint8_t { Number, Int, UInt };

    // The creation functions of the three classes' native metadata.
    static void* createNumberClass(void* classTable);
    static void* createIntClass(void* classTable);
    static void* createUIntClass(void* classTable);

    NumberClass(DispatchTable* vt, Kind kind);
    ScriptValue call(int32_t argc, ScriptValue* argv) override { return construct(argc, argv); }
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;

private:
    Kind kind_;
};

// x in radix 2 to 36: radix 10, NaN and the infinities print as the default
// conversion does; other radixes print the integer part only. Any other
// radix raises RangeError 1003 (unless x is NaN or infinite).
String* numberTextInRadix(MethodEnv* env, double x, int32_t radix);
// x in a digit layout (the DTOSTR_ constants of the script halves are the
// modes kDoubleFixed, kDoublePrecision and kDoubleExponential): digits 1 to
// 21 for precision, 0 to 20 for the others; outside, RangeError 1002.
String* numberTextWithDigits(MethodEnv* env, double x, int32_t digits, int32_t mode);

// Number's private statics: (class, x:Number, radix:int), (class, x:Number,
// digits:int, mode:int), (class).
ScriptValue native_Number__numberToString(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Number__convert(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Number__minValue(MethodEnv* env, int32_t argc, ScriptValue* argv);

// The class descriptions the builtin block's native metadata names.
void nativeClass_NumberClass(NativeClassEntry& e);
void nativeClass_IntClass(NativeClassEntry& e);
void nativeClass_UIntClass(NativeClassEntry& e);

}  // namespace tuvo
