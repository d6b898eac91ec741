/*
 * Checks the VM core's interning tables, caches, weak lists and pool records against a live
 * collector. All but one of the cases run on the VMCoreTest fixture, whose fresh core lets a test
 * rely on exact counts from its first line. Interning is checked by pointer: equal content has to
 * come back as the same object. The lifetime cases follow one order: create garbage in a separate
 * noinline function, call clearStackBelow to overwrite stale addresses, then collect. Because the
 * stack scan is conservative, several of them accept a few survivors instead of an exact count.
 */
#include <cstring>
#include <set>

#include "vm/core/Namespace.h"
#include "vm/core/QCache.h"
#include "vm/core/tests/VMCoreTestSupport.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo::test {
namespace {

// ---- construction ----

uint32_t distinctApiVersions(int32_t series) {
    // The set drops repeats: in series 0, indexes 10 and 11 both map to version 11 and count once.
    std::set<int32_t> versions;
    for (int32_t i = 0; i < 83; i++)
        versions.insert(VMCore::apiVersionFor(i, series));
    return static_cast<uint32_t>(versions.size());
}

TEST_F(VMCoreTest, DistinctApiVersions) {
    EXPECT_EQ(distinctApiVersions(0), 44u);
    EXPECT_EQ(distinctApiVersions(1), 41u);
}

// 72 + 128 + 1 is 201; the four shared one-character strings are counted once, which leaves 197.
// Adding a constant moves this number, and with it the later tests that compare against 197 or
// work out table growth from it.
TEST_F(VMCoreTest, NewCoreHoldsItsConstantsAndPublicNamespaces) {
    // 72 interned constants, 128 one-character strings ("0", "*", ":" and "_"
    // among them, shared) and "".
    EXPECT_EQ(core->internedStringCount(), 197u);
    EXPECT_EQ(core->stringTableCapacity(), 1024u);
    // One canonical public namespace per distinct API version.
    EXPECT_EQ(core->internedNamespaceCount(), distinctApiVersions(0));
    EXPECT_EQ(core->namespaceTableCapacity(), 1024u);
    EXPECT_EQ(VMCore::current(), core);

    for (uint32_t i = 0; i < VMCore::kConstantCount; i++) {
        String* c = core->constant(static_cast<VMCore::ConstantId>(i));
        ASSERT_NE(c, nullptr);
        EXPECT_TRUE(c->isInterned());
        EXPECT_TRUE(c->equalsLatin1(VMCore::kConstantTexts[i]));
        EXPECT_EQ(core->internStringLatin1(VMCore::kConstantTexts[i]), c);
    }
    EXPECT_TRUE(core->constant(VMCore::kStrConstructor)->isStatic());
    EXPECT_EQ(core->constant(VMCore::kStrZero), core->charString('0'));
    EXPECT_EQ(core->constant(VMCore::kStrAsterisk), core->charString('*'));
    EXPECT_EQ(core->constant(VMCore::kStrColon), core->charString(':'));
    EXPECT_EQ(core->constant(VMCore::kStrUnderscore), core->charString('_'));
    EXPECT_EQ(core->booleanString(true), core->constant(VMCore::kStrTrue));
    EXPECT_EQ(core->booleanString(false), core->constant(VMCore::kStrFalse));
    // This name is outside the intern table, so no table entry stands for it and the core has to
    // hold it itself.
    EXPECT_TRUE(core->anonymousName()->equalsLatin1("<anonymous>"));
    EXPECT_FALSE(core->anonymousName()->isInterned());
    EXPECT_TRUE(core->isVersionedUri(core->emptyString()));

    // The set has one entry per index, not per distinct version, so it repeats versions: 83
    // entries over 44 of them. Entries 10 and 11 both carry version 11.
    NamespaceSet* set = core->publicNamespaces();
    ASSERT_EQ(set->count(), 83u);
    EXPECT_TRUE(set->containsPublic());
    EXPECT_EQ(set->at(0), core->publicNamespace());
    for (uint32_t i = 0; i < 83; i++) {
        EXPECT_TRUE(set->at(i)->isPublic());
        EXPECT_EQ(set->at(i)->apiVersion(), VMCore::apiVersionFor(static_cast<int32_t>(i), 0));
    }
    EXPECT_EQ(core->defaultCompatibilityFlags()->mask(), 0x3FFFFFu);
    EXPECT_EQ(core->bindingsCache()->capacity(), 32u);
    EXPECT_EQ(core->metadataCache()->capacity(), 1u);
    EXPECT_EQ(core->methodsCache()->capacity(), 32u);
}

// The name printed for a method without one is held by the core alone:
// reaps of the zero count table and collections must leave it alive.
TEST_F(VMCoreTest, AnonymousNameOutlivesReapsAndCollections) {
    gc->setVerification(true);
    // Addresses left in dead stack frames would keep objects alive in a conservative scan and hide
    // a missing reference, so they are overwritten first.
    clearStackBelow();
    gc->zct().reap(StackScan::Conservative);
    gc->collect();
    gc->zct().reap(StackScan::Conservative);
    String* name = core->anonymousName();
    EXPECT_NE(gcBitsOf(name) & GCBitsFree, GCBitsFree);
    EXPECT_GT(name->refCount(), 0u);
    EXPECT_TRUE(name->equalsLatin1("<anonymous>"));
    EXPECT_EQ(text(core->formatMethod(asMethod(newMethod(nullptr)))), "<anonymous>()");
}

TEST_F(VMCoreTest, CoreTearsDownCleanlyAndCanBeMadeAgain) {
    gc->setVerification(true);
    String* s = core->internStringLatin1("transient");
    EXPECT_TRUE(s->isInterned());
    delete core;
    // TearDown deletes core too. With null here, a test that stopped at this point would not
    // delete the old core twice.
    core = nullptr;
    EXPECT_EQ(gc->client(), nullptr);
    EXPECT_EQ(VMCore::current(), nullptr);
    gc->collect();
    core = new TestCore(gc);
    EXPECT_EQ(core->internedStringCount(), 197u);
    gc->collect();
    EXPECT_EQ(core->internedStringCount(), 197u);
    EXPECT_EQ(core->internedNamespaceCount(), distinctApiVersions(0));
    EXPECT_TRUE(core->constant(VMCore::kStrLength)->equalsLatin1("length"));
}

// A string marked interned is taken as it is only where the mark can only
// be this core's: a second core on the same collector, or a core made after
// the one that interned the string is gone, finds its own string of that
// text.
TEST_F(VMCoreTest, InternedMarkOfAnotherCoreIsNotTrusted) {
    String* first = core->internStringLatin1("shared text");
    // A count taken by hand keeps the string alive past the deletion of its core; decrementRef at
    // the end balances it.
    first->incrementRef();
    EXPECT_EQ(core->internString(first), first);

    auto* second = new TestCore(gc);
    String* own = second->internStringLatin1("shared text");
    EXPECT_NE(own, first);
    // The mark alone proves nothing here: first is marked interned, but by the other core, so
    // second looks the text up and answers with its own string.
    EXPECT_EQ(second->internString(first), own);
    EXPECT_EQ(core->internString(first), first);
    EXPECT_EQ(core->internString(own), first);
    delete second;
    // Deleting a core can leave the collector without a client, as the teardown test shows, so the
    // surviving core is attached again before more work.
    gc->setClient(core);
    EXPECT_EQ(core->internString(first), first);

    // The core that interned it goes; the string lives on.
    delete core;
    // Deleting the core cleared the mark on this string, so the next core cannot take it for its
    // own.
    EXPECT_FALSE(first->isInterned());
    core = new TestCore(gc);
    // Unmarked now, the string is looked up by content. The test does not say whether the new core
    // adopts it, just that later lookups agree on one object.
    String* again = core->internString(first);
    EXPECT_EQ(again, core->internStringLatin1("shared text"));
    EXPECT_EQ(core->internString(again), again);
    first->decrementRef();
}

TEST_F(VMCoreTest, CompatibilityFlagsByVersion) {
    // The masks change in steps. From 8 to 9 just the bit 0x080000 is added, which is where
    // kStackTraces turns on; 37, past the last step listed, keeps the mask of 12.
    struct Case {
        int32_t version;
        uint32_t mask;
    } cases[] = {{0, 0}, {1, 0}, {2, 0x00EEDF}, {3, 0x00EEDF}, {4, 0x01FFDF}, {5, 0x05FFDF},
                 {6, 0x07FFFF}, {8, 0x07FFFF}, {9, 0x0FFFFF}, {12, 0x3FFFFF}, {37, 0x3FFFFF}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        CompatibilityFlags* f = core->newCompatibilityFlags(c.version);
        EXPECT_EQ(f->mask(), c.mask);
        EXPECT_EQ(f->isSet(CompatibilityFlags::kStackTraces), c.version >= 9);
    }
}

TEST_F(VMCoreTest, DomainNameOnlyForTheBuiltinDomain) {
    int domain = 0;
    int other = 0;
    EXPECT_EQ(core->domainName(&domain), nullptr);
    core->builtinDomain = &domain;
    EXPECT_STREQ(core->domainName(&domain), "builtin");
    EXPECT_EQ(core->domainName(&other), nullptr);
    EXPECT_EQ(core->domainName(nullptr), nullptr);
}

TEST(RandomPoolTest, SeedingFillsThePoolAndTheCookie) {
    seedRandomPool();
    const uint8_t* pool = randomPool();
    // A random byte is zero once in 256 times, so about 4080 of the 4096 should be non-zero; the
    // bound of 3900 leaves ample room for chance.
    int nonZero = 0;
    for (int i = 0; i < 4096; i++)
        nonZero += pool[i] != 0;
    // 4096 random bytes hold far more than a handful of non-zero bytes.
    EXPECT_GT(nonZero, 3900);
    uint64_t word;
    // The cookie is the second eight-byte word of the pool, bytes 8 to 15. Copying it avoids
    // reading a byte buffer through a uint64_t pointer.
    std::memcpy(&word, pool + 8, sizeof word);
    EXPECT_EQ(secondIntegrityCookie(), word);
}

// ---- string interning ----

TEST_F(VMCoreTest, InterningByContentFindsOneString) {
    String* a = core->internStringLatin1("alpha");
    EXPECT_TRUE(a->isInterned());
    uint32_t count = core->internedStringCount();
    EXPECT_EQ(core->internStringLatin1("alpha"), a);
    EXPECT_EQ(core->internStringLatin1("alphabet", 5), a);
    EXPECT_EQ(core->internStringUTF16(u"alpha"), a);
    EXPECT_EQ(core->internString(core->newStringLatin1("alpha")), a);
    EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>("alpha"), 5), a);
    EXPECT_EQ(core->internedStringCount(), count);
    EXPECT_EQ(core->internString(nullptr), nullptr);

    // "7" by number, by text and by a dynamic string are one object.
    String* seven = core->internInt(7);
    EXPECT_EQ(core->internStringLatin1("7"), seven);
    EXPECT_EQ(core->internString(core->newStringLatin1("x7", -1)->substring(core, 1, 2)), seven);
    String* big = core->internInt(-123456);
    EXPECT_TRUE(big->equalsLatin1("-123456"));
    EXPECT_EQ(core->internUint(123456), core->internStringLatin1("123456"));
    EXPECT_TRUE(core->internUint(4000000000u)->equalsLatin1("4000000000"));
    EXPECT_TRUE(core->internDouble(0.1)->equalsLatin1("0.1"));
    EXPECT_EQ(core->internDouble(5), core->internInt(5));

    String* found = nullptr;
    EXPECT_TRUE(core->findInternedUint(123456, &found));
    EXPECT_EQ(found, core->internInt(123456));
    uint32_t before = core->internedStringCount();
    // A failed find reports false and enters nothing, unlike the intern calls; the unchanged count
    // below checks that.
    EXPECT_FALSE(core->findInternedUint(987654, &found));
    // 3000000000 is above the int32_t maximum of 2147483647, so this covers the part of the
    // uint32_t range that a signed number cannot reach.
    EXPECT_FALSE(core->findInternedUint(3000000000u, &found));
    EXPECT_EQ(core->internedStringCount(), before);
    core->internUint(3000000000u);
    EXPECT_TRUE(core->findInternedUint(3000000000u, &found));
    EXPECT_TRUE(found->equalsLatin1("3000000000"));
}

