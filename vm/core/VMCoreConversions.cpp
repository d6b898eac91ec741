// The language's abstract operations on values as the core offers them:
// conversions, the abstract less-than, loose and strict equality, typeof and
// the type test. ECMAScript 3rd edition rules, extended for E4X and floats.
#include <cmath>
#include <cstring>

#include "vm/core/Namespace.h"
#include "vm/core/NumberStrings.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"

namespace tuvo {

namespace {

// Sorts a tagged script value into one of a few kinds with kindOf, then converts, compares or
// type-tests it by a switch on that kind. Conversions to a primitive go through
// objectDefaultValue, and the numeric ones build on valueToNumber or toNumberValue. The int32
// conversions share truncateSaturated, whose saturated results doubleToInt32 works out again
// modulo 2^32. Comparison and equality reduce their operands with these same conversions before
// comparing. The order of the kinds is also the index into kKindMasks, so the two must change
// together.
enum ValueKind { kKindNull, kKindObject, kKindString, kKindNamespace, kKindUndefined, kKindFloat, kKindBoolean,
                 kKindInt, kKindDouble };

// Never fails: a tag without a case of its own counts as null. Null is tested first, by value,
// because the raw values 0 to 3 all stand for it whatever their low bits look like as a tag.
ValueKind kindOf(ScriptValue v) {
    if (v < 4)
        return kKindNull;
    switch (valueTag(v)) {
    case kTagObject:
        return kKindObject;
    case kTagString:
        return kKindString;
    case kTagNamespace:
        return kKindNamespace;
    case kTagSpecial:
        // Floats share the special tag with undefined. Any other special value is treated as
        // undefined, so callers need no case for it.
        return v != kUndefinedValue && isFloatValue(v) ? kKindFloat : kKindUndefined;
    case kTagBoolean:
        return kKindBoolean;
    case kTagInteger:
        return kKindInt;
    case kTagDouble:
        return kKindDouble;
    default:
        return kKindNull;
    }
}

// Builtin types every value of a kind belongs to (bit n: type n).
constexpr uint32_t bit(BuiltinType t) { return 1u << t; }
// Indexed by ValueKind, one entry per kind in the enum's order. A zero entry means that no type is
// settled by kind alone: isType then decides floats in its switch and answers false for undefined.
const uint32_t kKindMasks[] = {
    bit(kBuiltinNull),                               // null
    bit(kBuiltinObject),                             // object
    bit(kBuiltinObject) | bit(kBuiltinString),       // string
    bit(kBuiltinObject) | bit(kBuiltinNamespace),    // namespace
    0,                                               // undefined
    0,                                               // float
    bit(kBuiltinObject) | bit(kBuiltinBoolean),      // boolean
    bit(kBuiltinObject) | bit(kBuiltinNumber),       // int
    bit(kBuiltinObject) | bit(kBuiltinNumber),       // double
};

bool isNumericKind(ValueKind k) { return k == kKindInt || k == kKindDouble || k == kKindFloat; }

// Built from the fixed bit pattern, so that each NaN made here has the same bits.
double nanValue() {
    double d;
    uint64_t bits = kCanonicalNaNBits;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Truncation toward zero with saturation at the int32 range; NaN gives 0.
int32_t truncateSaturated(double d) {
    if (!(d == d))
        return 0;
    // The range is checked before the cast because casting an out-of-range double to int32 is
    // undefined in C++. Both limits are themselves results for in-range input, so a caller can't
    // tell 2147483647.0 from 1e10 by the result.
    if (d >= 2147483647.0)
        return 0x7FFFFFFF;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(d);
}

}  // namespace

// ---------------------------------------------------------------------------
// Strings

String* VMCore::valueToString(ScriptValue v) {
    switch (kindOf(v)) {
    case kKindNull:
        return constants_[kStrNull];
    case kKindObject:
        return objectToString(v);
    case kKindString:
        return stringOf(v);
    case kKindNamespace:
        return namespaceOf(v)->uri();
    case kKindUndefined:
        return constants_[kStrUndefined];
    case kKindFloat:
        return numberToString(this, static_cast<double>(floatOf(v)));
    case kKindBoolean:
        return booleanStrings_[booleanOf(v) ? 1 : 0];
    case kKindInt:
        // The payload is wider than 32 bits, so it is formatted as an int64 and not narrowed
        // first.
        return int64ToString(this, integerPayload(v));
    case kKindDouble:
        return numberToString(this, numberOf(v));
    }
    return constants_[kStrNull];
}

// Null and undefined become a null pointer here, where valueToString would give their names as
// text. The kindOf test adds the special values that it sorts with undefined.
String* VMCore::valueToStringOrNull(ScriptValue v) {
    return isNullOrUndefined(v) || kindOf(v) == kKindUndefined ? nullptr : valueToString(v);
}

String* VMCore::valueToInternedString(ScriptValue v) {
    switch (kindOf(v)) {
    case kKindObject:
        return internString(objectToString(v));
    case kKindString:
        return internStringValue(v);
    case kKindInt: {
        int64_t p = integerPayload(v);
        // internInt takes an int32, so a larger payload such as 4294967296 is interned through its
        // double form; narrowing it would give the string for 0.
        if (p >= INT32_MIN && p <= INT32_MAX)
            return internInt(static_cast<int32_t>(p));
        return internDouble(static_cast<double>(p));
    }
    case kKindFloat:
        return internDouble(static_cast<double>(floatOf(v)));
    case kKindDouble:
        return internDouble(numberOf(v));
    default:
        // The constants, the URI of a namespace: interned already.
        return valueToString(v);
    }
}

// ---------------------------------------------------------------------------
// Numbers

double VMCore::valueToNumber(ScriptValue v) {
    for (;;) {
        switch (kindOf(v)) {
        case kKindInt:
            return static_cast<double>(integerPayload(v));
        case kKindNull:
            return 0;
        case kKindObject:
            v = objectDefaultValue(v);
            // defaultValue gives a primitive or throws; an object here would
            // loop forever.
            if (kindOf(v) == kKindObject)
                return nanValue();
            continue;
        case kKindString: {
            double d = stringOf(v)->toNumber();
            stringOf(v)->keepAlive();
            return d;
        }
        case kKindNamespace:
            v = namespaceOf(v)->uri()->toValue();
            continue;
        case kKindBoolean:
            return booleanOf(v) ? 1 : 0;
        case kKindUndefined:
            return nanValue();
        case kKindFloat:
            return static_cast<double>(floatOf(v));
        case kKindDouble:
            return numberOf(v);
        }
    }
}

// The boxed counterpart of valueToNumber, with the same steps. Integers and doubles come back
// unchanged, so they need no new box; a float is widened to a double.
ScriptValue VMCore::toNumberValue(ScriptValue v) {
    for (;;) {
        switch (kindOf(v)) {
        case kKindNull:
            return kZeroValue;
        case kKindUndefined:
            return nanBox();
        case kKindObject:
            v = objectDefaultValue(v);
            if (kindOf(v) == kKindObject)
                return nanBox();
            continue;
        case kKindString:
            return doubleToValue(stringOf(v)->toNumber());
        case kKindNamespace:
            v = namespaceOf(v)->uri()->toValue();
            continue;
        case kKindFloat:
            return doubleToValue(static_cast<double>(floatOf(v)));
        case kKindInt:
        case kKindDouble:
            return v;
        case kKindBoolean:
            return booleanOf(v) ? intToValue(1) : kZeroValue;
        }
    }
}

ScriptValue VMCore::toNumericValue(ScriptValue v) {
    ValueKind k = kindOf(v);
    if (k == kKindFloat)
        return v;
    // The object is converted here and not in toNumberValue, which would widen a float default
    // value to a double. What is passed on below is a primitive, so the object's conversion runs
    // only once.
    if (k == kKindObject) {
        v = objectDefaultValue(v);
        if (kindOf(v) == kKindFloat)
            return v;
        if (kindOf(v) == kKindObject)
            return nanBox();
    }
    return toNumberValue(v);
}

bool VMCore::valueToBoolean(ScriptValue v) {
    switch (kindOf(v)) {
    case kKindNull:
    case kKindUndefined:
        return false;
    case kKindString:
        return stringOf(v)->length() > 0;
    case kKindFloat: {
        float f = floatOf(v);
        // The self-comparison is false only for NaN, which therefore converts to false, as both
        // zeros do.
        return f == f && f != 0;
    }
    case kKindBoolean:
        return v == kTrueValue;
    case kKindInt:
        return integerPayload(v) != 0;
    case kKindDouble: {
        double d = numberOf(v);
        return d == d && d != 0;
    }
    default:
        // Objects and namespaces are true whatever they hold; no default value is asked for.
        return true;
    }
}

// Wraps modulo 2^32 into the signed range. The saturating truncation serves as a quick path: a
// result other than the two limits is exact, while a limit may mean either that value or overflow,
// so it is worked out again below.
int32_t VMCore::doubleToInt32(double d) {
    int32_t c = truncateSaturated(d);
    if (c != 0x7FFFFFFF && c != INT32_MIN)
        return c;
    if (!std::isfinite(d) || d == 0)
        return 0;
    // The magnitude is reduced first and the sign applied at the end. For 4294967297.0 the
    // remainder is 1, and for -4294967297.0 the result is -1.
    double b = std::floor(std::fabs(d));
    if (b > 4294967295.0)
        b = std::fmod(b, 4294967296.0);
    if (b >= 2147483648.0) {
        // Upper half of the unsigned range: 3000000000.0 becomes -1294967296, and -3000000000.0
        // becomes 1294967296. For -2147483648.0 r is +2147483648, which doesn't fit an int32,
        // hence the way through int64 and uint32.
        double r = d > 0 ? b - 4294967296.0 : 4294967296.0 - b;
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<int64_t>(r)));
    }
    return static_cast<int32_t>(d < 0 ? -b : b);
}

