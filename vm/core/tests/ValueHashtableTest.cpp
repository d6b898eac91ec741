#include <map>

#include "vm/core/TextWriter.h"
#include "vm/core/ValueHashtable.h"
#include "vm/core/tests/CoreTestSupport.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo::test {
namespace {

class ValueHashtableTest : public CoreTest {
protected:
    ValueTable* table(uint32_t pairs) {
        ValueTable* t = ValueTable::create(gc, pairs);
        roots.push_back(std::make_unique<RootHolder>(gc, t));
        return t;
    }
    String* name(const std::string& text) {
        auto it = names.find(text);
        if (it != names.end())
            return it->second;
        String* s = keep(String::createLatin1(core.get(), text.c_str(), -1, WidthRequest::Force16Bit));
        s->setInterned();
        names[text] = s;
        return s;
    }
    // A table held by a rooted holder, made with init's arguments.
    ValueHashtable* heldTable(uint32_t pairs, KeyVisibility keys, uint32_t reserve, uint32_t expectedKeys) {
        ValueHashtableHolder* h = ValueHashtableHolder::create(gc, 2, keys);
        roots.push_back(std::make_unique<RootHolder>(gc, h));
        h->table.init(gc, pairs, keys, reserve, expectedKeys);
        return &h->table;
    }
    // count keys: every period-th (from phase) the integer i * scale, the
    // others the names prefix + i * scale.
    std::vector<ScriptValue> keyPool(int count, int period, int phase, int scale, const std::string& prefix) {
        std::vector<ScriptValue> pool;
        for (int i = 0; i < count; i++)
            pool.push_back(i % period == phase ? intToValue(i * scale) : name(prefix + std::to_string(i * scale))->toValue());
        return pool;
    }
    // A linear congruential sequence, repeatable from its seed.
    static uint32_t nextRandom(uint32_t& seed) {
        seed = seed * 1664525 + 1013904223;
        return seed >> 8;
    }
    std::vector<ScriptValue> enumerate(ValueTable* t) {
        std::vector<ScriptValue> keys;
        for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i))
            keys.push_back(t->keyAt(i));
        return keys;
    }

    // Keeps a table reachable: a root over one pointer.
    struct RootHolder {
        RootHolder(GC* gc, void* p) : pointer(p), root(new RootRegion(gc, &pointer, sizeof pointer)) {}
        ~RootHolder() { delete root; }
        void* pointer;
        RootRegion* root;
    };
    std::vector<std::unique_ptr<RootHolder>> roots;
    std::map<std::string, String*> names;

    void TearDown() override {
        roots.clear();
        CoreTest::TearDown();
    }
};

TEST_F(ValueHashtableTest, InitialSizeAndGrowth) {
    ValueTable* t = table(5);
    EXPECT_EQ(t->table.capacityPairs(), 8u);
    EXPECT_EQ(t->table.capacityExponent(), 5u);
    for (int i = 0; i < 5; i++)
        t->add(intToValue(i), intToValue(i * 10), nullptr);
    EXPECT_EQ(t->table.capacityPairs(), 8u);  // 5 keys: 30 < 32
    t->add(intToValue(5), intToValue(50), nullptr);
    EXPECT_EQ(t->table.capacityPairs(), 16u);  // 6 keys: 35 >= 32
    for (int i = 0; i < 6; i++)
        EXPECT_EQ(t->get(intToValue(i)), intToValue(i * 10));
    EXPECT_EQ(t->get(intToValue(99)), kUndefinedValue);
    EXPECT_EQ(t->bytesUsed(), gcBlockOf(t)->size + 8u * 32);
    EXPECT_EQ(ValueTable::create(gc, 0)->table.capacityPairs(), 2u);
}

TEST_F(ValueHashtableTest, RemoveAndReAddAndRebuildAtSameSize) {
    ValueTable* t = table(8);
    ScriptValue a = name("a")->toValue(), b = name("b")->toValue();
    t->add(a, intToValue(1), nullptr);
    t->add(b, intToValue(2), nullptr);
    EXPECT_EQ(t->remove(a), intToValue(1));
    EXPECT_EQ(t->remove(a), kUndefinedValue);
    EXPECT_TRUE(t->table.hasDeletedEntries());
    EXPECT_FALSE(t->contains(a));
    EXPECT_EQ(t->table.count(), 2u);  // deleted entries keep counting
    t->add(a, intToValue(3), nullptr);
    EXPECT_EQ(t->get(a), intToValue(3));
    EXPECT_EQ(t->table.count(), 3u);
    uint32_t pairs = t->table.capacityPairs();
    t->table.grow(nullptr);  // with deleted entries: rebuilt at the same size
    EXPECT_EQ(t->table.capacityPairs(), pairs);
    EXPECT_FALSE(t->table.hasDeletedEntries());
    EXPECT_EQ(t->table.count(), 2u);
    EXPECT_EQ(t->get(a), intToValue(3));
    EXPECT_EQ(t->get(b), intToValue(2));
}

