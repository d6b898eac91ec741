/*
 * Exercises the VM core's namespaces, namespace sets and multinames: their fields and equality,
 * how they print, how they match, and how they count references. The fixture makes its strings
 * through one lookup and its namespaces mostly through one helper, so results can be compared by
 * pointer. The tests combine these objects into Multiname values, which are then printed into a
 * text buffer or matched against one another. The last test stores multinames in a collected
 * object and follows the reference counts of the namespace and the string as the stored value
 * changes.
 */
#include "vm/core/Namespace.h"
#include "vm/core/TextWriter.h"
#include "vm/core/tests/CoreTestSupport.h"

namespace tuvo::test {
namespace {

class NamespaceTest : public CoreTest {
protected:
    // Names and URIs are interned in the VM; here each distinct text is made
    // once, so equal texts are the same object.
    String* intern(const char* text) {
        // A linear search is enough for the few texts of a test. It is what makes equal texts one
        // object, and the pointer comparisons below depend on that.
        for (String* s : interned)
            if (s->equalsLatin1(text))
                return s;
        // The keeper holds one counted reference, which is why a new string starts with a count of
        // 1 in FieldsAndKinds.
        String* s = keep(latin1(text));
        // The flag only marks the string; its uniqueness comes from the search above, so a string
        // flagged elsewhere without that search could have a twin.
        s->setInterned();
        interned.push_back(s);
        return s;
    }
    // Runs create on each call instead of looking for an earlier namespace. Two calls for a
    // private namespace therefore give two unequal ones, even with the same URI.
    Namespace* ns(const char* uri, NamespaceKind kind = kNamespacePublic, int32_t api = 0) {
        // A private namespace gets the null string as its prefix, the other kinds get undefined,
        // which hasPrefix reports as having no prefix.
        ScriptValue prefix = kind == kNamespacePrivate ? kNullString : kUndefinedValue;
        return keep(Namespace::create(gc, prefix, intern(uri), kind, api));
    }
    // Each call has a buffer of its own, so texts do not run together, and the result is copied
    // into a std::string before that buffer goes away.
    std::string print(const Multiname& m, Multiname::Printed part = Multiname::Printed::Whole) {
        TextBuffer buffer(gc);
        TextWriter writer(&buffer);
        m.print(writer, part);
        return buffer.text();
    }
    // The set is created at its final size and then filled slot by slot. List order is kept and
    // can be seen from outside, both in the printed text and through namespaceAt.
    NamespaceSet* setOf(std::initializer_list<Namespace*> members) {
        NamespaceSet* set = NamespaceSet::create(gc, static_cast<uint32_t>(members.size()));
        uint32_t i = 0;
        for (Namespace* m : members)
            set->setAt(i++, m);
        return set;
    }