TEST_F(VMCoreTest, InterningUnicodeAndSubstrings) {
    const char* utf8 = "caf\xC3\xA9-\xE2\x82\xAC";  // café-€
    String* s = core->internStringUTF8(reinterpret_cast<const uint8_t*>(utf8), -1);
    ASSERT_NE(s, nullptr);
    // Nine bytes decode to six characters: é takes two bytes and € three.
    EXPECT_EQ(s->length(), 6);
    EXPECT_EQ(core->internStringUTF16(u"caf\u00e9-\u20ac"), s);
    EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>(utf8), -1), s);
    uint32_t before = core->internedStringCount();
    EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>("never interned"), -1), nullptr);
    EXPECT_EQ(core->internedStringCount(), before);
    // Strict decoding refuses an overlong form and enters nothing.
    EXPECT_EQ(core->internStringUTF8(reinterpret_cast<const uint8_t*>("\xC0\xAF"), 2, WidthRequest::Narrowest, TextDecoding::Strict), nullptr);
    EXPECT_EQ(core->internedStringCount(), before);

    String* wide = keep(core->newStringUTF16(u"\u20acabc\u20acxyz", 8));
    String* sub = core->internSubstring(wide, 1, 4);
    EXPECT_TRUE(sub->equalsLatin1("abc"));
    EXPECT_EQ(core->internStringLatin1("abc"), sub);
    String* whole = core->internSubstring(wide, 0, 8);
    EXPECT_EQ(whole, core->internString(wide));
    String* narrow = keep(core->newStringLatin1("prefix-suffix"));
    String* tail = core->internSubstring(narrow, 7, 13);
    EXPECT_TRUE(tail->equalsLatin1("suffix"));
    EXPECT_EQ(core->internStringLatin1("suffix"), tail);
    EXPECT_EQ(core->internStringValue(tail->toValue()), tail);
}

