// Array's storage on the real builtin block: the density rule moves
// elements between the dense part and the property table exactly at its
// bounds, the length follows the writes, the creation interface of native
// code, and rest arrays and arguments objects.
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayGeneric.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/ReferenceVisitor.h"
#include "vm/exec/tests/ObjectModelTestSupport.h"

#include <map>
#include <random>

namespace tuvo {
BuiltinBlock builtinBlock();
}

namespace tuvo::test {
namespace {

class ArrayTest : public ObjectModelTest {
protected:
    // The base class goes first because core and hold come from it. The block is loaded inside
    // thrown, so a script error raised on the way becomes a value that can be printed. A failed
    // assertion here keeps the test body from running, so no test meets a null arrays.
    void SetUp() override {
        ObjectModelTest::SetUp();
        ScriptValue failure = thrown([&] {
            core->initBuiltinPool(builtinBlock());
            toplevel = hold(core->initToplevel());
        });
        ASSERT_EQ(failure, 0u) << errorOf(failure);
        arrays = ArrayClass::of(toplevel);
    }
    ArrayObject* empty() { return hold(arrays->createArray()); }
    ScriptValue v(int32_t i) { return intToValue(i); }
    // The dense part as text: "." for a hole.
    std::string dense(ArrayObject* a) {
        // Works by offset from denseStart, so indexes before the start do not show. A zero slot is
        // a hole. Nothing separates the entries: ".30.50" is hole, 30, hole, 50.
        std::string out;
        for (uint32_t k = 0; k < a->denseLength(); ++k)
            out += a->denseAt(k) ? std::to_string(core->valueToInt32(a->denseAt(k))) : ".";
        return out;
    }
    ArrayClass* arrays = nullptr;
};

// The first write on an empty array starts the dense part at the written index. With capacity 4
// and one slot in use, three are free, so the write at 3 moves the start from 5 to 5 - 3 = 2, not
// just to 3. The part then covers indexes 2 to 5.
TEST_F(ArrayTest, AWriteBelowTheDensePartMovesItUpByTheFreeRoom) {
    ArrayObject* a = empty();
    a->set(5, v(50));
    EXPECT_EQ(a->denseStart(), 5);
    EXPECT_EQ(a->length(), 6u);
    EXPECT_EQ(dense(a), "50");
    // The start expected below depends on this capacity, hence an assertion that ends the test.
    ASSERT_EQ(a->denseCapacity(), 4u);
    a->set(3, v(30));
    EXPECT_EQ(a->denseStart(), 2);
    EXPECT_EQ(dense(a), ".30.50");
    // Counts the present values, not the slots: two of the four here are holes.
    EXPECT_EQ(a->denseUsed(), 2u);
    EXPECT_EQ(a->length(), 6u);
    // Reading a hole falls through to the (empty) prototype chain.
    EXPECT_EQ(a->get(4), kUndefinedValue);
    // Reading gives undefined for a hole and for a stored undefined alike; this query is what
    // tells a hole from an element.
    EXPECT_FALSE(a->hasIndexProperty(4));
    EXPECT_TRUE(a->hasIndexProperty(3));
}

// What the profiler's visitor is shown, in order.
struct RecordingVisitor : ReferenceVisitor {
    std::vector<std::string> seen;
    void visitTable(ScriptObject*, ValueHashtable* table) override {
        seen.push_back("table " + std::to_string(table->count()));
    }
    void visitValues(ScriptObject*, const ScriptValue* values, uint32_t count) override {
        // The suffix marks a call that had no elements or no array to show, so the tests can tell
        // it from a real run of values.
        seen.push_back("values " + std::to_string(count) + (count && values ? "" : " none"));
    }
};

TEST_F(ArrayTest, TheProfilersVisitorSeesTheDenseElementsThenTheProperties) {
    ArrayObject* a = empty();
    a->set(0, v(1));
    a->set(1, v(2));
    a->set(2, v(3));
    a->setKeyProperty(key("name"), v(4));
    a->setKeyProperty(key("other"), v(5));
    RecordingVisitor visitor;
    a->visitReferences(visitor);
    // The three elements arrive as one run, before the table. The table counts the two names
    // alone, so elements are not reported twice.
    EXPECT_EQ(visitor.seen, (std::vector<std::string>{"values 3", "table 2"}));
    // A plain dynamic object shows its table only.
    ScriptObject* o = hold(ScriptObject::create(toplevel->objectInstanceTable(), toplevel->objectPrototype()));
    o->setKeyProperty(key("a"), v(1));
    RecordingVisitor plain;
    o->visitReferences(plain);
    // There is no "values" entry at all, not even one of zero elements.
    EXPECT_EQ(plain.seen, std::vector<std::string>{"table 1"});
}

TEST_F(ArrayTest, TheDensityRuleDecidesWhenAnArrayGoesSparse) {
    ArrayObject* a = empty();
    // A lone element at 100 needs one slot, since the dense part can start there. It is the write
    // at 0 that would stretch the part over indexes 0 to 100.
    a->set(100, v(1));
    EXPECT_TRUE(a->isDense());
    // 101 slots for 2 elements: more than 4 * 2 + 4.
    a->set(0, v(2));
    EXPECT_TRUE(a->isSparse());
    EXPECT_EQ(a->get(100), v(1));
    EXPECT_EQ(a->get(0), v(2));
    EXPECT_EQ(a->length(), 101u);
    // Once sparse, always sparse.
    a->setLength(0);
    // Emptying the array does not bring the dense form back, so the push stores index 0 in the
    // table.
    a->push(v(7));
    EXPECT_TRUE(a->isSparse());
    EXPECT_EQ(a->get(0), v(7));

    ArrayObject* b = empty();
    // An index this high goes to the table even as the sole element, unlike index 100 above.
    b->set(0x80000000u, v(3));
    EXPECT_TRUE(b->isSparse());
    EXPECT_EQ(b->length(), 0x80000001u);
    ArrayObject* c = empty();
    // The largest 32-bit number is not an array index: the length it would call for, 4294967296,
    // does not fit in 32 bits. The value is stored and readable, but the length stays 0.
    c->set(0xffffffffu, v(4));
    EXPECT_EQ(c->length(), 0u);
    EXPECT_EQ(c->get(0xffffffffu), v(4));
}

TEST_F(ArrayTest, LengthChanges) {
    struct Case {
        uint32_t present;  // elements pushed first
        uint32_t length;   // then the length set
        bool dense;
        uint32_t denseLength;
    };
    // Going sparse takes both conditions, more than 32 slots and more than 4 * elements + 4. So 32
    // slots for one element stay dense although 32 > 8. With ten elements the bound is 4 * 10 + 4
    // = 44: 44 stays dense and 45 does not. Rows that go sparse expect a dense length of 0.
    const Case cases[] = {
        {0, 40, true, 0},  // only the length field changes
        {1, 40, false, 0}, // 40 > 32 and 40 > 4 * 1 + 4
        {1, 32, true, 32}, // holes at 1 to 31
        {2, 12, true, 12},
        {10, 44, true, 44},
        {10, 45, false, 0},
        {5, 2, true, 2},   // shrinking drops elements
    };
    for (const Case& c : cases) {
        ArrayObject* a = empty();
        for (uint32_t i = 0; i < c.present; ++i)
            a->push(v(int32_t(i)));
        a->setLength(c.length);
        EXPECT_EQ(a->isDense(), c.dense) << c.present << " " << c.length;
        EXPECT_EQ(a->denseLength(), c.denseLength) << c.present << " " << c.length;
        EXPECT_EQ(a->length(), c.length);
        // Growing adds holes, which must not be reported as present, and shrinking cuts elements
        // off. Either way exactly the indexes below the smaller of the two numbers are present.
        // For {5, 2} that is 0 and 1, for {2, 12} also 0 and 1.
        uint32_t kept = std::min(c.present, c.length);
        for (uint32_t i = 0; i < c.length && i < 50; ++i)
            EXPECT_EQ(a->hasIndexProperty(i), i < kept) << i;
    }
    // A sparse array drops the indexes at and past the new length.
    ArrayObject* s = empty();
    s->set(3000000000u, v(1));
    s->set(10, v(2));
    // 11 is the smallest length that still keeps index 10, so this checks the bound from both
    // sides.
    s->setLength(11);
    EXPECT_EQ(s->get(10), v(2));
    EXPECT_FALSE(s->hasIndexProperty(3000000000u));
    EXPECT_EQ(s->length(), 11u);
}

TEST_F(ArrayTest, DeletingTheLastPresentElementEmptiesTheDensePart) {
    ArrayObject* a = empty();
    a->set(2, v(9));
    EXPECT_EQ(a->denseStart(), 2);
    EXPECT_TRUE(a->deleteIndexProperty(2));
    // With nothing left to hold, the start returns to 0 instead of staying at 2. The length stays
    // 3, because deleting an element does not shorten an array.
    EXPECT_EQ(a->denseStart(), 0);
    EXPECT_EQ(a->denseLength(), 0u);
    EXPECT_EQ(a->length(), 3u);
    // Deleting inside a long dense part that falls below a quarter full.
    ArrayObject* b = empty();
    for (int32_t i = 0; i < 40; ++i)
        b->push(v(i));
    // 9 of 40 present: 4 * 9 + 4 is not below 40.
    for (uint32_t i = 0; i < 31; ++i)
        b->deleteIndexProperty(i);
    EXPECT_TRUE(b->isDense());
    // Now 8 of 40 are present: 4 * 8 + 4 = 36 is below 40, and 40 is over 32, so the elements move
    // to the table. The holes at the front still count as slots here; the remaining elements keep
    // their indexes and values.
    b->deleteIndexProperty(31);
    EXPECT_TRUE(b->isSparse());
    EXPECT_EQ(b->get(35), v(35));
    EXPECT_FALSE(b->hasIndexProperty(3));
}

TEST_F(ArrayTest, PushAfterALengthChange) {
    ArrayObject* a = empty();
    a->setLength(10);
    // The element lands at index 10, after the ten empty places. Unlike a first write by set, the
    // dense part here covers those places as holes: 11 slots for one element, allowed because 11
    // is not over 32.
    EXPECT_EQ(a->push(v(1)), 11u);
    EXPECT_TRUE(a->isDense());
    EXPECT_EQ(dense(a), "..........1");
    EXPECT_EQ(a->denseUsed(), 1u);
    ArrayObject* b = empty();
    b->setLength(40);
    // The same push at index 40 would need 41 slots, over both 32 and 4 * 1 + 4 = 8.
    b->push(v(1));
    EXPECT_TRUE(b->isSparse());
    EXPECT_EQ(b->get(40), v(1));
    EXPECT_EQ(b->length(), 41u);
}

TEST_F(ArrayTest, KeysThatAreIndexesAndKeysThatAreNot) {
    ArrayObject* a = empty();
    // A string that spells an index in its canonical form is that index: it raises the length and
    // is found by number.
    a->setKeyProperty(key("2"), v(1));
    EXPECT_EQ(a->length(), 3u);
    EXPECT_EQ(a->getIndexProperty(2), v(1));
    a->setKeyProperty(key("02"), v(5));  // not canonical: a plain name
    a->setKeyProperty(key("4294967295"), v(6));  // past the last index
    EXPECT_EQ(a->length(), 3u);
    EXPECT_EQ(a->getKeyProperty(key("02")), v(5));
    EXPECT_EQ(a->getKeyProperty(key("length")), uintToValue(3));
    // Writing the length by name works like setLength, so the element at 2 is dropped.
    a->setKeyProperty(key("length"), v(1));
    EXPECT_EQ(a->length(), 1u);
    EXPECT_FALSE(a->hasKeyProperty(key("2")));
}

TEST_F(ArrayTest, TheCreationInterfaceOfNativeCode) {
    ArrayObject* a = hold(newArray(toplevel, 100));
    // The argument reserves room and does not set the length; more room than asked for is allowed.
    EXPECT_GE(a->denseCapacity(), 100u);
    EXPECT_EQ(a->length(), 0u);
    EXPECT_EQ(a->proto(), arrays->prototype());
    a->push(key("x"));
    a->set(1, v(2));
    EXPECT_EQ(a->length(), 2u);
    EXPECT_EQ(a->get(0), key("x"));
    ScriptValue values[3] = {v(1), key("two"), kNullObject};
    ArrayObject* b = hold(newArray(toplevel, values, 3));
    EXPECT_EQ(b->length(), 3u);
    // Null is a value like the others and fills its slot; a hole is a zero word, which null is
    // not.
    EXPECT_EQ(b->denseUsed(), 3u);
    EXPECT_EQ(b->get(2), kNullObject);
    EXPECT_EQ(b->asArray(), b);
    // A capacity no list can have is a catchable error, not an abort.
    EXPECT_EQ(errorOf([&] { arrays->createArray(1u << 28); }), "Error 1000");
    // Collections keep what the arrays hold.
    gc->collect();
    EXPECT_EQ(utf8(stringOf(b->get(1))), "two");
    EXPECT_EQ(a->get(0), key("x"));
}

TEST_F(ArrayTest, ACopyOfTheDenseValuesKeepsItsHolesAndDoesNotFollowTheArray) {
    // Without a dense part there is no copy, so a caller has to expect a null pointer.
    EXPECT_EQ(empty()->denseValuesCopy(), nullptr);
    ArrayObject* a = empty();
    a->set(0, v(1));
    a->set(2, v(3));  // a hole at 1
    a->set(3, key("four"));
    ScriptValue* copy = a->denseValuesCopy();
    ASSERT_NE(copy, nullptr);
    ASSERT_EQ(a->denseLength(), 4u);
    EXPECT_EQ(copy[0], v(1));
    // Holes are copied as zero words, so offsets in the copy match those in the dense part.
    EXPECT_EQ(copy[1], 0u);
    EXPECT_EQ(copy[2], v(3));
    EXPECT_EQ(copy[3], key("four"));
    EXPECT_NE(copy, a->denseValues());
    a->set(0, v(9));
    EXPECT_EQ(copy[0], v(1));
}

TEST_F(ArrayTest, RestArraysAndArgumentsObjects) {
    ScriptEnv* env = toplevel->mainEnv();
    // Slot 0 is the receiver. The counts passed below leave it out, so 3 means args[1] to args[3],
    // and index 0 of the arguments object is args[1].
    ScriptValue args[4] = {toplevel->global()->toValue(), v(1), v(2), v(3)};
    // The main script declares no parameters: all three are rest values.
    ScriptObject* rest = env->createRest(args, 3);
    ASSERT_NE(rest->asArray(), nullptr);
    EXPECT_EQ(rest->getLength(), 3u);
    EXPECT_EQ(rest->getIndexProperty(2), v(3));
    ScriptObject* none = env->createArguments(args, 0);
    EXPECT_EQ(none->getLength(), 0u);
    ScriptValue callee = key("callee");
    // Even with no arguments the object has callee, but hidden from enumeration: asking for the
    // first name gives 0, which means there is none.
    EXPECT_TRUE(none->hasKeyProperty(callee));
    EXPECT_FALSE(none->isKeyEnumerable(callee));
    EXPECT_EQ(none->nextNameIndex(0), 0);
    ScriptObject* all = env->createArguments(args, 3);
    EXPECT_EQ(all->getLength(), 3u);
    EXPECT_EQ(all->getIndexProperty(0), v(1));
}

TEST_F(ArrayTest, GenericWalksVisitOnlyPresentIndexes) {
    ArrayObject* a = empty();
    a->set(4000000000u, v(1));
    a->set(7, v(2));
    // The result is in ascending order although the larger index was written first. The walk goes
    // by present elements, not by counting through four billion numbers.
    EXPECT_EQ(presentIndexes(a, 0, 0xffffffffu), (std::vector<uint32_t>{7, 4000000000u}));
    // The choice depends on the length passed as well as on the array: the same array gives true
    // for 4000000001 and false for 100.
    EXPECT_TRUE(walkByPresentIndex(a, a->length()));
    EXPECT_FALSE(walkByPresentIndex(a, 100));
    // Indexes of the prototype chain count as present.
    arrays->prototype()->setIndexProperty(3, v(9));
    // Index 3 is found through the prototype, while hasIndexProperty below looks at the array's
    // own elements alone.
    EXPECT_EQ(presentIndexes(a, 0, 10), (std::vector<uint32_t>{3, 7}));
    EXPECT_EQ(a->get(3), v(9));
    EXPECT_FALSE(a->hasIndexProperty(3));
    arrays->prototype()->deleteIndexProperty(3);
}

// Random element operations on an Array and on a plain model (present
// indexes and a length) must agree after every step, whichever storage the
// array is in: dense, dense with a moved start, or sparse.
TEST_F(ArrayTest, RandomOperationsAgreeWithAModel) {
    std::mt19937 random(20261217);
    // The fixed seed and a plain remainder repeat the same operations on each run; the library's
    // distributions may differ between implementations. n must not be zero.
    auto pick = [&](uint32_t n) { return uint32_t(random() % n); };
    // A position argument of insertAt and removeAt (negative from the end)
    // and the index it names.
    auto position = [&](uint32_t length) { return int32_t(pick(std::min(length, 200u) + 6)) - 3; };
    // Computed in 64 bits because the length may exceed the signed 32-bit range. With length 5, -1
    // names index 4; with length 2, -3 is clamped to 0 and 4 to 2.
    auto relative = [](int32_t at, uint32_t length) {
        if (at < 0)
            return int64_t(length) + at < 0 ? 0u : uint32_t(int64_t(length) + at);
        return std::min(uint32_t(at), length);
    };
    for (int round = 0; round < 40; ++round) {
        ArrayObject* a = empty();
        // Holds present elements only; the length is kept apart because an array may end in holes.
        std::map<uint32_t, int32_t> model;
        uint32_t length = 0;
        int32_t next = 1;
        for (int step = 0; step < 150; ++step) {
            uint32_t op = pick(9);
            // Mostly small indexes, sometimes far ones.
            uint32_t far = pick(10) == 0 ? 0x80000000u + pick(0x7ffffff0u) : pick(120);
            switch (op) {
            case 0: {
                uint32_t i = far;
                a->set(i, v(next));
                model[i] = next++;
                if (i >= length)
                    length = i + 1;
                break;
            }
            case 1: {
                // May pick the length itself, where there is nothing to delete and nothing may
                // change.
                uint32_t i = pick(length + 1);
                a->deleteIndexProperty(i);
                model.erase(i);
                break;
            }
            case 2: {
                uint32_t n = pick(3) == 0 ? far : pick(length + 20);
                a->setLength(n);
                model.erase(model.lower_bound(n), model.end());
                length = n;
                break;
            }
            case 3:
                // Near the 32-bit limit the operations that lengthen the array are skipped on both
                // sides, so the model's length cannot wrap.
                if (length >= 0xfffffff0u)
                    break;
                EXPECT_EQ(a->push(v(next)), length + 1);
                model[length++] = next++;
                break;
            case 4: {
                // Popping a hole gives undefined but still shortens the array; an empty array
                // gives undefined and stays empty.
                ScriptValue expected = kUndefinedValue;
                if (length) {
                    auto it = model.find(length - 1);
                    if (it != model.end()) {
                        expected = v(it->second);
                        model.erase(it);
                    }
                    --length;
                }
                EXPECT_EQ(a->pop(), expected);
                break;
            }
            case 5: {
                if (length >= 0xfffffff0u)
                    break;
                ScriptValue values[2] = {v(next), v(next + 1)};
                // Built in a new map, since shifting keys in place would overwrite entries not yet
                // moved.
                std::map<uint32_t, int32_t> moved;
                for (auto& [i, x] : model)
                    moved[i + 2] = x;
                moved[0] = next;
                moved[1] = next + 1;
                next += 2;
                model = moved;
                length += 2;
                EXPECT_EQ(a->unshift(values, 2), length);
                break;
            }
            case 6: {
                if (length >= 0xfffffff0u)
                    break;
                int32_t at = position(length);
                // Equal to the length when the position is at or past the end, which makes the
                // insertion an append.
                uint32_t i = relative(at, length);
                std::map<uint32_t, int32_t> moved;
                for (auto& [k, x] : model)
                    moved[k >= i ? k + 1 : k] = x;
                moved[i] = next;
                a->insertAt(at, v(next++));
                model = moved;
                ++length;
                break;
            }
            case 7: {
                int32_t at = position(length);
                ScriptValue expected = kUndefinedValue;
                if (length) {
                    uint32_t i = relative(at, length);
                    // A position past the end removes nothing. Removing a hole returns undefined,
                    // yet the later elements still move down and the length drops by one.
                    if (i < length) {
                        std::map<uint32_t, int32_t> moved;
                        for (auto& [k, x] : model) {
                            if (k == i)
                                expected = v(x);
                            else
                                moved[k > i ? k - 1 : k] = x;
                        }
                        model = moved;
                        --length;
                    }
                }
                EXPECT_EQ(a->removeAt(at), expected);
                break;
            }
            default:
                if (step % 2)
                    gc->collect();
                break;
            }
            ASSERT_EQ(a->length(), length) << "round " << round << " step " << step << " op " << op;
            std::vector<uint32_t> keys;
            for (auto& [i, x] : model) {
                keys.push_back(i);
                ASSERT_EQ(a->get(i), v(x)) << "round " << round << " step " << step << " index " << i;
            }
            // The reads above would miss an element the array has and the model lacks; comparing
            // the whole ordered list of indexes catches it.
            ASSERT_EQ(presentIndexes(a, 0, 0xffffffffu), keys) << "round " << round << " step " << step;
        }
    }
}

}  // namespace
}  // namespace tuvo::test