int32_t VMCore::valueToInt32(ScriptValue v) {
    // The payload sits above three tag bits. Keeping its low 32 bits is already the modulo 2^32
    // wrap, so 4294967297 gives 1 without going through a double.
    if (isBooleanValue(v) || isIntegerValue(v))
        return static_cast<int32_t>(static_cast<uint64_t>(v >> 3));
    return doubleToInt32(valueToNumber(v));
}

float VMCore::valueToFloat(ScriptValue v) {
    ValueKind k = kindOf(v);
    // Undefined gets the canonical float NaN directly, so its bits don't depend on how a double
    // NaN is narrowed.
    if (k == kKindUndefined) {
        float f;
        uint32_t bits = kCanonicalFloatNaNBits;
        std::memcpy(&f, &bits, sizeof f);
        return f;
    }
    if (k == kKindFloat)
        return floatOf(v);
    return static_cast<float>(valueToNumber(v));
}

ScriptValue VMCore::toPrimitive(ScriptValue v) {
    return kindOf(v) == kKindObject ? objectDefaultValue(v) : v;
}

// ---------------------------------------------------------------------------
// Comparison and equality

ScriptValue VMCore::compareValues(ScriptValue a, ScriptValue b) {
    if (isIntegerValue(a) && isIntegerValue(b))
        return boolToValue(integerPayload(a) < integerPayload(b));
    // Default values may run script, so the left operand is converted before the right one. Text
    // is compared only if both results are strings; "2" against 10 is compared as 2 against 10.
    a = toPrimitive(a);
    b = toPrimitive(b);
    if (isStringValue(a) && isStringValue(b))
        return boolToValue(stringOf(b)->compare(stringOf(a)) < 0);
    double x = valueToNumber(a);
    double y = valueToNumber(b);
    if (x != x || y != y)
        return kUndefinedValue;
    return boolToValue(x < y);
}