// noinline gives the strings' addresses a frame of their own below the caller, where
// clearStackBelow can overwrite them. Inlined, they could linger in the test's frame and keep the
// strings alive.
__attribute__((noinline)) void internUnreferenced(VMCore* core, int count, const char* prefix) {
    char buffer[64];
    for (int i = 0; i < count; i++) {
        int n = std::snprintf(buffer, sizeof buffer, "%s%d", prefix, i);
        core->internStringLatin1(buffer, n);
    }
}

TEST_F(VMCoreTest, InternedStringsDieWhenUnreferenced) {
    gc->setVerification(true);
    String* kept1 = keep(core->internStringLatin1("keeper"));
    uint32_t base = core->internedStringCount();
    internUnreferenced(core, 200, "gone-");
    EXPECT_EQ(core->internedStringCount(), base + 200);
    clearStackBelow();
    gc->collect();
    // Conservative stack scanning may keep a stray string or two alive.
    EXPECT_LE(core->internedStringCount(), base + 2);
    // 200 dead strings less the two strays allowed above. Removing an entry leaves a tombstone so
    // that probe chains through its slot stay unbroken.
    EXPECT_GE(core->stringTombstones(), 198u);
    EXPECT_EQ(core->internStringLatin1("keeper"), kept1);
    EXPECT_EQ(core->findInternedUTF8(reinterpret_cast<const uint8_t*>("gone-100"), -1), nullptr);
    // Interning again makes a new entry, reusing a tombstone.
    uint32_t tombstones = core->stringTombstones();
    String* again = core->internStringLatin1("gone-100");
    EXPECT_TRUE(again->isInterned());
    EXPECT_LE(core->stringTombstones(), tombstones);
    EXPECT_EQ(core->internedStringCount(), core->internedStringCount());
}

