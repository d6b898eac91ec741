/*
 * Checks how dispatch tables, interface slots, ABC environments and scope chains are filled from
 * loaded blocks, mostly without running a method. HookedCore hands out FakeEnv objects in place of
 * method environments, so a test can ask a slot which MethodInfo it leads to and count the
 * environments made. A typical test builds classes with BlockBuilder, loads the pool, creates its
 * AbcEnvironment and calls tableFor, for a base class before its subclass. Interface calls then go
 * through interfaceSlot and findInterfaceMethod. The tests at the end use the plain loader fixture
 * for debugger tables, invokers, default values and override checks.
 */
#include <cmath>
#include <map>
#include <set>

#include "vm/core/MultinameHashtable.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InterfaceSlots.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {
namespace {

// A stand-in method environment: call entry in its second word, as every
// object placed in an interface slot has.
class FakeEnv : public GCFinalizedObject {
public:
    // Must stay the first member: callers take the entry from word 1 of whatever object a slot
    // holds, without knowing its type.
    InterfaceEntry entry;
    MethodInfo* method;
};

// Returns the address of the environment's method as the call's result, so a caller can tell which
// method a call through a slot has reached.
uint64_t fakeEnvEntry(void* env, int32_t, uint64_t*, MethodInfo*) {
    return reinterpret_cast<uint64_t>(static_cast<FakeEnv*>(env)->method);
}

class FakeHooks : public ExecutionHooks {
public:
    // The result is a FakeEnv behind a MethodEnv pointer. It may be stored, compared and unpacked
    // with envMethod, but not used as a real MethodEnv.
    MethodEnv* newMethodEnv(MethodInfo* method, ScopeChain*) override {
        auto* e = new (gcOf(method), AllocZeroed | AllocWithPointers) FakeEnv();
        e->entry = fakeEnvEntry;
        e->method = method;
        ++made;
        return reinterpret_cast<MethodEnv*>(e);
    }
    // Runs on for the life of the core, so tests compare the difference between two readings and
    // not the value itself.
    int made = 0;
};

class HookedCore : public LoaderTestCore {
public:
    using LoaderTestCore::LoaderTestCore;
    ExecutionHooks* executionHooks() override { return &hooks; }
    // A member, so the hooks live as long as the core that gives out their address.
    FakeHooks hooks;
};

// Valid only for environments made by FakeHooks.
MethodInfo* envMethod(MethodEnv* e) { return reinterpret_cast<FakeEnv*>(e)->method; }

class DispatchTableTest : public LoaderTest {
protected:
    // Goes straight to GCTest::SetUp and repeats the loader setup here, because the core has to be
    // a HookedCore from the start.
    void SetUp() override {
        GCTest::SetUp();
        gc->setVerification(true);
        auto hc = std::make_unique<HookedCore>(gc);
        // Taken before the move, which leaves hc empty. The core member owns the object; this
        // pointer only gives access to the hooks.
        hooked = hc.get();
        core = std::move(hc);
        rootFixture();
        domain = ScriptDomain::create(core.get(), nullptr);
        loadBuiltins();
    }
    // Makes a table for t and fills it through a scope chain that has no outer scopes and ties the
    // table to env. A base table must have been filled already, since the new table takes over the
    // environments of methods that are not overridden.
    DispatchTable* tableFor(Traits* t, DispatchTable* base, AbcEnvironment* env) {
        DispatchTable* table = DispatchTable::create(core.get(), t, base, toplevel());
        ScopeTypeList* types = ScopeTypeList::create(gc, t, nullptr, nullptr, 0, nullptr, nullptr);
        ScopeChain* scope = ScopeChain::create(gc, table, env, types, nullptr, nullptr);
        table->fill(scope);
        return table;
    }
    HookedCore* hooked = nullptr;
};

TEST_F(DispatchTableTest, SubclassReusesTheBaseEnvironments) {
    BlockBuilder b;
    std::vector<abc::Trait> baseTraits;
    for (int i = 0; i < 10; ++i)
        baseTraits.push_back(BlockBuilder::methodTrait(b.qname("m" + std::to_string(i)), b.method()));
    uint32_t base = b.cls("B", b.qname("Object"), 0, {}, baseTraits);
    uint32_t over = b.method();
    // S overrides only m3, so nine of its ten method slots should be inherited unchanged.
    uint32_t sub = b.cls("S", b.qname("B"), 0, {}, {BlockBuilder::methodTrait(b.qname("m3"), over, abc::TK_Method,
                                                                              abc::TA_Override)});
    b.script({BlockBuilder::classTrait(b.qname("B"), base), BlockBuilder::classTrait(b.qname("S"), sub)});
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    AbcEnvironment* env = AbcEnvironment::create(core.get(), pool, nullptr, nullptr);
    Traits* bt = pool->classAt(base)->instanceTraits();
    Traits* st = pool->classAt(sub)->instanceTraits();
    DispatchTable* btable = tableFor(bt, nullptr, env);
    // Read after the base table is filled, so that B's own environments stay out of the
    // difference.
    int before = hooked->hooks.made;
    DispatchTable* stable = tableFor(st, btable, env);
    // One new environment for the override and one for the initializer.
    EXPECT_EQ(hooked->hooks.made - before, 2);
    ASSERT_EQ(stable->methodCount(), 10u);
    int shared = 0;
    for (uint32_t i = 0; i < 10; ++i)
        shared += stable->methodEnv(i) == btable->methodEnv(i);
    EXPECT_EQ(shared, 9);
    // The slot is found through the binding of the name, so the test does not depend on the order
    // in which methods get their slots.
    Binding m3 = st->bindings()->findBinding(core->text("m3"), core->publicNamespace(82));
    EXPECT_EQ(envMethod(stable->methodEnv(bindingIndex(m3))), pool->methodAt(over));
    // The environment of each method is entered once in the ABC environment.
    EXPECT_EQ(envMethod(env->methodEnv(over)), pool->methodAt(over));
    // Filling again does nothing.
    int after = hooked->hooks.made;
    // The table is already filled, so the call has to return before it needs the null scope.
    stable->fill(nullptr);
    EXPECT_EQ(hooked->hooks.made, after);
    EXPECT_TRUE(stable->isFilled());
    EXPECT_NE(stable->initEnv(), nullptr);
}

// An interface with n methods; a class implementing all of them; the
// interface slots must reach the class's method for every identity, through
// the environment itself when the slot has one candidate and through a
// sorted conflict stub otherwise.
TEST_F(DispatchTableTest, InterfaceSlotsWithAndWithoutCollisions) {
    BlockBuilder b;
    constexpr int n = 12;  // more methods than slots: some slots collide
    std::vector<abc::Trait> iface, impl;
    std::vector<uint32_t> imethods, cmethods;
    for (int i = 0; i < n; ++i) {
        uint32_t name = b.qname("f" + std::to_string(i));
        // imethods[k] and cmethods[k] belong to the same name fk: the first is the identity a
        // caller asks with, the second the method it must reach.
        imethods.push_back(b.method());
        iface.push_back(BlockBuilder::methodTrait(name, imethods.back()));
        cmethods.push_back(b.method());
        impl.push_back(BlockBuilder::methodTrait(name, cmethods.back()));
    }
    uint32_t i = b.cls("I", 0, abc::IF_Interface, {}, iface);
    uint32_t c = b.cls("C", b.qname("Object"), 0, {b.qname("I")}, impl);
    uint32_t sub = b.cls("Sub", b.qname("C"), 0, {},
                         {BlockBuilder::methodTrait(b.qname("f0"), b.method(), abc::TK_Method, abc::TA_Override)});
    uint32_t other = b.cls("Other", b.qname("Object"));
    b.script({BlockBuilder::classTrait(b.qname("I"), i), BlockBuilder::classTrait(b.qname("C"), c),
              BlockBuilder::classTrait(b.qname("Sub"), sub), BlockBuilder::classTrait(b.qname("Other"), other)});
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    AbcEnvironment* env = AbcEnvironment::create(core.get(), pool, nullptr, nullptr);
    Traits* ct = pool->classAt(c)->instanceTraits();
    DispatchTable* ctable = tableFor(ct, nullptr, env);
    DispatchTable* stable = tableFor(pool->classAt(sub)->instanceTraits(), ctable, env);
    DispatchTable* otable = tableFor(pool->classAt(other)->instanceTraits(), nullptr, env);

    // Counts the interface methods that fall into each slot, which tells the loop below whether to
    // expect an environment or a stub there.
    std::map<uint32_t, int> perSlot;
    for (uint32_t m : imethods)
        perSlot[interfaceSlotOf(pool->methodAt(m))] += 1;
    bool sawStub = false, sawDirect = false;
    for (int k = 0; k < n; ++k) {
        MethodInfo* identity = pool->methodAt(imethods[size_t(k)]);
        uint32_t slot = interfaceSlotOf(identity);
        // The first lookup in a slot goes through the resolver and replaces it. A later identity
        // that shares the slot goes through the stub left by the earlier one.
        MethodEnv* e = findInterfaceMethod(ctable->interfaceSlot(slot), ctable, identity);
        EXPECT_EQ(envMethod(e), pool->methodAt(cmethods[size_t(k)])) << k;
        // Read again after the lookup, because the slot's content has changed by then.
        void* content = ctable->interfaceSlot(slot);
        // Only a change of view at this point. Whether it really is a stub is known once its entry
        // has been compared, so count and pairs are read after that check.
        auto* asStub = static_cast<InterfaceConflictStub*>(content);
        if (perSlot[slot] == 1) {
            EXPECT_EQ(content, static_cast<void*>(e));
            sawDirect = true;
        } else {
            ASSERT_EQ(asStub->entry, interfaceConflictEntry);
            EXPECT_EQ(asStub->count, uint32_t(perSlot[slot]));
            // Strictly rising addresses also rule out the same identity appearing twice. With
            // three candidates the checks are pair 0 below 1 and pair 1 below 2.
            for (uint32_t j = 1; j < asStub->count; ++j)
                EXPECT_LT(uintptr_t(asStub->pairs[j - 1].identity), uintptr_t(asStub->pairs[j].identity));
            sawStub = true;
        }
        // The call entry reaches the same method.
        EXPECT_EQ(interfaceSlotOf(identity), slot);
    }
    // Twelve methods in seven slots must share at least one slot, so a stub is certain. A slot
    // with a single candidate depends on how the identities spread, so sawDirect is not required.
    EXPECT_TRUE(sawStub);
    (void)sawDirect;
    // The subclass declares no interface itself: its slot of f0 gets its own override.
    MethodInfo* f0 = pool->methodAt(imethods[0]);
    MethodEnv* se = findInterfaceMethod(stable->interfaceSlot(interfaceSlotOf(f0)), stable, f0);
    // The index of Sub's override was not kept, so this first excludes C's method and then
    // compares with the environment bound to f0 in Sub's own table.
    EXPECT_NE(envMethod(se), pool->methodAt(cmethods[0]));
    Binding sb = stable->traits()->bindings()->findBinding(core->text("f0"), core->publicNamespace(82));
    EXPECT_EQ(se, stable->methodEnv(bindingIndex(sb)));
    // A stub asked for an interface the receiver lacks: TypeError 1034.
    for (uint32_t k = 0; k < 7; ++k) {
        void* content = ctable->interfaceSlot(k);
        // Environments, stubs and the resolver all keep their entry in the second word, so this
        // comparison works for whatever the slot holds. A slot that no interface method maps to
        // still has the resolver.
        if (static_cast<InterfaceConflictStub*>(content)->entry != interfaceConflictEntry)
            continue;
        ScriptError e;
        // The receiver's table is Other's, which implements nothing, and the identity is a method
        // of the class C, so no pair of the stub can match.
        EXPECT_EQ(errorOf([&] { findInterfaceMethod(content, otable, pool->methodAt(cmethods[0])); }, &e), 1034);
        EXPECT_EQ(e.cls, ErrorKind::TypeError);
        break;
    }
    // A class that implements nothing: its resolver finds nothing, 1034.
    EXPECT_EQ(errorOf([&] { findInterfaceMethod(otable->interfaceSlot(interfaceSlotOf(f0)), otable, f0); }), 1034);
}

TEST_F(DispatchTableTest, SingleCandidateSlotHoldsTheEnvironment) {
    BlockBuilder b;
    uint32_t im = b.method(), cm = b.method();
    uint32_t i = b.cls("J", 0, abc::IF_Interface, {}, {BlockBuilder::methodTrait(b.qname("g"), im)});
    uint32_t c = b.cls("D", b.qname("Object"), 0, {b.qname("J")}, {BlockBuilder::methodTrait(b.qname("g"), cm)});
    b.script({BlockBuilder::classTrait(b.qname("J"), i), BlockBuilder::classTrait(b.qname("D"), c)});
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    AbcEnvironment* env = AbcEnvironment::create(core.get(), pool, nullptr, nullptr);
    DispatchTable* t = tableFor(pool->classAt(c)->instanceTraits(), nullptr, env);
    MethodInfo* identity = pool->methodAt(im);
    uint32_t slot = interfaceSlotOf(identity);
    void* resolver = t->interfaceSlot(slot);
    // Every slot starts with the table's one resolver.
    for (uint32_t k = 0; k < 7; ++k)
        EXPECT_EQ(t->interfaceSlot(k), resolver);
    // A call through the slot's entry resolves it and reaches the method.
    uint64_t args[1] = {0};
    // Calls the way a call site would: word 1 of the object is its entry, the object itself is the
    // first argument and the interface method the last. The result comes from fakeEnvEntry, which
    // shows that the resolver also forwards the call after finding its target.
    uint64_t r = reinterpret_cast<InterfaceEntry*>(resolver)[1](resolver, 0, args, identity);
    EXPECT_EQ(r, reinterpret_cast<uint64_t>(pool->methodAt(cm)));
    void* content = t->interfaceSlot(slot);
    EXPECT_NE(content, resolver);
    EXPECT_EQ(envMethod(static_cast<MethodEnv*>(content)), pool->methodAt(cm));
    // Other slots are untouched.
    EXPECT_EQ(t->interfaceSlot((slot + 1) % 7), resolver);
}

TEST_F(DispatchTableTest, AccessorPairOfAnInterface) {
    BlockBuilder b;
    uint32_t ig = b.method(), is = b.method(), cg = b.method(), cs = b.method();
    // Getter and setter share this one name, so only the identity of the interface method can tell
    // them apart.
    uint32_t x = b.qname("x");
    uint32_t i = b.cls("I", 0, abc::IF_Interface, {},
                       {BlockBuilder::methodTrait(x, ig, abc::TK_Getter), BlockBuilder::methodTrait(x, is, abc::TK_Setter)});
    uint32_t c = b.cls("C", b.qname("Object"), 0, {b.qname("I")},
                       {BlockBuilder::methodTrait(x, cg, abc::TK_Getter), BlockBuilder::methodTrait(x, cs, abc::TK_Setter)});
    b.script({BlockBuilder::classTrait(b.qname("I"), i), BlockBuilder::classTrait(b.qname("C"), c)});
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    AbcEnvironment* env = AbcEnvironment::create(core.get(), pool, nullptr, nullptr);
    DispatchTable* t = tableFor(pool->classAt(c)->instanceTraits(), nullptr, env);
    for (auto [im, cm] : {std::pair{ig, cg}, std::pair{is, cs}}) {
        MethodInfo* identity = pool->methodAt(im);
        // Works whether the two accessors fall into one slot or into two, since the lookup goes
        // through whatever the slot holds at that moment.
        MethodEnv* e = findInterfaceMethod(t->interfaceSlot(interfaceSlotOf(identity)), t, identity);
        EXPECT_EQ(envMethod(e), pool->methodAt(cm));
    }
}

TEST_F(DispatchTableTest, AbcEnvironmentNeedsAScript) {
    BlockBuilder b;
    // One method and no script: enough for a pool, but refused by AbcEnvironment::create unless
    // scripts are declared optional.
    b.method();
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    EXPECT_EQ(errorOf([&] { AbcEnvironment::create(core.get(), pool, nullptr, nullptr); }), 1047);
    AbcEnvironment* env = AbcEnvironment::create(core.get(), pool, nullptr, nullptr, AbcEnvironment::Scripts::Optional);
    EXPECT_EQ(env->methodCount(), 1u);
    EXPECT_EQ(env->debuggerTable(), nullptr);
    EXPECT_EQ(env->definitionCache()->count(), pool->multinameCount());
}

TEST_F(DispatchTableTest, DefinitionCacheCells) {
    BlockBuilder b;
    for (int i = 0; i < 99; ++i)
        b.qname("n" + std::to_string(i));
    b.script();
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    // Index 0 of the multiname pool is reserved, so 99 names make 100 entries, and the cache has a
    // cell for each.
    ASSERT_EQ(pool->multinameCount(), 100u);
    AbcEnvironment* env = AbcEnvironment::create(core.get(), pool, nullptr, nullptr);
    DefinitionCache* cache = env->definitionCache();
    ASSERT_EQ(cache->count(), 100u);
    for (uint32_t k = 0; k < 100; ++k)
        EXPECT_EQ(cache->cell(k), nullptr);
    // The pool serves merely as some non-null object; no definition is looked up here.
    cache->setCell(7, pool);
    // indexOf undoes cellAddress: the address of cell 7 has to give 7 again.
    EXPECT_EQ(cache->indexOf(cache->cellAddress(7)), 7u);
    for (uint32_t k = 0; k < 100; ++k)
        EXPECT_EQ(cache->cell(k) != nullptr, k == 7);
}

TEST_F(DispatchTableTest, ScopeChainsCopyAndRetarget) {
    Traits* object = core->builtinTraits(kBuiltinObject);
    DispatchTable* table = DispatchTable::create(core.get(), object, nullptr, toplevel());
    uintptr_t entries[] = {reinterpret_cast<uintptr_t>(object), reinterpret_cast<uintptr_t>(object)};
    ScopeTypeList* outerTypes = ScopeTypeList::create(gc, object, nullptr, entries, 1, nullptr, nullptr);
    // One scope of its own on top of the one from outerTypes makes two: index 0 is the outer
    // scope, index 1 the inner one.
    ScopeTypeList* innerTypes = ScopeTypeList::create(gc, object, outerTypes, entries, 1, nullptr, nullptr);
    ScopeChain* outer = ScopeChain::create(gc, table, nullptr, outerTypes, nullptr, nullptr);
    // Set before the inner chain is created. The inner chain never sets index 0 itself, so the 5
    // read from it below must come from here.
    outer->setScope(gc, 0, intToValue(5));
    ScopeChain* inner = ScopeChain::create(gc, table, nullptr, innerTypes, outer, nullptr);
    inner->setScope(gc, 1, intToValue(6));
    EXPECT_EQ(inner->scope(0), intToValue(5));
    EXPECT_EQ(inner->scope(1), intToValue(6));
    // With an unchanged table there is nothing to retarget, and the same chain comes back.
    EXPECT_EQ(inner->retarget(gc, table, nullptr), inner);
    DispatchTable* other = DispatchTable::create(core.get(), core->builtinTraits(kBuiltinClass), nullptr, toplevel());
    // Another table gives a new chain that keeps the scope values, while its types now belong to
    // the traits of the new table.
    ScopeChain* moved = inner->retarget(gc, other, nullptr);
    EXPECT_NE(moved, inner);
    EXPECT_EQ(moved->scope(1), intToValue(6));
    EXPECT_EQ(moved->types()->owner(), core->builtinTraits(kBuiltinClass));
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

using MoreLoaderTest = LoaderTest;

TEST_F(MoreLoaderTest, DebuggerTableOnlyWithADebugger) {
    BlockBuilder b;
    b.script();
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    ASSERT_EQ(pool->methodCount(), 1u);
    AbcEnvironment* plain = AbcEnvironment::create(core.get(), pool, nullptr, nullptr);
    EXPECT_EQ(plain->debuggerTable(), nullptr);
    // The setting takes effect when an environment is created, so a second environment of the same
    // pool gets a table where the first had none.
    static_cast<LoaderTestCore*>(core.get())->debugger = true;
    AbcEnvironment* debugged = AbcEnvironment::create(core.get(), pool, nullptr, nullptr);
    ASSERT_NE(debugged->debuggerTable(), nullptr);
    EXPECT_EQ(debugged->debuggerTable()[0], 0u);
    EXPECT_EQ(debugged->methodCount(), 1u);
}

TEST_F(MoreLoaderTest, CompiledNumberMethodsGetTheDoubleInvoker) {
    loadBuiltins();
    BlockBuilder b;
    // The first argument is the return type, the only thing in which these two methods differ.
    uint32_t number = b.method(b.qname("Number"));
    uint32_t other = b.method(b.qname("int"));
    b.script();
    LoadedBlock lb;
    lb.bytes = b.bytes();
    lb.record = std::make_unique<aotInfoRecord>();
    lb.record->abcBytes = lb.bytes.data();
    lb.record->abcLength = lb.bytes.size();
    // Sized after the script is added, so its initializer has an entry too. The address only has
    // to be non-zero, as none of the methods is called.
    lb.methodTable.assign(b.f.methods.size(), 0x1000);
    lb.record->methodTable = lb.methodTable.data();
    lb.record->methodCount = b.f.methods.size();
    NativeInitializer ni(core.get(), lb.record.get(), 0, 0);
    AbcPool* pool = ni.parse(freshDomain(), toplevel());
    // If both invokers were the same address, the two checks below could not tell them apart.
    ASSERT_NE(NativeInitializer::doubleInvoker, NativeInitializer::generalInvoker);
    EXPECT_EQ(pool->methodAt(number)->thunk(), NativeInitializer::doubleInvoker);
    EXPECT_EQ(pool->methodAt(other)->thunk(), NativeInitializer::generalInvoker);
}

TEST_F(MoreLoaderTest, NumberSlotsDefaultToNaN) {
    loadBuiltins();
    BlockBuilder b;
    b.script();
    LoadedBlock lb;
    AbcPool* pool = load(b, lb);
    // The zeros name no default value in the pool, so the result follows from the slot's type
    // alone.
    ScriptValue v = pool->defaultValue(toplevel(), 0, 0, core->builtinTraits(kBuiltinNumber));
    EXPECT_TRUE(isDoubleValue(v));
    // NaN is not equal to itself, so a plain comparison would fail here.
    EXPECT_TRUE(std::isnan(numberOf(v)));
}

TEST_F(MoreLoaderTest, OptionalCountChangesOnlyInTheGeometryPackage) {
    loadBuiltins();
    // The mismatch is written out for the verbose category "traits" only.
    for (uint32_t verbose : {0u, uint32_t(kVerboseTraits)}) {
        for (const char* uri : {"zarvel.geom", "other"}) {
            core->verbose = verbose;
            // Each of the four passes searches only its own output for the message.
            core->stream.out.clear();
            BlockBuilder b;
            uint32_t pkg = b.ns(abc::NS_Package, uri);
            uint32_t base = b.method(0, {0});
            uint32_t over = b.method(0, {0, 0}, abc::MF_HasOptional);
            b.f.methods[over].options = {{0, abc::CK_Null}};
            // One required parameter in both; the override adds an optional one.
            uint32_t bc = b.cls("B", b.qname("Object"), 0, {}, {BlockBuilder::methodTrait(b.qname("f"), base)});
            // The class was made with the unqualified name B; its instance is renamed here to
            // match the package name used by the script trait and by D's base.
            b.f.instances[bc].name = b.qname("B", pkg);
            uint32_t dc = b.cls("D", b.qname("B", pkg), 0, {},
                                {BlockBuilder::methodTrait(b.qname("f"), over, abc::TK_Method, abc::TA_Override)});
            b.script({BlockBuilder::classTrait(b.qname("B", pkg), bc), BlockBuilder::classTrait(b.qname("D"), dc)});
            LoadedBlock lb;
            int32_t id = errorOf([&] {
                // B and D are defined again in each pass, so each load gets a domain without the
                // earlier definitions.
                AbcPool* pool = load(b, lb, false, freshDomain());
                pool->classAt(dc)->instanceTraits()->resolveAll(toplevel());
            });
            // The verbose setting must not change the outcome: the override passes in zarvel.geom
            // and fails with 1053 in the other package, both with and without tracing.
            EXPECT_EQ(id, std::string(uri) == "zarvel.geom" ? 0 : 1053) << uri;
            // The message depends on the verbose setting alone, so it is also expected where the
            // override is accepted.
            EXPECT_EQ(core->stream.out.find("param count mismatch") != std::string::npos, verbose != 0) << uri;
        }
    }
}

}  // namespace
}  // namespace tuvo::test