TEST_F(ValueHashtableTest, EnumerationPutsIntegersFirst) {
    ValueTable* t = table(8);
    ScriptValue a = name("a")->toValue();
    t->add(intToValue(10), kTrueValue, nullptr);
    t->add(a, kTrueValue, nullptr);
    t->add(intToValue(2), kTrueValue, nullptr);
    std::vector<ScriptValue> keys = enumerate(t);
    ASSERT_EQ(keys.size(), 3u);
    // Both integers hash to entry 2 of 8: 10 takes it, 2 probes on by 8
    // (entry 2 again) and 9 (entry 3). Entry order: 10, 2; then a.
    EXPECT_EQ(keys, (std::vector<ScriptValue>{intToValue(10), intToValue(2), a}));
    EXPECT_EQ(t->keyAt(4), kNullString);
    EXPECT_EQ(t->valueAt(4), kUndefinedValue);
    EXPECT_EQ(t->nextIndex(3), 0u);
    // Asking out of order counts from the start.
    EXPECT_EQ(t->keyAt(3), a);
    EXPECT_EQ(t->keyAt(1), keys[0]);
    EXPECT_EQ(t->keyAt(2), keys[1]);
}

// String keys take their entries by their text: the same keys added in the
// same order enumerate alike, whatever strings (at whatever addresses) carry
// them, in plain tables and in tables with marked keys.
TEST_F(ValueHashtableTest, StringKeysEnumerateByTextNotByAddress) {
    const char* const texts[] = {"name", "depth", "volume", "heater", "pump", "light", "alpha", "beta", "gamma",
                                 "delta", "epsilon", "zeta", "eta", "theta"};
    auto order = [&](bool marked, int padding) {
        // Strings made after some padding allocations land elsewhere.
        for (int i = 0; i < padding; i++)
            keep(String::createLatin1(core.get(), "padding", -1, WidthRequest::Force16Bit));
        ValueHashtable h;
        h.init(gc, 4, marked ? KeyVisibility::MayBeHidden : KeyVisibility::AllEnumerable);
        std::vector<String*> keys;
        for (const char* text : texts) {
            String* s = keep(String::createLatin1(core.get(), text, -1, WidthRequest::Force16Bit));
            s->setInterned();
            keys.push_back(s);
            h.add(s->toValue(), kTrueValue);
        }
        std::vector<std::string> out;
        for (uint32_t i = h.nextIndex(0); i; i = h.nextIndex(i)) {
            String* k = stringOf(h.keyAt(i));
            out.push_back(std::string(StringUtf8Copy(k).c_str()));
        }
        h.destroy();
        return out;
    };
    for (bool marked : {false, true}) {
        std::vector<std::string> first = order(marked, 0);
        EXPECT_EQ(first.size(), std::size(texts));
        for (int padding : {1, 7, 33})
            EXPECT_EQ(order(marked, padding), first) << "padding " << padding << (marked ? " marked" : "");
    }
}

TEST_F(ValueHashtableTest, NotEnumerableKeys) {
    ValueHashtable h;
    h.init(gc, 4, KeyVisibility::MayBeHidden);
    ScriptValue a = name("a")->toValue(), b = name("b")->toValue();
    h.put(a, intToValue(1));
    h.put(b, intToValue(2));
    h.put(intToValue(7), intToValue(3));
    h.setEnumerable(a, false);
    h.setEnumerable(intToValue(7), false);
    EXPECT_EQ(h.get(a), intToValue(1));
    EXPECT_FALSE(h.contains(a));
    EXPECT_TRUE(h.contains(b));
    EXPECT_FALSE(h.contains(intToValue(7)));
    std::vector<ScriptValue> keys;
    for (uint32_t i = h.nextIndex(0); i; i = h.nextIndex(i))
        keys.push_back(h.keyAt(i));
    EXPECT_EQ(keys, std::vector<ScriptValue>{b});
    h.setEnumerable(a, true);
    EXPECT_TRUE(h.contains(a));
    // Updating a marked key keeps the mark.
    h.setEnumerable(b, false);
    h.put(b, intToValue(9));
    EXPECT_FALSE(h.contains(b));
    EXPECT_EQ(h.get(b), intToValue(9));
    h.destroy();
    EXPECT_EQ(h.capacityPairs(), 0u);
}

