/*
 * Checks how Traits are resolved from loaded blocks: slot layout, method indexes, override and
 * interface rules, subtype tests, default values, scope type lists, metadata, activation objects,
 * printed names and parameterized vector types. A typical test describes classes with
 * BlockBuilder, loads the block, takes a class's instance Traits from the pool, calls resolveAll
 * and then reads bindings, offsets or flags. Bad input is run inside errorOf, which yields the
 * script error's number, or 0 when nothing is thrown. Tests that load several blocks with the same
 * class names give each one a fresh domain, because a name already defined in a domain keeps its
 * first definition.
 */
#include <functional>
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#include "vm/core/MultinameHashtable.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/TraitsMetadata.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {
namespace {

class TraitsTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        loadBuiltins();
    }
    // Loads b into the domain and resolves class c's instance Traits.
    Traits* instanceOf(AbcPool* pool, uint32_t c) { return pool->classAt(c)->instanceTraits(); }
    // Each block gets its own heap object, so its address stays the same when the vector grows,
    // and it lives as long as the fixture. Neither this method nor instanceOf calls resolveAll; a
    // test must do so before it reads slots or sizes.
    AbcPool* loadApp(BlockBuilder& b) {
        blocks.push_back(std::make_unique<LoadedBlock>());
        return load(b, *blocks.back());
    }
    std::vector<std::unique_ptr<LoadedBlock>> blocks;
};

TEST_F(TraitsTest, SlotLayoutGroupsSmallReferenceAndNumberSlots) {
    BlockBuilder b;
    uint32_t object = b.qname("Object");
    uint32_t c = b.cls("C", object, abc::IF_Sealed, {},
                       {BlockBuilder::slot(b.qname("a"), b.qname("int")),
                        BlockBuilder::slot(b.qname("b"), b.qname("String")),
                        BlockBuilder::slot(b.qname("c"), b.qname("Number")),
                        BlockBuilder::slot(b.qname("d"), b.qname("Boolean")),
                        BlockBuilder::slot(b.qname("e"))});
    uint32_t d = b.cls("D", b.qname("C"), abc::IF_Sealed, {}, {BlockBuilder::slot(b.qname("f"), b.qname("int"))});
    b.script({BlockBuilder::classTrait(b.qname("C"), c), BlockBuilder::classTrait(b.qname("D"), d)});
    AbcPool* pool = loadApp(b);
    Traits* ct = instanceOf(pool, c);
    ct->resolveAll(toplevel());
    ASSERT_TRUE(ct->isResolved());
    TraitsBindings* tb = ct->bindings();
    ASSERT_EQ(tb->slotCount(), 5u);
    // Slots are placed by group, not in the order declared: first the 4-byte ones (a at 32, d at
    // 36), then the 8-byte references (b at 40, e at 48), then the Number (c at 56). That ends at
    // 56 + 8 = 64, the total size expected below. The untyped slot e goes with the references
    // because its value may hold one.
    struct Expect {
        const char* name;
        uint32_t offset, storage;
    } expected[] = {{"a", 32, kSlotInt}, {"d", 36, kSlotBoolean}, {"b", 40, kSlotString},
                    {"e", 48, kSlotValue}, {"c", 56, kSlotNumber}};
    for (const Expect& e : expected) {
        Binding bnd = tb->findBinding(core->text(e.name), core->publicNamespace(82));
        ASSERT_EQ(bindingKind(bnd), kBindVar) << e.name;
        EXPECT_EQ(tb->slot(bindingIndex(bnd)).offset(), e.offset) << e.name;
        EXPECT_EQ(tb->slot(bindingIndex(bnd)).storage(), e.storage) << e.name;
    }
    EXPECT_EQ(ct->totalSize(), 64u);
    EXPECT_EQ(ct->tableOffset(), 0u);
    // References at slot-area words 2 (b) and 4 (e), from the native size.
    EXPECT_EQ(ct->slotMapWord(), 0x53u);
    EXPECT_TRUE(ct->slotWordIsReference(2));
    EXPECT_FALSE(ct->slotWordIsReference(3));

    Traits* dt = instanceOf(pool, d);
    dt->resolveAll(toplevel());
    Binding f = dt->bindings()->findBinding(core->text("f"), core->publicNamespace(82));
    // Slot numbering goes on from the base: C uses indexes 0 to 4, so f gets 5, and its storage
    // starts at 64, where C ends. As an int it adds no reference, which is why D's map word equals
    // C's.
    EXPECT_EQ(bindingIndex(f), 5u);
    EXPECT_EQ(dt->bindings()->slot(5).offset(), 64u);
    // The map covers every script slot above the native size, the base's too.
    EXPECT_EQ(dt->slotMapWord(), ct->slotMapWord());

    // Slots hold counted references: destroying them gives the references back.
    auto* mem = static_cast<uint8_t*>(gc->alloc(ct->totalSize(), AllocZeroed | AllocWithPointers));
    String* s = core->text("held");
    uint32_t before = s->refCount();
    // The raw memory plays the part of an instance of C: offset 40 is the String slot b and 48 the
    // untyped slot e. Each write must go through its barrier so that the string's count rises,
    // once per slot, giving before + 2.
    writeBarrierRef(gc, mem, mem + 40, s);
    writeBarrierValue(gc, mem, reinterpret_cast<uint64_t*>(mem + 48), stringToValue(s));
    *reinterpret_cast<int32_t*>(mem + 32) = 7;
    EXPECT_EQ(s->refCount(), before + 2);
    ct->destroySlots(mem);
    EXPECT_EQ(s->refCount(), before);
    // destroySlots also clears the slots that hold no reference: the 7 stored in a at offset 32
    // must be gone too.
    for (uint32_t off = 32; off < 64; ++off)
        ASSERT_EQ(mem[off], 0) << off;
}