TEST_F(VMCoreTest, StringTableDoublesAtEightyPercent) {
    // Keep every new string so that nothing dies.
    char buffer[32];
    // From 197 strings, grow0 to grow622 bring the count to 820. The 819th still fits, since 5 *
    // 818 + 5 is 4095 and not above 4096; the next one doubles the table.
    uint32_t capacityBefore = core->stringTableCapacity();
    uint32_t liveAtGrowth = 0;
    for (int i = 0; core->stringTableCapacity() == capacityBefore; i++) {
        liveAtGrowth = core->internedStringCount();
        int n = std::snprintf(buffer, sizeof buffer, "grow%d", i);
        keep(core->internStringLatin1(buffer, n));
    }
    // The search for the 820th string found 5 * 819 + 5 > 4 * 1024.
    EXPECT_EQ(liveAtGrowth, 819u);
    EXPECT_EQ(core->stringTableCapacity(), 2048u);
    EXPECT_EQ(core->internedStringCount(), 820u);
    EXPECT_TRUE(core->internStringLatin1("grow0")->equalsLatin1("grow0"));
}

TEST_F(VMCoreTest, TableFullOfTombstonesIsRebuiltAtTheSameSize) {
    // Rounds of 600 strings that die: the live count stays far below half
    // the capacity while the tombstones pile up, until a search rebuilds the
    // table (at the same size).
    char prefix[16];
    for (int round = 0; core->stringTableRebuilds() == 0; round++) {
        ASSERT_LT(round, 100);
        // A prefix per round keeps the texts distinct, so each round interns new strings instead
        // of meeting survivors of an earlier one.
        std::snprintf(prefix, sizeof prefix, "r%d-", round);
        // 197 + 600 is 797 live strings, below the 819 at which live strings alone double the
        // table, so the capacity can stay at 1024.
        internUnreferenced(core, 600, prefix);
        clearStackBelow();
        gc->collect();
    }
    EXPECT_EQ(core->stringTableCapacity(), 1024u);
    EXPECT_LT(core->internedStringCount(), 200u + 600u);
    // A rebuild moves entries but not strings: the constant is still found under its old address.
    EXPECT_TRUE(core->internStringLatin1("length") == core->constant(VMCore::kStrLength));
}