// Random adds and removes against std::map, with enumeration checked after
// every step batch, and a collection in the middle.
TEST_F(ValueHashtableTest, MatchesReferenceMap) {
    ValueTable* t = table(2);
    std::map<ScriptValue, ScriptValue> reference;
    uint32_t seed = 7;
    auto next = [&] {
        seed = seed * 1664525 + 1013904223;
        return seed >> 8;
    };
    std::vector<ScriptValue> keyPool;
    for (int i = 0; i < 300; i++)
        keyPool.push_back(i % 3 ? name("k" + std::to_string(i))->toValue() : intToValue(i * 37 - 500));
    for (int step = 0; step < 20000; step++) {
        ScriptValue k = keyPool[next() % keyPool.size()];
        if (next() % 3 == 0) {
            ScriptValue expected = reference.count(k) ? reference[k] : kUndefinedValue;
            ASSERT_EQ(t->remove(k), expected);
            reference.erase(k);
        } else {
            ScriptValue v = (next() % 2) ? intToValue(step) : name("v" + std::to_string(step % 50))->toValue();
            t->add(k, v, nullptr);
            reference[k] = v;
        }
        if (step == 10000)
            gc->collect();
        if (step % 997 == 0) {
            std::vector<ScriptValue> keys = enumerate(t);
            ASSERT_EQ(keys.size(), reference.size());
            bool seenOther = false;
            for (ScriptValue key : keys) {
                ASSERT_TRUE(reference.count(key));
                if ((key & 7) != kTagInteger)
                    seenOther = true;
                else
                    ASSERT_FALSE(seenOther) << "an integer key after another key";
            }
        }
    }
    for (const auto& [k, v] : reference)
        ASSERT_EQ(t->get(k), v);
    EXPECT_LE((uint64_t(t->table.count()) + 1) * 5, 4 * uint64_t(t->table.capacityPairs()) + 5);
}

// A table made with room to grow in (the way plain objects' tables are
// made) holds every key in the entry it would hold in a table that grew
// through new blocks, so enumeration visits the same keys in the same order:
// random adds (string and integer keys), removes, hidden keys, enumerations
// stopped half way and a collection, checked entry by entry after every
// step, through growth within the room and beyond it. A table that starts
// at four pairs and takes a key at once is the same as one that starts at
// two and grows at that key.
TEST_F(ValueHashtableTest, RoomToGrowInChangesNoEntry) {
    std::vector<ScriptValue> keyPool;
    for (int i = 0; i < 40; i++)
        keyPool.push_back(i % 4 == 3 ? intToValue(i * 5) : name("r" + std::to_string(i * 13))->toValue());
    auto holder = [&](uint32_t pairs, uint32_t reserve, uint32_t expectedKeys = 0) {
        ValueHashtableHolder* h = ValueHashtableHolder::create(gc, 2, KeyVisibility::MayBeHidden);
        roots.push_back(std::make_unique<RootHolder>(gc, h));
        h->table.init(gc, pairs, KeyVisibility::MayBeHidden, reserve, expectedKeys);
        return &h->table;
    };
    auto order = [](ValueHashtable* t) {
        std::vector<ScriptValue> keys;
        for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i))
            keys.push_back(t->keyAt(i));
        return keys;
    };
    uint32_t seed = 99;
    auto next = [&] {
        seed = seed * 1664525 + 1013904223;
        return seed >> 8;
    };
    for (int run = 0; run < 300; run++) {
        ValueHashtable* grown = holder(2, 0);
        ValueHashtable* roomy = holder(2, 8);
        ValueHashtable* four = holder(4, 1 + run % 8);
        // Room for a known number of keys, from fewer than are added to
        // more than the largest such block holds.
        ValueHashtable* known = holder(4, 0, 1 + run % 40);
        std::vector<ValueHashtable*> tables = {grown, roomy, four, known};
        ASSERT_GT(roomy->blockBytes(), grown->blockBytes());
        int steps = 1 + int(next() % 60);
        for (int step = 0; step < steps; step++) {
            ScriptValue k = keyPool[next() % (8 + run % 32)];
            uint32_t what = step == 0 ? 0 : next() % 10;
            for (ValueHashtable* t : tables) {
                if (what < 6) {
                    t->add(k, intToValue(step), nullptr);
                } else if (what < 8) {
                    t->remove(k);
                } else if (what == 8) {
                    t->setEnumerable(k, false);
                } else {
                    // A loop that stops after a few keys.
                    uint32_t i = t->nextIndex(0);
                    for (uint32_t n = 0; i && n < static_cast<uint32_t>(step % 4); n++)
                        i = t->nextIndex(i);
                }
            }
            if (step == 30)
                gc->collect();
            for (ValueHashtable* t : {roomy, four, known}) {
                ASSERT_EQ(t->capacityPairs(), grown->capacityPairs()) << run << " " << step;
                ASSERT_EQ(t->count(), grown->count()) << run << " " << step;
                for (uint32_t e = 0; e < grown->capacityPairs(); e++) {
                    ASSERT_EQ(t->rawKey(e), grown->rawKey(e)) << run << " " << step << " entry " << e;
                    ASSERT_EQ(t->rawValue(e), grown->rawValue(e)) << run << " " << step << " entry " << e;
                }
                ASSERT_EQ(order(t), order(grown)) << run << " " << step;
            }
        }
    }
}

