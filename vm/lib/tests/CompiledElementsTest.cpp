// The element routines of compiled code (vm/exec/CompiledElements.h) on real
// Arrays and vectors: where an inline form answers, it answers what the
// object's own index operation gives; everywhere else it declines, so that
// the late-bound route decides. Compiled and interpreted runs of whole
// programs are compared by the script tests (compiled_elements.as).
#include <cmath>
#include <functional>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/exec/CompiledCode.h"
#include "vm/exec/CompiledElements.h"
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

namespace tuvo::test {
namespace {

class CompiledElementsTest : public BuiltinScriptTest {
protected:
    ClassClosure* builtin(uint32_t n) { return toplevel->builtinClass(n); }
    VectorObject* vector(uint32_t classNumber, uint32_t length, bool fixed = false) {
        return keep(static_cast<TypedVectorClass*>(builtin(classNumber))->createVector(length, fixed));
    }
    // The indexes every case is read at: in range, the ends, past them, and
    // the values a negative, fractional or NaN Number index arrives as.
    static std::vector<uint64_t> indexes() {
        return {0, 1, 2, 3, 4, 5, 7, 0x7fffffffu, 0x80000000u, 0xffffffffu, ~uint64_t(0)};
    }
};

TEST_F(CompiledElementsTest, NumericVectorsReadWriteAndMeasureInPlace) {
    VectorObject* vi = vector(kClassVector_int, 3);
    VectorObject* vu = vector(kClassVector_uint, 3);
    VectorObject* vd = vector(kClassVector_double, 3);
    for (uint32_t i = 0; i < 3; ++i) {
        vi->setIndexProperty(i, intToValue(-5 + int32_t(i)));
        vu->setIndexProperty(i, uintToValue(4294967295u - i));
        vd->setIndexProperty(i, boxDouble(gc, 0.5 + i));
    }
    for (uint64_t i : indexes()) {
        int32_t x = 0;
        uint32_t u = 0;
        double d = 0;
        bool in = i < 3;
        ASSERT_EQ(aotExactIntVectorRead(vi->toValue(), i, &x), in) << i;
        ASSERT_EQ(aotExactUintVectorRead(vu->toValue(), i, &u), in) << i;
        ASSERT_EQ(aotExactDoubleVectorRead(vd->toValue(), i, &d), in) << i;
        if (in) {
            EXPECT_EQ(intToValue(x), vi->getIndexProperty(uint32_t(i)));
            EXPECT_EQ(uintToValue(u), vu->getIndexProperty(uint32_t(i)));
            EXPECT_EQ(d, numberOf(vd->getIndexProperty(uint32_t(i))));
        }
        EXPECT_EQ(aotExactIntVectorWrite(vi->toValue(), i, 9), in) << i;
        EXPECT_EQ(aotExactDoubleVectorWrite(vd->toValue(), i, -0.0), in) << i;
    }
    EXPECT_EQ(vi->getIndexProperty(2), intToValue(9));
    EXPECT_TRUE(std::signbit(numberOf(vd->getIndexProperty(1))));
    // Writes past the end changed nothing.
    EXPECT_EQ(vi->length(), 3u);
    EXPECT_EQ(vd->length(), 3u);
    uint32_t n = 0;
    ASSERT_TRUE(aotExactUintVectorLength(vu->toValue(), &n));
    EXPECT_EQ(n, 3u);
    vu->setLength(7);
    ASSERT_TRUE(aotExactUintVectorLength(vu->toValue(), &n));
    EXPECT_EQ(n, 7u);
}

// The receivers the translator proved to be the vector or null: the forms
// answer as the vector's own index operations below its length, and
// decline the nulls, so a null receiver still takes the late-bound route
// (1009).
TEST_F(CompiledElementsTest, ExactVectorFormsAnswerAsTheVectorAndDeclineNull) {
    VectorObject* vi = vector(kClassVector_int, 3);
    VectorObject* vu = vector(kClassVector_uint, 2, true);
    VectorObject* vd = vector(kClassVector_double, 4);
    for (uint32_t i = 0; i < 3; ++i)
        vi->setIndexProperty(i, intToValue(7 * int32_t(i) - 3));
    vu->setIndexProperty(1, uintToValue(4000000000u));
    vd->setIndexProperty(3, boxDouble(gc, -2.5));
    for (uint64_t i : indexes()) {
        int32_t x = 1;
        uint32_t u = 1;
        double c = 1;
        ASSERT_EQ(aotExactIntVectorRead(vi->toValue(), i, &x), i < 3) << i;
        ASSERT_EQ(aotExactUintVectorRead(vu->toValue(), i, &u), i < 2) << i;
        ASSERT_EQ(aotExactDoubleVectorRead(vd->toValue(), i, &c), i < 4) << i;
        if (i < 3) {
            EXPECT_EQ(intToValue(x), vi->getIndexProperty(uint32_t(i))) << i;
        }
        if (i < 2) {
            EXPECT_EQ(uintToValue(u), vu->getIndexProperty(uint32_t(i))) << i;
        }
        if (i < 4) {
            EXPECT_EQ(c, numberOf(vd->getIndexProperty(uint32_t(i)))) << i;
        }
        // A fixed vector stores in place below its length; at the length
        // the store is left to the vector (RangeError 1125).
        EXPECT_EQ(aotExactUintVectorWrite(vu->toValue(), i, 5u), i < 2) << i;
        EXPECT_EQ(aotExactDoubleVectorWrite(vd->toValue(), i, 0.25), i < 4) << i;
    }
    EXPECT_EQ(vu->getIndexProperty(1), uintToValue(5));
    EXPECT_EQ(vu->length(), 2u);
    EXPECT_EQ(numberOf(vd->getIndexProperty(3)), 0.25);
    uint32_t n = 0;
    ASSERT_TRUE(aotExactDoubleVectorLength(vd->toValue(), &n));
    EXPECT_EQ(n, 4u);
    for (ScriptValue null : {kNullValue, kNullObject, kUndefinedValue}) {
        int32_t x = 0;
        EXPECT_FALSE(aotExactIntVectorRead(null, 0, &x));
        EXPECT_FALSE(aotExactIntVectorWrite(null, 0, 1));
        EXPECT_FALSE(aotExactIntVectorLength(null, &n));
    }
}

TEST_F(CompiledElementsTest, ObjectVectorsReadTheStoredWords) {
    VectorObject* any = vector(kClassVector_object, 2);
    VectorObject* errors = keep(VectorClass::createVectorOf(toplevel, builtin(kClassError), 2));
    any->setIndexProperty(0, kUndefinedValue);
    any->setIndexProperty(1, stringToValue(s("text")));
    any->setLength(4);  // grown elements: the zero word
    for (VectorObject* v : {any, errors}) {
        uint32_t n = 0;
        ASSERT_TRUE(aotObjectVectorLength(v->toValue(), &n));
        EXPECT_EQ(n, v->length());
        for (uint64_t i : indexes()) {
            ScriptValue x = 12345;
            bool in = i < v->length();
            ASSERT_EQ(aotObjectVectorRead(v->toValue(), i, &x), in) << i;
            if (in)
                EXPECT_EQ(x, v->getIndexProperty(uint32_t(i))) << i;
            else
                EXPECT_EQ(x, 12345u);
        }
    }
    ScriptValue x;
    EXPECT_FALSE(aotObjectVectorRead(vector(kClassVector_int, 2)->toValue(), 0, &x));
    EXPECT_FALSE(aotObjectVectorRead(keep(newArray(toplevel))->toValue(), 0, &x));
    EXPECT_FALSE(aotObjectVectorRead(kNullObject, 0, &x));
}

TEST_F(CompiledElementsTest, ArraysReadOnlyPresentDenseElements) {
    // [10, hole, "x", undefined]; one starting at index 5; a sparse one.
    ArrayObject* dense = keep(newArray(toplevel));
    dense->set(0, intToValue(10));
    dense->set(2, stringToValue(s("x")));
    dense->set(3, kUndefinedValue);
    ArrayObject* late = keep(newArray(toplevel));
    late->set(5, intToValue(55));
    late->set(6, intToValue(66));
    ArrayObject* sparse = keep(newArray(toplevel));
    sparse->set(1, intToValue(1));
    sparse->set(100000, intToValue(2));
    ASSERT_TRUE(dense->isDense());
    ASSERT_EQ(late->denseStart(), 5);
    ASSERT_TRUE(sparse->isSparse());
    // The prototype answers for holes: the inline read must leave them.
    ScriptObject* proto = dense->proto();
    proto->setIndexProperty(1, stringToValue(s("from the prototype")));
    struct Case {
        ArrayObject* array;
        uint64_t index;
        bool inline_;
    } cases[] = {
        {dense, 0, true},  {dense, 1, false},  {dense, 2, true},  {dense, 3, true},   {dense, 4, false},
        {late, 4, false},  {late, 5, true},    {late, 6, true},   {late, 7, false},   {late, 0, false},
        {sparse, 1, false}, {sparse, 100000, false}, {dense, 0xffffffffu, false}, {dense, ~uint64_t(0), false},
    };
    for (const Case& c : cases) {
        ScriptValue x = 12345;
        ASSERT_EQ(aotArrayRead(c.array->toValue(), c.index, &x), c.inline_) << c.index;
        if (c.inline_)
            EXPECT_EQ(x, c.array->getIndexProperty(uint32_t(c.index)));
        else
            EXPECT_EQ(x, 12345u);
    }
    ScriptValue x;
    EXPECT_EQ(dense->getIndexProperty(1), stringToValue(s("from the prototype")));
    EXPECT_FALSE(aotArrayRead(vector(kClassVector_object, 2)->toValue(), 0, &x));
    EXPECT_FALSE(aotArrayRead(kNullObject, 0, &x));
    EXPECT_FALSE(aotArrayRead(kUndefinedValue, 0, &x));
    uint32_t n = 0;
    ASSERT_TRUE(aotArrayLength(sparse->toValue(), &n));
    EXPECT_EQ(n, 100001u);
    EXPECT_FALSE(aotArrayLength(vector(kClassVector_object, 2)->toValue(), &n));
    EXPECT_FALSE(aotArrayLength(kNullObject, &n));
}

// The in-place Array store takes exactly the present dense elements; what
// it stores reads back as the Array's own store would leave it, and the
// holes, the ends and the other kinds of receiver are left alone.
TEST_F(CompiledElementsTest, ArraysStoreOnlyOverPresentDenseElements) {
    auto make = [&] {
        // [10, hole, "x"], and one whose dense part starts at index 5.
        ArrayObject* dense = keep(newArray(toplevel));
        dense->set(0, intToValue(10));
        dense->set(2, stringToValue(s("x")));
        return dense;
    };
    ArrayObject* late = keep(newArray(toplevel));
    late->set(5, intToValue(55));
    ArrayObject* sparse = keep(newArray(toplevel));
    sparse->set(1, intToValue(1));
    sparse->set(100000, intToValue(2));
    ASSERT_TRUE(sparse->isSparse());
    struct Case {
        bool late;
        uint64_t index;
        bool inline_;
    } cases[] = {
        {false, 0, true}, {false, 1, false}, {false, 2, true}, {false, 3, false}, {false, 0xffffffffu, false},
        {false, ~uint64_t(0), false}, {true, 4, false}, {true, 5, true}, {true, 6, false}, {true, 0, false},
    };
    for (const Case& c : cases) {
        ArrayObject* a = c.late ? late : make();
        ArrayObject* own = c.late ? nullptr : make();
        ScriptValue x = stringToValue(s("stored"));
        uint32_t length = a->length();
        ASSERT_EQ(aotArrayWrite(a->toValue(), c.index, x), c.inline_) << c.index;
        if (c.inline_) {
            EXPECT_EQ(a->getIndexProperty(uint32_t(c.index)), x) << c.index;
            EXPECT_EQ(a->length(), length);
            if (own) {
                own->setIndexProperty(uint32_t(c.index), x);
                for (uint32_t k = 0; k < 3; ++k)
                    EXPECT_EQ(a->hasIndexProperty(k), own->hasIndexProperty(k)) << c.index << " " << k;
            }
        } else if (c.index < 0xffffffffu) {
            EXPECT_FALSE(a->hasIndexProperty(uint32_t(c.index)) && a->getIndexProperty(uint32_t(c.index)) == x);
        }
    }
    ScriptValue x = intToValue(7);
    EXPECT_FALSE(aotArrayWrite(sparse->toValue(), 1, x));
    EXPECT_FALSE(aotArrayWrite(make()->toValue(), 0, kNullValue));
    EXPECT_FALSE(aotArrayWrite(vector(kClassVector_object, 2)->toValue(), 0, x));
    EXPECT_FALSE(aotArrayWrite(kNullObject, 0, x));
    EXPECT_FALSE(aotArrayWrite(kUndefinedValue, 0, x));
}

TEST_F(CompiledElementsTest, TheIndexStoreIsTheObjectsOwnOperation) {
    ArrayObject* a = keep(newArray(toplevel));
    // Writing at the length appends, past it makes holes: the Array's rules.
    ASSERT_TRUE(aotIndexWrite(a->toValue(), 0, intToValue(1)));
    ASSERT_TRUE(aotIndexWrite(a->toValue(), 3, intToValue(4)));
    EXPECT_EQ(a->length(), 4u);
    EXPECT_EQ(a->get(2), kUndefinedValue);
    EXPECT_FALSE(a->hasIndexProperty(2));
    // A fixed vector refuses to grow with its own RangeError; an object
    // vector coerces what it stores.
    VectorObject* fixed = vector(kClassVector_int, 1, true);
    EXPECT_EQ(errorOf(thrown([&] { aotIndexWrite(fixed->toValue(), 1, intToValue(1)); })), "RangeError 1125");
    VectorObject* errors = keep(VectorClass::createVectorOf(toplevel, builtin(kClassError), 1));
    EXPECT_EQ(errorOf(thrown([&] { aotIndexWrite(errors->toValue(), 0, stringToValue(s("no error"))); })),
              "TypeError 1034");
    // Not an object, or an index a Number index would box as a double:
    // declined, nothing touched.
    EXPECT_FALSE(aotIndexWrite(kNullObject, 0, intToValue(1)));
    EXPECT_FALSE(aotIndexWrite(kUndefinedValue, 0, intToValue(1)));
    EXPECT_FALSE(aotIndexWrite(a->toValue(), 0x80000000u, intToValue(1)));
    EXPECT_FALSE(aotIndexWrite(a->toValue(), ~uint64_t(0), intToValue(1)));
    EXPECT_EQ(a->length(), 4u);
}

}  // namespace
}  // namespace tuvo::test