// Loose equality. Each pass either returns or replaces one operand, a boolean by an integer or an
// object by its primitive, and neither replacement can recur without end. For true and "1", true
// becomes 1, and the next pass compares 1 with the number 1 and gives true.
ScriptValue VMCore::equals(ScriptValue a, ScriptValue b) {
    for (;;) {
        if (a < 4)
            a = 0;
        if (b < 4)
            b = 0;
        // Lists are handled ahead of the kinds, so that comparing one with null, undefined or a
        // primitive also reaches xmlListEquals. The list is passed first, whichever side it came
        // from.
        if (isObjectOfBuiltinType(a, kBuiltinXMLList))
            return boolToValue(xmlListEquals(a, b));
        if (isObjectOfBuiltinType(b, kBuiltinXMLList))
            return boolToValue(xmlListEquals(b, a));
        ValueKind ka = kindOf(a);
        ValueKind kb = kindOf(b);
        if (ka == kb) {
            switch (ka) {
            case kKindNull:
            case kKindUndefined:
                return kTrueValue;
            case kKindObject: {
                if (a == b)
                    return kTrueValue;
                if (!objectHasTraits(a))
                    return kFalseValue;
                BuiltinType ta = objectBuiltinType(a);
                BuiltinType tb = objectBuiltinType(b);
                if (ta == kBuiltinXML && tb == kBuiltinXML) {
                    bool simpleA = (xmlNodeKind(a) & 0x0E) != 0;
                    bool simpleB = (xmlNodeKind(b) & 0x0E) != 0;
                    // Each side's node kind is paired with the other side's content. When a pair
                    // matches, the two compare as text; otherwise the whole trees are compared.
                    if ((simpleA && xmlHasSimpleContent(b)) || (simpleB && xmlHasSimpleContent(a)))
                        return boolToValue(valueToString(a)->equals(valueToString(b)));
                    return boolToValue(xmlDeepEquals(a, b));
                }
                if (ta == kBuiltinQName && tb == kBuiltinQName) {
                    return boolToValue(String::equalsNullable(qnameUri(a), qnameUri(b)) &&
                                       String::equalsNullable(qnameLocalName(a), qnameLocalName(b)));
                }
                return kFalseValue;
            }
            case kKindNamespace:
                // Two distinct namespaces with the same URI are loosely equal; strictEquals
                // compares the values themselves.
                return boolToValue(String::equalsNullable(namespaceOf(a)->uri(), namespaceOf(b)->uri()));
            case kKindFloat:
                return boolToValue(floatOf(a) == floatOf(b));
            case kKindString:
                return boolToValue(a == b || stringOf(a)->equals(stringOf(b)));
            case kKindBoolean:
            case kKindInt:
                return boolToValue(a == b);
            case kKindDouble:
                // Compared as numbers and not as raw values: NaN must differ from itself, and 0
                // must equal -0.
                return boolToValue(numberOf(a) == numberOf(b));
            }
        }
        // Every case of the switch above returns, so from here on the two kinds differ.
        bool nullishA = ka == kKindNull || ka == kKindUndefined;
        bool nullishB = kb == kKindNull || kb == kKindUndefined;
        if (nullishA && nullishB)
            return kTrueValue;
        if (isNumericKind(ka) && isNumericKind(kb))
            return boolToValue(valueToNumber(a) == valueToNumber(b));
        if (isNumericKind(ka) && kb == kKindString)
            return boolToValue(valueToNumber(a) == valueToNumber(b));
        if (ka == kKindString && isNumericKind(kb))
            return boolToValue(valueToNumber(a) == valueToNumber(b));
        // Comes before the boolean step, so a boolean is compared with simple XML content by its
        // text and not as 0 or 1.
        if ((isObjectOfBuiltinType(a, kBuiltinXML) && xmlHasSimpleContent(a)) ||
            (isObjectOfBuiltinType(b, kBuiltinXML) && xmlHasSimpleContent(b)))
            return boolToValue(valueToString(a)->equals(valueToString(b)));
        if (ka == kKindBoolean) {
            a = intToValue(booleanOf(a) ? 1 : 0);
            continue;
        }
        if (kb == kKindBoolean) {
            b = intToValue(booleanOf(b) ? 1 : 0);
            continue;
        }
        if (kb == kKindObject && (isNumericKind(ka) || ka == kKindString)) {
            b = objectDefaultValue(b);
            // A default value that is still an object ends the comparison, since another pass
            // would ask for it again.
            if (kindOf(b) == kKindObject)
                return kFalseValue;
            continue;
        }
        if (ka == kKindObject && (isNumericKind(kb) || kb == kKindString)) {
            a = objectDefaultValue(a);
            if (kindOf(a) == kKindObject)
                return kFalseValue;
            continue;
        }
        // Null or undefined against a number or string ends here. So null and false are unequal:
        // false first becomes 0, and null isn't converted to a number.
        return kFalseValue;
    }
}

