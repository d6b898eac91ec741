/*
 * Does the value-word work that allocates or needs the string and collector headers: boxing
 * numbers, integer arithmetic, strict equality, and the checks and defaults for typed slots.
 * Results that fit stay in the word itself; the others go into a new box whose address carries the
 * tag. Undefined and floats share tag 4, so a float is recognised by the collector block its
 * pointer lies in.
 */
#include "vm/core/ScriptValue.h"

#include <cmath>
#include <cstring>

#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/gc/GC.h"

namespace tuvo {

bool isFloatValue(ScriptValue v) {
    // The word 4 holds no pointer, so it must be ruled out before a block is looked up from the
    // address.
    if (valueTag(v) != kTagSpecial || v == kUndefinedValue)
        return false;
    return gcBlockOf(valuePointer(v))->kind == GCBlockBox8;
}

ScriptValue boxDouble(GC* gc, double value) {
    // A plain collected 8-byte object without pointers.
    void* box = gc->alloc(sizeof(double), 0);
    std::memcpy(box, &value, sizeof value);
    return reinterpret_cast<uint64_t>(box) | kTagDouble;
}

ScriptValue doubleToValue(GC* gc, double value) {
    // value == (int32) value, excluding -0; the range test comes first so that
    // the conversion is defined.
    if (value >= -2147483648.0 && value <= 2147483647.0) {
        int32_t i = static_cast<int32_t>(value);
        // -0 equals 0 in the comparison, so the sign bit is tested apart: 7.0 becomes an integer
        // word, while -0.0 and 7.5 are boxed.
        if (static_cast<double>(i) == value && !(i == 0 && std::signbit(value)))
            return intToValue(i);
    }
    return boxDouble(gc, value);
}

ScriptValue floatToValue(GC* gc, float value) {
    void* box = gc->allocBox();
    std::memcpy(box, &value, sizeof value);
    return reinterpret_cast<uint64_t>(box) | kTagSpecial;
}

float floatOf(ScriptValue v) {
    float f;
    std::memcpy(&f, valuePointer(v), sizeof f);
    return f;
}

ScriptValue addIntegerValues(GC* gc, ScriptValue a, ScriptValue b) {
    // (a + b - 6) is the sum's word; the payload lives in bits 3 to 56, so the
    // sum overflows when bit 56 of the result differs from the operands'
    // common sign. Unsigned arithmetic: the wrap is intended.
    uint64_t sum = a + b - kTagInteger;
    // Sign-extend from bit 56.
    int64_t extended = static_cast<int64_t>(sum << 7) >> 7;
    bool signA = static_cast<int64_t>(a) < 0;
    bool signB = static_cast<int64_t>(b) < 0;
    bool signSum = extended < 0;
    // Operands of opposite sign cannot overflow. 2 + 3 is 22 + 30 - 6 = 46, the word of 5. With
    // 2^53 - 1 and 1, bit 56 gets set, extended turns negative and the sum 2^53 is boxed.
    if (signA == signB && signSum != signA) {
        // Both payloads are exact doubles and their sum is below 2^54 in
        // magnitude, so the double sum is exact.
        double exact = static_cast<double>(integerPayload(a)) + static_cast<double>(integerPayload(b));
        return boxDouble(gc, exact);
    }
    return static_cast<uint64_t>(extended);
}

ScriptValue negateIntegerValue(GC* gc, ScriptValue a) {
    int64_t value = integerPayload(a);
    if (value != 0 && value != kMinIntegerPayload)
        return integerToValue(-value);
    // -0 and 2^53 are not integer words.
    return doubleToValue(gc, -static_cast<double>(value));
}

ScriptValue negateFloatValue(GC* gc, ScriptValue a) {
    uint32_t bits;
    std::memcpy(&bits, valuePointer(a), sizeof bits);
    // Flipping the bit also turns 0 into -0 and works on NaN.
    bits ^= 0x80000000u;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return floatToValue(gc, f);
}

bool strictEqualsValues(ScriptValue a, ScriptValue b) {
    // The nulls are four different words, so they are settled here, before the tests that go by
    // tag.
    if (isNull(a) || isNull(b))
        return isNull(a) && isNull(b);
    if (isNumberValue(a) && isNumberValue(b)) {
        // An integer payload has exactly one word, so the words can be compared; a mixed pair such
        // as 3 and a boxed 3.0 goes by value.
        if (isIntegerValue(a) && isIntegerValue(b))
            return a == b;
        return numberOf(a) == numberOf(b);
    }
    bool floatA = isFloatValue(a), floatB = isFloatValue(b);
    if (floatA || floatB)
        return floatA && floatB && floatOf(a) == floatOf(b);
    if (isStringValue(a) && isStringValue(b))
        return stringOf(a)->equals(stringOf(b));
    // A tag-4 word that is not a float counts as undefined.
    if (valueTag(a) == kTagSpecial && valueTag(b) == kTagSpecial)
        return true;
    return a == b;
}

namespace {

// The range test guards the conversion, which is undefined outside the range; NaN fails its first
// comparison. -0 passes, because 0 == -0.0.
bool fitsInt32(double d) { return d >= -2147483648.0 && d <= 2147483647.0 && static_cast<int32_t>(d) == d; }
bool fitsUint32(double d) { return d >= 0.0 && d <= 4294967295.0 && static_cast<uint32_t>(d) == d; }

}  // namespace

bool constantFitsType(ScriptValue v, ConstantSlotType type) {
    switch (type) {
    case ConstantSlotType::Any:
        return true;
    case ConstantSlotType::Boolean:
        return valueTag(v) == kTagBoolean;
    case ConstantSlotType::Float:
        return isFloatValue(v);
    case ConstantSlotType::Int:
        if (isIntegerValue(v))
            return integerPayload(v) >= INT32_MIN && integerPayload(v) <= INT32_MAX;
        // A boxed 3.0 fits, a boxed 3.5 does not.
        return isDoubleValue(v) && fitsInt32(numberOf(v));
    case ConstantSlotType::Namespace:
        return valueTag(v) == kTagNamespace || isNull(v);
    case ConstantSlotType::Number:
        return isNumberValue(v);
    case ConstantSlotType::Object:
        // Numbers, booleans and nulls pass too; undefined alone is refused.
        return v != kUndefinedValue;
    case ConstantSlotType::String:
        return valueTag(v) == kTagString || isNull(v);
    case ConstantSlotType::Uint:
        if (isIntegerValue(v))
            return integerPayload(v) >= 0 && integerPayload(v) <= 4294967295ll;
        return isDoubleValue(v) && fitsUint32(numberOf(v));
    case ConstantSlotType::Other:
        return isNull(v);
    }
    return false;
}

ScriptValue defaultSlotValue(ConstantSlotType type, const StringCore* core) {
    switch (type) {
    case ConstantSlotType::Any:
        return kUndefinedValue;
    case ConstantSlotType::Boolean:
        return kFalseValue;
    case ConstantSlotType::Int:
    case ConstantSlotType::Uint:
        return kZeroValue;
    case ConstantSlotType::Number:
        return core->nanBox();
    case ConstantSlotType::Float:
        return core->floatNaNBox();
    case ConstantSlotType::Namespace:
        return kNullNamespace;
    case ConstantSlotType::String:
        return kNullString;
    case ConstantSlotType::Object:
    case ConstantSlotType::Other:
        return kNullObject;
    }
    return kNullObject;
}

}  // namespace tuvo