// A table made for a known number of keys is as large as filling it makes
// it, and filling it with that many keys stays in its first block (up to the
// largest block a table grows inside); more keys grow it as usual.
TEST_F(ValueHashtableTest, RoomForKnownKeysHoldsThem) {
    for (uint32_t keys = 1; keys <= 2 * ValueHashtable::kMaxInPlacePairs; keys++) {
        ValueHashtable& t = *heldTable(4, KeyVisibility::MayBeHidden, 0, keys);
        size_t firstBytes = t.blockBytes();
        for (uint32_t i = 0; i < keys; i++)
            t.add(name("known" + std::to_string(i))->toValue(), intToValue(int32_t(i)), nullptr);
        ASSERT_EQ(t.count(), keys);
        ASSERT_EQ(t.capacityPairs(), ValueHashtable::pairsAfterKeys(4, keys)) << keys;
        if (t.capacityPairs() <= ValueHashtable::kMaxInPlacePairs) {
            ASSERT_EQ(t.blockBytes(), firstBytes) << keys;
        }
        t.add(name("one more")->toValue(), intToValue(-1), nullptr);
        ASSERT_EQ(t.capacityPairs(), ValueHashtable::pairsAfterKeys(4, keys + 1)) << keys;
    }
}

// fill stores pairs where adds one by one would: random keys (strings and
// integers, some met twice) in tables with and without a guessed reserve,
// checked entry by entry against the adds, then grown past fill's block by
// more adds; so does fillLike from the layout of a fill of the same keys;
// a table that holds a key already refuses and keeps it.
TEST_F(ValueHashtableTest, FillStoresAsAddsWould) {
    std::vector<ScriptValue> pool = keyPool(60, 4, 1, 11, "f");
    uint32_t seed = 77;
    auto next = [&] { return nextRandom(seed); };
    auto holder = [&](uint32_t reserve, uint32_t expectedKeys) {
        return heldTable(4, KeyVisibility::MayBeHidden, reserve, expectedKeys);
    };
    for (int run = 0; run < 500; run++) {
        uint32_t n = 1 + uint32_t(run) % ValueHashtable::kMaxInPlacePairs;
        std::vector<ScriptValue> keys, values;
        for (uint32_t i = 0; i < n; i++) {
            keys.push_back(pool[next() % (n + 4 + uint32_t(run) % 20)]);
            values.push_back(name("v" + std::to_string(run) + "_" + std::to_string(i))->toValue());
        }
        uint32_t reserve = run % 3 ? 8 : 0;
        ValueHashtable* added = holder(reserve, n);
        ValueHashtable* filled = holder(reserve, n);
        for (uint32_t i = 0; i < n; i++)
            added->add(keys[i], values[i], nullptr);
        // Keys that may need more than the largest block grown in place
        // are refused, and go in one by one.
        bool fits = ValueHashtable::pairsAfterKeys(4, n) <= ValueHashtable::kMaxInPlacePairs;
        if (run % 2) {
            // Odd runs: filled through the layout another table's fill of
            // the same keys recorded (with other values), as a record of a
            // key set met before is.
            ValueHashtable::FillLayout layout;
            std::vector<ScriptValue> others(n, intToValue(run));
            ASSERT_EQ(holder(reserve, n)->fill(keys.data(), others.data(), n, &layout), fits) << run;
            ASSERT_EQ(layout.keys, fits ? n : 0u) << run;
            ASSERT_EQ(filled->fillLike(layout, keys.data(), values.data()), fits) << run;
        } else {
            ASSERT_EQ(filled->fill(keys.data(), values.data(), n), fits) << run;
        }
        for (uint32_t i = 0; !fits && i < n; i++)
            filled->add(keys[i], values[i], nullptr);
        for (int more = 0; more < 2; more++) {
            ASSERT_EQ(filled->capacityPairs(), added->capacityPairs()) << run;
            ASSERT_EQ(filled->count(), added->count()) << run;
            for (uint32_t e = 0; e < added->capacityPairs(); e++) {
                ASSERT_EQ(filled->rawKey(e), added->rawKey(e)) << run << " entry " << e;
                ASSERT_EQ(filled->rawValue(e), added->rawValue(e)) << run << " entry " << e;
            }
            for (uint32_t i = 0; i < 40; i++) {
                ScriptValue k = name("more" + std::to_string(i))->toValue();
                added->add(k, intToValue(int32_t(i)), nullptr);
                filled->add(k, intToValue(int32_t(i)), nullptr);
            }
        }
        if (run == 250)
            gc->collect();
    }
    ValueHashtable* used = holder(0, 4);
    used->add(pool[0], intToValue(1), nullptr);
    ScriptValue k = pool[2], v = intToValue(2);
    EXPECT_FALSE(used->fill(&k, &v, 1));
    ValueHashtable::FillLayout layout;
    ASSERT_TRUE(holder(0, 1)->fill(&k, &v, 1, &layout));
    EXPECT_FALSE(used->fillLike(layout, &k, &v));
    // A table of another first size takes its keys elsewhere: refused.
    EXPECT_FALSE(heldTable(8, KeyVisibility::MayBeHidden, 0, 1)->fillLike(layout, &k, &v));
    EXPECT_EQ(used->count(), 1u);
    EXPECT_EQ(used->get(pool[0]), intToValue(1));
}