// Compares without converting objects or strings. The raw null values equal one another but not
// undefined.
ScriptValue VMCore::strictEquals(ScriptValue a, ScriptValue b) {
    if (a < 4 || b < 4)
        return boolToValue(a < 4 && b < 4);
    ValueKind ka = kindOf(a);
    ValueKind kb = kindOf(b);
    if (ka == kb) {
        switch (ka) {
        case kKindObject:
            if (a == b)
                return kTrueValue;
            // Two different XML objects are the same value when they refer to the same node.
            if (isObjectOfBuiltinType(a, kBuiltinXML) && isObjectOfBuiltinType(b, kBuiltinXML))
                return boolToValue(xmlNode(a) == xmlNode(b));
            return kFalseValue;
        case kKindString:
            return boolToValue(a == b || stringOf(a)->equals(stringOf(b)));
        case kKindUndefined:
            return kTrueValue;
        case kKindFloat:
            return boolToValue(floatOf(a) == floatOf(b));
        case kKindDouble:
            return boolToValue(numberOf(a) == numberOf(b));
        case kKindBoolean:
        case kKindInt:
            return boolToValue(a == b);
        case kKindNamespace:
            return boolToValue(a == b);
        default:
            return kFalseValue;
        }
    }
    // Integer and double are two encodings of one number type, so 1 and 1.0 are strictly equal. A
    // float is left out and equals only another float.
    if ((ka == kKindInt || ka == kKindDouble) && (kb == kKindInt || kb == kKindDouble))
        return boolToValue(numberOf(a) == numberOf(b));
    return kFalseValue;
}