TEST_F(TraitsTest, DynamicClassesGetATable) {
    BlockBuilder b;
    uint32_t object = b.qname("Object");
    uint32_t dyn = b.cls("Dyn", object, 0, {}, {BlockBuilder::slot(b.qname("x"), b.qname("int"))});
    uint32_t sealedSub = b.cls("SealedSub", b.qname("Dyn"), abc::IF_Sealed);
    uint32_t sealedDirect = b.cls("SealedDirect", object, abc::IF_Sealed);
    b.script({BlockBuilder::classTrait(b.qname("Dyn"), dyn), BlockBuilder::classTrait(b.qname("SealedSub"), sealedSub),
              BlockBuilder::classTrait(b.qname("SealedDirect"), sealedDirect)});
    AbcPool* pool = loadApp(b);
    Traits* dt = instanceOf(pool, dyn);
    dt->resolveAll(toplevel());
    // The int x takes bytes 32 to 35, and the table is aligned to 8, so it starts at 40. The total
    // of 56 leaves 16 bytes for it.
    EXPECT_EQ(dt->tableOffset(), 40u);
    EXPECT_EQ(dt->totalSize(), 56u);
    Traits* ss = instanceOf(pool, sealedSub);
    ss->resolveAll(toplevel());
    // Sealing a subclass does not remove the table its dynamic base already has. Only a class
    // whose whole chain lacks one, like SealedDirect, reports offset 0.
    EXPECT_NE(ss->tableOffset(), 0u);
    Traits* sd = instanceOf(pool, sealedDirect);
    sd->resolveAll(toplevel());
    EXPECT_EQ(sd->tableOffset(), 0u);
}

TEST_F(TraitsTest, OverrideRules) {
    // Each row gives D a trait named f and says whether its base B has f and whether that f is
    // final. Only an override of an existing, non-final method by the same kind of trait passes.
    struct Case {
        const char* what;
        uint8_t kind;
        uint8_t attrs;
        bool baseHasF;
        bool baseFinal;
        int32_t expected;
    } cases[] = {
        {"override of nothing", abc::TK_Method, abc::TA_Override, false, false, 1053},
        {"hiding without override", abc::TK_Method, 0, true, false, 1053},
        {"proper override", abc::TK_Method, abc::TA_Override, true, false, 0},
        {"override of a final method", abc::TK_Method, abc::TA_Override, true, true, 1053},
        {"getter over a method", abc::TK_Getter, abc::TA_Override, true, false, 1053},
    };
    for (const Case& c : cases) {
        BlockBuilder b;
        uint32_t object = b.qname("Object");
        uint32_t fb = b.method();
        uint32_t fd = b.method();
        std::vector<abc::Trait> baseTraits;
        // Without a base f, the method fb is still in the block but no trait refers to it, so the
        // method indexes are the same in every row.
        if (c.baseHasF)
            baseTraits.push_back(BlockBuilder::methodTrait(b.qname("f"), fb, abc::TK_Method,
                                                           c.baseFinal ? abc::TA_Final : 0));
        uint32_t base = b.cls("B", object, 0, {}, baseTraits);
        uint32_t derived = b.cls("D", b.qname("B"), 0, {}, {BlockBuilder::methodTrait(b.qname("f"), fd, c.kind, c.attrs)});
        b.script({BlockBuilder::classTrait(b.qname("B"), base), BlockBuilder::classTrait(b.qname("D"), derived)});
        LoadedBlock lb;
        ScriptError e{};
        int32_t id = errorOf(
            [&] {
                // Every row defines B and D anew. In a shared domain the names from the first row
                // would stay in force, so each block gets a fresh one. Both load and resolveAll
                // are inside the lambda, so an error from either is seen.
                AbcPool* pool = load(b, lb, false, freshDomain());
                instanceOf(pool, derived)->resolveAll(toplevel());
            },
            &e);
        EXPECT_EQ(id, c.expected) << c.what;
        if (id) {
            EXPECT_EQ(e.cls, ErrorKind::VerifyError) << c.what;
        }
    }
}

TEST_F(TraitsTest, GetterAndSetterShareConsecutiveIndexes) {
    BlockBuilder b;
    uint32_t get = b.method(), set = b.method(), other = b.method();
    uint32_t c = b.cls("C", b.qname("Object"), 0, {},
                       {BlockBuilder::methodTrait(b.qname("x"), get, abc::TK_Getter),
                        BlockBuilder::methodTrait(b.qname("x"), set, abc::TK_Setter),
                        BlockBuilder::methodTrait(b.qname("m"), other)});
    b.script({BlockBuilder::classTrait(b.qname("C"), c)});
    AbcPool* pool = loadApp(b);
    Traits* t = instanceOf(pool, c);
    t->resolveAll(toplevel());
    TraitsBindings* tb = t->bindings();
    Binding x = tb->findBinding(core->text("x"), core->publicNamespace(82));
    EXPECT_EQ(bindingKind(x), kBindGetSet);
    // A pair takes two method indexes in a row, the getter at the binding's index and the setter
    // right after it. Callers reach the setter by adding 1, so nothing may come between them.
    EXPECT_EQ(tb->method(bindingIndex(x)), pool->methodAt(get));
    EXPECT_EQ(tb->method(bindingIndex(x) + 1), pool->methodAt(set));
    Binding m = tb->findBinding(core->text("m"), core->publicNamespace(82));
    // The next method comes after both halves of the pair. Getter, setter and m make the count of
    // 3, so Object contributes no methods here.
    EXPECT_EQ(bindingIndex(m), bindingIndex(x) + 2);
    EXPECT_EQ(tb->methodCount(), 3u);
}