// A fill's held values (made with one count for the table) keep that count
// as the table's and are not counted again; a held value whose key is met
// again later is released to the zero count table; values not held are
// counted. Through fill and through fillLike of the same keys.
TEST_F(ValueHashtableTest, FillTakesOverTheCountsOfHeldValues) {
    std::vector<ScriptValue> keys = {name("a")->toValue(), name("b")->toValue(), name("a")->toValue(),
                                     name("c")->toValue()};
    ValueHashtable::FillLayout layout;
    for (bool like : {false, true}) {
        std::vector<String*> strings;
        std::vector<ScriptValue> values;
        for (int i = 0; i < 4; i++) {
            std::string text = "held" + std::to_string(i);
            // The last one is made listed, as any string is, and not held.
            FirstCount first = i == 3 ? FirstCount::Listed : FirstCount::HeldOnce;
            strings.push_back(
                String::create(gc, text.data(), int32_t(text.size()), kWidth8, AsciiContent::AllAscii, 0, first));
            values.push_back(strings.back()->toValue());
        }
        EXPECT_EQ(strings[0]->refCount(), 1u);
        EXPECT_FALSE(strings[0]->inZCT());
        EXPECT_TRUE(strings[3]->inZCT());
        ValueHashtable* t = heldTable(4, KeyVisibility::MayBeHidden, 0, 4);
        uint32_t held = 0x7;
        if (like)
            ASSERT_TRUE(t->fillLike(layout, keys.data(), values.data(), held));
        else
            ASSERT_TRUE(t->fill(keys.data(), values.data(), 4, &layout, held));
        EXPECT_EQ(t->count(), 3u);
        EXPECT_EQ(t->get(keys[0]), values[2]);
        // "held0" lost its key to "held2": released, listed, uncounted.
        EXPECT_EQ(strings[0]->refCount(), 0u) << like;
        EXPECT_TRUE(strings[0]->inZCT()) << like;
        for (int i = 1; i < 4; i++) {
            EXPECT_EQ(strings[size_t(i)]->refCount(), 1u) << like << " " << i;
            EXPECT_FALSE(strings[size_t(i)]->inZCT()) << like << " " << i;
        }
    }
}

// nextEntry, which steps from the enumeration cache on its own, visits what
// nextIndex, keyAt and valueAt visit on a twin table, while the loop adds
// keys (in front of it and behind it), removes the current key as a weak
// table's enumeration does, removes others and hides and shows keys; with
// integer keys, marked keys, and tables with and without room to grow.
TEST_F(ValueHashtableTest, NextEntryStepsAsTheOrdinalCalls) {
    std::vector<ScriptValue> pool = keyPool(48, 5, 2, 3, "s");
    uint32_t seed = 2024;
    auto next = [&] { return nextRandom(seed); };
    for (int run = 0; run < 400; run++) {
        KeyVisibility keys = run % 3 ? KeyVisibility::MayBeHidden : KeyVisibility::AllEnumerable;
        ValueHashtable* twins[2];
        for (ValueHashtable*& t : twins)
            t = heldTable(4, keys, run % 2 ? 8 : 0, run % 4 == 1 ? 12 : 0);
        // The same change on both tables.
        auto change = [&](uint32_t what, ScriptValue k, uint32_t ordinal, int32_t stamp) {
            for (ValueHashtable* t : twins) {
                if (what < 5)
                    t->add(k, intToValue(stamp), nullptr);
                else if (what == 5)
                    t->remove(k);
                else if (what == 6)
                    t->setEnumerable(k, false);
                else if (what == 7)
                    t->setEnumerable(k, true);
                else if (ordinal)
                    t->removeAtInEnumeration(ordinal);
            }
        };
        uint32_t poolSize = 6 + uint32_t(run) % 42;
        int filled = int(next() % 30);
        for (int i = 0; i < filled; i++)
            change(next() % 8, pool[next() % poolSize], 0, i);
        uint32_t a = 0, b = 0;
        for (int step = 0; step < 80; step++) {
            ScriptValue ka = 0, va = 0, kb = 0, vb = 0;
            a = twins[0]->nextEntry(a, ka, va);
            b = twins[1]->nextIndex(b);
            ASSERT_EQ(a, b) << run << " " << step;
            if (!a)
                break;
            ASSERT_TRUE(twins[1]->entryAt(b, kb, vb));
            ASSERT_EQ(ka, kb) << run << " " << step;
            ASSERT_EQ(va, vb) << run << " " << step;
            ASSERT_EQ(twins[1]->keyAt(b), ka);
            ASSERT_EQ(twins[1]->valueAt(b), va);
            if (next() % 3 == 0) {
                uint32_t what = next() % 9;
                change(what, pool[next() % poolSize], a, 1000 + step);
                if (what == 8)
                    a = b = a - 1;
            }
        }
    }
}

