#include <algorithm>
#include <map>

#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/tests/CoreTestSupport.h"

namespace tuvo::test {
namespace {

class MultinameHashtableTest : public CoreTest {
protected:
    String* name(const std::string& text) {
        auto it = names.find(text);
        if (it != names.end())
            return it->second;
        String* s = keep(String::createLatin1(core.get(), text.c_str(), -1, WidthRequest::Force16Bit));  // never a shared constant
        s->setInterned();
        names[text] = s;
        return s;
    }
    Namespace* ns(const std::string& uri, int32_t api = 0, NamespaceKind kind = kNamespacePublic) {
        return keep(Namespace::create(gc, kUndefinedValue, name(uri), kind, api));
    }
    NamespaceSet* setOf(std::initializer_list<Namespace*> members) {
        NamespaceSet* set = NamespaceSet::create(gc, static_cast<uint32_t>(members.size()));
        uint32_t i = 0;
        for (Namespace* m : members)
            set->setAt(i++, m);
        return set;
    }
    MultinameBindingTable* table(uint32_t capacity) { return MultinameBindingTable::create(gc, capacity); }

    std::map<std::string, String*> names;
};

TEST_F(MultinameHashtableTest, PutAndGet) {
    MultinameBindingTable* t = table(4);
    Namespace* a = ns("a");
    Namespace* b = ns("b");
    t->put(name("x"), a, 11);
    t->put(name("x"), b, 22);
    t->put(name("y"), a, 33);
    EXPECT_EQ(t->get(name("x"), a), 11u);
    EXPECT_EQ(t->get(name("x"), b), 22u);
    EXPECT_EQ(t->get(name("y"), a), 33u);
    EXPECT_EQ(t->get(name("y"), b), 0u);
    EXPECT_EQ(t->get(name("z"), a), 0u);
    t->put(name("x"), a, 44);  // update
    EXPECT_EQ(t->get(name("x"), a), 44u);
    EXPECT_EQ(t->count(), 3u);
    // Another namespace object with the same URI and kind finds the entry.
    EXPECT_EQ(t->get(name("x"), ns("a")), 44u);
    // ... but not with another kind.
    EXPECT_EQ(t->get(name("x"), ns("a", 0, kNamespaceProtected)), 0u);
}

// A name entered in any table is marked for good; the mark leaves the key
// hash (and so where the string sits in value tables) as it was, whether the
// hash was computed before the mark or after it.
TEST_F(MultinameHashtableTest, EnteredNamesAreMarkedWithTheirKeyHashKept) {
    String* early = name("early");
    String* late = name("late");
    uint32_t earlyHash = early->keyHash();
    EXPECT_FALSE(early->mayBeBoundName());
    EXPECT_EQ(table(4)->get(early, ns("a")), 0u);
    MultinameBindingTable* t = table(4);
    t->put(early, ns("a"), 1);
    t->put(late, ns("a"), 2);
    EXPECT_TRUE(early->mayBeBoundName());
    EXPECT_TRUE(late->mayBeBoundName());
    EXPECT_EQ(early->keyHash(), earlyHash);
    String* twin = keep(String::createLatin1(core.get(), "late", -1, WidthRequest::Force16Bit));
    EXPECT_EQ(late->keyHash(), twin->keyHash());
    EXPECT_TRUE(late->mayBeBoundName());
    EXPECT_FALSE(twin->mayBeBoundName());
    EXPECT_EQ(t->get(late, ns("a")), 2u);
    // A marked name another table does not hold is still looked for there.
    EXPECT_EQ(table(4)->get(late, ns("a")), 0u);
}

// The probe steps 7, 8, 9, ... reach only some of the entries in as many
// probes as there are entries; put goes on until it finds an empty entry,
// and the lookups must find a name placed that late.
TEST_F(MultinameHashtableTest, NamesPlacedLateInTheirProbeAreFound) {
    MultinameBindingTable* t = table(16);
    ASSERT_EQ(t->capacity(), 16u);
    auto home = [](const String* s) { return uint32_t(reinterpret_cast<uintptr_t>(s) >> 3) & 15; };
    String* late = name("late");
    // The distinct entries of the name's first 17 probes.
    std::vector<uint32_t> probed;
    for (uint32_t k = 0, i = home(late), step = 7; k <= 16; k++, i = (i + step++) & 15)
        if (std::find(probed.begin(), probed.end(), i) == probed.end())
            probed.push_back(i);
    ASSERT_LT(probed.size(), 16u);
    // One blocker a probed entry, each at its own home entry.
    std::map<uint32_t, String*> blockers;
    for (int n = 0; blockers.size() < probed.size() && n < 5000; n++) {
        String* s = name("b" + std::to_string(n));
        uint32_t h = home(s);
        if (std::find(probed.begin(), probed.end(), h) != probed.end() && !blockers.count(h))
            blockers[h] = s;
    }
    ASSERT_EQ(blockers.size(), probed.size());
    Namespace* a = ns("a");
    uintptr_t value = 100;
    for (const auto& [h, s] : blockers)
        t->put(s, a, value++);
    t->put(late, a, 7);
    ASSERT_EQ(t->capacity(), 16u);
    EXPECT_EQ(t->get(late, a), 7u);
    EXPECT_EQ(t->getMulti(late, setOf({ns("b"), a})).value, 7u);
    for (const auto& [h, s] : blockers)
        EXPECT_NE(t->get(s, a), 0u);
}

TEST_F(MultinameHashtableTest, ApiVersions) {
    MultinameBindingTable* t = table(8);
    t->put(name("f"), ns("", 10), 7);
    EXPECT_EQ(t->get(name("f"), ns("", 12)), 7u);
    EXPECT_EQ(t->get(name("f"), ns("", 10)), 7u);
    EXPECT_EQ(t->get(name("f"), ns("", 8)), 0u);
    // Entered again under an older version: the entry remembers the lowest.
    Namespace* old = ns("", 5);
    t->put(name("f"), old, 9);
    EXPECT_EQ(t->get(name("f"), ns("", 8)), 9u);
    EXPECT_EQ(t->get(name("f"), ns("", 4)), 0u);
    // Private namespaces take part only by identity.
    Namespace* p1 = ns("p", 0, kNamespacePrivate);
    Namespace* p2 = ns("p", 0, kNamespacePrivate);
    t->put(name("g"), p1, 1);
    EXPECT_EQ(t->get(name("g"), p1), 1u);
    EXPECT_EQ(t->get(name("g"), p2), 0u);
}

TEST_F(MultinameHashtableTest, MultiLookupAndAmbiguity) {
    MultinameBindingTable* t = table(8);
    Namespace* a = ns("A");
    Namespace* b = ns("B");
    Namespace* c = ns("C");
    t->put(name("x"), a, 1);
    t->put(name("x"), b, 2);
    t->put(name("y"), a, 5);
    t->put(name("z"), a, 6);
    t->put(name("z"), b, 6);
    EXPECT_EQ(t->getMulti(name("x"), setOf({a, b})).value, MultinameHashtable::kAmbiguousValue);
    EXPECT_EQ(&t->getMulti(name("x"), setOf({a, b})), &MultinameHashtable::kAmbiguous);
    EXPECT_EQ(t->getMulti(name("x"), setOf({b})).value, 2u);
    EXPECT_EQ(t->getMulti(name("x"), setOf({c, a})).value, 1u);
    EXPECT_EQ(t->getMulti(name("z"), setOf({a, b})).value, 6u);  // equal values: not ambiguous
    EXPECT_EQ(t->getMulti(name("y"), setOf({c})).value, 0u);
    EXPECT_EQ(&t->getMulti(name("y"), setOf({c})), &MultinameHashtable::kNotFound);
    EXPECT_EQ(&t->getMulti(name("y"), NamespaceSet::create(gc, 0)), &MultinameHashtable::kNotFound);
    // The multiple-namespaces bit: set on both x entries, not on y.
    int marked = 0;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) {
        const auto& e = t->entryAt(i - 1);
        if (e.name == name("x"))
            marked += e.apiWord & 1;
        if (e.name == name("y")) {
            EXPECT_EQ(e.apiWord & 1, 0u);
        }
    }
    EXPECT_EQ(marked, 2);
    Namespace* found = nullptr;
    EXPECT_EQ(t->getByMultiname(Multiname(setOf({c, b}), name("x")), &found), 2u);
    EXPECT_EQ(found, b);
    EXPECT_EQ(t->getByMultiname(Multiname(a, name("y")), &found), 5u);
    EXPECT_EQ(found, a);
    EXPECT_EQ(t->getByMultiname(Multiname(c, name("y")), &found), 0u);
    EXPECT_EQ(found, nullptr);
}

TEST_F(MultinameHashtableTest, GrowthAtEightyPercent) {
    MultinameBindingTable* t = table(8);
    Namespace* a = ns("a");
    for (int i = 0; i < 5; i++)
        t->put(name("n" + std::to_string(i)), a, i + 1);
    EXPECT_EQ(t->capacity(), 8u);
    t->put(name("n5"), a, 6);  // 5 entries: (5 x 5 + 5) = 30 < 32, no growth
    EXPECT_EQ(t->capacity(), 8u);
    t->put(name("n6"), a, 7);  // 6 entries: 35 >= 32, grows first
    EXPECT_EQ(t->capacity(), 16u);
    for (int i = 0; i < 7; i++)
        EXPECT_EQ(t->get(name("n" + std::to_string(i)), a), uintptr_t(i + 1));
    // Many more, with two namespaces each, against a std::map.
    Namespace* b = ns("b");
    std::map<std::pair<int, int>, uintptr_t> reference;
    for (int i = 0; i < 2000; i++) {
        t->put(name("m" + std::to_string(i % 700)), i % 2 ? a : b, 1000 + i);
        reference[{i % 700, i % 2}] = 1000 + i;
    }
    for (const auto& [key, value] : reference)
        ASSERT_EQ(t->get(name("m" + std::to_string(key.first)), key.second ? a : b), value);
    EXPECT_EQ(t->count(), reference.size() + 7);
    EXPECT_LE(uint64_t(t->count()) * 5, uint64_t(t->capacity()) * 4);
}

TEST_F(MultinameHashtableTest, GetNameAndEnumerationFollowEntryOrder) {
    MultinameBindingTable* t = table(16);
    Namespace* a = ns("a");
    Namespace* b = ns("b");
    t->put(name("k"), a, 1);
    t->put(name("k"), b, 2);
    // Which comes first in entry order is where the probe put them.
    uint32_t first = 0;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) {
        if (t->keyAt(i) == name("k")) {
            first = i;
            break;
        }
    }
    ASSERT_NE(first, 0u);
    Namespace* found = nullptr;
    EXPECT_EQ(t->getName(name("k"), &found), t->valueAt(first));
    EXPECT_EQ(found, t->namespaceAt(first));
    EXPECT_EQ(t->getName(name("none"), &found), 0u);
    EXPECT_EQ(found, nullptr);
    uint32_t visited = 0, last = 0;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) {
        EXPECT_GT(i, last);
        last = i;
        visited++;
    }
    EXPECT_EQ(visited, 2u);
    EXPECT_EQ(table(0)->nextIndex(0), 0u);
}