// ---------------------------------------------------------------------------
// typeof and type tests

String* VMCore::typeOf(ScriptValue v) {
    switch (kindOf(v)) {
    case kKindNull:
    case kKindNamespace:
        return constants_[kStrObject];
    case kKindObject: {
        BuiltinType t = objectBuiltinType(v);
        if (t == kBuiltinXML || t == kBuiltinXMLList)
            return constants_[kStrXml];
        if (t == kBuiltinFunction || t == kBuiltinMethodClosure)
            return constants_[kStrFunction];
        return constants_[kStrObject];
    }
    case kKindString:
        return constants_[kStrString];
    case kKindUndefined:
        return constants_[kStrUndefined];
    case kKindFloat:
        return constants_[kStrFloat];
    case kKindBoolean:
        return constants_[kStrBoolean];
    case kKindInt:
    case kKindDouble:
        return constants_[kStrNumber];
    }
    return constants_[kStrObject];
}

// A null t stands for the untyped case and accepts every value. Most builtin types are settled by
// the kind's mask; the switch handles those that depend on the object's traits or the number's
// value. Null matches only the null type here, not Object.
bool VMCore::isType(ScriptValue v, Traits* t) {
    if (!t)
        return true;
    BuiltinType bt = traitsBuiltinType(t);
    ValueKind k = kindOf(v);
    // The bound keeps the shift inside the 32-bit mask; larger type numbers go on to the switch.
    if (bt < 32 && (kKindMasks[k] >> bt) & 1)
        return true;
    switch (k) {
    case kKindObject:
        return objectIsSubtypeOf(v, t);
    case kKindFloat:
        return bt == kBuiltinFloat || bt == kBuiltinObject;
    case kKindInt: {
        int64_t p = integerPayload(v);
        if (bt == kBuiltinInt)
            return p >= INT32_MIN && p <= INT32_MAX;
        if (bt == kBuiltinUint)
            return p >= 0 && p <= 4294967295LL;
        return false;
    }
    case kKindDouble: {
        double d = numberOf(v);
        if (bt == kBuiltinInt)
            return d == static_cast<double>(doubleToInt32(d));
        // The value must survive the round trip. 4294967295.0 wraps to -1 and reads back as
        // 4294967295, so it is a uint; -1.0 reads back as 4294967295 and is not. NaN converts to 0
        // and fails as well.
        if (bt == kBuiltinUint)
            return d == static_cast<double>(static_cast<uint32_t>(doubleToInt32(d)));
        return false;
    }
    default:
        return false;
    }
}

