/*
 * Checks how script values are packed into 64-bit words: integers stored in the word itself,
 * constants for the nulls, undefined and the booleans, and tagged pointers to boxes for doubles
 * and floats. Most tests walk a table of cases and compare the predicates and accessors with it,
 * with SCOPED_TRACE naming the failing row. Identity and value are kept apart throughout: equal
 * words are tested with EXPECT_EQ, equal script values with strictEqualsValues. The last test
 * checks the default value for a slot of a given type, including boxes that the core shares.
 */
#include <cmath>
#include <cstring>
#include <limits>

#include "vm/core/ScriptValue.h"
#include "vm/core/tests/CoreTestSupport.h"
#include "vm/core/tests/DoubleBits.h"

namespace tuvo::test {
namespace {

// Supplies the gc and core of CoreTest to the tests that make boxes or strings. The
// ScriptValueWord tests do without it because they only compute on words and allocate nothing.
class ScriptValueTest : public CoreTest {};

// The low three bits hold the tag 6 and the payload sits above them. So 1 becomes 8 + 6 = 14, and
// -1 shifts to a word ending in F8, which the tag turns into FE.
TEST(ScriptValueWord, IntegerWordsAndPayloads) {
    struct Case {
        int64_t value;
        uint64_t word;
    } cases[] = {
        {0, 6},
        {1, 14},
        {-1, 0xFFFFFFFFFFFFFFFEull},
        {INT32_MAX, (uint64_t(INT32_MAX) << 3) | 6},
        {INT32_MIN, (uint64_t(int64_t(INT32_MIN)) << 3) | 6},
        {kMaxIntegerPayload, (uint64_t(kMaxIntegerPayload) << 3) | 6},
        {kMinIntegerPayload, (uint64_t(kMinIntegerPayload) << 3) | 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        ScriptValue v = integerToValue(c.value);
        EXPECT_EQ(v, c.word);
        EXPECT_EQ(integerPayload(v), c.value);
        EXPECT_TRUE(isIntegerValue(v));
        EXPECT_TRUE(isNumberValue(v));
        EXPECT_EQ(numberOf(v), static_cast<double>(c.value));
    }
    // An unsigned value above INT32_MAX is still an integer word, not a negative number:
    // 0x80000000 << 3 is 0x400000000, plus the tag 6.
    EXPECT_EQ(uintToValue(2147483648u), 0x400000006ull);
    EXPECT_EQ(intToValue(-5), integerToValue(-5));
    // The payload range reaches one further down than up, from -2^53 to 2^53 - 1, so both ends are
    // tried on both sides.
    EXPECT_TRUE(fitsIntegerPayload(kMaxIntegerPayload));
    EXPECT_FALSE(fitsIntegerPayload(kMaxIntegerPayload + 1));
    EXPECT_TRUE(fitsIntegerPayload(kMinIntegerPayload));
    EXPECT_FALSE(fitsIntegerPayload(kMinIntegerPayload - 1));
}

// The words 0x1009, 0x100A and 0x100B differ only in their tags 1, 2 and 3 for object, string and
// namespace. They point to no real block, so these predicates must decide from the word without
// reading memory.
TEST(ScriptValueWord, NullsUndefinedAndBooleans) {
    struct Case {
        ScriptValue v;
        bool null, nullOrUndefined, object, string, ns, boolean, isTrue;
    } cases[] = {
        {0, true, true, false, false, false, false, false},
        {kNullObject, true, true, false, false, false, false, false},
        {kNullString, true, true, false, false, false, false, false},
        {kNullNamespace, true, true, false, false, false, false, false},
        {kUndefinedValue, false, true, false, false, false, false, false},
        {kFalseValue, false, false, false, false, false, true, false},
        {kTrueValue, false, false, false, false, false, true, true},
        {0x1009, false, false, true, false, false, false, false},
        {0x100A, false, false, false, true, false, false, false},
        {0x100B, false, false, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(isNull(c.v), c.null);
        EXPECT_EQ(isNullOrUndefined(c.v), c.nullOrUndefined);
        EXPECT_EQ(isObjectValue(c.v), c.object);
        EXPECT_EQ(isStringValue(c.v), c.string);
        EXPECT_EQ(isNamespaceValue(c.v), c.ns);
        EXPECT_EQ(isBooleanValue(c.v), c.boolean);
        EXPECT_EQ(isTrueValue(c.v), c.isTrue);
    }
    EXPECT_FALSE(booleanOf(kFalseValue));
    EXPECT_TRUE(booleanOf(kTrueValue));
    EXPECT_FALSE(isFloatValue(kUndefinedValue));
}

// A double becomes an integer word only if it is integral, within 32 bits and not -0.0. An integer
// word has no sign for zero, so -0.0 needs a box to survive. The payload could hold 2^40, but this
// conversion still boxes it.
TEST_F(ScriptValueTest, DoubleToValueChoosesIntegerWordsOnlyForInt32) {
    struct Case {
        double d;
        bool integer;
    } cases[] = {
        {0.0, true},
        {-0.0, false},
        {1.0, true},
        {-2147483648.0, true},
        {2147483647.0, true},
        {2147483648.0, false},
        {-2147483649.0, false},
        {0.5, false},
        {1099511627776.0, false},  // 2^40: integral but outside 32 bits
        {std::numeric_limits<double>::infinity(), false},
        {-std::numeric_limits<double>::infinity(), false},
        {std::numeric_limits<double>::quiet_NaN(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        ScriptValue v = doubleToValue(gc, c.d);
        EXPECT_EQ(isIntegerValue(v), c.integer);
        EXPECT_TRUE(isNumberValue(v));
        if (!c.integer) {
            EXPECT_TRUE(isDoubleValue(v));
            // The bits are compared because NaN is unequal to itself, and because -0.0 == 0.0
            // would hide a lost sign.
            EXPECT_EQ(bitsOf(numberOf(v)), bitsOf(c.d));
        } else {
            EXPECT_EQ(numberOf(v), c.d);
        }
    }
    EXPECT_EQ(doubleToValue(gc, 0.0), kZeroValue);
}

TEST_F(ScriptValueTest, BoxesAreNewEveryTimeAndCompareByValue) {
    ScriptValue a = boxDouble(gc, 2.5), b = boxDouble(gc, 2.5);
    // Two boxes of one number are different words, so comparing words is not enough for equality;
    // the doubles behind them must be read.
    EXPECT_NE(a, b);
    EXPECT_TRUE(strictEqualsValues(a, b));
    ScriptValue n1 = boxDouble(gc, std::nan("")), n2 = boxDouble(gc, std::nan(""));
    EXPECT_FALSE(strictEqualsValues(n1, n2));
    // The same word on both sides is still unequal when it is a NaN box, so strict equality cannot
    // return true early just because the words match.
    EXPECT_FALSE(strictEqualsValues(n1, n1));
    // 2^40 as a double box and as an integer word are one number.
    EXPECT_TRUE(strictEqualsValues(boxDouble(gc, 1099511627776.0), integerToValue(int64_t(1) << 40)));
    // 2147483648 both ways.
    EXPECT_TRUE(strictEqualsValues(doubleToValue(gc, 2147483648.0), uintToValue(2147483648u)));
}

TEST_F(ScriptValueTest, FloatBoxes) {
    ScriptValue f = floatToValue(gc, 1.5f);
    EXPECT_EQ(valueTag(f), kTagSpecial);
    EXPECT_NE(f, kUndefinedValue);
    EXPECT_TRUE(isFloatValue(f));
    EXPECT_FALSE(isNumberValue(f));
    EXPECT_EQ(floatOf(f), 1.5f);
    // A float never equals a Number; two floats compare by value.
    EXPECT_FALSE(strictEqualsValues(f, boxDouble(gc, 1.5)));
    EXPECT_TRUE(strictEqualsValues(f, floatToValue(gc, 1.5f)));
    // Negating makes a new box and leaves f as it was; boxes can be shared, so one must not be
    // changed in place.
    ScriptValue negated = negateFloatValue(gc, f);
    EXPECT_NE(negated, f);
    EXPECT_EQ(floatOf(negated), -1.5f);
    // -0.0f compares equal to 0.0f, so only the sign bit shows that the negation worked.
    ScriptValue negZero = negateFloatValue(gc, floatToValue(gc, 0.0f));
    EXPECT_TRUE(std::signbit(floatOf(negZero)));
    // A tag-4 word into an ordinary block is not a float.
    void* ordinary = gc->alloc(8, 0);
    // The special tag alone does not make a float: isFloatValue also has to tell what kind of
    // block the word points to. A special word that is no float box compares equal to undefined.
    ScriptValue notFloat = reinterpret_cast<uint64_t>(ordinary) | kTagSpecial;
    EXPECT_FALSE(isFloatValue(notFloat));
    EXPECT_TRUE(strictEqualsValues(notFloat, kUndefinedValue));
}

// Sums outside the payload range must become double boxes. 2^52 + 2^52 is 2^53, one above the
// maximum, so it is boxed; the same sum with both signs negative is -2^53, exactly the minimum,
// and stays an integer word.
TEST_F(ScriptValueTest, IntegerAdditionOverflowsIntoDoubleBox) {
    struct Case {
        int64_t a, b;
    } cases[] = {
        {1, 2},
        {-5, 3},
        {kMaxIntegerPayload, 1},
        {kMaxIntegerPayload, kMaxIntegerPayload},
        {kMinIntegerPayload, -1},
        {kMinIntegerPayload, kMinIntegerPayload},
        {kMinIntegerPayload, kMaxIntegerPayload},
        {int64_t(1) << 52, int64_t(1) << 52},
        {-(int64_t(1) << 52), -(int64_t(1) << 52)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " + " << c.b);
        ScriptValue r = addIntegerValues(gc, integerToValue(c.a), integerToValue(c.b));
        // The exact sum as a long double-free check: __int128 holds it.
        __int128 exact = static_cast<__int128>(c.a) + c.b;
        // A boxed sum is the exact one rounded to a double. The minimum plus -1 is -2^53 - 1,
        // which no double holds, so the box reads -2^53.
        bool fits = exact >= kMinIntegerPayload && exact <= kMaxIntegerPayload;
        EXPECT_EQ(isIntegerValue(r), fits);
        if (fits)
            EXPECT_EQ(integerPayload(r), static_cast<int64_t>(exact));
        else
            EXPECT_EQ(numberOf(r), static_cast<double>(exact));
    }
    ScriptValue r = addIntegerValues(gc, integerToValue(kMaxIntegerPayload), integerToValue(1));
    EXPECT_TRUE(isDoubleValue(r));
    EXPECT_EQ(numberOf(r), 9007199254740992.0);
}

// Two integers have no integer negation. The minimum gives 2^53, one above the maximum, and zero
// gives -0.0; both come back as double boxes.
TEST_F(ScriptValueTest, IntegerNegation) {
    ScriptValue r = negateIntegerValue(gc, integerToValue(kMinIntegerPayload));
    EXPECT_TRUE(isDoubleValue(r));
    EXPECT_EQ(numberOf(r), 9007199254740992.0);
    r = negateIntegerValue(gc, kZeroValue);
    EXPECT_TRUE(isDoubleValue(r));
    EXPECT_EQ(bitsOf(numberOf(r)), 0x8000000000000000ull);
    EXPECT_EQ(negateIntegerValue(gc, integerToValue(kMaxIntegerPayload)), integerToValue(-kMaxIntegerPayload));
    EXPECT_EQ(negateIntegerValue(gc, intToValue(-7)), intToValue(7));
}

TEST_F(ScriptValueTest, NullsAreStrictlyEqualToEachOtherNotToUndefined) {
    // The words 0 to 3 are the nulls: untyped, object, string and namespace. They equal one
    // another whatever their tag, and undefined equals none of them, in either order.
    for (ScriptValue a = 0; a < 4; a++) {
        for (ScriptValue b = 0; b < 4; b++)
            EXPECT_TRUE(strictEqualsValues(a, b));
        EXPECT_FALSE(strictEqualsValues(a, kUndefinedValue));
        EXPECT_FALSE(strictEqualsValues(kUndefinedValue, a));
    }
    EXPECT_TRUE(strictEqualsValues(kUndefinedValue, kUndefinedValue));
    EXPECT_FALSE(strictEqualsValues(kTrueValue, kFalseValue));
    // Strict equality converts nothing, so true is not the number 1.
    EXPECT_FALSE(strictEqualsValues(kTrueValue, intToValue(1)));
}

TEST_F(ScriptValueTest, StringValuesCompareByCharacters) {
    String* a = latin1("abc");
    String* b = utf16(u"abc");
    EXPECT_NE(a, b);
    EXPECT_TRUE(strictEqualsValues(a->toValue(), b->toValue()));
    // A null pointer becomes the string null, a word that keeps its tag.
    EXPECT_EQ(stringToValue(nullptr), kNullString);
    EXPECT_EQ(stringOf(a->toValue()), a);
    EXPECT_FALSE(strictEqualsValues(a->toValue(), latin1("abd")->toValue()));
}

// Numbers fit by value, not by how they are stored: a box holding 3.0 fits Int, while the integer
// word for 2^40 does not. A null fits reference slots whatever its own tag, such as the namespace
// null in a String slot. Undefined fits Any but neither Object nor Other, and a float and a Number
// do not stand in for each other.
TEST_F(ScriptValueTest, ConstantFitsType) {
    ScriptValue str = latin1("x")->toValue();
    ScriptValue flt = floatToValue(gc, 1.0f);
    using T = ConstantSlotType;
    struct Case {
        ScriptValue v;
        T type;
        bool fits;
    } cases[] = {
        {kUndefinedValue, T::Any, true},
        {kTrueValue, T::Boolean, true},
        {intToValue(1), T::Boolean, false},
        {flt, T::Float, true},
        {boxDouble(gc, 1.0), T::Float, false},
        {intToValue(-5), T::Int, true},
        {integerToValue(int64_t(1) << 40), T::Int, false},
        {boxDouble(gc, 3.0), T::Int, true},
        {boxDouble(gc, 3.5), T::Int, false},
        {boxDouble(gc, 2147483648.0), T::Int, false},
        {kNullObject, T::Namespace, true},
        {str, T::Namespace, false},
        {boxDouble(gc, 0.5), T::Number, true},
        {flt, T::Number, false},
        {kUndefinedValue, T::Object, false},
        {kNullValue, T::Object, true},
        {str, T::String, true},
        {kNullNamespace, T::String, true},
        {intToValue(1), T::String, false},
        {uintToValue(4294967295u), T::Uint, true},
        {intToValue(-1), T::Uint, false},
        {boxDouble(gc, 4294967295.0), T::Uint, true},
        {boxDouble(gc, 4294967296.0), T::Uint, false},
        {kNullString, T::Other, true},
        {kUndefinedValue, T::Other, false},
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(constantFitsType(c.v, c.type), c.fits);
    }
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

class SlotDefaultTest : public CoreTest {};

TEST_F(SlotDefaultTest, DefaultsAndCanonicalBoxes) {
    using T = ConstantSlotType;
    EXPECT_EQ(defaultSlotValue(T::Any, core.get()), kUndefinedValue);
    EXPECT_EQ(defaultSlotValue(T::Boolean, core.get()), kFalseValue);
    EXPECT_EQ(defaultSlotValue(T::Int, core.get()), kZeroValue);
    EXPECT_EQ(defaultSlotValue(T::Uint, core.get()), kZeroValue);
    EXPECT_EQ(defaultSlotValue(T::Namespace, core.get()), kNullNamespace);
    EXPECT_EQ(defaultSlotValue(T::String, core.get()), kNullString);
    EXPECT_EQ(defaultSlotValue(T::Object, core.get()), kNullObject);
    EXPECT_EQ(defaultSlotValue(T::Other, core.get()), kNullObject);
    // Clearing the stack first means that no leftover pointer there is what keeps the boxes alive,
    // so the collection really tests that the core holds them.
    clearStackBelow();
    gc->collect();  // the canonical boxes are held by the core
    ScriptValue nan = defaultSlotValue(T::Number, core.get());
    ASSERT_TRUE(isDoubleValue(nan));
    uint64_t bits;
    double d = numberOf(nan);
    // A NaN cannot be checked with ==, so its bits are copied out and compared with the canonical
    // pattern; the float below is handled the same way.
    std::memcpy(&bits, &d, sizeof bits);
    EXPECT_EQ(bits, kCanonicalNaNBits);
    ScriptValue fnan = defaultSlotValue(T::Float, core.get());
    ASSERT_TRUE(isFloatValue(fnan));
    float f = floatOf(fnan);
    uint32_t fbits;
    std::memcpy(&fbits, &f, sizeof fbits);
    EXPECT_EQ(fbits, kCanonicalFloatNaNBits);
    EXPECT_EQ(floatOf(core->floatOneBox()), 1.0f);
    EXPECT_EQ(floatOf(core->floatMinusOneBox()), -1.0f);
    // The same box every time.
    EXPECT_EQ(defaultSlotValue(T::Number, core.get()), nan);
}

}  // namespace
}  // namespace tuvo::test