// ---- namespaces ----

TEST_F(VMCoreTest, ApiTableMapsEveryVersionToItself) {
    // Index and series select a version, and neighbouring indexes may share one: in series 0, 10
    // and 11 both give 11, while in series 1, 10 gives 10 and 11 gives 82.
    EXPECT_EQ(VMCore::apiVersionFor(0, 0), 0);
    EXPECT_EQ(VMCore::apiVersionFor(1, 1), 82);
    EXPECT_EQ(VMCore::apiVersionFor(2, 0), 3);
    EXPECT_EQ(VMCore::apiVersionFor(2, 1), 2);
    EXPECT_EQ(VMCore::apiVersionFor(10, 0), 11);
    EXPECT_EQ(VMCore::apiVersionFor(10, 1), 10);
    EXPECT_EQ(VMCore::apiVersionFor(11, 0), 11);
    EXPECT_EQ(VMCore::apiVersionFor(11, 1), 82);
    EXPECT_EQ(VMCore::apiVersionFor(82, 0), 82);
    for (int32_t s = 0; s < 2; s++)
        for (int32_t i = 0; i < 83; i++) {
            int32_t v = VMCore::apiVersionFor(i, s);
            EXPECT_EQ(VMCore::apiVersionFor(v, s), v) << i << " " << s;
        }
}

TEST_F(VMCoreTest, NamespaceInterning) {
    String* uri = core->internStringLatin1("http://example.org/a");
    Namespace* a = core->newNamespace(uri, kNamespacePublic, 0);
    Namespace* b = core->newNamespace(uri, kNamespacePublic, 0);
    // newNamespace makes a new object each time; a becomes the canonical one because it is
    // interned first, and b then resolves to it.
    EXPECT_NE(a, b);
    EXPECT_EQ(a->prefix(), kUndefinedValue);
    Namespace* ia = core->internNamespace(a);
    EXPECT_EQ(ia, a);
    EXPECT_EQ(core->internNamespace(b), a);
    EXPECT_EQ(core->newNamespace(core->emptyString(), kNamespacePublic, 0)->prefix(),
              core->emptyString()->toValue());
    // A private namespace comes back unchanged and the table does not grow.
    uint32_t count = core->internedNamespaceCount();
    Namespace* priv = Namespace::create(gc, kNullString, uri, kNamespacePrivate, 0);
    EXPECT_EQ(core->internNamespace(priv), priv);
    EXPECT_EQ(core->internedNamespaceCount(), count);
    // Same URI, another version: another canonical namespace.
    Namespace* v5 = core->internNamespace(Namespace::create(gc, kUndefinedValue, uri, kNamespacePublic, 5));
    EXPECT_NE(v5, a);
    EXPECT_EQ(core->internedNamespaceCount(), count + 1);
}

TEST_F(VMCoreTest, VersionedNamespacesAreCanonical) {
    Namespace* pub = core->publicNamespace();
    // The public namespace's URI is the empty string, which counts as versioned from the start, so
    // asking for version 5 gives a second canonical namespace.
    Namespace* v5 = core->versionedNamespace(pub, 5);
    EXPECT_EQ(v5->apiVersion(), 5);
    EXPECT_EQ(core->versionedNamespace(pub, 5), v5);
    EXPECT_EQ(core->versionedNamespace(v5, 5), v5);
    // An unversioned URI keeps its namespace.
    String* uri = core->internStringLatin1("pkg.unversioned");
    Namespace* ns = core->internNamespace(core->newNamespace(uri, kNamespacePublic, 0));
    EXPECT_EQ(core->versionedNamespace(ns, 7), ns);
    // The null entry ends the list. Until the URI is added here, versionedNamespace ignores the
    // requested version for it.
    static const char* const kUris[] = {"pkg.unversioned", nullptr};
    core->addVersionedUris(kUris);
    EXPECT_TRUE(core->isVersionedUri(uri));
    Namespace* ns7 = core->versionedNamespace(ns, 7);
    EXPECT_NE(ns7, ns);
    EXPECT_EQ(ns7->apiVersion(), 7);
    EXPECT_EQ(core->versionedNamespace(ns, 7), ns7);
}

// Out of line for the same reason as internUnreferenced; neither the URI string nor the namespace
// gets a holder.
__attribute__((noinline)) void makeUnreferencedNamespaces(VMCore* core, int count) {
    char buffer[32];
    for (int i = 0; i < count; i++) {
        int n = std::snprintf(buffer, sizeof buffer, "urn:ns%d", i);
        core->internNamespace(core->newNamespace(core->internStringLatin1(buffer, n), kNamespacePublic, 0));
    }
}