bool VMCore::isObjectOfBuiltinType(ScriptValue v, BuiltinType type) {
    return isObjectValue(v) && objectBuiltinType(v) == type;
}

// Bit n of the mask stands for builtin type n, so types numbered 32 and above can't be asked for.
bool VMCore::isObjectOfBuiltinTypes(ScriptValue v, uint32_t mask) {
    if (!isObjectValue(v))
        return false;
    BuiltinType t = objectBuiltinType(v);
    return t < 32 && ((mask >> t) & 1);
}

bool VMCore::usesOutOfLineDynamicTable(ScriptValue v) {
    return isObjectValue(v) && (objectTraitsFlags(v) & 0x10) != 0;
}

// ---------------------------------------------------------------------------
// Increments and releases

ScriptValue VMCore::incrementNumber(ScriptValue v, int32_t delta) {
    if (isIntegerValue(v)) {
        int64_t sum = integerPayload(v) + delta;
        if (fitsIntegerPayload(sum))
            return integerToValue(sum);
        return doubleToValue(static_cast<double>(sum));
    }
    return doubleToValue(numberOf(v) + delta);
}

// Doubles and floats saturate here where valueToInt32 wraps: 4294967296.0 counts as 2147483647,
// not 0.
ScriptValue VMCore::incrementInt32(ScriptValue v, int32_t delta) {
    int32_t x;
    if (isBooleanValue(v) || isIntegerValue(v))
        x = static_cast<int32_t>(static_cast<uint64_t>(v >> 3));
    else if (isDoubleValue(v))
        x = truncateSaturated(numberOf(v));
    else if (kindOf(v) == kKindFloat)
        x = truncateSaturated(static_cast<double>(floatOf(v)));
    else
        x = valueToInt32(v);
    // Added as unsigned because signed overflow is undefined: 2147483647 plus 1 gives -2147483648.
    return intToValue(static_cast<int32_t>(static_cast<uint32_t>(x) + static_cast<uint32_t>(delta)));
}

namespace {
void releaseAll(ScriptValue* values, uint32_t count, ScriptValue fill) {
    for (uint32_t i = 0; i < count; i++) {
        ScriptValue w = values[i];
        uint32_t tag = valueTag(w);
        // Only these pointer tags carry a reference count. A value below 8 has a tag but no
        // pointer, so there is nothing to release.
        if (tag >= kTagObject && tag <= kTagNamespace && w >= 8)
            static_cast<RefCountedObject*>(valuePointer(w))->decrementRef();
        values[i] = fill;
    }
}
}  // namespace

void VMCore::releaseValues(ScriptValue* values, uint32_t count) {
    releaseAll(values, count, 0);
}

// Leaves 1 instead of 0. kindOf reads both as null, but code that looks at the raw value can tell
// them apart. Both fills are below 8, so releasing the slots again has no effect.
void VMCore::releaseValuesToDeleted(ScriptValue* values, uint32_t count) {
    releaseAll(values, count, 1);
}

}  // namespace tuvo
