// The tagged 64-bit value word in which the VM holds every value that script
// code can see. Included nearly everywhere: keep it to the word's encoding
// and the inline tests; boxing that allocates lives in ScriptValue.cpp.
//
// Low three bits (the tag, vm/gc/ValueTags.h) give the kind:
//   0 none (the word 0 is the untyped null)
//   1 object        2 string        3 namespace   (pointer | tag; the word == tag is that kind's null)
//   4 undefined (exactly the word 4) or a float box (pointer into an 8-byte box block)
//   5 boolean (5 false, 13 true)
//   6 integer: a 54-bit two's-complement payload shifted left by 3
//   7 double box (pointer to a collected 8-byte double)
// Every collected object is 8-byte aligned, so a pointer kind is the pointer
// with the tag or-ed in.
#pragma once

#include <cstdint>

#include "vm/gc/ValueTags.h"

namespace tuvo {

class GC;
class String;
class Namespace;

using ScriptValue = uint64_t;

constexpr ScriptValue kNullValue = 0;
constexpr ScriptValue kNullObject = 1;
constexpr ScriptValue kNullString = 2;
constexpr ScriptValue kNullNamespace = 3;
constexpr ScriptValue kUndefinedValue = kUndefinedWord;
constexpr ScriptValue kFalseValue = 5;
constexpr ScriptValue kTrueValue = 13;
constexpr ScriptValue kZeroValue = 6;

// The range of the integer payload: -2^53 to 2^53 - 1, exact as doubles.
constexpr int64_t kMaxIntegerPayload = (int64_t(1) << 53) - 1;
constexpr int64_t kMinIntegerPayload = -(int64_t(1) << 53);

// The VM's one NaN.
constexpr uint64_t kCanonicalNaNBits = 0x7FFFFFFFE0000000ull;
constexpr uint32_t kCanonicalFloatNaNBits = 0x7FFFFFFFu;

// The four nulls are one value to script code.
inline bool isNull(ScriptValue v) { return v < 4; }
inline bool isNullOrUndefined(ScriptValue v) { return v <= 4; }
inline bool isUndefinedWord(ScriptValue v) { return v == kUndefinedValue; }

inline bool isObjectValue(ScriptValue v) { return valueTag(v) == kTagObject && v >= 4; }
inline bool isStringValue(ScriptValue v) { return valueTag(v) == kTagString && v >= 4; }
inline bool isNamespaceValue(ScriptValue v) { return valueTag(v) == kTagNamespace && v >= 4; }
inline bool isBooleanValue(ScriptValue v) { return valueTag(v) == kTagBoolean; }
inline bool isIntegerValue(ScriptValue v) { return valueTag(v) == kTagInteger; }
inline bool isDoubleValue(ScriptValue v) { return valueTag(v) == kTagDouble; }
// Integer or double word (both tag bits 1 and 2 set); floats are not Numbers.
inline bool isNumberValue(ScriptValue v) { return (v & 6) == 6; }
inline bool isTrueValue(ScriptValue v) { return v == kTrueValue; }
// The boolean value of a boolean word.
inline bool booleanOf(ScriptValue v) { return v > 7; }

// A tag-4 word other than 4 that points into a block of the 8-byte box
// allocator. Any other tag-4 word counts as undefined.
bool isFloatValue(ScriptValue v);

inline int64_t integerPayload(ScriptValue v) { return static_cast<int64_t>(v) >> 3; }
inline String* stringOf(ScriptValue v) { return static_cast<String*>(valuePointer(v)); }
inline Namespace* namespaceOf(ScriptValue v) { return static_cast<Namespace*>(valuePointer(v)); }

inline ScriptValue intToValue(int32_t value) {
    return (static_cast<uint64_t>(static_cast<int64_t>(value)) << 3) | kTagInteger;
}
inline ScriptValue uintToValue(uint32_t value) { return (static_cast<uint64_t>(value) << 3) | kTagInteger; }
inline ScriptValue boolToValue(bool b) { return b ? kTrueValue : kFalseValue; }
// A payload known to lie in [-2^53, 2^53).
inline ScriptValue integerToValue(int64_t value) { return (static_cast<uint64_t>(value) << 3) | kTagInteger; }
inline bool fitsIntegerPayload(int64_t value) { return value >= kMinIntegerPayload && value <= kMaxIntegerPayload; }

inline ScriptValue stringToValue(const String* s) {
    return s ? reinterpret_cast<uint64_t>(s) | kTagString : kNullString;
}
inline ScriptValue namespaceToValue(const Namespace* ns) {
    return ns ? reinterpret_cast<uint64_t>(ns) | kTagNamespace : kNullNamespace;
}
inline ScriptValue objectToValue(const void* object) {
    return object ? reinterpret_cast<uint64_t>(object) | kTagObject : kNullObject;
}

// An integer word when the double is exactly a 32-bit signed integer and not
// -0; otherwise a new double box. Boxes are never shared.
ScriptValue doubleToValue(GC* gc, double value);
// A new double box, whatever the value.
ScriptValue boxDouble(GC* gc, double value);
// A new float box (an item of the collector's 8-byte box allocator).
ScriptValue floatToValue(GC* gc, float value);

// The number held by an integer or double word (callers check the kind).
inline double numberOf(ScriptValue v) {
    if (isIntegerValue(v))
        return static_cast<double>(integerPayload(v));
    double d;
    __builtin_memcpy(&d, valuePointer(v), sizeof d);
    return d;
}
// The float held by a float word (callers check isFloatValue).
float floatOf(ScriptValue v);

// The integer fast paths of the script operators. The sum of two integer
// words stays an integer word unless the 54-bit payload overflows, when the
// exact sum is boxed. Negation keeps an integer word when the result is an
// integer in [-2^53, 2^53) and not -0; otherwise it goes through
// doubleToValue (so -0 and 2^53 become boxes).
ScriptValue addIntegerValues(GC* gc, ScriptValue a, ScriptValue b);
ScriptValue negateIntegerValue(GC* gc, ScriptValue a);
// A new float box with the sign bit flipped.
ScriptValue negateFloatValue(GC* gc, ScriptValue a);

// Strict equality of two words in the number rules of the value kinds: the
// nulls are equal to each other, integer and double words compare by value
// (NaN equals nothing), floats compare only with floats, pointer kinds and
// booleans by word. Strings compare by their characters.
bool strictEqualsValues(ScriptValue a, ScriptValue b);

// The declared types a constant from an ABC pool is tested against when it
// becomes the value of a slot or the default of a parameter. The builtin type
// table maps class numbers onto these.
enum class ConstantSlotType {
    Any,
    Boolean,
    Float,
    Int,
    Namespace,
    Number,
    Object,
    String,
    Uint,
    Other,  // every other type, void included
};
bool constantFitsType(ScriptValue constant, ConstantSlotType type);

class StringCore;
// The value of a slot whose declaration gives no constant: undefined for
// `*`, false, the integer 0 for int and uint, the canonical NaN box for
// Number, the float NaN box for float, and the typed nulls (namespace,
// string, object for every other type).
ScriptValue defaultSlotValue(ConstantSlotType type, const StringCore* core);

}  // namespace tuvo