// A new enumeration starts from the first entry, whatever an earlier one
// left in the enumeration cache: a key added in front of the only key
// enumerated before is enumerated too.
TEST_F(ValueHashtableTest, NewEnumerationSeesKeysAddedInFront) {
    ValueTable* t = table(16);
    t->add(intToValue(31), intToValue(1), nullptr);  // entry 15
    EXPECT_EQ(enumerate(t), std::vector<ScriptValue>{intToValue(31)});
    t->add(intToValue(24), intToValue(2), nullptr);  // entry 8
    EXPECT_EQ(enumerate(t), (std::vector<ScriptValue>{intToValue(24), intToValue(31)}));
    ScriptValue a = name("a")->toValue();
    t->add(a, intToValue(3), nullptr);
    EXPECT_EQ(enumerate(t), (std::vector<ScriptValue>{intToValue(24), intToValue(31), a}));
    // A loop that stops after its first key, then a new loop.
    ASSERT_EQ(t->nextIndex(0), 1u);
    EXPECT_EQ(t->keyAt(1), intToValue(24));
    t->add(intToValue(16), intToValue(4), nullptr);  // entry 0
    EXPECT_EQ(enumerate(t), (std::vector<ScriptValue>{intToValue(16), intToValue(24), intToValue(31), a}));
}

// A table that held only string keys skips the integer pass of its
// enumeration; integer keys stored later, through growth, after an
// enumeration stopped half way or after the table was emptied, still come
// first.
TEST_F(ValueHashtableTest, IntegerKeysStoredAfterStringKeysStillComeFirst) {
    ValueTable* t = table(4);
    ScriptValue a = name("a")->toValue(), b = name("b")->toValue();
    t->add(a, intToValue(1), nullptr);
    t->add(b, intToValue(2), nullptr);
    std::vector<ScriptValue> strings = enumerate(t);
    ASSERT_EQ(strings.size(), 2u);
    ASSERT_EQ(t->nextIndex(0), 1u);  // a loop that stops after its first key
    t->add(intToValue(7), intToValue(3), nullptr);
    std::vector<ScriptValue> keys = enumerate(t);
    ASSERT_EQ(keys.size(), 3u);
    EXPECT_EQ(keys[0], intToValue(7));
    EXPECT_EQ(std::vector<ScriptValue>(keys.begin() + 1, keys.end()), strings);
    // Growth keeps the integers first.
    for (int k = 0; k < 20; ++k)
        t->add(name("k" + std::to_string(k))->toValue(), intToValue(k), nullptr);
    t->add(intToValue(100), kTrueValue, nullptr);
    keys = enumerate(t);
    ASSERT_EQ(keys.size(), 24u);
    EXPECT_TRUE(isIntegerValue(keys[0]) && isIntegerValue(keys[1]));
    for (size_t k = 2; k < keys.size(); ++k)
        EXPECT_FALSE(isIntegerValue(keys[k])) << k;
    // Emptied and filled again: strings, then an integer.
    t->table.destroy();
    t->add(a, intToValue(1), nullptr);
    EXPECT_EQ(enumerate(t), std::vector<ScriptValue>{a});
    t->add(intToValue(3), intToValue(2), nullptr);
    EXPECT_EQ(enumerate(t), (std::vector<ScriptValue>{intToValue(3), a}));
}