TEST_F(TraitsTest, SlotRules) {
    struct Case {
        const char* what;
        std::function<uint32_t(BlockBuilder&)> make;  // returns the class to resolve
        int32_t expected;
    };
    // The third argument of slot is the slot id. Ids count from 1, while slot indexes count from
    // 0.
    std::vector<Case> cases = {
        {"slot in an interface",
         [](BlockBuilder& b) { return b.cls("I", 0, abc::IF_Interface, {}, {BlockBuilder::slot(b.qname("s"))}); },
         1057},
        {"two slots with one id",
         [](BlockBuilder& b) {
             return b.cls("C", b.qname("Object"), 0, {},
                          {BlockBuilder::slot(b.qname("s"), 0, 1), BlockBuilder::slot(b.qname("t"), 0, 1)});
         },
         1107},
        {"id above the number of traits",
         [](BlockBuilder& b) { return b.cls("C", b.qname("Object"), 0, {}, {BlockBuilder::slot(b.qname("s"), 0, 5)}); },
         1107},
        {"id among the base's slots",
         [](BlockBuilder& b) {
             // Here id 1 is already taken by B's slot s, so C's t collides with an inherited slot.
             // That is reported as 1053, unlike two equal ids within one class, which give 1107.
             uint32_t base = b.cls("B", b.qname("Object"), 0, {}, {BlockBuilder::slot(b.qname("s"), 0, 1)});
             (void)base;
             return b.cls("C", b.qname("B"), 0, {}, {BlockBuilder::slot(b.qname("t"), 0, 1)});
         },
         1053},
        {"gap left by the compiler",
         [](BlockBuilder& b) {
             // C has two traits, a method and a slot with id 2, so the id is within the number of
             // traits, but nothing fills slot 1. Resolution accepts this, gives slot 1 the type *
             // and writes a warning.
             return b.cls("C", b.qname("Object"), 0, {},
                          {BlockBuilder::methodTrait(b.qname("m"), b.method()), BlockBuilder::slot(b.qname("s"), 0, 2)});
         },
         0},
    };
    for (const Case& c : cases) {
        BlockBuilder b;
        uint32_t cls = c.make(b);
        // Every class the row made is exported under its own name, so rows with one class and rows
        // with a base and a subclass share the same code.
        std::vector<abc::Trait> exports;
        for (size_t i = 0; i < b.f.instances.size(); ++i)
            exports.push_back(BlockBuilder::classTrait(b.f.instances[i].name, uint32_t(i)));
        b.script(exports);
        LoadedBlock lb;
        core->verbose = kVerboseTraits;
        // The stream collects text across rows, so it is emptied first; a warning found below then
        // belongs to this row.
        core->stream.out.clear();
        int32_t id = errorOf([&] {
            AbcPool* pool = load(b, lb, false, freshDomain());
            instanceOf(pool, cls)->resolveAll(toplevel());
        });
        core->verbose = 0;
        EXPECT_EQ(id, c.expected) << c.what;
        if (c.expected == 0) {
            EXPECT_NE(core->stream.out.find("WARNING: slot 1 on C not defined by compiler.  Using *"),
                      std::string::npos)
                << core->stream.out;
        }
    }
}

TEST_F(TraitsTest, InterfacesMustBeImplemented) {
    for (int variant = 0; variant < 3; ++variant) {
        BlockBuilder b;
        uint32_t pkg = b.ns(abc::NS_Package, "p");
        uint32_t im = b.method();
        // The interface method is p::f, in a package namespace, while the class methods below are
        // public. Variant 0 adds no method at all and must fail.
        uint32_t i = b.cls("I", 0, abc::IF_Interface, {}, {BlockBuilder::methodTrait(b.qname("f", pkg), im)});
        std::vector<abc::Trait> traits;
        if (variant == 1)  // public f: an alias implements p::f
            traits.push_back(BlockBuilder::methodTrait(b.qname("f"), b.method()));
        if (variant == 2)  // f with another signature
            traits.push_back(BlockBuilder::methodTrait(b.qname("f"), b.method(b.qname("int"))));
        uint32_t c = b.cls("C", b.qname("Object"), 0, {b.qname("I")}, traits);
        b.script({BlockBuilder::classTrait(b.qname("I"), i), BlockBuilder::classTrait(b.qname("C"), c)});
        LoadedBlock lb;
        AbcPool* pool = nullptr;
        int32_t id = errorOf([&] {
            pool = load(b, lb, false, freshDomain());
            instanceOf(pool, c)->resolveAll(toplevel());
        });
        EXPECT_EQ(id, variant == 1 ? 0 : 1053) << variant;
        if (variant == 1) {
            Traits* t = instanceOf(pool, c);
            EXPECT_TRUE(t->flags() & kTraitsHasInterfaces);
            EXPECT_TRUE(t->isSubtypeOf(instanceOf(pool, i)));
            // The class declares only the public f. Looking up f in p's namespace still finds a
            // method, because resolving C added a binding for the interface's name.
            Binding alias = t->bindings()->findBinding(core->text("f"), pool->namespaceAt(pkg));
            EXPECT_EQ(bindingKind(alias), kBindMethod);
        }
    }
}

