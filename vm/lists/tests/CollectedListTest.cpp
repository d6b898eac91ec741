/*
 * Exercises the four collected list families against a real heap: growth, editing, reference
 * counts, weak entries, and survival across collections. Tests that collect place their lists
 * inside an Owner whose address sits in a Roots word, since these collections skip the stack. Item
 * addresses are held in hidden form and turned back into pointers only for use; local owner
 * pointers are cleared before a collection and reloaded from the root word afterwards. Destructors
 * report through one shared counter.
 */
#include <gtest/gtest.h>

#include <vector>

#include "vm/lists/CountedPointerList.h"
#include "vm/lists/TaggedValueList.h"
#include "vm/lists/TracedPointerList.h"
#include "vm/lists/WeakPointerList.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo {
namespace {

using test::clearStackBelow;
using test::GCTest;
using CollectedListTest = GCTest;

// Addresses held by the tests are XORed with this mask, so a leftover copy in a local or a vector
// is not itself a pointer to the object. Applying the same mask again restores the address.
constexpr uintptr_t kHide = 0xA5A5A5A5A5A5A5A5ull;

template <class T>
T* unhide(uintptr_t h) {
    return reinterpret_cast<T*>(h ^ kHide);
}

// Shared by Item and CountedItem across all tests, so a test that reads it sets it to 0 first.
int gDestroyed = 0;

class Item : public GCFinalizedObject {
public:
    ~Item() override { gDestroyed += 1; }
    uint64_t data[2] = {};
};

class CountedItem : public RefCountedObject {
public:
    ~CountedItem() override { gDestroyed += 1; }
};

// Kept out of line so that the unmasked address is used in a frame that is gone once the call
// returns; the caller receives only the masked word.
__attribute__((noinline)) uintptr_t hiddenItem(GC* gc) { return reinterpret_cast<uintptr_t>(new (gc) Item) ^ kHide; }
__attribute__((noinline)) uintptr_t hiddenCounted(GC* gc) {
    return reinterpret_cast<uintptr_t>(new (gc) CountedItem) ^ kHide;
}

// A collected owner with embedded lists, traced exactly, kept by a root word.
class Owner : public GCTraceableObject {
public:
    explicit Owner(GC* gc) : traced(gc), counted(gc), weak(gc), tagged(gc) {}
    // The owner is allocated for exact tracing, so each embedded list must have its storage marked
    // here. A list added to Owner needs its own markStorage call, or its block and elements could
    // be swept while the owner lives.
    bool gcTrace(GC* gc, size_t) override {
        traced.markStorage(gc);
        counted.markStorage(gc);
        weak.markStorage(gc);
        tagged.markStorage(gc);
        return false;
    }
    TracedPointerList traced;
    CountedPointerList counted;
    WeakPointerList weak;
    TaggedValueList tagged;
};

// The region is registered on the address of the vector's buffer, so words must never be resized
// after construction. The destructor body deletes the region before the member vector frees that
// buffer.
struct Roots {
    Roots(GC* gc, size_t n) : words(n, 0) { root = new RootRegion(gc, words.data(), n * sizeof(uintptr_t)); }
    ~Roots() { delete root; }
    std::vector<uintptr_t> words;
    RootRegion* root;
};

// Always takes over words[0], so roots needs at least one word, and other objects a test wants to
// keep go in words[1] and up.
__attribute__((noinline)) Owner* makeOwner(GC* gc, Roots& roots) {
    // Allocated by hand: the collector's class-level placement delete for
    // GCTraceableObject does not match its operator new (a compiler warning).
    void* memory = gc->alloc(sizeof(Owner), AllocFinalized | AllocExactTrace | AllocWithPointers);
    auto* owner = ::new (memory) Owner(gc);
    roots.words[0] = reinterpret_cast<uintptr_t>(owner);
    return owner;
}

// With the stack skipped, a raw pointer in a local keeps nothing alive. Whatever must survive has
// to be reachable from a root word before this call.
void collect(GC* gc) {
    clearStackBelow();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
}

TEST_F(CollectedListTest, CapacityAndGrowth) {
    TracedPointerList list(gc);
    EXPECT_EQ(list.capacity(), 4u);
    // A request for 3 still gives 4 slots, the smallest capacity.
    TracedPointerList three(gc, 3);
    EXPECT_EQ(three.capacity(), 4u);
    void* p = gc->alloc(16, 0);
    for (int i = 0; i < 4; ++i)
        list.add(p);
    const void* before = list.storage();
    EXPECT_EQ(list.capacity(), 4u);
    // Six 8-byte slots and a 16-byte header make up the 64 bytes.
    list.add(p);  // asks for 5 + 1 = 6: a 64-byte block
    EXPECT_EQ(list.capacity(), 6u);
    EXPECT_EQ(list.length(), 5u);
    // The abandoned block traces as empty.
    EXPECT_EQ(CollectedList::checkWordOf(before), listCookie());
    EXPECT_NE(list.storage(), before);

    TaggedValueList values(gc);
    // The request is 100 plus a quarter, 125 slots, or 125 * 8 + 16 = 1016 bytes. The capacity
    // then takes in the whole block of its size class: (1312 - 16) / 8 = 162 slots.
    values.setLength(100);  // 125 elements: 1016 bytes, the 1312-byte class
    EXPECT_EQ(values.capacity(), (1312u - 16) / 8);
    // Going below the current length of 100 also cuts the length to 10.
    values.setCapacity(10);  // exact: 96 bytes
    EXPECT_EQ(values.capacity(), 10u);
    EXPECT_EQ(values.length(), 10u);
    values.setCapacity(10);
    EXPECT_EQ(values.capacity(), 10u);
}

// An Array built by push appends through tryAppend: it must grow by the
// lists' one rule, the capacity at every length what add gives.
TEST_F(CollectedListTest, AppendsInPlaceGrowAsAddDoes) {
    TaggedValueList added(gc), appended(gc);
    constexpr uint64_t kNull = TaggedValueList::kNullValue;
    for (uint32_t i = 0; i < 3000; ++i) {
        // Both lists take the same element in step, and the capacities are compared after every
        // append, so a differing growth rule stops the test at the first length where it shows.
        added.add(kNull);
        ASSERT_TRUE(appended.tryAppend(kNull));
        ASSERT_EQ(appended.capacity(), added.capacity()) << "at length " << i + 1;
    }
    EXPECT_EQ(appended.length(), 3000u);
}

TEST_F(CollectedListTest, ConstructionLimits) {
    test::LogCapture log;
    bool threw = false;
    try {
        // The count is 2^29 + 1. The abort arrives as a HeapAbort thrown out of the constructor,
        // so list never comes into being and its destructor does not run.
        TaggedValueList list(gc, 0x20000001u);
    } catch (const HeapAbort&) {
        threw = true;
    }
    EXPECT_TRUE(threw);
    EXPECT_NE(log.text().find("Implementation limit exceeded"), std::string::npos);
}

// Copies just the elements below the length; slots beyond it have to be examined through data().
std::vector<uint64_t> contents(const TaggedValueList& list) {
    return std::vector<uint64_t>(list.data(), list.data() + list.length());
}

// Small integers as tagged values that carry no pointer (tag 6).
uint64_t v(uint64_t n) { return (n << 3) | 6; }
// vs({1, 2}) yields the words 14 and 22, since 1 * 8 + 6 = 14 and 2 * 8 + 6 = 22.
std::vector<uint64_t> vs(std::initializer_list<uint64_t> ns) {
    std::vector<uint64_t> out;
    for (uint64_t n : ns)
        out.push_back(v(n));
    return out;
}

TEST_F(CollectedListTest, TaggedInsertSpliceRemoveReverse) {
    auto start = vs({1, 2, 3, 4});
    // Each case starts from 1, 2, 3, 4. In the first, two elements go at index 1 and one comes in,
    // giving 1, 9, 4. Without values the inserted slots are 0, not kNullValue. The last case
    // reaches 4 - 1 + 8 = 11 elements and so has to outgrow its starting storage.
    struct SpliceCase {
        uint32_t at, insertCount, deleteCount;
        bool withValues;
        std::vector<uint64_t> result;
    } splices[] = {
        {1, 1, 2, true, vs({1, 9, 4})},
        {1, 3, 1, true, vs({1, 9, 10, 11, 3, 4})},
        {0, 0, 4, true, {}},
        {4, 2, 0, true, vs({1, 2, 3, 4, 9, 10})},
        {2, 2, 2, true, vs({1, 2, 9, 10})},
        {1, 2, 0, false, {v(1), 0, 0, v(2), v(3), v(4)}},
        {0, 8, 1, true, vs({9, 10, 11, 12, 13, 14, 15, 16, 2, 3, 4})},
    };
    auto values = vs({9, 10, 11, 12, 13, 14, 15, 16});
    for (const SpliceCase& c : splices) {
        TaggedValueList list(gc, 4, start.data());
        list.splice(c.at, c.insertCount, c.deleteCount, c.withValues ? values.data() : nullptr);
        EXPECT_EQ(contents(list), c.result) << c.at << " " << c.insertCount << " " << c.deleteCount;
        // Slots past the length must not keep old elements: a stale word there would still look
        // like a value to anything that reads the whole block.
        for (uint32_t i = list.length(); i < list.capacity(); ++i) {
            uint64_t s = list.data()[i];
            EXPECT_TRUE(s == 0 || s == TaggedValueList::kNullValue) << i;
        }
    }

    // Index 9 lies past the length of 4, so that insertion appends.
    struct InsertCase {
        uint32_t index, count;
        std::vector<uint64_t> result;
    } inserts[] = {
        {0, 1, vs({7, 1, 2, 3, 4})},
        {2, 2, vs({1, 2, 7, 7, 3, 4})},
        {9, 1, vs({1, 2, 3, 4, 7})},
    };
    for (const InsertCase& c : inserts) {
        TaggedValueList list(gc, 4, start.data());
        list.insert(c.index, v(7), c.count);
        EXPECT_EQ(contents(list), c.result) << c.index;
    }

    TaggedValueList list(gc, 4, start.data());
    list.insertValues(1, values.data(), 2);
    EXPECT_EQ(contents(list), vs({1, 9, 10, 2, 3, 4}));
    // A null source inserts 0 words, as splice does without values.
    list.insertValues(0, nullptr, 1);
    EXPECT_EQ(list.get(0), 0u);
    EXPECT_EQ(list.removeAt(0), 0u);
    // Removing the leading 0 brought back 1, 9, 10, 2, 3, 4, so index 2 is the 10.
    EXPECT_EQ(list.removeAt(2), v(10));
    EXPECT_EQ(list.removeLast(), v(4));
    EXPECT_EQ(contents(list), vs({1, 9, 2, 3}));
    list.reverse();
    EXPECT_EQ(contents(list), vs({3, 2, 9, 1}));
    list.addAll(list);
    EXPECT_EQ(contents(list), vs({3, 2, 9, 1, 3, 2, 9, 1}));
    // Source and destination are the same list, and the source position counts from before the
    // splice: elements 6 and 7 are 9 and 1. One element goes and two come in at the front, taking
    // the length from 8 to 9.
    list.spliceFromList(0, 2, 1, list, 6);
    EXPECT_EQ(contents(list), vs({9, 1, 2, 9, 1, 3, 2, 9, 1}));
    TaggedValueList other(gc, 4, start.data());
    // Index 9 is the current length, so this appends the 3 and 4 found at index 2 of other.
    list.spliceFromList(9, 2, 0, other, 2);
    EXPECT_EQ(list.length(), 11u);
    EXPECT_EQ(list.get(10), v(4));
}

TEST_F(CollectedListTest, TaggedSetLengthFillsWithNull) {
    auto start = vs({1, 2});
    TaggedValueList list(gc, 2, start.data());
    list.setLength(5);
    // The filler 1 is kNullValue, a different word from the 0 that a splice without values leaves.
    EXPECT_EQ(contents(list), (std::vector<uint64_t>{v(1), v(2), 1, 1, 1}));
    list.setLength(1);
    EXPECT_EQ(contents(list), vs({1}));
    // Shortening overwrites the dropped slot with the null value too.
    EXPECT_EQ(list.data()[1], TaggedValueList::kNullValue);
}

TEST_F(CollectedListTest, CountedReferencesFollowTheElements) {
    auto* a = unhide<CountedItem>(hiddenCounted(gc));
    auto* b = unhide<CountedItem>(hiddenCounted(gc));
    {
        CountedPointerList list(gc);
        EXPECT_EQ(list.add(a), 0u);
        EXPECT_EQ(list.add(b), 1u);
        EXPECT_EQ(list.add(a), 2u);
        list.add(nullptr);
        // One reference is held per occurrence: a was added twice, and the null element counts for
        // nothing.
        EXPECT_EQ(a->refCount(), 2u);
        EXPECT_EQ(b->refCount(), 1u);
        EXPECT_EQ(list.indexOf(b), 1);
        EXPECT_EQ(list.indexOf(nullptr), 3);
        EXPECT_EQ(list.removeAt(0), a);
        EXPECT_EQ(a->refCount(), 1u);
        // The list is now b, a, null. Replacing b takes its only reference away and gives a its
        // second one.
        list.set(0, a);
        EXPECT_EQ(b->refCount(), 0u);
        // Reaching a count of zero puts b in the ZCT instead of destroying it at once, which is
        // why b can still be read and inserted again below.
        EXPECT_TRUE(b->inZCT());
        EXPECT_EQ(a->refCount(), 2u);
        list.insert(0, b, 3);
        EXPECT_EQ(b->refCount(), 3u);
        EXPECT_EQ(list.length(), 6u);
    }
    // The destructor gave every reference back.
    EXPECT_EQ(a->refCount(), 0u);
    EXPECT_EQ(b->refCount(), 0u);

    RefCountedObject* initial[] = {a, nullptr, b};
    CountedPointerList list(gc, 3, initial);
    EXPECT_EQ(list.length(), 3u);
    EXPECT_EQ(a->refCount(), 1u);
    list.clear();
    EXPECT_EQ(a->refCount(), 0u);
    list.destroy();
    EXPECT_TRUE(list.isDestroyed());
}

TEST_F(CollectedListTest, TaggedValuesAreCounted) {
    auto* a = unhide<CountedItem>(hiddenCounted(gc));
    // Tag 1 marks a pointer that the list counts; the tests further down use tag 7 for a pointer
    // that is kept alive by tracing without a count.
    uint64_t value = reinterpret_cast<uint64_t>(a) | 1;  // an object value
    TaggedValueList list(gc);
    list.add(value);
    list.insert(0, value, 2);
    EXPECT_EQ(a->refCount(), 3u);
    // The three references fall to one: the list is left with the inserted 0 and the last value.
    list.splice(0, 1, 2, nullptr);  // two dropped, one overwritten by 0
    EXPECT_EQ(a->refCount(), 1u);
    list.setLength(0);
    EXPECT_EQ(a->refCount(), 0u);
    list.add(value);
    // Overwriting a counted value with an integer must release the reference as well.
    list.set(0, v(3));
    EXPECT_EQ(a->refCount(), 0u);
}

// Elements stay alive while they are in a list embedded in a live owner, and
// die once removed.
TEST_F(CollectedListTest, ElementsLiveAcrossACollectionUntilRemoved) {
    Roots roots(gc, 1);
    Owner* owner = makeOwner(gc, roots);
    gDestroyed = 0;
    std::vector<uintptr_t> traced, counted;
    for (int i = 0; i < 600; ++i) {  // storage past one trace chunk and past a page
        uintptr_t h = hiddenItem(gc);
        traced.push_back(h);
        owner->traced.add(unhide<Item>(h));
    }
    for (int i = 0; i < 3; ++i) {
        uintptr_t h = hiddenCounted(gc);
        counted.push_back(h);
        owner->counted.add(unhide<CountedItem>(h));
        uintptr_t t = hiddenItem(gc);
        owner->tagged.add(reinterpret_cast<uint64_t>(unhide<Item>(t)) | 7);  // an uncounted pointer value
        traced.push_back(t);
    }
    // From here the owner is reached through the root word alone; the pointer is loaded from there
    // again after the collection.
    owner = nullptr;
    collect(gc);
    EXPECT_EQ(gDestroyed, 0);
    for (uintptr_t h : traced)
        ASSERT_TRUE(gc->isLiveObject(unhide<void>(h)));
    for (uintptr_t h : counted)
        ASSERT_TRUE(gc->isLiveObject(unhide<void>(h)));

    owner = reinterpret_cast<Owner*>(roots.words[0]);
    // Four elements leave their lists: the first and last traced ones, the middle counted one and
    // the last tagged one. Their neighbours stay, which shows that removal drops exactly the
    // chosen references.
    owner->traced.removeAt(0);
    owner->traced.removeLast();
    owner->counted.removeAt(1);
    owner->tagged.removeAt(2);
    owner = nullptr;
    collect(gc);
    EXPECT_FALSE(gc->isLiveObject(unhide<void>(traced[0])));
    EXPECT_FALSE(gc->isLiveObject(unhide<void>(traced[599])));
    EXPECT_FALSE(gc->isLiveObject(unhide<void>(counted[1])));
    EXPECT_FALSE(gc->isLiveObject(unhide<void>(traced[604])));
    EXPECT_TRUE(gc->isLiveObject(unhide<void>(traced[1])));
    EXPECT_TRUE(gc->isLiveObject(unhide<void>(traced[598])));
    EXPECT_TRUE(gc->isLiveObject(unhide<void>(counted[0])));
    EXPECT_TRUE(gc->isLiveObject(unhide<void>(traced[600])));
    // One destructor run for each of the four removed elements, and none for those still listed.
    EXPECT_EQ(gDestroyed, 4);
}

// Growing while incremental marking runs: the new storage is reached through
// the owner, which the barrier on the storage pointer queues again.
TEST_F(CollectedListTest, GrowthDuringIncrementalMarking) {
    Roots roots(gc, 1);
    Owner* owner = makeOwner(gc, roots);
    gDestroyed = 0;
    std::vector<uintptr_t> items;
    for (int i = 0; i < 3; ++i) {
        items.push_back(hiddenItem(gc));
        owner->traced.add(unhide<Item>(items.back()));
    }
    gc->startIncrementalMark();
    // Draining the mark stack first means the owner has already been traced when its lists start
    // to grow, so the new storage depends on the barrier to be found.
    while (gc->isMarking() && !gc->markStackEmpty())
        gc->incrementalMarkStep();
    // The traced list goes from 3 to 53 elements and the tagged one from 0 to 50, so both must
    // replace their storage while marking is under way.
    for (int i = 0; i < 50; ++i) {
        items.push_back(hiddenItem(gc));
        owner->traced.add(unhide<Item>(items.back()));
        owner->tagged.add(reinterpret_cast<uint64_t>(unhide<Item>(items.back())) | 7);
    }
    owner = nullptr;
    clearStackBelow();
    // Completes the cycle already started, where collect would call for a collection of its own.
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 0);
    for (uintptr_t h : items)
        ASSERT_TRUE(gc->isLiveObject(unhide<void>(h)));
}