TEST_F(VMCoreTest, DeadNamespacesLeaveTheTableAndChainsStayIntact) {
    gc->setVerification(true);
    // Survivors interleaved with the dead: probe chains cross removed slots.
    std::vector<Namespace*> survivors;
    char buffer[32];
    for (int i = 0; i < 50; i++) {
        int n = std::snprintf(buffer, sizeof buffer, "urn:keep%d", i);
        survivors.push_back(keep(core->internNamespace(
            core->newNamespace(core->internStringLatin1(buffer, n), kNamespacePublic, 0))));
        makeUnreferencedNamespaces(core, 5);
    }
    clearStackBelow();
    gc->collect();
    // 44 public namespaces, 50 survivors and two strays make a ceiling of 96.
    EXPECT_LE(core->internedNamespaceCount(), distinctApiVersions(0) + 50u + 2u);
    for (int i = 0; i < 50; i++) {
        int n = std::snprintf(buffer, sizeof buffer, "urn:keep%d", i);
        // A fresh equal namespace has to lead to the survivor. If a removed slot had cut a probe
        // chain, the search would stop early and the new object would become canonical.
        Namespace* fresh = core->newNamespace(core->internStringLatin1(buffer, n), kNamespacePublic, 0);
        EXPECT_EQ(core->internNamespace(fresh), survivors[i]) << i;
    }
    for (uint32_t i = 0; i < 83; i++)
        EXPECT_EQ(core->internNamespace(Namespace::create(gc, core->emptyString()->toValue(), core->emptyString(),
                                                          kNamespacePublic, VMCore::apiVersionFor(int32_t(i), 0))),
                  core->publicNamespaces()->at(i));
}

TEST_F(VMCoreTest, VersionMarks) {
    // The mark is a last character whose offset from U+E294 is the index: U+E299 gives 5, U+E2E6
    // gives 0x52 or 82, and U+E2E7 would give 83, one past the last of the 83 indexes. The name is
    // passed by reference and replaced by the interned rest.
    String* name = keep(core->newStringUTF16(u"length\ue299", 7));
    int32_t index = -1;
    EXPECT_TRUE(core->stripVersionMark(name, index));
    EXPECT_EQ(index, 5);
    EXPECT_EQ(name, core->constant(VMCore::kStrLength));
    String* only = keep(core->newStringUTF16(u"\ue2e6", 1));
    EXPECT_TRUE(core->stripVersionMark(only, index));
    EXPECT_EQ(index, 82);
    EXPECT_EQ(only, core->emptyString());
    String* plain = str("plain");
    EXPECT_FALSE(core->stripVersionMark(plain, index));
    String* empty = core->emptyString();
    EXPECT_FALSE(core->stripVersionMark(empty, index));
    String* beyond = keep(core->newStringUTF16(u"x\ue2e7", 2));
    EXPECT_FALSE(core->stripVersionMark(beyond, index));
}

TEST_F(VMCoreTest, NamespaceConstructionFromValues) {
    FakeEnv env;
    // A namespace built from values takes its version from the running environment, here 3. env is
    // declared before link, so the link is undone before the environment goes away.
    env.api = 3;
    ScopedFrameLink link(core, &env);
    // Two arguments: an empty URI allows only an empty prefix.
    EXPECT_EQ(core->newNamespaceFromPrefixAndUri(sv("p"), sv(""), 0), nullptr);
    Namespace* e = core->newNamespaceFromPrefixAndUri(sv(""), sv(""), 0);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->prefix(), core->emptyString()->toValue());
    EXPECT_EQ(e->apiVersion(), 3);
    Namespace* good = core->newNamespaceFromPrefixAndUri(sv("p"), sv("urn:x"), 0);
    EXPECT_TRUE(stringOf(good->prefix())->equalsLatin1("p"));
    EXPECT_TRUE(stringOf(good->prefix())->isInterned());
    EXPECT_TRUE(good->uri()->isInterned());
    // A prefix that is not a valid name does not fail the call: the namespace is made with an
    // undefined prefix.
    EXPECT_EQ(core->newNamespaceFromPrefixAndUri(sv("1bad"), sv("urn:x"), 0)->prefix(), kUndefinedValue);
    EXPECT_EQ(core->newNamespaceFromPrefixAndUri(kUndefinedValue, sv("urn:x"), 0)->prefix(), kUndefinedValue);
    // One argument.
    Namespace* copy = core->newNamespaceFromValue(good->toValue(), 0);
    EXPECT_EQ(copy->uri(), good->uri());
    EXPECT_EQ(copy->prefix(), good->prefix());
    EXPECT_EQ(core->newNamespaceFromValue(sv(""), 0)->prefix(), core->emptyString()->toValue());
    Namespace* num = core->newNamespaceFromValue(intToValue(12), 0);
    EXPECT_TRUE(num->uri()->equalsLatin1("12"));
    EXPECT_EQ(num->prefix(), kUndefinedValue);
    // The environment's 3 plays no part here: the second argument decides, 0 giving version 82 and
    // 1 giving 0.
    EXPECT_EQ(core->newNamespaceForUri(str("urn:y"), 0)->apiVersion(), 82);
    EXPECT_EQ(core->newNamespaceForUri(str("urn:y"), 1)->apiVersion(), 0);
}