TEST_F(TraitsTest, SubtypeTestsThroughPrimaryAndSecondarySupertypes) {
    BlockBuilder b;
    std::vector<abc::Trait> exports;
    uint32_t prev = b.qname("Object");
    std::vector<uint32_t> classes;
    // Each class extends the one before it, so Ki is at depth i + 1. prev serves both as the
    // exported name of this class and as the base of the next.
    for (int i = 0; i < 10; ++i) {
        std::string n = "K" + std::to_string(i);
        classes.push_back(b.cls(n, prev));
        prev = b.qname(n);
        exports.push_back(BlockBuilder::classTrait(prev, classes.back()));
    }
    b.script(exports);
    AbcPool* pool = loadApp(b);
    Traits* object = core->builtinTraits(kBuiltinObject);
    EXPECT_EQ(object->supertypeOffset(), 0u);
    for (int i = 0; i < 10; ++i) {
        // This test makes no resolveAll call: the supertype data must already be in place once the
        // block is loaded.
        Traits* t = instanceOf(pool, classes[size_t(i)]);
        // Object at depth 0; K0 at depth 1 ... K6 at depth 7; deeper ones at the cache.
        EXPECT_EQ(t->supertypeOffset(), i < 7 ? uint32_t(i + 1) : uint32_t(Traits::kCachePosition)) << i;
        EXPECT_TRUE(t->isSubtypeOf(object));
    }
    Traits* k9 = instanceOf(pool, classes[9]);
    Traits* k8 = instanceOf(pool, classes[8]);
    Traits* k7 = instanceOf(pool, classes[7]);
    // K8 is at depth 9, beyond the positions that have a fixed offset, so this first test has to
    // search the secondary supertypes.
    EXPECT_TRUE(k9->isSubtypeOf(k8));
    EXPECT_TRUE(k9->isSubtypeOf(k8));  // now from the positive cache
    // K7 is another deep supertype, asked for right after K8. A cached answer for K8 must not
    // spoil the result for a different class.
    EXPECT_TRUE(k9->isSubtypeOf(k7));
    EXPECT_FALSE(k8->isSubtypeOf(k9));
    EXPECT_FALSE(k7->isSubtypeOf(k8));
    // K3 is at depth 4 and has a fixed offset, so this takes the short path even though K9 itself
    // is deep.
    EXPECT_TRUE(k9->isSubtypeOf(instanceOf(pool, classes[3])));
    EXPECT_FALSE(instanceOf(pool, classes[3])->isSubtypeOf(k9));
}

TEST_F(TraitsTest, SynthesizedInitializerOnlyForNonZeroInitialValues) {
    // A new object's slots start out as zero bits, so an initializer is needed only when some slot
    // must start as anything else. An int 0 and a null String are already right; an int 1, an
    // untyped slot and a Number without a value are not.
    struct Case {
        const char* what;
        std::function<abc::Trait(BlockBuilder&)> slot;
        bool expected;
    } cases[] = {
        {"int = 0", [](BlockBuilder& b) { return BlockBuilder::slot(b.qname("x"), b.qname("int"), 0, 0, 0); }, false},
        {"int = 1",
         [](BlockBuilder& b) {
             // Constant index 0 means that no value is given, so the 1 is placed at index 1 and
             // the slot refers to it there.
             b.f.ints = {0, 1};
             return BlockBuilder::slot(b.qname("x"), b.qname("int"), 0, 1, abc::CK_Int);
         },
         true},
        {"untyped without value", [](BlockBuilder& b) { return BlockBuilder::slot(b.qname("y")); }, true},
        {"Number without value", [](BlockBuilder& b) { return BlockBuilder::slot(b.qname("n"), b.qname("Number")); },
         true},
        {"String = null",
         [](BlockBuilder& b) { return BlockBuilder::slot(b.qname("s"), b.qname("String"), 0, 12, abc::CK_Null); },
         false},
    };
    for (const Case& c : cases) {
        BlockBuilder b;
        abc::Trait t = c.slot(b);
        // The class's own initializer is taken away: only a synthesized one can appear.
        uint32_t cls = b.cls("C", b.qname("Object"), 0, {}, {t});
        b.script({BlockBuilder::classTrait(b.qname("C"), cls)});
        LoadedBlock lb;
        AbcPool* pool = load(b, lb, false, freshDomain());
        Traits* it = instanceOf(pool, cls);
        // This must come before resolveAll, which is the step that may put a synthesized
        // initializer in the empty place.
        it->setInitializer(nullptr);
        it->resolveAll(toplevel());
        EXPECT_EQ(it->initializer() != nullptr, c.expected) << c.what;
    }
}

