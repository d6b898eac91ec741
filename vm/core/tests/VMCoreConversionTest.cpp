/*
 * Checks how VMCore converts, compares, adds to and type-tests script values. A table of recorded
 * answers covers the kinds shared with ECMAScript: each row names an operation, and its text
 * tokens are turned into values, run through the core and compared as tokens again. Separate tests
 * cover floats, wide integers, namespaces, objects with a default value, type tests and the
 * release of value arrays. Values made from table tokens are kept alive for the row that uses them
 * and released at the start of the next.
 */
#include <cmath>
#include <cstring>

#include "vm/core/Namespace.h"
#include "vm/core/tests/CoreTestSupport.h"
#include "vm/core/tests/VMCoreTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo::test {
namespace {

class VMCoreConversionTest : public VMCoreTest {
protected:
    // A table token as a value of this core.
    ScriptValue value(const std::string& t) {
        // Tokens are either a bare word or text behind a two-character prefix: "d:" marks a
        // number, and anything else is read as an escaped string. The words must be tested first,
        // because the last step cuts off two characters without looking at them.
        if (t == "null")
            return kNullObject;
        if (t == "undefined")
            return kUndefinedValue;
        if (t == "true")
            return kTrueValue;
        if (t == "false")
            return kFalseValue;
        if (t.rfind("d:", 0) == 0)
            return core->doubleToValue(number(t.substr(2)));
        std::u16string units = unescape(t.substr(2));
        // The new string is kept, since the caller may create a second operand before it uses this
        // one.
        return keep(core->newStringUTF16(units.data(), static_cast<int32_t>(units.size())))->toValue();
    }
    static double number(const std::string& t) {
        if (t == "NaN")
            return std::nan("");
        if (t == "Infinity")
            return INFINITY;
        if (t == "-Infinity")
            return -INFINITY;
        if (t == "-0")
            return -0.0;
        return std::stod(t);
    }
    // The token of a number result.
    static std::string numberToken(double d) {
        // NaN is the only double that differs from itself, and it must be handled before the
        // comparisons below, which are false for it.
        if (d != d)
            return "d:NaN";
        if (std::isinf(d))
            return d > 0 ? "d:Infinity" : "d:-Infinity";
        // Both zeros compare equal to 0, so only the sign bit can tell them apart.
        if (d == 0)
            return std::signbit(d) ? "d:-0" : "d:0";
        char buffer[64];
        // Seventeen significant digits are enough to tell any two different doubles apart, so
        // equal tokens mean equal values.
        std::snprintf(buffer, sizeof buffer, "%.17g", d);
        return std::string("d:") + buffer;
    }
    static std::string booleanWord(ScriptValue v) {
        // "?" matches no expected word, so a result that is neither a boolean nor undefined fails
        // the row.
        return v == kTrueValue ? "true" : v == kFalseValue ? "false" : v == kUndefinedValue ? "undefined" : "?";
    }
};

// Conversions, comparisons and equality against node's answers for every
// value kind ECMAScript shares with the VM (the table marks where the VM
// differs on purpose: number text keeps 15 significant digits).
TEST_F(VMCoreConversionTest, AgreesWithNode) {
    auto rows = readTable(tuvo::test::testDataPath("TUVO_CORE_TEST_DATA") + "/conversion-table.tsv");
    // An empty or truncated table would otherwise pass without testing much.
    ASSERT_GT(rows.size(), 8000u);
    int checked = 0;
    // The mark is taken before the first row. Releasing back to it drops the strings of the
    // previous row, so thousands of rows do not pile up, while whatever was kept earlier stays.
    size_t mark = keptCount;
    for (const auto& r : rows) {
        releaseKept(mark);
        const std::string& op = r[0];
        // Only comparison rows have four columns. In the other rows column 2 is the expected
        // result, so it is left out of the label.
        std::string where = r[0] + " " + r[1] + (r.size() > 3 ? " " + r[2] : "");
        if (op == "equals" || op == "strictEquals" || op == "lessThan") {
            ScriptValue a = value(r[1]);
            ScriptValue b = value(r[2]);
            // compareValues answers "less than" with three outcomes: true, false, or undefined
            // when an operand is NaN.
            ScriptValue result = op == "equals"         ? core->equals(a, b)
                                 : op == "strictEquals" ? core->strictEquals(a, b)
                                                        : core->compareValues(a, b);
            EXPECT_EQ(booleanWord(result), r[3]) << where;
        } else {
            ScriptValue a = value(r[1]);
            const std::string& expected = r[2];
            if (op == "toString") {
                String* s = core->valueToString(a);
                std::u16string want = unescape(expected.substr(2));
                EXPECT_EQ(unitsOf(s), want) << where;
            } else if (op == "toNumber") {
                double d = core->valueToNumber(a);
                double want = number(expected.substr(2));
                // Tokens are compared instead of doubles so that NaN matches NaN and -0 does not
                // pass for 0.
                EXPECT_EQ(numberToken(d), numberToken(want)) << where;
                // toNumberValue agrees with valueToNumber.
                ScriptValue nv = core->toNumberValue(a);
                ASSERT_TRUE(isNumberValue(nv)) << where;
                double n = numberOf(nv);
                EXPECT_TRUE((n != n && d != d) || numberToken(n) == numberToken(d)) << where;
            } else if (op == "toBoolean") {
                EXPECT_EQ(core->valueToBoolean(a) ? "true" : "false", expected) << where;
            } else if (op == "toInt32") {
                int32_t i = core->valueToInt32(a);
                // Both sides go through a double. Every int32 is exact there, so no difference can
                // be hidden.
                EXPECT_EQ(numberToken(i), numberToken(number(expected.substr(2)))) << where;
            } else if (op == "typeof") {
                EXPECT_EQ(text(core->typeOf(a)), expected) << where;
            } else {
                ADD_FAILURE() << "unknown op " << op;
            }
        }
        checked++;
    }
    EXPECT_EQ(checked, static_cast<int>(rows.size()));
}

// The VM's own kinds and rules that ECMAScript does not have.
TEST_F(VMCoreConversionTest, FloatsAndWideIntegers) {
    ScriptValue f1 = floatToValue(gc, 1.0f);
    ScriptValue fhalf = floatToValue(gc, 0.1f);
    ScriptValue one = intToValue(1);
    // A float and an integer of the same value are equal, but strict equality also separates the
    // two kinds.
    EXPECT_EQ(core->equals(f1, one), kTrueValue);
    EXPECT_EQ(core->strictEquals(f1, one), kFalseValue);
    EXPECT_EQ(core->strictEquals(f1, floatToValue(gc, 1.0f)), kTrueValue);
    EXPECT_EQ(core->equals(f1, kUndefinedValue), kFalseValue);
    EXPECT_EQ(core->equals(f1, sv("1")), kTrueValue);
    EXPECT_TRUE(text(core->typeOf(f1)) == "float");
    // A float prints as the double of equal value.
    EXPECT_EQ(text(core->valueToString(fhalf)), text(core->doubleToString(static_cast<double>(0.1f))));
    // Undefined becomes a float NaN, recognised here by being unequal to itself.
    EXPECT_EQ(core->valueToFloat(kUndefinedValue) != core->valueToFloat(kUndefinedValue), true);
    // toNumericValue hands a float back as it is, while toNumberValue turns it into a number
    // value.
    EXPECT_EQ(core->toNumericValue(f1), f1);
    EXPECT_TRUE(isNumberValue(core->toNumberValue(f1)));
    EXPECT_FALSE(core->valueToBoolean(floatToValue(gc, 0.0f)));
    EXPECT_TRUE(core->valueToBoolean(f1));

    // Integer words wider than 32 bits.
    ScriptValue wide = integerToValue(int64_t(1) << 40);
    EXPECT_EQ(text(core->valueToString(wide)), "1099511627776");
    // 4294967301 is 2^32 + 5, and the conversion wraps modulo 2^32, leaving 5.
    EXPECT_EQ(core->valueToInt32(core->doubleToValue(4294967301.0)), 5);
    // incrementInt32 does not reduce a large double that way: wrapping first would give 5 + 1 = 6,
    // but the result is INT32_MIN. An int32 sum that overflows also ends at INT32_MIN, and NaN
    // counts as 0, so adding 3 gives 3.
    EXPECT_EQ(core->incrementInt32(core->doubleToValue(4294967301.0), 1), intToValue(INT32_MIN));
    EXPECT_EQ(core->incrementInt32(intToValue(INT32_MAX), 1), intToValue(INT32_MIN));
    EXPECT_EQ(core->incrementInt32(core->doubleToValue(std::nan("")), 3), intToValue(3));
    EXPECT_EQ(core->incrementNumber(intToValue(41), 1), intToValue(42));
    // One more than 9007199254740991 no longer fits an integer word, so the result changes to a
    // double holding 9007199254740992.
    ScriptValue top = core->incrementNumber(integerToValue(kMaxIntegerPayload), 1);
    EXPECT_TRUE(isDoubleValue(top));
    EXPECT_EQ(numberOf(top), 9007199254740992.0);
    EXPECT_EQ(numberOf(core->incrementNumber(core->doubleToValue(1.5), -1)), 0.5);

    // Interned string forms.
    EXPECT_EQ(core->valueToInternedString(intToValue(12)), core->internInt(12));
    EXPECT_EQ(core->valueToInternedString(wide), core->internStringLatin1("1099511627776"));
    EXPECT_EQ(core->valueToInternedString(core->doubleToValue(0.5)), core->internStringLatin1("0.5"));
    EXPECT_EQ(core->valueToInternedString(kTrueValue), core->constant(VMCore::kStrTrue));
    EXPECT_TRUE(core->valueToInternedString(sv("fresh text"))->isInterned());
    // Null and undefined both give a null pointer instead of a string with their name.
    EXPECT_EQ(core->valueToStringOrNull(kNullObject), nullptr);
    EXPECT_EQ(core->valueToStringOrNull(kUndefinedValue), nullptr);
    EXPECT_TRUE(core->valueToStringOrNull(intToValue(3))->equalsLatin1("3"));
}

TEST_F(VMCoreConversionTest, NamespacesConvertThroughTheirUri) {
    Namespace* ns = core->newNamespace(core->internStringLatin1("42"), kNamespacePublic, 0);
    ScriptValue v = ns->toValue();
    // The pointers are compared, so conversion must return the URI string itself. A URI of "42"
    // also makes the numeric conversion visible.
    EXPECT_EQ(core->valueToString(v), ns->uri());
    EXPECT_EQ(core->valueToNumber(v), 42.0);
    EXPECT_TRUE(core->valueToBoolean(v));
    EXPECT_EQ(text(core->typeOf(v)), "object");
    Namespace* same = core->newNamespace(core->internStringLatin1("42"), kNamespacePublic, 0);
    // Two namespaces with the same URI are equal, but strict equality compares the objects
    // themselves.
    EXPECT_EQ(core->equals(v, same->toValue()), kTrueValue);
    EXPECT_EQ(core->strictEquals(v, same->toValue()), kFalseValue);
}

TEST_F(VMCoreConversionTest, ObjectsConvertThroughTheirDefaultValue) {
    FakeTraits* object = newTraits(kBuiltinObject);
    ScriptValue a = newObject(object, intToValue(7));
    ScriptValue b = newObject(object, intToValue(7));
    EXPECT_EQ(core->equals(a, a), kTrueValue);
    // Two objects with the same primitive value are not equal.
    EXPECT_EQ(core->equals(a, b), kFalseValue);
    // Against a primitive the object's default value takes part, so it equals 7 and "7". True
    // counts as 1, which is not 7, and null never equals an object.
    EXPECT_EQ(core->equals(a, intToValue(7)), kTrueValue);
    EXPECT_EQ(core->equals(sv("7"), a), kTrueValue);
    EXPECT_EQ(core->equals(a, kTrueValue), kFalseValue);
    EXPECT_EQ(core->equals(a, kNullObject), kFalseValue);
    EXPECT_EQ(core->valueToNumber(a), 7.0);
    EXPECT_EQ(core->compareValues(a, intToValue(8)), kTrueValue);
    EXPECT_EQ(text(core->typeOf(a)), "object");
    // The name returned by typeOf follows the builtin type in the object's traits, and both XML
    // kinds share the name "xml".
    EXPECT_EQ(text(core->typeOf(newObject(newTraits(kBuiltinFunction)))), "function");
    EXPECT_EQ(text(core->typeOf(newObject(newTraits(kBuiltinXMLList)))), "xml");
    EXPECT_EQ(text(core->typeOf(newObject(newTraits(kBuiltinXML)))), "xml");
    // An object without traits equals only itself.
    ScriptValue bare = newObject(nullptr, intToValue(7));
    EXPECT_EQ(core->equals(bare, bare), kTrueValue);
    EXPECT_EQ(core->equals(bare, a), kFalseValue);
}

TEST_F(VMCoreConversionTest, TypeTests) {
    FakeTraits* intT = newTraits(kBuiltinInt);
    FakeTraits* uintT = newTraits(kBuiltinUint);
    FakeTraits* objectT = newTraits(kBuiltinObject);
    FakeTraits* numberT = newTraits(kBuiltinNumber);
    FakeTraits* floatT = newTraits(kBuiltinFloat);
    FakeTraits* stringT = newTraits(kBuiltinString);
    FakeTraits* base = newTraits(kBuiltinNone);
    FakeTraits* derived = newTraits(kBuiltinNone, base);
    // The int and uint tests look at the value, not at how it is stored: the double 3.0 is an int,
    // -0.0 is both, 4294967295 is a uint, and 2^32 is too large for int. Null and undefined belong
    // to no type here, not even object. A float is an object but not a number, and a derived
    // object passes for its base but not the reverse.
    struct Case {
        ScriptValue v;
        FakeTraits* t;
        bool result;
    } cases[] = {
        {intToValue(5), uintT, true},
        {intToValue(-1), uintT, false},
        {intToValue(-1), intT, true},
        {integerToValue(int64_t(1) << 32), intT, false},
        {integerToValue(4294967295LL), uintT, true},
        {core->doubleToValue(3.0), intT, true},
        {boxDouble(gc, 3.0), intT, true},
        {boxDouble(gc, -0.0), intT, true},
        {boxDouble(gc, -0.0), uintT, true},
        {boxDouble(gc, 3.5), intT, false},
        {boxDouble(gc, 4294967301.0), uintT, false},
        {boxDouble(gc, std::nan("")), intT, false},
        {kUndefinedValue, objectT, false},
        {kNullObject, objectT, false},
        {intToValue(1), numberT, true},
        {intToValue(1), objectT, true},
        {sv("s"), stringT, true},
        {sv("s"), numberT, false},
        {kTrueValue, objectT, true},
        {floatToValue(gc, 1.0f), floatT, true},
        {floatToValue(gc, 1.0f), objectT, true},
        {floatToValue(gc, 1.0f), numberT, false},
        {newObject(derived), base, true},
        {newObject(base), derived, false},
        {newObject(derived), objectT, true},
        {core->publicNamespace()->toValue(), objectT, true},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(core->isType(c.v, asTraits(c.t)), c.result);
    }
    // Null traits accept every value tried here, even undefined, which fails against the object
    // type.
    EXPECT_TRUE(core->isType(kUndefinedValue, nullptr));
    EXPECT_TRUE(core->isObjectOfBuiltinType(newObject(newTraits(kBuiltinXML)), kBuiltinXML));
    // A string value passes isType for the string type, yet it is not an object, so this narrower
    // test rejects it.
    EXPECT_FALSE(core->isObjectOfBuiltinType(sv("x"), kBuiltinString));
    // The set of types is a bit mask with one bit per builtin type number.
    EXPECT_TRUE(core->isObjectOfBuiltinTypes(newObject(intT), (1u << kBuiltinInt) | (1u << kBuiltinUint)));
    EXPECT_FALSE(core->usesOutOfLineDynamicTable(intToValue(3)));
}

TEST_F(VMCoreConversionTest, ComparisonEdgeCases) {
    // Two strings are compared character by character, so "10" comes before "9". With a number on
    // one side both become numbers, and 10 < 9 is false.
    EXPECT_EQ(core->compareValues(sv("10"), sv("9")), kTrueValue);
    EXPECT_EQ(core->compareValues(sv("10"), intToValue(9)), kFalseValue);
    EXPECT_EQ(core->compareValues(core->doubleToValue(std::nan("")), intToValue(1)), kUndefinedValue);
    // Undefined converts to NaN, so there is no order and the answer is undefined, not false.
    EXPECT_EQ(core->compareValues(intToValue(1), kUndefinedValue), kUndefinedValue);
    EXPECT_EQ(core->equals(kNullObject, kUndefinedValue), kTrueValue);
    // Null values with different type tags are the same null, even under strict equality.
    EXPECT_EQ(core->equals(kNullString, kNullNamespace), kTrueValue);
    EXPECT_EQ(core->strictEquals(kNullString, kNullObject), kTrueValue);
    EXPECT_EQ(core->equals(sv("1"), kTrueValue), kTrueValue);
    EXPECT_EQ(VMCore::doubleToInt32(-2147483648.0), INT32_MIN);
    // Values outside the int32 range wrap modulo 2^32: 2^31 becomes -2^31, and -3000000000 +
    // 4294967296 gives 1294967296. 1e300 is a multiple of 2^32, so nothing is left.
    EXPECT_EQ(VMCore::doubleToInt32(2147483648.0), INT32_MIN);
    EXPECT_EQ(VMCore::doubleToInt32(-3e9), 1294967296);
    EXPECT_EQ(VMCore::doubleToInt32(1e300), 0);
}

TEST_F(VMCoreConversionTest, ReleasingValueArrays) {
    String* s = keep(core->newStringLatin1("released"));
    uint32_t before = s->refCount();
    ScriptValue words[4] = {s->toValue(), intToValue(3), kTrueValue, kNullString};
    // The array needs a reference of its own for releaseValues to drop. The count then returns to
    // its earlier value, and the string stays alive through keep().
    s->incrementRef();
    VMCore::releaseValues(words, 4);
    EXPECT_EQ(s->refCount(), before);
    // Every slot is cleared to 0, including those that never held a reference, so no stale pointer
    // is left to release twice.
    for (ScriptValue w : words)
        EXPECT_EQ(w, 0u);
    ScriptValue more[2] = {intToValue(1), kUndefinedValue};
    // This variant fills the slots with 1 instead of 0, which lets a table tell a deleted entry
    // from an empty one.
    VMCore::releaseValuesToDeleted(more, 2);
    EXPECT_EQ(more[0], 1u);
    EXPECT_EQ(more[1], 1u);
}

}  // namespace
}  // namespace tuvo::test