TEST_F(CollectedListTest, WeakEntriesClearAndCompact) {
    Roots roots(gc, 3);
    Owner* owner = makeOwner(gc, roots);
    uintptr_t a = hiddenItem(gc), dead = hiddenItem(gc), b = hiddenItem(gc);
    // Undoing the mask puts the real addresses of a and b in the root words. Nothing roots dead,
    // whose weak entry must not keep it alive.
    roots.words[1] = a ^ kHide;
    roots.words[2] = b ^ kHide;
    owner->weak.add(unhide<void>(a));
    owner->weak.add(unhide<void>(dead));
    owner->weak.add(unhide<void>(b));
    owner->weak.add(nullptr);
    EXPECT_EQ(owner->weak.indexOf(unhide<void>(b)), 2);
    owner = nullptr;
    collect(gc);
    owner = reinterpret_cast<Owner*>(roots.words[0]);
    // Collecting a target leaves the length alone: entry 1 now reads as null, just like entry 3,
    // which was added as null.
    EXPECT_EQ(owner->weak.length(), 4u);
    EXPECT_EQ(owner->weak.get(0), unhide<void>(a));
    EXPECT_EQ(owner->weak.get(1), nullptr);
    EXPECT_EQ(owner->weak.get(3), nullptr);
    // Entries 1 and 3 go, and b moves from index 2 to index 1.
    EXPECT_EQ(owner->weak.compact(), 2u);
    ASSERT_EQ(owner->weak.length(), 2u);
    EXPECT_EQ(owner->weak.get(0), unhide<void>(a));
    EXPECT_EQ(owner->weak.get(1), unhide<void>(b));

    // addAll re-wraps current targets; removeAt returns the target. The
    // copy lives in a second owner: collections here do not scan the stack.
    Roots secondRoot(gc, 1);
    WeakPointerList& copy = makeOwner(gc, secondRoot)->weak;
    copy.addAll(owner->weak);
    // Appending the list to itself turns a, b into a, b, a, b.
    copy.addAll(copy);
    EXPECT_EQ(copy.length(), 4u);
    EXPECT_EQ(copy.get(3), unhide<void>(b));
    EXPECT_EQ(copy.removeAt(0), unhide<void>(a));
    EXPECT_EQ(copy.indexOf(unhide<void>(a)), 1);
    // Only weak entries refer to a after this, so the next collection takes it. The copy, then b,
    // a, b, reads as b, null, b.
    roots.words[1] = 0;
    owner = nullptr;
    collect(gc);
    EXPECT_EQ(copy.get(1), nullptr);
    EXPECT_EQ(copy.indexOf(unhide<void>(b)), 0);
    EXPECT_EQ(copy.removeLast(), unhide<void>(b));
}