TEST_F(TraitsTest, DefaultValuesAgainstSlotTypes) {
    BlockBuilder b;
    // Entry 0 is a placeholder, since index 0 stands for no value. Index 1 is 3.0 and index 2 is
    // 3.5.
    b.f.doubles = {0, 3.0, 3.5};
    b.script();
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    Traits* intType = core->builtinTraits(kBuiltinInt);
    Traits* stringType = core->builtinTraits(kBuiltinString);
    Traits* classType = core->builtinTraits(kBuiltinClass);
    // A double constant fits an int slot if it is a whole number: 3.0 becomes the int 3, while 3.5
    // on the next line is refused with 1102.
    EXPECT_EQ(pool->defaultValue(toplevel(), 1, abc::CK_Double, intType), intToValue(3));
    EXPECT_EQ(errorOf([&] { pool->defaultValue(toplevel(), 2, abc::CK_Double, intType); }), 1102);
    // For null the kind alone decides, and the index is not used to look up a constant.
    EXPECT_EQ(pool->defaultValue(toplevel(), 1, abc::CK_Null, stringType), kNullObject);
    EXPECT_EQ(errorOf([&] { pool->defaultValue(toplevel(), 1, abc::CK_True, classType); }), 1102);
    // Index 7 is outside the three doubles. That is a bad constant index (1032), not a value of
    // the wrong type (1102).
    EXPECT_EQ(errorOf([&] { pool->defaultValue(toplevel(), 7, abc::CK_Double, intType); }), 1032);
    // With no value given, the type chooses the default: zero for int, undefined for a null type,
    // which means untyped.
    EXPECT_EQ(pool->defaultValue(toplevel(), 0, 0, intType), kZeroValue);
    EXPECT_EQ(pool->defaultValue(toplevel(), 0, 0, nullptr), kUndefinedValue);
    // This is the constant 3.5 that raised 1102 above. Without a toplevel to throw through, the
    // mismatch is answered with undefined instead.
    EXPECT_EQ(pool->defaultValue(nullptr, 2, abc::CK_Double, intType), kUndefinedValue);
}