// The probe steps 8, 9, 10, ... reach only part of the entries in as many
// probes as there are entries; a rebuild may still place a key beyond that
// part, and the key must be found there. The sequence below (integer keys,
// negative: removal) does that in a table of 16 pairs.
TEST_F(ValueHashtableTest, KeysPlacedLateInTheirProbeAreFound) {
    ValueTable* t = table(16);
    ASSERT_EQ(t->table.capacityPairs(), 16u);
    const int ops[] = {31, 24, 61, 52, -52, 49, 37, 20, 19, 45, 58, -19, 49, -49, -37,
                       -31, 9, 35, 26, 35, -45, 33, 34, 61, 18, 63};
    std::map<int, ScriptValue> reference;
    int step = 0;
    for (int op : ops) {
        if (op < 0) {
            t->remove(intToValue(-op));
            reference.erase(-op);
        } else {
            t->add(intToValue(op), intToValue(step), nullptr);
            reference[op] = intToValue(step);
        }
        step++;
        for (const auto& [k, v] : reference) {
            ASSERT_EQ(t->get(intToValue(k)), v) << "key " << k << " after step " << step;
            ASSERT_TRUE(t->contains(intToValue(k)));
        }
        EXPECT_EQ(enumerate(t).size(), reference.size());
    }
}

TEST_F(ValueHashtableTest, RemovingInEnumerationKeepsThePlace) {
    ValueTable* t = table(16);
    for (int i = 0; i < 10; i++)
        t->add(intToValue(i), intToValue(i), nullptr);
    t->add(name("s")->toValue(), kTrueValue, nullptr);
    // Drop every even key while enumerating; the odd ones and s are all seen.
    std::vector<ScriptValue> seen;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) {
        ScriptValue k = t->keyAt(i);
        if (isIntegerValue(k) && integerPayload(k) % 2 == 0) {
            t->table.removeAtInEnumeration(i);
            i--;
            continue;
        }
        seen.push_back(k);
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_EQ(enumerate(t).size(), 6u);
}

TEST_F(ValueHashtableTest, RemovingDuringEnumerationContinues) {
    ValueTable* t = table(16);
    for (int i = 0; i < 10; i++)
        t->add(name("p" + std::to_string(i))->toValue(), intToValue(i), nullptr);
    int visited = 0;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) {
        ScriptValue k = t->keyAt(i);
        ASSERT_NE(k, kNullString);
        t->table.removeAt(i);  // for-in deleting the key it is at
        visited++;
    }
    EXPECT_EQ(visited, 10);
    EXPECT_EQ(enumerate(t).size(), 0u);
}

TEST_F(ValueHashtableTest, TableKeepsItsKeysAndValuesAlive) {
    ValueTable* t = table(4);
    for (int i = 0; i < 100; i++) {
        String* k = String::createLatin1(core.get(), ("key" + std::to_string(i)).c_str(), -1, WidthRequest::Force16Bit);
        String* v = String::createLatin1(core.get(), ("value" + std::to_string(i)).c_str(), -1, WidthRequest::Force16Bit);
        t->add(k->toValue(), v->toValue(), nullptr);
    }
    clearStackBelow();
    gc->collect();
    int seen = 0;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) {
        String* k = stringOf(t->keyAt(i));
        String* v = stringOf(t->valueAt(i));
        ASSERT_TRUE(k->matchesLatin1At("key", 3, 0));
        ASSERT_TRUE(v->matchesLatin1At("value", 5, 0));
        EXPECT_EQ(k->substr(core.get(), 3, 10)->hash(), v->substr(core.get(), 5, 10)->hash());
        seen++;
    }
    EXPECT_EQ(seen, 100);
}

// An integer key marked not enumerable carries tag 7 in its stored word;
// the collector must still see the word as a number, not as a pointer to a
// double box at the integer's bits.
TEST_F(ValueHashtableTest, MarkedIntegerKeysSurviveCollection) {
    gc->setVerification(true);
    ValueHashtableHolder* h = ValueHashtableHolder::create(gc, 2, KeyVisibility::MayBeHidden);
    roots.push_back(std::make_unique<RootHolder>(gc, h));
    for (int i = 0; i < 30; i++) {
        String* v = String::createLatin1(core.get(), ("hidden" + std::to_string(i)).c_str(), -1, WidthRequest::Force16Bit);
        h->table.add(intToValue(i * 1000003), v->toValue());
        h->table.setEnumerable(intToValue(i * 1000003), false);
    }
    clearStackBelow();
    gc->collect();
    gc->collect();
    for (int i = 0; i < 30; i++) {
        ScriptValue v = h->table.get(intToValue(i * 1000003));
        ASSERT_TRUE(isStringValue(v));
        EXPECT_TRUE(stringOf(v)->equalsLatin1(("hidden" + std::to_string(i)).c_str()));
        EXPECT_FALSE(h->table.contains(intToValue(i * 1000003)));
    }
}

