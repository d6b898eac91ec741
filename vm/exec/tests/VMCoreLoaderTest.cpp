/*
 * Builds a tiny ABC block in memory and loads it through VMCoreLoader, once intact and once cut
 * short, checking interned names, the builtin Object type and the error raised. A second test
 * checks that a namespace made by the loader survives garbage collection. Records borrow the
 * block's bytes, so the vectors must outlive them.
 */
#include "vm/core/tests/VMCoreTestSupport.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Traits.h"
#include "vm/exec/VMCoreLoader.h"
#include "tools/abc/AbcFile.h"

namespace tuvo::test {
namespace {

using VMCoreLoaderTest = VMCoreTest;

std::vector<uint8_t> smallBlock(bool damaged) {
    abc::AbcFile f;
    f.strings = {"", "Object", "C"};
    f.namespaces = {{}, {abc::NS_Package, 0}};
    f.multinames.resize(3);
    f.multinames[1].ns = 1;
    f.multinames[1].name = 1;
    f.multinames[2].ns = 1;
    f.multinames[2].name = 2;
    // Three methods are needed because the script uses index 0 as its initializer, the instance 1
    // and the class 2.
    f.methods.resize(3);
    abc::InstanceInfo ii;
    ii.name = 1;
    ii.iinit = 1;
    f.instances.push_back(ii);
    abc::ClassInfo ci;
    ci.cinit = 2;
    f.classes.push_back(ci);
    abc::ScriptInfo s;
    s.init = 0;
    f.scripts.push_back(s);
    std::vector<uint8_t> bytes = abc::writeAbc(f);
    // Dropping the last two bytes makes the data end early, which the damaged case relies on to
    // fail during parsing.
    if (damaged)
        bytes.resize(bytes.size() - 2);
    return bytes;
}

TEST_F(VMCoreLoaderTest, LoadsThroughTheCoresInterningAndRaisesThroughItsCatchFrames) {
    VMCoreLoader loader(core);
    ScriptDomain* domain = hold(ScriptDomain::create(&loader, nullptr));
    std::vector<uint8_t> bytes = smallBlock(false);
    aotInfoRecord record{};
    record.abcBytes = bytes.data();
    record.abcLength = bytes.size();
    AbcPool* pool;
    {
        NativeInitializer ni(&loader, &record, 1, 0);
        pool = hold(ni.parse(domain));
    }
    Traits* object = pool->classAt(0)->instanceTraits();
    // Names are the core's interned strings.
    EXPECT_EQ(object->name(), core->internStringLatin1("Object"));
    EXPECT_EQ(loader.builtinTraits(kBuiltinObject), object);

    std::vector<uint8_t> bad = smallBlock(true);
    aotInfoRecord badRecord{};
    badRecord.abcBytes = bad.data();
    badRecord.abcLength = bad.size();
    bool caught = false;
    // The frame is declared outside the try block so that the handler can still use it to begin
    // the catch and read the exception.
    CatchFrame frame(core);
    try {
        NativeInitializer ni(&loader, &badRecord, 0, 0);
        // This toplevel is a non-null address with no object behind it, so the failing parse must
        // not read through it.
        ni.parse(domain, reinterpret_cast<Toplevel*>(uintptr_t(0x10)));
    } catch (const ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        caught = true;
        ScriptValue v = frame.exception()->value();
        ASSERT_TRUE(isStringValue(v));
        EXPECT_EQ(text(stringOf(v)), "Error #1107");
    }
    EXPECT_TRUE(caught);
    // The failed parse left no pool behind in the record.
    EXPECT_EQ(poolOfBlock(&badRecord, &loader), nullptr);
    releaseCompiledRecord(&badRecord);
    releaseCompiledRecord(&record);
}

// A public namespace of an API version the core has no canonical namespace
// for is made by the loader and held by it alone, also when the loader lives
// in memory no collector scans.
TEST_F(VMCoreLoaderTest, PublicNamespacesOfTheLoaderSurviveCollections) {
    gc->setVerification(true);
    auto loader = std::make_unique<VMCoreLoader>(core);
    NamespaceSet* set = core->publicNamespaces();
    int32_t version = -1;
    // Picks the lowest version missing from the set: with 0, 1 and 2 present, it stops at 3. If
    // all of 0 to 83 are present, version stays -1 and the assertion below fails.
    for (int32_t v = 0; v <= 83 && version < 0; v++) {
        bool known = false;
        for (uint32_t i = 0; i < set->count(); i++)
            known = known || set->at(i)->apiVersion() == v;
        if (!known)
            version = v;
    }
    ASSERT_GE(version, 0);
    // Only a scrambled address stays on the stack: the scan must not find it.
    const uintptr_t scramble = 0x5A5A5A5A5A5A5A5Aull;
    uintptr_t before = reinterpret_cast<uintptr_t>(loader->publicNamespace(version)) ^ scramble;
    clearStackBelow();
    gc->collect();
    gc->collect();
    Namespace* ns = loader->publicNamespace(version);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ns) ^ scramble, before);
    // An equal address alone could be a reused cell, so the free bits are checked too.
    ASSERT_NE(gcBitsOf(ns) & GCBitsFree, GCBitsFree);
    EXPECT_TRUE(ns->isPublic());
    EXPECT_EQ(ns->apiVersion(), version);
    EXPECT_EQ(core->internNamespace(ns), ns);
}

}  // namespace
}  // namespace tuvo::test