TEST_F(TraitsTest, ScopeTypeLists) {
    Traits* a = core->builtinTraits(kBuiltinObject);
    Traits* c = core->builtinTraits(kBuiltinClass);
    Traits* arr[] = {a, c, nullptr};
    ScopeTypeList* l1 = ScopeTypeList::createFromArray(gc, a, arr);
    // The types before the null are a and c. The last of them, c, is the extra entry: fullCount
    // includes it and count does not.
    EXPECT_EQ(l1->count(), 1u);
    EXPECT_EQ(l1->fullCount(), 2u);
    // The extra entry is not inherited.
    uintptr_t more[] = {reinterpret_cast<uintptr_t>(c)};
    ScopeTypeList* l2 = ScopeTypeList::create(gc, a, l1, more, 1, nullptr, nullptr);
    // One inherited entry (a from l1) and one new entry (c) make 2. Had l1's extra entry been
    // inherited as well, the count would be 3.
    EXPECT_EQ(l2->count(), 2u);
    EXPECT_EQ(l2->fullCount(), 2u);
    EXPECT_EQ(l2->at(0), a);
    EXPECT_EQ(l2->at(1), c);
    Traits* vals[] = {c};
    ScopeTypeList* w1 = ScopeTypeList::createFromValues(gc, a, l1, vals, 1, 1, nullptr, nullptr);
    ScopeTypeList* w0 = ScopeTypeList::createFromValues(gc, a, l1, vals, 1, 0, nullptr, nullptr);
    // Entry 0 comes from l1, so the single new value is entry 1. The two lists differ only in its
    // with mark, and equals must take that into account.
    EXPECT_TRUE(w1->isWith(1));
    EXPECT_FALSE(w1->equals(w0));
    // The same owner and entries make equal lists, whether they were built by create or by
    // createFromValues.
    EXPECT_TRUE(w0->equals(l2));
    // Retargeting to the owner a list already has returns that very list. A new owner gives
    // another list, and since equals compares owners too, the two are unequal even with the same
    // entries.
    EXPECT_EQ(l2->retarget(gc, a), l2);
    ScopeTypeList* r = l2->retarget(gc, c);
    EXPECT_EQ(r->owner(), c);
    EXPECT_FALSE(r->equals(l2));
    // Above 250 entries the temporary array comes from scratch memory.
    std::vector<Traits*> many(300, c);
    ScopeTypeList* big = ScopeTypeList::createFromValues(gc, a, nullptr, many.data(), 300, 2, nullptr, a);
    // The last argument adds an extra entry, hence 300 and 301. The 2 marks the last two entries
    // as with scopes, 298 and 299, so 297 is an ordinary one.
    EXPECT_EQ(big->count(), 300u);
    EXPECT_EQ(big->fullCount(), 301u);
    EXPECT_TRUE(big->isWith(299));
    EXPECT_FALSE(big->isWith(297));
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

class MetadataTest : public LoaderTest {
protected:
    void SetUp() override {
        LoaderTest::SetUp();
        loadBuiltins();
    }
    // A class C with a method m carrying [ExecPolicy(OSR=value)] and a slot
    // s carrying [Tag].
    AbcPool* loadWithPolicy(const std::string& value, LoadedBlock& lb, uint32_t* method) {
        // The builder is local, but the loaded block is the caller's, so it outlives this call and
        // can be kept for as long as the pool is used. The order in which things are added
        // matters: tests rely on policy being metadata 0, Tag being metadata 1 and m being the
        // first name.
        BlockBuilder b;
        abc::Metadata policy;
        policy.name = b.str("ExecPolicy");
        policy.keys = {b.str("OSR")};
        policy.values = {b.str(value)};
        b.f.metadata.push_back(policy);
        abc::Metadata tag;
        tag.name = b.str("Tag");
        b.f.metadata.push_back(tag);
        *method = b.method();
        abc::Trait mt = BlockBuilder::methodTrait(b.qname("m"), *method);
        // The attribute bit announces that the trait carries metadata, and the list holds indexes
        // into the block's metadata: 0 for ExecPolicy, 1 for Tag.
        mt.attrs |= abc::TA_Metadata;
        mt.metadata = {0};
        abc::Trait st = BlockBuilder::slot(b.qname("s"));
        st.attrs |= abc::TA_Metadata;
        st.metadata = {1};
        uint32_t c = b.cls("C", b.qname("Object"), 0, {}, {mt, st});
        abc::Trait ct = BlockBuilder::classTrait(b.qname("C"), c);
        ct.attrs |= abc::TA_Metadata;
        ct.metadata = {1};
        b.script({ct});
        return load(b, lb, false, freshDomain());
    }
};

TEST_F(MetadataTest, ExecPolicyThresholds) {
    // The threshold must be a plain decimal number. A value of 0 is accepted but does not set the
    // flag, and both letters and a leading zero, as in 012, are refused while the block loads.
    struct Case {
        const char* value;
        int32_t error;
        int32_t threshold;
        bool flag;
    } cases[] = {{"25", 0, 25, true}, {"0", 0, 0, false}, {"letters", 1107, 0, false}, {"012", 1107, 0, false}};
    for (const Case& c : cases) {
        LoadedBlock lb;
        uint32_t m = 0;
        AbcPool* pool = nullptr;
        EXPECT_EQ(errorOf([&] { pool = loadWithPolicy(c.value, lb, &m); }), c.error) << c.value;
        // A failed load leaves pool null, so the checks on the method are skipped for such rows.
        if (c.error)
            continue;
        EXPECT_EQ(pool->methodAt(m)->osrThreshold(), c.threshold) << c.value;
        EXPECT_EQ((pool->methodAt(m)->extFlags() & kMethodExtHasOsrThreshold) != 0, c.flag) << c.value;
    }
    core->verbose = kVerboseExecPolicy;
    LoadedBlock lb;
    uint32_t m = 0;
    loadWithPolicy("7", lb, &m);
    core->verbose = 0;
    // The number in brackets is the method's index in the block.
    EXPECT_NE(core->stream.out.find("execpolicy OSR=7 (" + std::to_string(m) + ") "), std::string::npos)
        << core->stream.out;
}

TEST_F(MetadataTest, PositionsBySlotAndDispatchIndex) {
    LoadedBlock lb;
    uint32_t m = 0;
    AbcPool* pool = loadWithPolicy("1", lb, &m);
    Traits* t = pool->classAt(0)->instanceTraits();
    t->resolveAll(toplevel());
    // The class trait's metadata belongs to the instance Traits.
    ASSERT_NE(t->metadataPosition(), nullptr);
    EXPECT_TRUE(pool->hasMetadataNamed(t->metadataPosition(), core->text("Tag")));
    EXPECT_FALSE(pool->hasMetadataNamed(t->metadataPosition(), core->text("ExecPolicy")));
    TraitsMetadata* md = t->metadata();
    EXPECT_EQ(md->classMetadata(), t->metadataPosition());
    Binding mb = t->bindings()->findBinding(core->text("m"), core->publicNamespace(82));
    Binding sb = t->bindings()->findBinding(core->text("s"), core->publicNamespace(82));
    AbcPool* where = nullptr;
    // The index is the one from the binding, not the method's number in the block. The pool that
    // holds the metadata comes back through where, and a returned position is to be read with that
    // pool.
    const uint8_t* mp = md->methodMetadata(bindingIndex(mb), &where);
    ASSERT_NE(mp, nullptr);
    EXPECT_EQ(where, pool);
    EXPECT_TRUE(pool->hasMetadataNamed(mp, core->text("ExecPolicy")));
    const uint8_t* sp = md->slotMetadata(bindingIndex(sb), &where);
    ASSERT_NE(sp, nullptr);
    EXPECT_TRUE(pool->hasMetadataNamed(sp, core->text("Tag")));
    // s is the only slot of C, so the next index is past the end and must give null.
    EXPECT_EQ(md->slotMetadata(bindingIndex(sb) + 1, &where), nullptr);
}

TEST_F(MetadataTest, PrecomputedMultinamesMatchThePool) {
    LoadedBlock lb;
    uint32_t m = 0;
    AbcPool* pool = loadWithPolicy("1", lb, &m);
    PrecomputedMultinames* table = pool->precomputedMultinames();
    // The table is built once; a second request returns the same one.
    EXPECT_EQ(pool->precomputedMultinames(), table);
    ASSERT_EQ(table->count(), pool->multinameCount());
    // Entry 0 of the name table is a placeholder, so the comparison begins at 1.
    for (uint32_t i = 1; i < table->count(); ++i) {
        Multiname direct;
        pool->multinameAt(i, direct);
        EXPECT_EQ(table->at(i).name, direct.name);
        EXPECT_EQ(table->at(i).ns, direct.ns);
        EXPECT_EQ(table->at(i).flags, direct.flags);
    }
    // The table keeps its names through a collection.
    gc->collect();
    Multiname first;
    pool->multinameAt(1, first);
    EXPECT_EQ(table->at(1).name, first.name);
    // loadWithPolicy makes the name m before any other, which puts it at index 1.
    EXPECT_EQ(utf8(table->at(1).name), "m");
}

TEST_F(MetadataTest, ActivationScopesAndCompiledActivationInitializers) {
    BlockBuilder b;
    uint32_t m = b.method(0, {}, abc::MF_NeedActivation);
    uint32_t c = b.cls("C", b.qname("Object"), 0, {}, {BlockBuilder::methodTrait(b.qname("m"), m)});
    b.script({BlockBuilder::classTrait(b.qname("C"), c)});
    b.body(m);
    LoadedBlock lb;
    // The record holds bare pointers into lb.bytes, inits and table. Each container therefore has
    // to be complete before its data pointer is taken, and has to stay alive and unchanged while
    // the pool is used.
    lb.bytes = b.bytes();
    lb.record = std::make_unique<aotInfoRecord>();
    lb.record->abcBytes = lb.bytes.data();
    lb.record->abcLength = lb.bytes.size();
    // There is one entry per method, and -1 marks a method without a compiled activation
    // initializer. Only m gets a real entry. Its handler value 0x5678 is merely compared below and
    // never called.
    std::vector<ActivationInitializerEntry> inits(b.f.methods.size(), ActivationInitializerEntry{-1, 0, 0});
    inits[m] = ActivationInitializerEntry{int32_t(m), 0, 0x5678};
    lb.record->activationInitializers = inits.data();
    lb.record->methodCount = b.f.methods.size();
    std::vector<uintptr_t> table(b.f.methods.size(), 0);
    lb.record->methodTable = table.data();
    NativeInitializer ni(core.get(), lb.record.get(), 0, 0);
    AbcPool* pool = ni.parse(freshDomain(), toplevel());
    MethodInfo* mi = pool->methodAt(m);
    Traits* at = mi->activationTraits();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at->kind(), kTraitsActivation);
    Traits* it = pool->classAt(c)->instanceTraits();
    Traits* object = core->builtinTraits(kBuiltinObject);
    Traits* arr[] = {object, nullptr};
    // The activation's scope is built on top of the class's declaration scope, so this must be set
    // before prepareActivationInitializers runs.
    it->setDeclarationScope(ScopeTypeList::createFromArray(gc, it, arr));
    it->prepareActivationInitializers();
    ASSERT_NE(at->initializer(), nullptr);
    EXPECT_EQ(at->initializer()->handler(), 0x5678u);
    ScopeTypeList* scope = mi->activationScope();
    ASSERT_NE(scope, nullptr);
    EXPECT_EQ(scope->owner(), at);
    // The method's activation scope belongs to the activation Traits and has them as its innermost
    // entry. The same list then serves as their declaration scope.
    EXPECT_EQ(scope->at(scope->count() - 1), at);
    EXPECT_EQ(at->declarationScope(), scope);
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

using TraitsPrintTest = LoaderTest;

TEST_F(TraitsPrintTest, PrintFormsAndTheResolvedTrace) {
    loadBuiltins();
    BlockBuilder b;
    uint32_t pkg = b.ns(abc::NS_Package, "p.q");
    uint32_t c = b.cls("C", b.qname("Object"));
    // The class was created with a public name, so it is moved into package p.q here. The exported
    // trait below must use the same qualified name.
    b.f.instances[c].name = b.qname("C", pkg);
    b.script({BlockBuilder::classTrait(b.qname("C", pkg), c)});
    LoadedBlock lb;
    AbcPool* pool = load(b, lb, false, freshDomain());
    Traits* t = pool->classAt(c)->instanceTraits();
    EXPECT_EQ(utf8(t->formatName()), "p.q::C");
    EXPECT_EQ(t->namespaceIndex(), int32_t(pkg));
    core->verbose = kVerboseTraits;
    t->resolveAll(toplevel());
    core->verbose = 0;
    // The text after the @ varies from run to run, so the comparison stops there.
    EXPECT_NE(core->stream.out.find("Resolved p.q::C, type:instance,domain:@"), std::string::npos) << core->stream.out;
    EXPECT_NE(core->stream.out.find("Generate TraitsBindings for p.q::C"), std::string::npos);
    EXPECT_EQ(std::string(Traits::kindName(kTraitsInterface)), "interface");
    // The class object's own Traits print like the instance's, with a $ added.
    EXPECT_EQ(utf8(pool->classAt(c)->formatName()), "p.q::C$");
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

using VectorTypeTest = LoaderTest;

TEST_F(VectorTypeTest, ParameterizedTypeNames) {
    loadBuiltins();
    // Vector classes of a builtin block.
    BlockBuilder vb;
    uint32_t object = vb.qname("Object");
    std::vector<abc::Trait> exports;
    const char* names[] = {"Vector", "Vector$object", "Vector$int"};
    for (const char* n : names)
        exports.push_back(BlockBuilder::classTrait(vb.qname(n), vb.cls(n, object)));
    vb.script(exports);
    LoadedBlock vlb;
    AbcPool* vpool = load(vb, vlb, true);
    // Class indexes follow the order of names. The three classes must be registered as builtins
    // before the type names below are resolved, since Vector.<T> is recognised by its base and
    // mapped to one of them or to a new type.
    core->setBuiltinTraits(kBuiltinVector, vpool->classAt(0)->instanceTraits());
    core->setBuiltinTraits(kBuiltinVectorObject, vpool->classAt(1)->instanceTraits());
    core->setBuiltinTraits(kBuiltinVectorInt, vpool->classAt(2)->instanceTraits());

    BlockBuilder b;
    uint32_t vec = b.qname("Vector");
    // Every call appends a new entry, even for a type already described. ofFoo and ofFoo2 are
    // therefore different indexes for the same type, which the once-per-domain check below needs.
    auto typeName = [&b, vec](uint32_t param) {
        abc::Multiname t;
        t.kind = abc::MN_TypeName;
        t.base = vec;
        t.params = {param};
        b.f.multinames.push_back(t);
        return uint32_t(b.f.multinames.size() - 1);
    };
    uint32_t ofInt = typeName(b.qname("int"));
    // Parameter 0 stands for any type.
    uint32_t ofAny = typeName(0);
    uint32_t ofFoo = typeName(b.qname("Foo"));
    uint32_t ofFoo2 = typeName(b.qname("Foo"));
    uint32_t ofSub = typeName(b.qname("Sub"));
    uint32_t foo = b.cls("Foo", b.qname("Object"));
    uint32_t sub = b.cls("Sub", b.qname("Foo"));
    b.script({BlockBuilder::classTrait(b.qname("Foo"), foo), BlockBuilder::classTrait(b.qname("Sub"), sub)});
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    // int and the any type already have a builtin vector class, so no new Traits are made for
    // them. A class from the block, such as Foo, gets Traits of its own.
    EXPECT_EQ(pool->resolveTypeName(ofInt, toplevel()), core->builtinTraits(kBuiltinVectorInt));
    EXPECT_EQ(pool->resolveTypeName(ofAny, toplevel()), core->builtinTraits(kBuiltinVectorObject));
    Traits* vfoo = pool->resolveTypeName(ofFoo, toplevel());
    ASSERT_NE(vfoo, nullptr);
    EXPECT_EQ(vfoo->kind(), kTraitsParameterized);
    EXPECT_EQ(vfoo->typeParameter(), pool->classAt(foo)->instanceTraits());
    EXPECT_EQ(utf8(vfoo->name()), "Vector.<Foo>");
    // Made once per domain.
    EXPECT_EQ(pool->resolveTypeName(ofFoo2, toplevel()), vfoo);
    EXPECT_TRUE(vfoo->isSubtypeOf(core->builtinTraits(kBuiltinVectorObject)));
    Traits* vsub = pool->resolveTypeName(ofSub, toplevel());
    ASSERT_NE(vsub, nullptr);
    // Vector types follow their parameters: Sub extends Foo, so Vector.<Sub> counts as a subtype
    // of Vector.<Foo>, but not the other way round.
    EXPECT_TRUE(vsub->isSubtypeOf(vfoo));
    EXPECT_FALSE(vfoo->isSubtypeOf(vsub));
    // Only Vector takes a parameter.
    BlockBuilder bad;
    abc::Multiname t;
    t.kind = abc::MN_TypeName;
    t.base = bad.qname("Object");
    t.params = {bad.qname("int")};
    bad.f.multinames.push_back(t);
    // Using Object.<int> as the base of X makes load resolve the name, so the error appears
    // without a separate call.
    bad.cls("X", uint32_t(bad.f.multinames.size() - 1));
    bad.script();
    LoadedBlock blb;
    EXPECT_EQ(errorOf([&] { load(bad, blb, false, freshDomain()); }), 1014);
}

TEST_F(TraitsTest, ActivationSlotsFollowTheObjectHeader) {
    // A Number slot first: laid out at offset 0 its storage word would read
    // as "not laid out" and the slot would be placed twice (VerifyError 1107).
    BlockBuilder b;
    uint32_t m = b.method(0, {}, abc::MF_NeedActivation);
    b.body(m);
    // The traits go to the body that was just added for m; an activation's slots are described by
    // the method body, not by a class. Ids 1 and 2 become slot indexes 0 and 1.
    b.f.bodies.back().traits = {BlockBuilder::slot(b.qname("n"), b.qname("Number"), 1),
                                BlockBuilder::slot(b.qname("s"), b.qname("String"), 2)};
    b.script();
    AbcPool* pool = loadApp(b);
    Traits* at = pool->methodAt(m)->activationTraits();
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(errorOf([&] { at->resolve(toplevel()); }), 0);
    TraitsBindings* tb = at->bindings();
    ASSERT_EQ(tb->slotCount(), 2u);
    // Slots have to begin after the native part of the object, and the two must not share an
    // offset.
    EXPECT_GE(tb->slot(0).offset(), at->nativeSize());
    EXPECT_EQ(tb->slot(0).storage(), uint32_t(kSlotNumber));
    EXPECT_NE(tb->slot(0).offset(), tb->slot(1).offset());
}

}  // namespace
}  // namespace tuvo::test