// A block whose check word claims more elements than it holds (an abandoned
// block overwritten by a fault elsewhere) is traced no further than its
// capacity.
TEST_F(CollectedListTest, TracingStopsAtTheBlocksCapacity) {
    Roots roots(gc, 2);
    Owner* owner = makeOwner(gc, roots);
    void* p = gc->alloc(16, 0);
    for (int i = 0; i < 4; ++i)
        owner->traced.add(p);
    // A root on the first block keeps it alive and traced after the list has moved to a new one.
    roots.words[1] = reinterpret_cast<uintptr_t>(owner->traced.storage());
    owner->traced.add(p);  // the first block is abandoned
    // The check word sits 8 bytes into the block and equals listCookie() for an empty block.
    // Flipping a high bit of it stands for a length of 0x10000000, far beyond the four slots
    // present.
    auto* check = reinterpret_cast<uint32_t*>(roots.words[1] + 8);
    EXPECT_EQ(*check, listCookie());
    *check = listCookie() ^ 0x10000000u;
    owner = nullptr;
    p = nullptr;
    collect(gc);
    EXPECT_TRUE(gc->isLiveObject(reinterpret_cast<void*>(roots.words[1])));
}

// An owner that dies runs its lists' destructors in the sweep: they give
// back the references of elements that live on, though the storage itself is
// dead in the same sweep.
TEST_F(CollectedListTest, ADyingOwnerReleasesItsElements) {
    Roots roots(gc, 2);
    Owner* owner = makeOwner(gc, roots);
    uintptr_t h = hiddenCounted(gc);
    // The direct root keeps the element alive independently of the owner, so its count can still
    // be read after the owner is swept.
    roots.words[1] = h ^ kHide;  // the element lives on
    for (int i = 0; i < 3; ++i) {
        owner->counted.add(unhide<CountedItem>(h));
        owner->tagged.add(reinterpret_cast<uint64_t>(unhide<CountedItem>(h)) | 1);
    }
    // Three references come from the counted list and three from the tagged values with tag 1.
    EXPECT_EQ(unhide<CountedItem>(h)->refCount(), 6u);
    roots.words[0] = 0;
    owner = nullptr;
    gDestroyed = 0;
    collect(gc);
    // Owner does not touch the counter, so 0 here says that the rooted element was not destroyed
    // although its count fell to zero.
    EXPECT_EQ(gDestroyed, 0);
    ASSERT_TRUE(gc->isLiveObject(unhide<void>(h)));
    EXPECT_EQ(unhide<CountedItem>(h)->refCount(), 0u);
}

