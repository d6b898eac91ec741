// Merging, exception edges, float-enabled arithmetic and the early binding
// of names, checked on the typed stream the verifier hands to its sinks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tools/as3c/Compiler.h"
#include "vm/exec/tests/VerifierTestSupport.h"

namespace tuvo::test {
namespace {

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class VerifierBinding : public VerifierTest {
protected:
    void SetUp() override {
        VerifierTest::SetUp();
        loadVerifierBuiltins();
    }

    // Compiles sources (the last one is the entry script), loads and
    // verifies them eagerly; the method named name.
    AbcPool* compileAndVerify(const std::vector<as3c::SourceFile>& sources, LoadedBlock& lb) {
        std::vector<uint8_t> bytes;
        as3c::Diagnostics diags;
        EXPECT_TRUE(as3c::compileProgram(sources, {}, bytes, diags));
        AbcPool* pool = loadProgram(bytes, lb);
        core->eagerVerify = true;
        VerificationQueue queue(core.get());
        ScriptError e;
        EXPECT_EQ(errorOf([&] { queue.poolPrepared(toplevel(), environmentOf(pool)); }, &e), 0) << e.a1;
        return pool;
    }
    MethodInfo* method(AbcPool* pool, const std::string& name) {
        for (uint32_t i = 0; i < pool->methodCount(); ++i)
            if (utf8(pool->methodAt(i)->name()) == name)
                return pool->methodAt(i);
        ADD_FAILURE() << "no method " << name;
        return pool->methodAt(0);
    }

    // A block with one script whose initializer has this body.
    AbcPool* loadBody(uint16_t major, uint16_t minor, std::vector<uint8_t> code, LoadedBlock& lb,
                      std::vector<abc::ExceptionInfo> handlers = {}, uint32_t maxStack = 3) {
        BlockBuilder b(major, minor);
        if (b.f.version() >= 0x2F0010)
            b.f.floats = {0.0f, 1.5f};
        b.script();
        addBody(b, std::move(code), maxStack, 2, 1, std::move(handlers));
        return loadProgram(b.bytes(), lb);
    }
};

TEST_F(VerifierBinding, CommonBaseTypes) {
    BlockBuilder b;
    uint32_t object = b.qname("Object");
    uint32_t a = b.cls("A", object);
    uint32_t bb = b.cls("B", b.qname("A"));
    uint32_t c = b.cls("C", b.qname("A"));
    uint32_t d = b.cls("D", b.qname("B"));
    b.script();
    LoadedBlock lb;
    AbcPool* pool = loadProgram(b.bytes(), lb);
    MethodInfo* init = pool->scriptAt(0)->initializer();
    init->resolveSignature(toplevel());
    BytecodeVerifier v(init, init->shape(), toplevel(), nullptr);
    auto cls = [&](uint32_t i) { return pool->classAt(i)->instanceTraits(); };
    Traits* string = core->builtinTraits(kBuiltinString);
    Traits* nullType = core->builtinTraits(kBuiltinNull);
    Traits* intType = core->builtinTraits(kBuiltinInt);
    EXPECT_EQ(v.commonBaseType(string, nullType), string);
    EXPECT_EQ(v.commonBaseType(nullType, cls(a)), cls(a));
    // int is a machine type: with null there is no common type.
    EXPECT_EQ(v.commonBaseType(intType, nullType), nullptr);
    EXPECT_EQ(v.commonBaseType(cls(bb), cls(c)), cls(a));
    EXPECT_EQ(v.commonBaseType(cls(d), cls(c)), cls(a));
    EXPECT_EQ(v.commonBaseType(cls(d), cls(bb)), cls(bb));
    EXPECT_EQ(v.commonBaseType(cls(d), nullptr), nullptr);
    EXPECT_EQ(v.commonBaseType(cls(a), string), core->builtinTraits(kBuiltinObject));
}

TEST_F(VerifierBinding, OnlyThrowingInstructionsReachHandlers) {
    // A handler over getlocal0 alone is never reached; over a throw it is.
    for (bool throws : {false, true}) {
        SCOPED_TRACE(throws);
        LoadedBlock lb;
        std::vector<uint8_t> code = throws ? std::vector<uint8_t>{0xD0, 0x03, 0x29, 0x47}
                                           : std::vector<uint8_t>{0xD0, 0x29, 0x47, 0x29, 0x47};
        uint32_t target = throws ? 2 : 3;
        AbcPool* pool = loadBody(46, 16, code, lb, {{0, 2, target, 0, 0}});
        MethodInfo* init = pool->scriptAt(0)->initializer();
        init->resolveSignature(toplevel());
        DiscardingSink sink;
        BytecodeVerifier v(init, init->shape(), toplevel(), nullptr);
        EXPECT_EQ(errorOf([&] { v.runVerifier(&sink); }), 0);
        EXPECT_EQ(v.handlerReachable(), throws);
        EXPECT_EQ(v.hasFrameAt(v.codeStart() + target), throws);
        if (throws) {
            VerifierFrame* handler = v.frameAt(v.codeStart() + target);
            EXPECT_EQ(handler->stackDepth, 1);
            EXPECT_EQ(handler->scopeDepth, 0);
            EXPECT_TRUE(handler->exceptionTarget);
        }
    }
}

TEST_F(VerifierBinding, FloatBlocksKeepUntypedArithmeticBoxed) {
    // negate of an untyped register: boxed numeric in a float block,
    // coerced to Number in an older one.
    LoadedBlock a, b;
    EXPECT_EQ(emittedFor(loadBody(47, 16, {0xD1, 0x90, 0x29, 0x47}, a)->scriptAt(0)->initializer()),
              "getlocal1 tonumeric negate:Object pop returnvoid ");
    EXPECT_EQ(emittedFor(loadBody(46, 16, {0xD1, 0x90, 0x29, 0x47}, b)->scriptAt(0)->initializer()),
              "getlocal1 negate:Number pop returnvoid ");
}

TEST_F(VerifierBinding, PushFloatNeedsAFloatBlock) {
    LoadedBlock a, b;
    EXPECT_EQ(verifyError(loadBody(47, 15, {0x22, 0x01, 0x29, 0x47}, a)->scriptAt(0)->initializer()), 1011);
    EXPECT_EQ(verifyError(loadBody(47, 16, {0x22, 0x01, 0x29, 0x47}, b)->scriptAt(0)->initializer()), 0);
}

TEST_F(VerifierBinding, NamesBindEarly) {
    LoadedBlock lb;
    AbcPool* pool = compileAndVerify({{"lib.as", "package { public class Other { public var v:int; } }\n"},
                                      {"main.as",
                                       "class A {\n"
                                       "  public var n:int = 1;\n"
                                       "  public static var s:String = \"x\";\n"
                                       "  public function two(a:int, b:int):int { return a + b; }\n"
                                       "  public function m1():int { return n; }\n"
                                       "  public function m3():int { return two(1, 2); }\n"
                                       "  public function m5(o:Object):* { with (o) { return n; } }\n"
                                       "  public function m6():int { return s.length; }\n"
                                       "  public function m7():Other { return new Other(); }\n"
                                       "}\n"
                                       "var a:A = new A();\n"
                                       "a.m1();\n"}},
                                     lb);
    // A slot read is a getslot of the declared type (not null-free, even
    // for an int slot).
    EXPECT_TRUE(mentions(emittedFor(method(pool, "A/m1")), "getslot:int returnvalue"))
        << emittedFor(method(pool, "A/m1"));
    EXPECT_TRUE(mentions(emittedFor(method(pool, "A/m3")), "callmethod:int")) << emittedFor(method(pool, "A/m3"));
    // A with scope stops the search.
    EXPECT_TRUE(mentions(emittedFor(method(pool, "A/m5")), "pushwith findpropstrict:Object"))
        << emittedFor(method(pool, "A/m5"));
    // A static of the enclosing class is found in its outer scope.
    EXPECT_TRUE(mentions(emittedFor(method(pool, "A/m6")), "getouterscope:A$")) << emittedFor(method(pool, "A/m6"));
    // A class of another script is found by definition.
    EXPECT_TRUE(mentions(emittedFor(method(pool, "A/m7")), "finddef:global")) << emittedFor(method(pool, "A/m7"));
    // The script initializer refers to its own definitions through the
    // global scope.
    std::string init = emittedFor(pool->scriptAt(pool->scriptCount() - 1)->initializer());
    EXPECT_TRUE(mentions(init, "getglobalscope:global")) << init;
}

TEST_F(VerifierBinding, ConstantSlotsAreWrittenOnlyByTheirInitializer) {
    // The script initializer may store its constant through the slot
    // (initproperty); setproperty of it stays a named store.
    BlockBuilder b;
    uint32_t k = b.qname("k");
    abc::Trait constant = BlockBuilder::slot(k, b.qname("int"), 1);
    constant.kind = abc::TK_Const;
    b.script({constant});
    addBody(b, {0xD0, 0x30, 0xD0, 0x24, 0x01, 0x61, uint8_t(k), 0xD0, 0x24, 0x01, 0x68, uint8_t(k), 0x47}, 2, 1, 1);
    LoadedBlock lb;
    AbcPool* pool = loadProgram(b.bytes(), lb);
    EXPECT_EQ(
        emittedFor(pool->scriptAt(0)->initializer()),
        "getlocal0 pushscope getlocal0 pushbyte:int setproperty:int getlocal0 pushbyte:int setslot:int returnvoid ");
}

TEST_F(VerifierBinding, VerifyWithoutRunningTellsTheHooks) {
    struct Hooks : ExecutionHooks {
        void verifiedWithoutRunning(MethodInfo* m) override { seen.push_back(m); }
        std::vector<MethodInfo*> seen;
    } hooks;
    core->hooks = &hooks;
    LoadedBlock lb;
    std::vector<uint8_t> bytes;
    as3c::Diagnostics diags;
    ASSERT_TRUE(as3c::compileProgram({{"v.as", "function f():int { return 1; }\nf();\n"}}, {}, bytes, diags));
    AbcPool* pool = loadProgram(bytes, lb);
    core->eagerVerify = true;
    for (bool withoutRunning : {false, true}) {
        core->verifyWithoutRunning = withoutRunning;
        hooks.seen.clear();
        for (uint32_t i = 0; i < pool->methodCount(); ++i)
            pool->methodAt(i)->clearFlags(kMethodEagerVerified);
        VerificationQueue queue(core.get());
        queue.poolPrepared(toplevel(), environmentOf(pool));
        EXPECT_EQ(hooks.seen.size(), withoutRunning ? size_t(pool->methodCount()) : 0u);
    }
    core->hooks = nullptr;
}

}  // namespace
}  // namespace tuvo::test