TEST_F(MultinameHashtableTest, ObjectTablesKeepTheirValues) {
    MultinameObjectTable* t = MultinameObjectTable::create(gc, 2);
    Namespace* a = ns("a");
    std::vector<String*> objects;
    for (int i = 0; i < 50; i++) {
        String* v = keep(latin1("value " + std::to_string(i)));
        objects.push_back(v);
        t->put(name("o" + std::to_string(i)), a, v);
    }
    gc->collect();
    for (int i = 0; i < 50; i++)
        ASSERT_EQ(t->get(name("o" + std::to_string(i)), a), objects[i]);
    Namespace* found = nullptr;
    EXPECT_EQ(t->getByMultiname(Multiname(a, name("o3")), &found), objects[3]);
    EXPECT_EQ(found, a);
}

// Names held only by a table stay alive through collections and reaps.
TEST_F(MultinameHashtableTest, TableHoldsItsNames) {
    MultinameBindingTable* t = table(4);
    auto* root = new RootRegion(gc, &t, sizeof t);
    Namespace* a = ns("a");
    for (int i = 0; i < 40; i++) {
        String* n = String::createLatin1(core.get(), ("held" + std::to_string(i)).c_str(), -1, WidthRequest::Force16Bit);
        t->put(n, a, i + 1);
    }
    clearStackBelow();
    gc->collect();
    int seen = 0;
    for (uint32_t i = t->nextIndex(0); i; i = t->nextIndex(i)) {
        String* n = t->keyAt(i);
        std::string text;
        for (int32_t k = 0; k < n->length(); k++)
            text.push_back(static_cast<char>(n->charAt(k)));
        EXPECT_EQ("held" + std::to_string(t->valueAt(i) - 1), text);
        EXPECT_GE(n->refCount(), 1u);
        seen++;
    }
    EXPECT_EQ(seen, 40);
    delete root;
}

}  // namespace
}  // namespace tuvo::test