TEST_F(ValueHashtableTest, HolderKeepsItsTable) {
    ValueHashtableHolder* h = ValueHashtableHolder::create(gc, 2, KeyVisibility::MayBeHidden);
    roots.push_back(std::make_unique<RootHolder>(gc, h));
    for (int i = 0; i < 30; i++) {
        String* v = String::createLatin1(core.get(), ("held" + std::to_string(i)).c_str(), -1, WidthRequest::Force16Bit);
        h->table.add(intToValue(i), v->toValue());
    }
    clearStackBelow();
    gc->collect();
    for (int i = 0; i < 30; i++) {
        ScriptValue v = h->table.get(intToValue(i));
        ASSERT_TRUE(isStringValue(v));
        EXPECT_TRUE(stringOf(v)->equalsLatin1(("held" + std::to_string(i)).c_str()));
    }
    EXPECT_EQ(h->table.flags() & ValueHashtable::kNotEnumerableKeys, ValueHashtable::kNotEnumerableKeys);
}

// A collected object standing for a script object key.
struct Thing : RefCountedObject {};

TEST_F(ValueHashtableTest, WeakKeys) {
    WeakKeyTable* t = WeakKeyTable::create(gc, 4);
    roots.push_back(std::make_unique<RootHolder>(gc, t));
    EXPECT_TRUE(t->weakKeys());
    Thing* kept = keep(new (gc) Thing());
    ScriptValue keptKey = objectToValue(kept);
    t->add(keptKey, intToValue(1), nullptr);
    t->add(name("s")->toValue(), intToValue(2), nullptr);
    ScriptValue box = boxDouble(gc, 2.5);
    t->add(box, intToValue(3), nullptr);
    EXPECT_EQ(t->get(keptKey), intToValue(1));
    EXPECT_EQ(t->get(box), intToValue(3));
    EXPECT_TRUE(t->contains(keptKey));
    EXPECT_EQ(t->get(objectToValue(keep(new (gc) Thing()))), kUndefinedValue);
    // Keys read back with their own kind.
    std::vector<ScriptValue> keys;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i))
        keys.push_back(t->keyAt(i));
    EXPECT_EQ(keys.size(), 3u);
    EXPECT_NE(std::find(keys.begin(), keys.end(), keptKey), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), box), keys.end());
    EXPECT_EQ(t->remove(box), intToValue(3));
}

// Keys that die are dropped: made in a frame that returns, then collected.
__attribute__((noinline)) void addDyingKeys(GC* gc, WeakKeyTable* t, int n) {
    for (int i = 0; i < n; i++)
        t->add(objectToValue(new (gc) Thing()), intToValue(i), nullptr);
}

TEST_F(ValueHashtableTest, WeakKeysOfDeadObjectsDisappear) {
    WeakKeyTable* t = WeakKeyTable::create(gc, 4);
    roots.push_back(std::make_unique<RootHolder>(gc, t));
    Thing* kept = keep(new (gc) Thing());
    t->add(objectToValue(kept), kTrueValue, nullptr);
    addDyingKeys(gc, t, 50);
    clearStackBelow();
    gc->collect();
    gc->collect();
    std::vector<ScriptValue> keys;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i))
        keys.push_back(t->keyAt(i));
    // The conservative stack scan may keep a stray one alive; most are gone,
    // and enumeration removed their entries.
    EXPECT_LT(keys.size(), 10u);
    uint32_t live = 0;
    for (uint32_t e = 0; e < t->table.capacityPairs(); e++) {
        ScriptValue k = t->table.rawKey(e);
        live += k != 0 && k != kUndefinedValue;
    }
    EXPECT_EQ(live, keys.size());
    EXPECT_NE(std::find(keys.begin(), keys.end(), objectToValue(kept)), keys.end());
    for (ScriptValue k : keys)
        EXPECT_NE(k, kUndefinedValue);
}

__attribute__((noinline)) void addDyingValues(GC* gc, WeakValueTable* t, int n) {
    for (int i = 0; i < n; i++)
        t->add(intToValue(i), objectToValue(new (gc) Thing()), nullptr);
}

TEST_F(ValueHashtableTest, WeakValues) {
    WeakValueTable* t = WeakValueTable::create(gc, 4);
    roots.push_back(std::make_unique<RootHolder>(gc, t));
    EXPECT_TRUE(t->weakValues());
    Thing* kept = keep(new (gc) Thing());
    t->add(intToValue(-1), objectToValue(kept), nullptr);
    t->add(intToValue(-2), intToValue(5), nullptr);
    EXPECT_EQ(t->get(intToValue(-1)), objectToValue(kept));
    EXPECT_EQ(t->get(intToValue(-2)), intToValue(5));
    addDyingValues(gc, t, 50);
    clearStackBelow();
    gc->collect();
    gc->collect();
    int dead = 0;
    for (int i = 0; i < 50; i++)
        dead += t->get(intToValue(i)) == kUndefinedValue;
    EXPECT_GT(dead, 40);
    EXPECT_EQ(t->get(intToValue(-1)), objectToValue(kept));
    EXPECT_EQ(t->remove(intToValue(-1)), objectToValue(kept));
}

}  // namespace
}  // namespace tuvo::test