TEST_F(CollectedListTest, ClearShrinksToFour) {
    TracedPointerList list(gc);
    void* p = gc->alloc(16, 0);
    list.add(p);
    const void* small = list.storage();
    list.clear();
    EXPECT_EQ(list.storage(), small);  // capacity 4: kept
    // Nine elements outgrow the four slots, so this time clear has a larger block to replace.
    for (int i = 0; i < 9; ++i)
        list.add(p);
    list.clear();
    EXPECT_EQ(list.length(), 0u);
    EXPECT_EQ(list.capacity(), 4u);
    EXPECT_EQ(list.indexOf(p), -1);

    TaggedValueList values(gc, 50);
    values.setLength(50);
    values.clear();
    EXPECT_EQ(values.capacity(), 4u);
}

TEST_F(CollectedListTest, TracedIndexOfAndLastIndexOf) {
    void* a = gc->alloc(16, 0);
    void* b = gc->alloc(16, 0);
    void* initial[] = {a, b, a, b};
    TracedPointerList list(gc, 4, initial);
    EXPECT_EQ(list.indexOf(b), 1);
    EXPECT_EQ(list.lastIndexOf(a), 2);
    EXPECT_EQ(list.lastIndexOf(nullptr), -1);
    // The list has four elements, so index 100 appends the null at index 4.
    list.insert(100, nullptr);
    EXPECT_EQ(list.lastIndexOf(nullptr), 4);
    // This leaves b, a, b, null, with the remaining a at index 1.
    EXPECT_EQ(list.removeFirst(), a);
    EXPECT_EQ(list.indexOf(a), 1);
}