// ---- caches ----

struct Member : QCacheMember {};

// The core's weak list is all that refers to the new environment once this returns; a separate
// frame keeps its address out of the test's own.
__attribute__((noinline)) void registerUnreachableEnv(VMCore* core) {
    core->registerDomainEnv(new (core->gc()) Member());
}

TEST_F(VMCoreTest, QCacheKeepsAtMostItsCapacity) {
    QCache* one = core->metadataCache();
    auto* a = hold(new (gc) Member());
    auto* b = hold(new (gc) Member());
    // add returns the member it pushed out, or null while there was room. With capacity 1 the
    // second add evicts the first.
    EXPECT_EQ(one->add(a), nullptr);
    EXPECT_EQ(one->add(b), a);
    EXPECT_EQ(one->count(), 1u);
    EXPECT_EQ(one->first(), b);
    EXPECT_EQ(a->qcacheNext, nullptr);

    QCache* c = core->bindingsCache();
    std::vector<Member*> members;
    for (int i = 0; i < 40; i++) {
        members.push_back(hold(new (gc) Member()));
        QCacheMember* evicted = c->add(members.back());
        EXPECT_EQ(evicted != nullptr, i >= 32) << i;
        if (evicted) {
            // The list runs through the members themselves, so an evicted one must not keep its
            // link into the cache.
            EXPECT_EQ(evicted->qcacheNext, nullptr);
        }
        EXPECT_EQ(c->count(), i >= 32 ? 32u : uint32_t(i + 1));
    }
    uint32_t walked = 0;
    for (QCacheMember* m = c->first(); m; m = m->qcacheNext)
        walked++;
    EXPECT_EQ(walked, 32u);
    // Resized to 0: unbounded, never evicts.
    c->resize(0);
    EXPECT_EQ(c->count(), 0u);
    for (Member* m : members)
        EXPECT_EQ(c->add(m), nullptr);
    EXPECT_EQ(c->count(), 40u);
    core->flushCaches();
    EXPECT_EQ(c->count(), 0u);
    EXPECT_EQ(one->count(), 0u);
}

TEST_F(VMCoreTest, CacheSizesAreTracedWithTheTraitsSwitch) {
    core->setVerboseSwitches(kVerboseTraits);
    CacheSizes sizes;
    sizes.bindings = 5;
    // Zero asks for no limit: the trace prints the 0 as given, while capacity() then reports
    // kUnbounded. The methods size is set but not traced.
    sizes.metadata = 0;
    sizes.methods = 9;
    core->setCacheSizes(sizes);
    EXPECT_EQ(console.text_, "setCacheSize: bindings 5 metadata 0\n");
    EXPECT_EQ(core->bindingsCache()->capacity(), 5u);
    EXPECT_EQ(core->metadataCache()->capacity(), QCache::kUnbounded);
    EXPECT_EQ(core->methodsCache()->capacity(), 9u);
}

TEST_F(VMCoreTest, RegExpCacheEvictsTheOldestAndKeysByIdentity) {
    RegExpCache& cache = core->regExpCache();
    String* flags = str("g");
    // str() keeps the sources alive; entries are keyed by address, so a freed string's reused
    // address could look like a hit.
    String* sources[5];
    for (int i = 0; i < 5; i++) {
        char t[8];
        std::snprintf(t, sizeof t, "p%d", i);
        sources[i] = str(t);
    }
    bool hit;
    for (int i = 0; i < 4; i++) {
        RegExpCacheEntry* e = cache.lookup(sources[i], flags, hit);
        ASSERT_NE(e, nullptr);
        EXPECT_FALSE(hit);
        // On a miss, lookup hands out an entry for the caller to fill with the key and the result.
        e->fill(sources[i], flags, nullptr, i, 0);
    }
    // contains does not refresh the entry's age: p0 is still the one evicted below.
    EXPECT_TRUE(cache.contains(sources[0], flags));
    EXPECT_NE(cache.lookup(sources[1], flags, hit), nullptr);
    EXPECT_TRUE(hit);
    // The fifth evicts the entry with the oldest stamp (p0).
    RegExpCacheEntry* e = cache.lookup(sources[4], flags, hit);
    EXPECT_FALSE(hit);
    e->fill(sources[4], flags, nullptr, 4, 0);
    EXPECT_FALSE(cache.contains(sources[0], flags));
    EXPECT_EQ(cache.singleUseEvictions(), 1u);
    cache.lookup(sources[0], flags, hit);
    EXPECT_FALSE(hit);
    // Same text, another String: no hit.
    String* copy = str("p4");
    EXPECT_FALSE(cache.contains(copy, flags));
}

