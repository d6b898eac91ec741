// The limits, integrity stops and bounds that every list family shares, run
// over each family: lengths from 2^27 are refused by the try* operations and
// abort the heap through the plain ones, a refusal for lack of memory leaves
// the list usable, a damaged check word stops the process, and so does an
// index past the length. (The pointer families share the tagged family's
// storage code; their own refusals are in CollectedListTest.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/tests/GCTestSupport.h"
#include "vm/lists/PlainValueList.h"
#include "vm/lists/TaggedValueList.h"

// The builds have no type information, so GoogleTest would print every
// family as "<type>" and the listed tests would share their names: each
// family names itself.
namespace testing::internal {
template <>
std::string GetTypeName<tuvo::TaggedValueList>() {
    return "tagged";
}
template <>
std::string GetTypeName<tuvo::IntValueList>() {
    return "int";
}
template <>
std::string GetTypeName<tuvo::DoubleValueList>() {
    return "double";
}
}  // namespace testing::internal

namespace tuvo {
namespace {

// What the suite needs to know of a family: how to make elements, where the
// check word sits and what its integrity stop says.
template <class List>
struct Family;

template <>
struct Family<TaggedValueList> {
    using Element = uint64_t;
    static Element element(uint32_t n) { return (uint64_t(n) << 3) | 6; }  // a tagged integer
    static uint32_t maxCapacity() { return CollectedList::kMaxCapacity; }
    static uint32_t* checkWord(TaggedValueList& list) {
        return reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(list.storage())) + 8);
    }
    static Element filler() { return TaggedValueList::kNullValue; }
    // The elements and length read with one check (compiled element access).
    static const Element* withLength(TaggedValueList& list, uint32_t* n) { return list.slotsWithLength(n); }
    static constexpr const char* kCorruption = "VM list corruption";
};

template <class T>
struct Family<PlainValueList<T>> {
    using Element = T;
    static Element element(uint32_t n) { return T(n); }
    static uint32_t maxCapacity() { return PlainValueList<T>::kMaxCapacity; }
    static uint32_t* checkWord(PlainValueList<T>& list) {
        return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(list.data()) - PlainValueList<T>::kHeaderBytes);
    }
    static Element filler() { return T(0); }
    static const Element* withLength(PlainValueList<T>& list, uint32_t* n) { return list.elementsWithLength(n); }
    static constexpr const char* kCorruption = "VM plain list corruption";
};

template <class List>
class ListLimitsTest : public test::GCTest {
protected:
    using F = Family<List>;
    using Element = typename F::Element;

    std::vector<Element> elements(std::initializer_list<uint32_t> ns) {
        std::vector<Element> out;
        for (uint32_t n : ns)
            out.push_back(F::element(n));
        return out;
    }
    static std::vector<Element> contents(List& list) {
        std::vector<Element> out;
        for (uint32_t i = 0; i < list.length(); i++)
            out.push_back(list.get(i));
        return out;
    }
};

// A heap small enough that a large request cannot be met.
template <class List>
class ListMemoryTest : public ListLimitsTest<List> {
protected:
    HeapConfig heapConfig() override {
        HeapConfig c = test::GCTest::heapConfig();
        c.heapLimit = 4096;  // pages: 16 MiB
        return c;
    }
};

template <class List>
using ListLimitsDeathTest = ListLimitsTest<List>;

using Families = ::testing::Types<TaggedValueList, IntValueList, DoubleValueList>;
TYPED_TEST_SUITE(ListLimitsTest, Families);
TYPED_TEST_SUITE(ListMemoryTest, Families);
TYPED_TEST_SUITE(ListLimitsDeathTest, Families);

