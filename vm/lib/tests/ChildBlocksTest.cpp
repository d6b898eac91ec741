// Compiled child blocks: a loaded block's record lists the blocks compiled
// with it; loading the children brings each one (and its own children) into
// the domain once per core.
#include "vm/lib/tests/BuiltinScriptTestSupport.h"

#include <string>

#include "vm/core/Namespace.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ScriptDomain.h"

namespace tuvo::test::child_blocks {

class ChildBlocksTest : public BuiltinScriptTest {
protected:
    // The LoadedBlock in blocks owns both the bytes and the record, and the record only points
    // into the bytes, so lb.bytes must not change once abcBytes is set. Each block sits behind its
    // own unique_ptr, so a returned record stays valid when blocks grows.
    aotInfoRecord* compile(const std::string& source) {
        auto& lb = *blocks.emplace_back(std::make_unique<LoadedBlock>());
        as3c::Diagnostics diags;
        // EXPECT rather than ASSERT, which cannot be used in a function that returns a value:
        // after a failed compile a record is still returned.
        EXPECT_TRUE(as3c::compileProgram({{"child.as", source}}, {builtin}, lb.bytes, diags));
        lb.record = std::make_unique<aotInfoRecord>();
        lb.record->abcBytes = lb.bytes.data();
        lb.record->abcLength = lb.bytes.size();
        return lb.record.get();
    }
    bool defines(ScriptDomainEnv* env, const char* name) {
        // Programs name their definitions in the public namespace of the newest
        // API version.
        Multiname m(core->loader()->publicNamespace(VMCore::kApiCount - 1), s(name));
        ScriptEnv* e = core->findScriptEnv(env, m);
        // An ambiguous name comes back as a non-null marker, so a null test alone would count it
        // as defined.
        return e && e != ExecCore::kAmbiguousScriptEnv;
    }
};

TEST_F(ChildBlocksTest, ChildrenLoadOnceWithTheirOwnChildren) {
    aotInfoRecord* grandchild = compile("package { public function fromGrandchild():int { return 3; } }\n");
    aotInfoRecord* child = compile("package { public function fromChild():int { return 2; } }\n");
    aotInfoRecord* sibling = compile("package { public function fromSibling():int { return 4; } }\n");
    aotInfoRecord* parent = compile("package { public function fromParent():int { return 1; } }\n");
    // The tree is parent -> {child, sibling} and child -> {grandchild}. The records borrow these
    // local arrays.
    aotInfoRecord* childList[2] = {child, sibling};
    aotInfoRecord* grandchildList[1] = {grandchild};
    parent->children = childList;
    parent->childCount = 2;
    child->children = grandchildList;
    child->childCount = 1;

    ScriptDomain* domain = hold(ScriptDomain::create(core->loader(), core->builtinScriptDomain()));
    ScriptDomainEnv* env = hold(ScriptDomainEnv::create(core->loader(), domain, toplevel->abcEnv()->domainEnv()));
    ASSERT_EQ(thrown([&] { hold(core->handleActionBlock(parent, toplevel, domain, env))->initGlobal(); }), 0u);
    EXPECT_TRUE(defines(env, "fromParent"));
    EXPECT_FALSE(defines(env, "fromChild"));
    // Loading the parent leaves its listed children without a pool until loadChildBlocks runs.
    EXPECT_EQ(poolOfBlock(child, core->loader()), nullptr);

    ASSERT_EQ(thrown([&] { core->loadChildBlocks(toplevel, domain, env); }), 0u);
    // The grandchild is listed only by child, so its pool shows that the one call went down a
    // second level.
    for (aotInfoRecord* r : {child, sibling, grandchild})
        EXPECT_NE(poolOfBlock(r, core->loader()), nullptr);
    EXPECT_TRUE(defines(env, "fromChild"));
    EXPECT_TRUE(defines(env, "fromSibling"));
    EXPECT_TRUE(defines(env, "fromGrandchild"));

    // A second call loads nothing.
    uint32_t pools = core->poolRecordCount();
    // The count would reveal an added pool, the pointer a replaced one that left the count equal.
    AbcPool* childPool = poolOfBlock(child, core->loader());
    ASSERT_EQ(thrown([&] { core->loadChildBlocks(toplevel, domain, env); }), 0u);
    EXPECT_EQ(core->poolRecordCount(), pools);
    EXPECT_EQ(poolOfBlock(child, core->loader()), childPool);
    // The records outlive this body, so they must let go of the local arrays before it returns.
    parent->children = nullptr;
    parent->childCount = 0;
    child->children = nullptr;
    child->childCount = 0;
}

}  // namespace tuvo::test::child_blocks