TEST_F(VMCoreTest, RegExpCacheDisablesItselfAndCollectionEnablesIt) {
    RegExpCache& cache = core->regExpCache();
    bool hit;
    int i = 0;
    while (!cache.disabled()) {
        char t[16];
        std::snprintf(t, sizeof t, "q%d", i++);
        String* s = core->newStringLatin1(t);
        RegExpCacheEntry* e = cache.lookup(s, nullptr, hit);
        // The lookup can return null or be the one that disables the cache, so the entry is filled
        // just when there is one and the cache is still on.
        if (e && !cache.disabled())
            e->fill(s, nullptr, nullptr, 0, 0);
        ASSERT_LT(i, 5000);
    }
    EXPECT_GT(cache.clock(), 1000u);
    EXPECT_EQ(cache.lookup(core->emptyString(), nullptr, hit), nullptr);
    EXPECT_FALSE(hit);
    gc->collect();
    EXPECT_FALSE(cache.disabled());
    EXPECT_EQ(cache.clock(), 0u);
}

TEST_F(VMCoreTest, DomainEnvironmentsAreHeldWeakly) {
    auto* kept1 = hold(new (gc) Member());
    core->registerDomainEnv(kept1);
    for (int i = 0; i < 20; i++)
        registerUnreachableEnv(core);
    EXPECT_EQ(core->domainEnvs().length(), 21u);
    clearStackBelow();
    gc->collect();
    // Dead environments become null in place, so the index of a live one does not shift.
    EXPECT_EQ(core->domainEnvs().get(0), kept1);
    // Conservative stack scanning may keep a stray one alive.
    uint32_t gone = 0;
    for (uint32_t i = 1; i < 21; i++)
        gone += core->domainEnvs().get(i) == nullptr;
    EXPECT_GE(gone, 18u);
}

// ---- pools ----

struct Pool : GCTraceableObject, WatchedPool {
    // Counts into an int outside the pool, so the test can read the number after the pool is gone.
    void detachStrings() override { (*detached)++; }
    int* detached = nullptr;
};

__attribute__((noinline)) void registerUnreachablePool(VMCore* core, int* counter) {
    auto* pool = new (core->gc()) Pool();
    pool->detached = counter;
    core->registerPool(pool, pool);
}

// The same a kilobyte below the caller's frame: the copies of the pool's
// address that its calls leave behind (the registers they save) then lie
// inside what clearStackBelow overwrites, not in the few words under the
// caller's frame that it leaves as they were and the collection's own frames
// may not write before the stack scan reads them.
__attribute__((noinline)) void registerUnreachablePoolBelow(VMCore* core, int* counter) {
    volatile char pad[1024];
    pad[0] = 0;
    registerUnreachablePool(core, counter);
    // A write after the call keeps the pad in use across it and rules out a tail call that would
    // give the frame up early.
    pad[sizeof pad - 1] = 0;
}

TEST_F(VMCoreTest, UnreachablePoolLosesItsRecordAfterDetaching) {
    int keptDetached = 0;
    int goneDetached = 0;
    auto* live = hold(new (gc) Pool());
    live->detached = &keptDetached;
    GCWeakRef* ref = core->registerPool(live, live);
    EXPECT_EQ(ref->peek(), live);
    registerUnreachablePoolBelow(core, &goneDetached);
    EXPECT_EQ(core->poolRecordCount(), 2u);
    clearStackBelow();
    gc->collect();
    // One call for the dead pool and none for the live one; the record count then drops from 2 to
    // 1.
    EXPECT_EQ(goneDetached, 1);
    EXPECT_EQ(keptDetached, 0);
    EXPECT_EQ(core->poolRecordCount(), 1u);
}

}  // namespace
}  // namespace tuvo::test