// Lengths a script can ask for are refused through the try* operations; the
// list and its storage are left as they were, and it goes on working.
TYPED_TEST(ListLimitsTest, RefusesLengthsFromTwoToThe27) {
    using F = typename TestFixture::F;
    auto start = this->elements({1, 2, 3});
    TypeParam list(this->gc, 3, start.data());
    uint32_t capacity = list.capacity();
    EXPECT_FALSE(list.trySetLength(kListLengthLimit));
    EXPECT_FALSE(list.trySetLength(0xffffffffu));
    EXPECT_FALSE(list.tryInsert(1, F::element(0), kListLengthLimit - 3));
    EXPECT_FALSE(list.trySplice(3, 0xffffffffu, 0, nullptr));
    EXPECT_FALSE(list.trySplice(0, kListLengthLimit + 1, 1, nullptr));
    EXPECT_FALSE(list.trySetCapacity(F::maxCapacity() + 1));
    EXPECT_EQ(this->contents(list), start);
    EXPECT_EQ(list.capacity(), capacity);
    EXPECT_TRUE(list.tryAdd(F::element(4)));
    EXPECT_EQ(this->contents(list), this->elements({1, 2, 3, 4}));
}

// The aborting operations end in the heap's too-large abort, which unwinds
// to the entry frame with the implementation-limit message.
TYPED_TEST(ListLimitsTest, LimitsAbortTheHeap) {
    using F = typename TestFixture::F;
    auto attempt = [&](void (*run)(GC*, uint32_t), uint32_t n) {
        test::LogCapture log;
        bool aborted = false;
        try {
            run(this->gc, n);
        } catch (const HeapAbort&) {
            aborted = true;
        }
        EXPECT_TRUE(aborted) << n;
        EXPECT_NE(log.text().find("Implementation limit exceeded"), std::string::npos);
    };
    attempt([](GC* gc, uint32_t n) {
        TypeParam list(gc);
        list.setLength(n);
    }, kListLengthLimit);
    attempt([](GC* gc, uint32_t n) {
        TypeParam list(gc);
        list.add(F::element(1));
        list.insert(0, F::element(0), n - 1);
    }, kListLengthLimit);
    attempt([](GC* gc, uint32_t n) {
        TypeParam list(gc);
        list.setCapacity(n);
    }, F::maxCapacity() + 1);
    attempt([](GC* gc, uint32_t n) { TypeParam list(gc, n); }, F::maxCapacity() + 1);
}

// A refusal for lack of memory, not of a limit: the list stays usable.
TYPED_TEST(ListMemoryTest, TrySetLengthFailsWithoutMemory) {
    using F = typename TestFixture::F;
    auto start = this->elements({1, 2, 3});
    TypeParam list(this->gc, 3, start.data());
    EXPECT_FALSE(list.trySetLength(8 * 1024 * 1024));
    EXPECT_EQ(this->contents(list), start);
    EXPECT_TRUE(list.trySetLength(1000));
    EXPECT_EQ(list.get(999), F::filler());
}

// The length is kept twice (the list object and the check word): when they
// disagree the process stops; untouched, the list goes on working.
TYPED_TEST(ListLimitsDeathTest, ACorruptCheckWordStopsTheProcess) {
    using F = typename TestFixture::F;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TypeParam list(this->gc);
    list.add(F::element(1));
    EXPECT_DEATH(
        {
            *F::checkWord(list) ^= 0x100;
            list.add(F::element(2));
        },
        F::kCorruption);
    EXPECT_DEATH(
        {
            *F::checkWord(list) += 1;
            (void)list.length();
        },
        F::kCorruption);
    EXPECT_DEATH(
        {
            uint32_t n;
            *F::checkWord(list) ^= 1;
            (void)F::withLength(list, &n);
        },
        F::kCorruption);
    list.add(F::element(2));
    EXPECT_EQ(list.length(), 2u);
    uint32_t n = 0;
    const auto* elements = F::withLength(list, &n);
    ASSERT_EQ(n, 2u);
    EXPECT_EQ(elements[0], list.get(0));
    EXPECT_EQ(elements[1], list.get(1));
}

TYPED_TEST(ListLimitsDeathTest, IndicesPastTheLengthStopTheProcess) {
    using F = typename TestFixture::F;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TypeParam list(this->gc);
    list.add(F::element(1));
    EXPECT_DEATH((void)list.get(1), "outside its bounds");
    EXPECT_DEATH(list.removeAt(5), "outside its bounds");
    auto values = this->elements({7});
    EXPECT_DEATH(list.splice(2, 1, 0, values.data()), "outside its bounds");
    TypeParam empty(this->gc);
    EXPECT_DEATH(empty.removeLast(), "outside its bounds");
    EXPECT_EQ(list.length(), 1u);
}

}  // namespace
}  // namespace tuvo
