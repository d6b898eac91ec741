/*
 * Checks how script domains find classes and script definitions, what a domain environment keeps,
 * and how a domain stores specializations. The lookup tests build small blocks, load them into
 * chosen domains of a parent chain, and compare the results by pointer with the Traits and
 * initializers of the loaded pools. A lookup takes in the domain and its ancestors, not its
 * children or siblings. The environment tests need no block: they watch domain memory switch
 * between a scratch block and a caller's buffer, and the toplevel pass from a parent environment
 * to its child.
 */
#include "vm/exec/MethodInfo.h"
#include "vm/exec/tests/LoaderTestSupport.h"

namespace tuvo::test {
namespace {

using ScriptDomainTest = LoaderTest;

TEST_F(ScriptDomainTest, ClassesAndScriptsAreFoundAlongTheChain) {
    loadBuiltins();
    ScriptDomain* child = ScriptDomain::create(core.get(), domain);
    ScriptDomain* sibling = ScriptDomain::create(core.get(), domain);
    // Depth 2 counts the new domain and its one ancestor, and chain index 0 is the domain itself.
    EXPECT_EQ(child->depth(), 2u);
    EXPECT_EQ(child->parent(), domain);
    EXPECT_EQ(child->chainAt(0), child);

    BlockBuilder b;
    uint32_t c = b.cls("Local", b.qname("Object"));
    b.script({BlockBuilder::classTrait(b.qname("Local"), c)});
    LoadedBlock lb;
    AbcPool* pool = load(b, lb, false, child);

    // The application block names its public definitions at its API version.
    Namespace* pub = core->publicNamespace(82);
    String* objectName = core->text("Object");
    String* localName = core->text("Local");
    // The child sees its parent's classes and its own; the parent and a
    // sibling do not see the child's.
    EXPECT_EQ(child->findClass(objectName, pub), core->builtinTraits(kBuiltinObject));
    EXPECT_EQ(child->findClass(localName, pub), pool->classAt(c)->instanceTraits());
    EXPECT_EQ(domain->findClass(localName, pub), nullptr);
    EXPECT_EQ(sibling->findClass(localName, pub), nullptr);
    // Scripts: the definition of Local is its script's initializer.
    EXPECT_EQ(child->findScript(localName, pub), pool->scriptAt(0)->initializer());
    EXPECT_EQ(child->findScript(objectName, pub), builtinPool->scriptAt(0)->initializer());
    EXPECT_EQ(domain->findScript(localName, pub), nullptr);
    Multiname m(pub, localName);
    // No domain is passed here: the search starts from the domain the pool was loaded into, which
    // is child.
    EXPECT_EQ(findScriptDefinition(pool, m), pool->scriptAt(0)->initializer());
    EXPECT_EQ(findTraitsForMultiname(child, pool, m), pool->classAt(c)->instanceTraits());
    // An exported name is not exported twice: the first definition stays.
    EXPECT_EQ(exportScriptDefinition(pool, localName, pub, pool->methodAt(0)), pool->scriptAt(0)->initializer());
}

// A name defined in a parent domain and again in a child: the child's
// lookups find the parent's definition, by name and namespace and by name
// alone, and again once its cache holds it.
TEST_F(ScriptDomainTest, AParentsDefinitionWinsOverTheChilds) {
    loadBuiltins();
    ScriptDomain* parent = ScriptDomain::create(core.get(), domain);
    ScriptDomain* child = ScriptDomain::create(core.get(), parent);
    auto block = [&](BlockBuilder& b) {
        uint32_t c = b.cls("Twice", b.qname("Object"));
        b.script({BlockBuilder::classTrait(b.qname("Twice"), c)});
        return c;
    };
    BlockBuilder pb, cb;
    uint32_t pc = block(pb), cc = block(cb);
    LoadedBlock pl, cl;
    AbcPool* parentPool = load(pb, pl, false, parent);
    AbcPool* childPool = load(cb, cl, false, child);
    Namespace* pub = core->publicNamespace(82);
    String* name = core->text("Twice");
    // Both blocks must really have made a Traits of their own; otherwise the comparisons below
    // could not tell parent from child.
    ASSERT_NE(parentPool->classAt(pc)->instanceTraits(), childPool->classAt(cc)->instanceTraits());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(child->findClass(name, pub), parentPool->classAt(pc)->instanceTraits());
        EXPECT_EQ(child->findScript(name, pub), parentPool->scriptAt(0)->initializer());
        EXPECT_EQ(child->findScriptByName(name), parentPool->scriptAt(0)->initializer());
    }
    // Twice is defined only below the fixture's domain, and the search by name alone does not go
    // down to children either.
    EXPECT_EQ(domain->findScriptByName(name), nullptr);
}

TEST_F(ScriptDomainTest, AmbiguousTypeNameAcrossNamespaces) {
    loadBuiltins();
    BlockBuilder b;
    uint32_t p1 = b.ns(abc::NS_Package, "p1"), p2 = b.ns(abc::NS_Package, "p2");
    uint32_t a = b.cls("T", b.qname("Object"));
    // The class is created under a plain name and then renamed, so that p1 and p2 each hold a
    // class called T. The second one starts as T2 for the same reason.
    b.f.instances[a].name = b.qname("T", p1);
    uint32_t a2 = b.cls("T2", b.qname("Object"));
    b.f.instances[a2].name = b.qname("T", p2);
    // Set 0 is left as an empty placeholder, so the set {p1, p2} has index 1, the value m.nsSet
    // uses below.
    b.f.nsSets = {{}, {p1, p2}};
    abc::Multiname m;
    m.kind = abc::MN_Multiname;
    m.name = b.str("T");
    m.nsSet = 1;
    b.f.multinames.push_back(m);
    uint32_t ambiguous = uint32_t(b.f.multinames.size() - 1);
    b.cls("U", ambiguous);
    b.script();
    LoadedBlock lb;
    ScriptError e;
    // U names the ambiguous T as its base. The error already comes out of load, with no call to
    // resolve U.
    EXPECT_EQ(errorOf([&] { load(b, lb, false, freshDomain()); }, &e), 1008);
    EXPECT_EQ(e.cls, ErrorKind::ReferenceError);
}

TEST_F(ScriptDomainTest, DomainMemoryStartsOnTheScratchBlock) {
    ScriptDomainEnv* env = ScriptDomainEnv::create(core.get(), domain, nullptr);
    ScriptDomainEnv* child = ScriptDomainEnv::create(core.get(), ScriptDomain::create(core.get(), domain), env);
    EXPECT_EQ(child->depth(), 2u);
    EXPECT_EQ(env->memorySize(), 1024);
    for (int i = 0; i < 1024; ++i)
        ASSERT_EQ(env->memoryBase()[i], 0);
    // The callback below captures nothing, so it can reach the vector only if that is static. A
    // static vector outlives the test body, hence the clear before use.
    static std::vector<int32_t> reports;
    reports.clear();
    env->memoryReport = [](int32_t kib) { reports.push_back(kib); };
    std::vector<uint8_t> big(2047, 7);
    env->setMemoryRange(big.data(), int64_t(big.size()));
    EXPECT_EQ(env->memoryBase(), big.data());
    EXPECT_EQ(env->memorySize(), 2047);
    uint8_t* scratch = env->scratchMemory();
    scratch[5] = 42;
    env->setMemoryRange(big.data(), 100);  // too short: the scratch block again
    EXPECT_EQ(env->memoryBase(), scratch);
    EXPECT_EQ(env->memorySize(), 1024);
    // The scratch block is kept while another buffer is in use and is not zeroed on the way back,
    // so the 42 written earlier is still there.
    EXPECT_EQ(env->memoryBase()[5], 42);
    env->setMemoryRange(big.data(), 1024);
    // Each of the three range changes reports once, in whole KiB rounded down: 2047 gives 1, the
    // fallback to the 1024-byte scratch block gives 1 (not 0 for the 100 asked for), and 1024
    // gives 1.
    EXPECT_EQ(reports, (std::vector<int32_t>{1, 1, 1}));
    reports.clear();
    env->setMemoryRange(big.data(), 2047);
    // Going from 1024 to 2047 bytes leaves the rounded figure at 1, yet the change is still
    // reported.
    EXPECT_EQ(reports, (std::vector<int32_t>{1}));
}

TEST_F(ScriptDomainTest, ToplevelIsTakenFromTheNearestEnvironment) {
    ScriptDomainEnv* env = ScriptDomainEnv::create(core.get(), domain, nullptr);
    ScriptDomainEnv* child = ScriptDomainEnv::create(core.get(), domain, env);
    // The child is created before any toplevel is set and sees the one given to env afterwards, so
    // the value is looked up through the parent on each call and not copied at creation.
    EXPECT_EQ(child->toplevel(), nullptr);
    env->setToplevel(toplevel());
    EXPECT_EQ(child->toplevel(), toplevel());
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

using SpecializationTest = LoaderTest;

struct Thing : GCFinalizedObject {
    uint64_t payload = 0;
};

TEST_F(SpecializationTest, OneClassPerKey) {
    Thing* key1 = new (gc) Thing();
    Thing* key2 = new (gc) Thing();
    Thing* class1 = new (gc) Thing();
    Thing* class2 = new (gc) Thing();
    EXPECT_EQ(domain->getSpecialization(key1), nullptr);
    domain->setSpecialization(key1, class1);
    domain->setSpecialization(key2, class2);
    EXPECT_EQ(domain->getSpecialization(key1), class1);
    EXPECT_EQ(domain->getSpecialization(key2), class2);
    domain->setSpecialization(key1, class2);
    EXPECT_EQ(domain->getSpecialization(key1), class2);
    // A null key or a null class leaves the table as it was: null finds nothing, and key2 keeps
    // class2 instead of being cleared.
    domain->setSpecialization(nullptr, class1);
    domain->setSpecialization(key2, nullptr);
    EXPECT_EQ(domain->getSpecialization(nullptr), nullptr);
    EXPECT_EQ(domain->getSpecialization(key2), class2);
    gc->collect();
    // The replaced entry for key1 must still be found after a collection.
    EXPECT_EQ(domain->getSpecialization(key1), class2);
}

}  // namespace
}  // namespace tuvo::test