// The pointer families refuse lengths from 2^27 like the tagged one
// (ListLimitsTest covers the shared limits family by family).
TEST_F(CollectedListTest, PointerListsRefuseLengthsFromTwoToThe27) {
    TracedPointerList pointers(gc);
    // The list is empty, so the resulting length would be exactly kListLengthLimit: the limit
    // itself is already refused.
    EXPECT_FALSE(pointers.tryInsert(0, nullptr, kListLengthLimit));
    EXPECT_EQ(pointers.length(), 0u);
}

using CollectedListDeathTest = GCTest;

TEST_F(CollectedListDeathTest, ACorruptCheckWordStopsTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TracedPointerList list(gc);
    list.add(nullptr);
    auto* check = reinterpret_cast<uint32_t*>(const_cast<char*>(static_cast<const char*>(list.storage())) + 8);
    // The statement runs in a child process, so the flipped bit never reaches this process's list,
    // which still has its single element at the end.
    EXPECT_DEATH(
        {
            *check ^= 0x100;
            list.add(nullptr);
        },
        "VM list corruption");
    // Index 1 equals the length, the first index out of range.
    EXPECT_DEATH((void)list.get(1), "outside its bounds");
    EXPECT_EQ(list.length(), 1u);
}

}  // namespace
}  // namespace tuvo
