// The player library block passes the verifier: the block is loaded without
// its compiled code over the builtin block, in a domain of its own as the
// player loads it, and every body reachable from its scripts is verified.
#include <gtest/gtest.h>

#include "vm/core/CatchFrame.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/tests/LoaderTestSupport.h"
#include "vm/exec/tests/VerifierTestSupport.h"

namespace tuvo {
BuiltinBlock builtinBlock();
BuiltinBlock playerBlock();
}  // namespace tuvo

namespace tuvo::test {
namespace {

// The core is built on the base class's gc, so it is made after the base set-up and deleted before
// the base tear-down.
class PlayerBlockVerification : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        core = new ExecCore(gc);
        char here;
        // The address of a local marks the present stack depth; the limit lies 512 KiB below it,
        // for a stack that grows downwards.
        core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 512 * 1024);
    }
    void TearDown() override {
        delete core;
        GCTest::TearDown();
    }
    ExecCore* core = nullptr;
};

TEST_F(PlayerBlockVerification, ReachableBodiesVerify) {
    BuiltinBlock block = playerBlock();
    aotInfoRecord interpreted{};
    // ni is given this copy by address, so it must outlive the loading; it is released at the very
    // end, after a caught error too.
    copyRecordWithoutCode(*block.record, &interpreted);
    // The collector treats this array as a root. Each object is stored in it as soon as it is
    // made, before the next allocation could collect it.
    void* held[4] = {};
    RootRegion root(gc, held, sizeof held);
    uint32_t verified = 0;
    CatchFrame frame(core);
    try {
        // The builtin pool and the toplevel come first, because the block's domain and its
        // environment are created on top of theirs.
        core->initBuiltinPool(builtinBlock());
        auto* toplevel = core->initToplevel();
        held[0] = toplevel;
        ScriptDomain* domain = ScriptDomain::create(core->loader(), core->builtinScriptDomain());
        held[1] = domain;
        NativeInitializer ni(core->loader(), &interpreted, block.methodCount, block.classCount);
        if (block.classes)
            ni.addClasses(block.classes);
        if (block.methods)
            ni.addMethods(block.methods);
        AbcPool* pool = ni.parse(domain);
        ScriptDomainEnv* domainEnv = ScriptDomainEnv::create(core->loader(), domain, toplevel->abcEnv()->domainEnv());
        held[2] = domainEnv;
        AbcEnvironment* env = AbcEnvironment::create(core->loader(), pool, domainEnv, nullptr);
        held[3] = env;
        core->prepareScripts(toplevel, env);
        EXPECT_EQ(failedBodies(core->loader(), toplevel, env, verified), "");
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        ADD_FAILURE() << "the block raised an error while it was verified";
    }
    // Verifying nothing would also report no failed bodies, so a minimum count is required.
    EXPECT_GT(verified, 100u);
    releaseCompiledRecord(&interpreted);
}

}  // namespace
}  // namespace tuvo::test