    // Plain pointers that add no reference; the keeper is what holds the strings. A counted entry
    // here would shift the counts that the tests expect.
    std::vector<String*> interned;
};

TEST_F(NamespaceTest, FieldsAndKinds) {
    Namespace* u = ns("u", kNamespaceProtected, 7);
    EXPECT_EQ(u->kind(), kNamespaceProtected);
    EXPECT_EQ(u->uri(), intern("u"));
    // The word is the string's address with the lowest bit set, so an address of 0x1000 would be
    // stored as 0x1001. It must not be used as a pointer before that bit is removed.
    EXPECT_EQ(u->uriWord(), reinterpret_cast<uintptr_t>(intern("u")) | 1);
    EXPECT_EQ(u->apiVersion(), 7);
    // The low three bits of a value hold its type tag.
    EXPECT_EQ(u->toValue() & 7, kTagNamespace);
    // Being public takes both an empty URI and the public kind; the next two checks each take one
    // of the two away.
    EXPECT_TRUE(ns("")->isPublic());
    EXPECT_FALSE(ns("", kNamespacePackageInternal)->isPublic());
    EXPECT_FALSE(ns("u")->isPublic());
    // This text is used nowhere else in the test, so its count starts from the keeper alone.
    String* fresh = intern("fresh");
    EXPECT_EQ(fresh->refCount(), 1u);  // the keeper
    ns("fresh");
    EXPECT_EQ(fresh->refCount(), 2u);  // and the namespace
    // Another kind with the same URI still holds its own reference to the string: one for the
    // keeper and two for the namespaces make 3.
    ns("fresh", kNamespaceProtected);
    EXPECT_EQ(fresh->refCount(), 3u);
    // Two ABC bytes, 0x08 and 0x16, share kind 0. The last row, 0x07, is a multiname kind in
    // BindingNamesAndAbcKinds and not a namespace kind, so it gives -1.
    struct {
        uint8_t abc;
        int kind;
    } kinds[] = {{0x08, 0}, {0x16, 0}, {0x18, 1}, {0x17, 2}, {0x05, 3}, {0x19, 4}, {0x1A, 5}, {0x07, -1}};
    for (auto k : kinds)
        EXPECT_EQ(Namespace::kindFromAbc(k.abc), k.kind) << int(k.abc);
    EXPECT_STREQ(Namespace::kindWord(kNamespaceStaticProtected), "staticprotected");
    EXPECT_STREQ(Namespace::kindWord(kNamespacePackageInternal), "internal");
}

TEST_F(NamespaceTest, Equality) {
    // Private namespaces are equal only by identity: same URI and kind, yet two objects differ,
    // while the same object compared with itself is equal.
    EXPECT_FALSE(Namespace::equals(ns("u", kNamespacePrivate), ns("u", kNamespacePrivate)));
    Namespace* priv = ns("u", kNamespacePrivate);
    EXPECT_TRUE(Namespace::equals(priv, priv));
    // Equality takes the API version into account, whereas Multiname::matches ignores it, as the
    // Matching test shows. The two cannot replace each other.
    EXPECT_FALSE(Namespace::equals(ns("u", kNamespacePublic, 1), ns("u", kNamespacePublic, 2)));
    EXPECT_TRUE(Namespace::equals(ns("u", kNamespacePublic, 1), ns("u", kNamespacePublic, 1)));
    EXPECT_FALSE(Namespace::equals(ns("u", kNamespacePublic), ns("u", kNamespaceProtected)));
    EXPECT_FALSE(Namespace::equals(ns("u"), ns("v")));
    // The prefix is not compared.
    Namespace* withPrefix = keep(Namespace::create(gc, intern("p")->toValue(), intern("u"), kNamespacePublic, 0));
    EXPECT_TRUE(Namespace::equals(withPrefix, ns("u")));
    EXPECT_TRUE(withPrefix->hasPrefix());
    EXPECT_FALSE(ns("u")->hasPrefix());
    // An empty prefix string counts as no prefix, just like undefined.
    Namespace* emptyPrefix = keep(Namespace::create(gc, intern("")->toValue(), intern("u"), kNamespacePublic, 0));
    EXPECT_FALSE(emptyPrefix->hasPrefix());
}

TEST_F(NamespaceTest, EnumerationAndSizes) {
    Namespace* u = keep(Namespace::create(gc, intern("p")->toValue(), intern("uri:x"), kNamespacePublic, 0));
    // Index 0 both starts and ends the enumeration: 0 leads to 1 (uri), 1 to 2 (prefix), and 2
    // back to 0. A loop over the names has to stop at 0.
    EXPECT_EQ(Namespace::nextNameIndex(0), 1);
    EXPECT_EQ(Namespace::nextNameIndex(1), 2);
    EXPECT_EQ(Namespace::nextNameIndex(2), 0);
    EXPECT_TRUE(stringOf(Namespace::nameAt(core.get(), 1))->equalsLatin1("uri"));
    EXPECT_TRUE(stringOf(Namespace::nameAt(core.get(), 2))->equalsLatin1("prefix"));
    // Past the last name the result is the null string, while valueAt answers index 0 with
    // undefined.
    EXPECT_EQ(Namespace::nameAt(core.get(), 3), kNullString);
    EXPECT_EQ(u->valueAt(1), intern("uri:x")->toValue());
    EXPECT_EQ(u->valueAt(2), intern("p")->toValue());
    EXPECT_EQ(u->valueAt(0), kUndefinedValue);
    // The total adds the prefix and URI strings to the namespace's own bytes, so a string shared
    // by two namespaces is included in the total of both.
    EXPECT_EQ(u->totalBytes(), u->bytesUsed() + intern("p")->bytesUsed() + intern("uri:x")->bytesUsed());
}

TEST_F(NamespaceTest, SetsTrackPublicMembers) {
    // The public member comes second, so looking at the first member alone would give the wrong
    // answer.
    NamespaceSet* set = setOf({ns("a"), ns("")});
    EXPECT_EQ(set->count(), 2u);
    EXPECT_TRUE(set->containsPublic());
    EXPECT_FALSE(setOf({ns("a"), ns("b")})->containsPublic());
    EXPECT_TRUE(NamespaceSet::single(gc, ns(""))->containsPublic());
    EXPECT_FALSE(NamespaceSet::single(gc, ns("x"))->containsPublic());
    EXPECT_EQ(NamespaceSet::create(gc, 0)->count(), 0u);
}

TEST_F(NamespaceTest, Printing) {
    Namespace* pub = ns("");
    Namespace* u = ns("u");
    String* x = intern("x");
    NamespaceSet* set = setOf({pub, u});
    // Neither a name nor a namespace known only at run time has a value here, and each prints as
    // "[]". The flags alone set them apart from a missing name or namespace, which prints as "*".
    Multiname rtName;
    rtName.flags = Multiname::kRuntimeName | Multiname::kQualified;
    rtName.ns = u;
    Multiname rtns;
    rtns.flags = Multiname::kRuntimeNamespace | Multiname::kQualified;
    rtns.name = x;
    // With nothing set, a Multiname stands for any name in any namespace and prints as "*::*".
    Multiname anyAny;
    Multiname anyNs;
    anyNs.name = x;
    constexpr Multiname::Printed kWhole = Multiname::Printed::Whole;
    constexpr Multiname::Printed kNameOfSet = Multiname::Printed::NameOfSet;
    constexpr Multiname::Printed kMembersOfSet = Multiname::Printed::MembersOfSet;
    struct Case {
        Multiname m;
        Multiname::Printed part;
        const char* text;
    } cases[] = {
        {Multiname(pub, x), kWhole, "x"},
        {Multiname(u, x), kWhole, "u::x"},
        {Multiname(u, x, NameKind::Attribute), kWhole, "u::@x"},
        {Multiname(pub, x, NameKind::Attribute), kWhole, "@x"},
        {Multiname(set, x), kWhole, "{public,u}::x"},
        {Multiname(set, x), kNameOfSet, "x"},
        {Multiname(set, x), kMembersOfSet, "public,u"},
        {Multiname(set, x, NameKind::Attribute), kWhole, "@{public,u}::x"},
        {rtName, kWhole, "u::[]"},
        {rtns, kWhole, "[]::x"},
        {anyAny, kWhole, "*::*"},
        {anyNs, kWhole, "*::x"},
        {Multiname(u, nullptr), kWhole, "u::*"},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The trace carries the row's index, because several rows share the same name and
        // namespaces.
        SCOPED_TRACE(i++);
        EXPECT_EQ(print(c.m, c.part), c.text);
    }
    // A set flagged qualified with one member prints as that namespace.
    Multiname one(NamespaceSet::single(gc, u), x);
    one.flags |= Multiname::kQualified;
    EXPECT_EQ(print(one), "u::x");
    TextBuffer buffer(gc);
    TextWriter writer(&buffer);
    // A null set prints as the word null, and a namespace written on its own is just its URI, with
    // no "::" after it.
    writer.writeNamespaceSet(set).writeChar(' ').writeNamespaceSet(nullptr).writeChar(' ').writeNamespace(u);
    EXPECT_STREQ(buffer.text(), "{public,u} null u");
}

TEST_F(NamespaceTest, Matching) {
    Namespace* u = ns("u");
    Namespace* v = ns("v");
    Namespace* uProtected = ns("u", kNamespaceProtected);
    Namespace* uOtherVersion = ns("u", kNamespacePublic, 9);
    String* x = intern("x");
    String* y = intern("y");
    Multiname anyName;  // unqualified, any name, any namespace
    Multiname anyNameAttr;
    anyNameAttr.flags = Multiname::kAttribute;
    Multiname anyNamespace;
    anyNamespace.name = x;
    Multiname qx(u, x);
    Multiname qxAttr(u, x, NameKind::Attribute);
    // A set with no members is not the same as having no namespace: it matches nothing, while a
    // missing namespace matches any.
    Multiname inSet(NamespaceSet::create(gc, 0), x);
    // Here u comes second, so the match with qu has to go past the first member, and
    // namespaceAt(1) below is u.
    NamespaceSet* uv = setOf({v, u});
    Multiname setName(uv, x);
    // m is the pattern and q the name tested against it. A null q is matched only by the pattern
    // that leaves both name and namespace open.
    struct Case {
        const Multiname* m;
        const Multiname* q;
        bool matches;
    };
    // qu has the same parts as qx but is a separate Multiname, so that row compares contents and
    // not addresses.
    Multiname qu(u, x), qv(v, x), quy(u, y), quProt(uProtected, x), quVersion(uOtherVersion, x);
    Case cases[] = {
        {&anyName, nullptr, true},
        {&anyName, &qx, true},
        {&anyName, &qxAttr, false},       // attribute flags differ
        {&anyNameAttr, &qxAttr, true},
        {&anyNamespace, nullptr, false},
        {&anyNamespace, &qu, true},
        {&anyNamespace, &quy, false},
        {&qx, &qu, true},
        {&qx, &qv, false},
        {&qx, &quProt, false},            // same URI, another kind
        {&qx, &quVersion, true},          // API versions are not considered
        {&qx, &qxAttr, false},
        {&setName, &qv, true},
        {&setName, &qu, true},
        {&setName, &quy, false},
        {&inSet, &qu, false},             // empty set
    };
    int i = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(i++);
        EXPECT_EQ(c.m->matches(c.q), c.matches);
    }
    EXPECT_EQ(setName.namespaceAt(1), u);
    EXPECT_EQ(setName.namespaceCount(), 2u);
    // A multiname with a single namespace answers namespaceAt(0) too, so callers can loop over
    // either form in the same way.
    EXPECT_EQ(qx.namespaceAt(0), u);
}

TEST_F(NamespaceTest, BindingNamesAndAbcKinds) {
    // The mode decides whether a protected namespace is written out: "p::x" with EveryNonPublic,
    // but plain "x" with PackageKindOnly.
    auto traits = [&](Namespace* n, NameKind kind, PrefixedNamespaces prefixed) {
        TextBuffer buffer(gc);
        TextWriter writer(&buffer);
        printTraitsBindingName(writer, n, intern("x"), kind, prefixed);
        return std::string(buffer.text());
    };
    // The pool form takes no mode, and for these namespaces it agrees with PackageKindOnly: u is
    // written, the protected one is not.
    auto pool = [&](Namespace* n) {
        TextBuffer buffer(gc);
        TextWriter writer(&buffer);
        printPoolBindingName(writer, n, intern("x"));
        return std::string(buffer.text());
    };
    Namespace* pub = ns("");
    Namespace* u = ns("u");
    Namespace* prot = ns("p", kNamespaceProtected);
    EXPECT_EQ(traits(pub, NameKind::Attribute, PrefixedNamespaces::EveryNonPublic), "x");  // a public name never gets "@"
    EXPECT_EQ(traits(u, NameKind::Attribute, PrefixedNamespaces::EveryNonPublic), "@u::x");
    EXPECT_EQ(traits(u, NameKind::Element, PrefixedNamespaces::EveryNonPublic), "u::x");
    EXPECT_EQ(traits(prot, NameKind::Element, PrefixedNamespaces::EveryNonPublic), "p::x");
    EXPECT_EQ(traits(prot, NameKind::Element, PrefixedNamespaces::PackageKindOnly), "x");
    EXPECT_EQ(pool(u), "u::x");
    EXPECT_EQ(pool(prot), "x");
    EXPECT_EQ(pool(pub), "x");
    // The flags combine bit by bit. Each "@" word has the flags of its plain word plus 1, and
    // "rtqnamelate" is 0x0E, the 0x06 of "rtqname" with 0x08 added.
    struct {
        uint8_t kind;
        const char* word;
        uint32_t flags;
    } kinds[] = {
        {0x07, "qname", 0x02}, {0x0D, "@qname", 0x03}, {0x09, "multiname", 0x10}, {0x0E, "@multiname", 0x11},
        {0x0F, "rtqname", 0x06}, {0x10, "@rtqname", 0x07}, {0x11, "rtqnamelate", 0x0E},
        {0x12, "@rtqnamelate", 0x0F}, {0x1B, "multinamelate", 0x18}, {0x1C, "@multinamelate", 0x19},
        {0x1D, "typename", 0x20},
    };
    for (auto k : kinds) {
        const AbcMultinameKind* found = abcMultinameKind(k.kind);
        // Stops the test on null, since the next lines read through the pointer.
        ASSERT_NE(found, nullptr) << k.word;
        EXPECT_STREQ(found->word, k.word);
        EXPECT_EQ(found->flags, k.flags) << k.word;
    }
    // 0x08 is a namespace kind in the table of FieldsAndKinds, and the lookup of multiname kinds
    // must not accept it.
    EXPECT_EQ(abcMultinameKind(0x08), nullptr);
}

// A collected object that holds a HeapMultiname, to check the barrier
// bookkeeping of the counts.
struct NameHolder : GCTraceableObject {
    HeapMultiname name;
    // Passes the trace on to the name, through which the collector reaches the namespace or set
    // and the string. One call covers the whole object, so the second argument is not needed.
    bool gcTrace(GC* gc, size_t) override {
        name.gcTrace(gc);
        return false;
    }
};

TEST_F(NamespaceTest, HeapMultinameCountsItsReferences) {
    Namespace* u = ns("u");
    String* x = intern("x");
    // The fixture already holds references of its own, so the checks compare with these bases and
    // not with fixed numbers.
    uint32_t nsBase = u->refCount(), nameBase = x->refCount();
    NameHolder* holder = new (gc) NameHolder();
    holder->name.set(holder, Multiname(u, x));
    EXPECT_EQ(u->refCount(), nsBase + 1);
    EXPECT_EQ(x->refCount(), nameBase + 1);
    // Switching to a set releases the namespace; the set is not counted.
    NamespaceSet* set = setOf({u});
    // Read again after setOf, so that a reference held by the set is part of the new base. At this
    // point the holder's own reference is included as well.
    uint32_t withSet = u->refCount();
    holder->name.set(holder, Multiname(set, x));
    EXPECT_EQ(u->refCount(), withSet - 1);
    EXPECT_EQ(holder->name.get().namespaceSet(), set);
    // Going back from the set to the namespace takes the holder's reference again, which brings
    // the count back to withSet.
    holder->name.set(holder, Multiname(u, x, NameKind::Attribute));
    EXPECT_EQ(u->refCount(), withSet);
    EXPECT_TRUE(holder->name.get().isAttribute());
    holder->name.clear();
    EXPECT_EQ(u->refCount(), withSet - 1);
    EXPECT_EQ(holder->name.get().ns, nullptr);
    // Three set calls stored x and one clear brings its count back to the base, so replacing a
    // name with itself does not pile up references.
    EXPECT_EQ(x->refCount(), nameBase);
}

}  // namespace
}  // namespace tuvo::test
