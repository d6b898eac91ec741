// The verifier against minimal method bodies: each bad body raises its
// VerifyError id; good bodies pass, and the typed stream handed to the sinks
// shows the early binding.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "bytecode/OpcodeTable.h"
#include "vm/exec/BytecodeVerifier.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/exec/InstructionSink.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/tests/VerifierTestSupport.h"

namespace tuvo::test {
namespace {

// Each test assembles a one-script block from raw bytecode, loads it, runs the verifier on its
// methods and checks the error id, the method flags, the trace text or the emitted instructions. A
// BodyCase travels through loadCase, which makes its bytes the script initializer.
// VerifierClassBodies builds a larger block for direct calls and class rules, and VerifierStream
// reads what a sink receives. Verification leaves its outcome on the method as a flag, so the
// tests load a new block for each new body. Builtins are loaded before any of these blocks.
struct BodyCase {
    const char* what;
    int32_t id;  // 0: must verify
    // Raw bytes, with pool indexes and branch offsets worked out by hand. Inserting or removing a
    // byte moves the targets behind it, so the offsets of a case have to be recomputed with it.
    std::vector<uint8_t> code;
    // A declared limit that the verifier holds the code to, not a measurement. Two pushnull pass
    // with the default 2 and raise 1023 in the case that lowers it to 1.
    uint32_t maxStack = 2;
    // Register 0 holds the receiver, so the default leaves no second register. Cases that read
    // register 1 with 0xD1 or run hasnext2 declare 2.
    uint32_t locals = 1;
    // The scope stack has its own limit: with 1, the second getlocal0, pushscope pair of the
    // overflow case raises 1017.
    uint32_t scopes = 1;
    // Method flags, not body flags. Bit 0x01 asks for an arguments object, which needs a register
    // after the receiver, so one register is too few.
    uint8_t flags = 0;
    // The third number is the target offset. In {1, 2, 2, 0, 0} the throw at offset 1 is covered
    // and control arrives at offset 2 with the exception as the only value, which fits a stack
    // limit of 1.
    std::vector<abc::ExceptionInfo> handlers = {};
};

// Fixture for tests that need one body only. VerifierStream derives from it, so both work with the
// same names and constants.
class VerifierBodies : public VerifierTest {
protected:
    // A block whose script initializer has the body of c; names and
    // constants the cases refer to: multinames "x" (1), "Nope" (2), the
    // attribute @x (3), "int" (4), "String" (5); int constants [0, 7].
    AbcPool* loadCase(const BodyCase& c, LoadedBlock& lb) {
        BlockBuilder b;
        // The order of these five calls fixes the multiname indexes that the byte arrays spell
        // out. A new name goes after the last one, or operands such as 0x04 for "int" would refer
        // to something else.
        b.qname("x");
        b.qname("Nope");
        attributeName(b, "x");
        b.qname("int");
        b.qname("String");
        // Index 0 is reserved in the pool, so 1 is the one valid operand for pushint here: both 0
        // and 2 raise 1032.
        b.f.ints = {0, 7};
        b.script();
        // Has to follow script(), which adds the initializer: at this point the last method is
        // that initializer, and the flags land on it.
        b.f.methods.back().flags = c.flags;
        addBody(b, c.code, c.maxStack, c.locals, c.scopes, c.handlers);
        return loadProgram(b.bytes(), lb);
    }
};

// Some rows traced. In "backward branch to no label" the jump at 1 ends at 5, and 5 - 5 = 0 is a
// nop, not a label. In "branch into an instruction" iffalse ends at 5, and 5 + 1 = 6 is the
// operand of the pushbyte at 5. Lookupswitch offsets count from its own opcode instead: at
// position 2 with offset 8 it reaches the returnvoid at 10. The bytes 80 80 80 80 04 encode 4 <<
// 28, which is 2^30, one more than a u30 can hold.
TEST_F(VerifierBodies, EachBadBodyRaisesItsError) {
    loadVerifierBuiltins();
    // Offsets: a branch counts from the position after its three bytes.
    const std::vector<BodyCase> cases = {
        {"empty body", 1020, {}},
        {"falls off the end", 1020, {0xD0, 0x29}},
        {"illegal opcode", 1011, {0xFF}},
        {"internal opcode in input", 1011, {0x5B, 0x01}},
        {"float opcode in an old block", 1011, {0x79, 0x47}},
        {"truncated instruction", 1012, {0x24}},
        {"lookupswitch cases past the end", 1012, {0x24, 0x00, 0x1B, 0x05, 0x00, 0x00, 0x05, 0x47}},
        {"backward branch to no label", 1021, {0x02, 0x10, 0xFB, 0xFF, 0xFF}},
        {"branch outside the code", 1021, {0x10, 0x64, 0x00, 0x00, 0x47}},
        {"branch into an instruction", 1021, {0x26, 0x12, 0x01, 0x00, 0x00, 0x24, 0x02, 0x47}},
        {"stack underflow", 1024, {0x29, 0x47}},
        {"swap of one value", 1024, {0x20, 0x2B, 0x47}},
        {"stack overflow", 1023, {0x20, 0x20, 0x47}, 1},
        {"dup at the limit", 1023, {0x20, 0x2A, 0x47}, 1},
        {"bad register", 1025, {0x62, 0x05, 0x29, 0x47}},
        {"arguments object without its register", 1025, {0x47}, 2, 1, 1, 0x01},
        {"stack depths differ", 1030, {0x26, 0x12, 0x01, 0x00, 0x00, 0x20, 0x47}},
        {"scope depths differ", 1031, {0x26, 0x12, 0x02, 0x00, 0x00, 0xD0, 0x30, 0x47}},
        {"with and plain scope meet", 1068,
         {0x26, 0x12, 0x06, 0x00, 0x00, 0xD0, 0x1C, 0x10, 0x02, 0x00, 0x00, 0xD0, 0x30, 0x47}},
        {"scope overflow", 1017, {0xD0, 0x30, 0xD0, 0x30, 0x47}},
        {"popscope of nothing", 1018, {0x1D, 0x47}},
        {"getscopeobject out of bounds", 1019, {0x65, 0x00, 0x29, 0x47}},
        // The index is the first operand byte; the operand is a u30 all the same.
        {"getscopeobject of index 0x80", 1019, {0xD0, 0x30, 0x65, 0x80, 0x00, 0x29, 0x47}},
        {"getscopeobject of scope 0", 0, {0xD0, 0x30, 0x65, 0x00, 0x29, 0x47}},
        {"getouterscope without outer scopes", 1019, {0x67, 0x00, 0x29, 0x47}},
        {"getglobalscope without scopes", 1019, {0x64, 0x29, 0x47}},
        {"pushint 0", 1032, {0x2D, 0x00, 0x29, 0x47}},
        {"pushint past the pool", 1032, {0x2D, 0x02, 0x29, 0x47}},
        {"multiname past the pool", 1032, {0xD0, 0x66, 0x40, 0x29, 0x47}},
        {"u30 operand of 2^30", 1107, {0x2C, 0x80, 0x80, 0x80, 0x80, 0x04, 0x29, 0x47}},
        {"lookupswitch on a Number", 1058, {0x28, 0x1B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}},
        {"hasnext2 on one register", 1124, {0x32, 0x01, 0x01, 0x29, 0x47}, 2, 2},
        {"hasnext2 index not int", 1058, {0x32, 0x00, 0x01, 0x29, 0x47}, 2, 2},
        {"newactivation without the flag", 1113, {0x57, 0x29, 0x47}},
        {"newcatch without handlers", 1113, {0x5A, 0x00, 0x29, 0x47}},
        {"handler target at the code length", 1054, {0x02, 0x47}, 2, 1, 1, 0, {{0, 1, 2, 0, 0}}},
        {"dxns without the flag", 1015, {0x06, 0x01, 0x47}},
        {"newfunction past the methods", 1027, {0x40, 0x09, 0x29, 0x47}},
        {"newclass past the classes", 1060, {0x20, 0x58, 0x05, 0x29, 0x47}},
        {"findpropstrict without scopes", 1013, {0x5D, 0x01, 0x29, 0x47}, 2, 1, 0},
        {"call with an attribute name", 1078, {0xD0, 0x46, 0x03, 0x00, 0x29, 0x47}},
        {"finddef of an attribute name", 1078, {0x5F, 0x03, 0x29, 0x47}},
        {"callmethod disp_id 0", 1072, {0xD0, 0x43, 0x00, 0x00, 0x29, 0x47}},
        {"callmethod on a known type", 1051, {0xD0, 0x43, 0x01, 0x00, 0x29, 0x47}},
        {"callmethod on an untyped value", 1107, {0xD1, 0x43, 0x01, 0x00, 0x29, 0x47}, 2, 2},
        {"callstatic outside an environment", 1107, {0xD0, 0x44, 0x00, 0x00, 0x29, 0x47}},
        {"getslot past the slots", 1026, {0xD0, 0x6C, 0x09, 0x29, 0x47}},
        {"getslot on another block's type", 1051, {0x2C, 0x01, 0x6C, 0x01, 0x29, 0x47}},
        {"setglobalslot without a global scope", 1114, {0x20, 0x6F, 0x01, 0x47}},
        {"coerce to an unknown class", 1014, {0x20, 0x80, 0x02, 0x29, 0x47}},
        {"pushshort takes any u30", 0, {0x25, 0x80, 0x80, 0x80, 0x80, 0x04, 0x29, 0x47}},
        {"label as a loop head", 0, {0x09, 0x26, 0x11, 0xFA, 0xFF, 0xFF, 0x47}},
        {"lookupswitch on an int", 0, {0x24, 0x00, 0x1B, 0x08, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x47}},
        {"handler entered with one value", 0, {0x20, 0x03, 0x29, 0x47}, 1, 1, 1, 0, {{1, 2, 2, 0, 0}}},
    };
    // All rows run even when one fails, because the checks on the result are EXPECTs; the trace
    // names the row in the failure message.
    for (const BodyCase& c : cases) {
        SCOPED_TRACE(c.what);
        // A new block for each row gives a new initializer, so flags from an earlier row cannot
        // satisfy the checks below.
        LoadedBlock lb;
        AbcPool* pool = loadCase(c, lb);
        // Fatal on purpose, since the next line dereferences the pool.
        ASSERT_NE(pool, nullptr);
        MethodInfo* init = pool->scriptAt(0)->initializer();
        ScriptError e;
        EXPECT_EQ(verifyError(init, &e), c.id);
        // An id of 0 means that nothing was raised, so it also selects which of the two outcome
        // flags must be set.
        if (c.id) {
            EXPECT_EQ(e.cls, ErrorKind::VerifyError);
            EXPECT_TRUE(init->flags() & kMethodVerifyFailed);
        } else {
            EXPECT_TRUE(init->flags() & kMethodVerified);
        }
    }
}

// Errors that need more than one method body: a class A extending Object
// with an instance method m(a:int) and a method n, a class Root with no base
// class, and a method that nothing declares.
class VerifierClassBodies : public VerifierTest {
protected:
    // The base fixture is set up first and the builtins are loaded into it, so the tests of this
    // class don't load them again.
    void SetUp() override {
        VerifierTest::SetUp();
        loadVerifierBuiltins();
    }
    // Adds a body for method m. addBody takes no method index, so the body just appended is
    // pointed at m afterwards. The scope limit is always 1.
    static void give(BlockBuilder& b, uint32_t m, std::vector<uint8_t> code, uint32_t maxStack, uint32_t locals) {
        addBody(b, std::move(code), maxStack, locals, 1);
        b.f.bodies.back().method = m;
    }
    // The script initializer gets the body initCode makes once the methods
    // have their indexes.
    AbcPool* load(const std::function<std::vector<uint8_t>()>& initCode, LoadedBlock& lb) {
        // All methods are declared before any body is given, because initCode writes method
        // indexes into its bytes and may run only when takesInt and loose are assigned.
        BlockBuilder b;
        uint32_t object = b.qname("Object");
        takesInt = b.method(0, {b.qname("int")});
        plain = b.method();
        uint32_t a = b.cls("A", object, 0, {},
                           {BlockBuilder::methodTrait(b.qname("m"), takesInt),
                            BlockBuilder::methodTrait(b.qname("n"), plain)});
        // Base name index 0 means no base class, which the constructsuper test depends on.
        uint32_t root = b.cls("Root", 0);
        // No class or script trait refers to this method, and that alone makes it undeclared.
        loose = b.method();
        b.script({BlockBuilder::classTrait(b.qname("A"), a), BlockBuilder::classTrait(b.qname("Root"), root)});
        // Two registers: the receiver and the int parameter. The method n below takes no parameter
        // and gets by with one.
        give(b, takesInt, {0x47}, 1, 2);
        give(b, plain, {0x47}, 1, 1);
        // Both instance initializers call their base class's initializer.
        give(b, b.f.instances[a].iinit, {0xD0, 0x49, 0x00, 0x47}, 1, 1);
        give(b, b.f.instances[root].iinit, {0xD0, 0x49, 0x00, 0x47}, 1, 1);
        give(b, loose, {0x47}, 1, 1);
        // A stack limit of 3 holds the receiver and two arguments, the deepest call the tests
        // make. With less, the "too many arguments" row would fail on stack depth before the count
        // is looked at.
        give(b, b.f.scripts.back().init, initCode(), 3, 1);
        AbcPool* pool = loadProgram(b.bytes(), lb);
        // The builder's indexes stay valid for the loaded pool, so they serve to find the two
        // instance initializers again.
        iinitA = pool->methodAt(b.f.instances[a].iinit);
        iinitRoot = pool->methodAt(b.f.instances[root].iinit);
        return pool;
    }
    // Verifies the script initializer with an environment that holds the
    // environments of m and of the undeclared method (callstatic needs them).
    int32_t verifyInit(AbcPool* pool, ScriptError* e, bool vmMadeLoose = false) {
        // The replacement has to come before the loop below, which reads the pool's methods:
        // otherwise the environment would be made for the method that is being replaced.
        if (vmMadeLoose) {
            // A method the VM makes has no signature in the block: without
            // a declarer its receiver type is unknown.
            pool->methods.set(loose, MethodInfo::create(gc, int32_t(loose), pool, nullptr, 0, nullptr));
        }
        AbcEnvironment* env = environmentOf(pool);
        for (uint32_t m : {takesInt, loose})
            env->setMethodEnv(m, MethodEnv::create(pool->methodAt(m), nullptr));
        // The initializer is verified with this environment and no sink, and errorOf turns a
        // raised error into its id, or 0.
        return errorOf([&] { verifyMethod(pool->scriptAt(0)->initializer(), toplevel(), env, nullptr); }, e);
    }
    uint32_t takesInt = 0, plain = 0, loose = 0;
    MethodInfo* iinitA = nullptr;
    MethodInfo* iinitRoot = nullptr;
};

// Each row becomes a script initializer that pushes the receiver, then the arguments, and calls
// one method directly. Both a wrong count and an unknown receiver type are found while verifying;
// the call never executes.
TEST_F(VerifierClassBodies, DirectCallsCheckCountAndReceiver) {
    const struct {
        const char* what;
        int32_t id;
        bool takesIntCallee;  // else the undeclared method
        std::vector<uint8_t> args;
        uint8_t argc;
    } cases[] = {
        {"callstatic with the declared count", 0, true, {0x24, 0x01}, 1},
        {"callstatic with too few arguments", 1063, true, {}, 0},
        {"callstatic with too many arguments", 1063, true, {0x24, 0x01, 0x24, 0x02}, 2},
        {"callstatic of a VM-made method without a receiver type", 1109, false, {}, 0},
        {"callstatic of a function: its receiver is Object", 0, false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadedBlock lb;
        // The lambda runs inside load, after the method indexes are assigned, and reads them
        // through the captured fixture. Building the bytes before calling load would use stale
        // indexes.
        AbcPool* pool = load(
            [&] {
                std::vector<uint8_t> code = {0xD0};
                code.insert(code.end(), c.args.begin(), c.args.end());
                // One byte is a complete u30 as long as the index is below 128, which the few
                // methods of this block stay under.
                uint8_t callee = uint8_t(c.takesIntCallee ? takesInt : loose);
                // For the declared count the whole body is D0, 24 01, 44 m 01, 29, 47: receiver,
                // argument 1, callstatic with one argument, pop of the result, return.
                code.insert(code.end(), {0x44, callee, c.argc, 0x29, 0x47});
                return code;
            },
            lb);
        ScriptError e;
        // The expected id doubles as the switch: only the 1109 row swaps in the VM-made method.
        // The last row calls the same method unswapped and verifies.
        EXPECT_EQ(verifyInit(pool, &e, c.id == 1109), c.id);
        if (c.id == 1063) {
            EXPECT_EQ(e.cls, ErrorKind::VerifyError);
            // The same "1" is expected whether 0 or 2 arguments were passed, so it is not the
            // count at the call.
            EXPECT_EQ(e.a2, "1");  // the required count
        }
        if (c.id == 1109) {
            // Names the initializer that contains the call, not the callee.
            EXPECT_EQ(e.a2, "global$init");
        }
    }
}

// Four methods of one block are verified directly, without running its script, so class A never
// gets a scope.
TEST_F(VerifierClassBodies, MethodsNeedADeclarerAScopeAndABaseForSuper) {
    LoadedBlock lb;
    AbcPool* pool = load([] { return std::vector<uint8_t>{0x47}; }, lb);
    ScriptError e;
    // Nothing declares the method.
    EXPECT_EQ(verifyError(pool->methodAt(loose), &e), 1039);
    EXPECT_EQ(e.cls, ErrorKind::VerifyError);
    // A's method before the class has a scope; its initializer is exempt.
    EXPECT_EQ(verifyError(pool->methodAt(plain), &e), 1101);
    // Passes without a scope, and its constructsuper is accepted because A has Object as its base.
    EXPECT_EQ(verifyError(iinitA), 0);
    // constructsuper in a class with no base class.
    EXPECT_EQ(verifyError(iinitRoot, &e), 1035);
    EXPECT_TRUE(iinitRoot->flags() & kMethodVerifyFailed);
}

TEST_F(VerifierBodies, FourLaneFloatInstructionsAreRefused) {
    loadVerifierBuiltins();
    // Legal in a float block's table, but the VM does not model their stack
    // effect.
    for (uint8_t op : {OP_lf32x4, OP_sf32x4, OP_pushfloat4, OP_convert_f4}) {
        // The version pair makes this a float block. In a default block a float opcode already
        // raises 1011 for not being in the table, and the test would pass for the wrong reason.
        BlockBuilder b(47, 16);
        b.script();
        // Two ints come first, so that an opcode taking an address and a value does not run into
        // stack underflow instead.
        std::vector<uint8_t> code = {0x24, 0x00, 0x24, 0x00, op};
        // Only this opcode of the four has a pool index operand here. Without the extra byte it
        // would swallow the returnvoid as its operand.
        if (op == OP_pushfloat4)
            code.push_back(0x01);
        code.push_back(0x47);
        addBody(b, code, 2, 1, 1);
        LoadedBlock lb;
        AbcPool* pool = loadProgram(b.bytes(), lb);
        ScriptError e;
        EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer(), &e), 1011) << int(op);
        // The message carries the opcode in decimal; the uint8_t is promoted to int, so this gives
        // digits and not a character.
        EXPECT_EQ(e.a2, std::to_string(op));
    }
}

TEST_F(VerifierBodies, MessagesNameTheirOperands) {
    loadVerifierBuiltins();
    LoadedBlock lb;
    // loadCase does not read the id, so the 0 is only a filler. Iffalse reaches offset 6 with an
    // empty stack, while the fall-through path gets there after pushnull with one value.
    AbcPool* pool = loadCase({"depths", 0, {0x26, 0x12, 0x01, 0x00, 0x00, 0x20, 0x47}}, lb);
    ScriptError e;
    EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer(), &e), 1030);
    // The current depth first, the recorded one second.
    EXPECT_EQ(e.a1, "1");
    EXPECT_EQ(e.a2, "0");
    LoadedBlock lb2;
    // The nop puts the illegal opcode at offset 1, and 0xFE is 254 in decimal.
    pool = loadCase({"illegal", 0, {0x02, 0xFE}}, lb2);
    EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer(), &e), 1011);
    EXPECT_EQ(e.a2, "254");
    LoadedBlock lb3;
    pool = loadCase({"scope index", 0, {0xD0, 0x30, 0x65, 0x80, 0x00, 0x29, 0x47}}, lb3);
    EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer(), &e), 1019);
    // The operand bytes 80 00 decode to 0 as a u30, which would be in range with one scope pushed.
    // The message shows the first byte, 0x80, which is 128.
    EXPECT_EQ(e.a1, "128");
}

TEST_F(VerifierBodies, AMethodWithoutABodyIsNotImplemented) {
    loadVerifierBuiltins();
    BlockBuilder b;
    b.script();
    b.method();  // declared, never given a body
    addBody(b, {0x47}, 1, 1, 1);
    // The script initializer is method 0 and has to get this body; method 1 is the one left
    // without.
    b.f.bodies.back().method = 0;
    LoadedBlock lb;
    AbcPool* pool = loadProgram(b.bytes(), lb);
    ASSERT_NE(pool, nullptr);
    ScriptError e;
    EXPECT_EQ(verifyError(pool->methodAt(1), &e), 1001);
    EXPECT_EQ(e.cls, ErrorKind::VerifyError);
}

// Runs the verifier with a sink on a failing and on a passing body. A failure finishes the sink
// before the error gets out; after a success the sink is still open when verifyMethod returns.
TEST_F(VerifierBodies, AFailureFinishesTheChain) {
    loadVerifierBuiltins();
    for (bool bad : {false, true}) {
        LoadedBlock lb;
        AbcPool* pool = loadCase({"body", 0, bad ? std::vector<uint8_t>{0x29, 0x47} : std::vector<uint8_t>{0x47}}, lb);
        MethodInfo* init = pool->scriptAt(0)->initializer();
        RecordingSink sink;
        EXPECT_EQ(errorOf([&] { verifyMethod(init, toplevel(), nullptr, nullptr, &sink); }), bad ? 1024 : 0);
        EXPECT_EQ(sink.finished, bad);
        EXPECT_EQ(bool(init->flags() & kMethodVerifyFailed), bad);
        EXPECT_EQ(bool(init->flags() & kMethodVerified), !bad);
        if (!bad) {
            // Not checked for the failing body, where instructions may have reached the sink
            // before the error.
            EXPECT_EQ(sink.ops, "returnvoid ");
        }
    }
}

// With tracing on, a failure has to do both: write its report to the stream and still raise the
// error to the caller.
TEST_F(VerifierBodies, ATracedFailureIsReportedAndRaisedNotFatal) {
    loadVerifierBuiltins();
    core->verbose = kVerboseVerify;
    LoadedBlock lb;
    AbcPool* pool = loadCase({"underflow", 0, {0x29, 0x47}}, lb);
    EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer()), 1024);
    EXPECT_NE(core->stream.out.find("typecheck "), std::string::npos);
    EXPECT_NE(core->stream.out.find("VERIFY FAILED: Error #1024"), std::string::npos);
}

// A frame line shows registers, then scopes, then the stack. Register 0 starts with the global's
// type and register 1 as untyped; getlocal0 changes only the stack part, from () to (global~).
TEST_F(VerifierBodies, TraceShowsInstructionsAndFrames) {
    loadVerifierBuiltins();
    core->verbose = kVerboseVerify;
    LoadedBlock lb;
    AbcPool* pool = loadCase({"trace", 0, {0xD0, 0x29, 0x47}, 2, 2}, lb);
    EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer()), 0);
    const std::string& out = core->stream.out;
    // Each line is searched for on its own, so the order of the trace is not checked. The
    // "typecheck" and "verify" headings belong to two passes over the same code.
    for (const char* line : {"\ntypecheck global$init\n", "  outer-scope = null\n",
                             "                       [global~ *] {} ()\n", "  0:getlocal0\n",
                             "                       [global~ *] {} (global~)\n", "  1:pop\n", "  2:returnvoid\n",
                             "\nverify global$init\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\nin:\n" << out;
}

TEST_F(VerifierBodies, TraceOfTheEmitPassOnly) {
    loadVerifierBuiltins();
    core->verbose = kVerboseVerify;
    core->verifyTraceEmitOnly = true;
    LoadedBlock lb;
    AbcPool* pool = loadCase({"trace", 0, {0xD0, 0x29, 0x47}, 2, 2}, lb);
    EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer()), 0);
    const std::string& out = core->stream.out;
    size_t emit = out.find("\nverify global$init\n");
    // Has to be fatal: with npos as the start position both searches below would find nothing.
    ASSERT_NE(emit, std::string::npos);
    // Equal positions mean that the first such line in the whole output lies after the heading, so
    // the first pass printed none. The next check rules out that both are npos.
    EXPECT_EQ(out.find("  0:getlocal0\n"), out.find("  0:getlocal0\n", emit));
    EXPECT_NE(out.find("  0:getlocal0\n", emit), std::string::npos);
}

TEST_F(VerifierBodies, AFailureIsRetracedOnlyOnRequest) {
    loadVerifierBuiltins();
    LoadedBlock lb;
    AbcPool* pool = loadCase({"underflow", 0, {0x29, 0x47}}, lb);
    EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer()), 1024);
    // Checked before the retrace flag is set, because the second failure writes to the same
    // stream.
    EXPECT_EQ(core->stream.out, "");
    core->retraceFailedVerification = true;
    // The first initializer is already marked as failed, so the retrace is tried on a new block
    // with the same bytes.
    LoadedBlock lb2;
    pool = loadCase({"underflow", 0, {0x29, 0x47}}, lb2);
    EXPECT_EQ(verifyError(pool->scriptAt(0)->initializer()), 1024);
    EXPECT_NE(core->stream.out.find("typecheck "), std::string::npos);
}

class VerifierStream : public VerifierBodies {
protected:
    // Returns the instructions a sink receives for the code, as text. Two registers by default
    // give the cases an untyped value to read with getlocal1.
    std::string emitted(const std::vector<uint8_t>& code, uint32_t maxStack = 3, uint32_t locals = 2) {
        LoadedBlock lb;
        AbcPool* pool = loadCase({"stream", 0, code, maxStack, locals}, lb);
        return emittedFor(pool->scriptAt(0)->initializer());
    }
};

// In the int(x) case, findpropstrict leaves the object that has "int" under the argument. The call
// turns into convert_i on the argument, and dropunder then removes that object from below the
// result, so the stack depth matches what the call would have left.
TEST_F(VerifierStream, TypesAndEarlyBinding) {
    loadVerifierBuiltins();
    // A not-null String plus an int is a String; two ints add to a Number;
    // an int and an untyped value to Object.
    EXPECT_EQ(emitted({0x2C, 0x01, 0x24, 0x01, 0xA0, 0x29, 0x47}),
              "pushstring:String pushbyte:int add:String pop returnvoid ");
    EXPECT_EQ(emitted({0x24, 0x01, 0x24, 0x01, 0xA0, 0x29, 0x47}),
              "pushbyte:int pushbyte:int add:Number pop returnvoid ");
    EXPECT_EQ(emitted({0x24, 0x01, 0xD1, 0xA0, 0x29, 0x47}), "pushbyte:int getlocal1 add:Object pop returnvoid ");
    // int(x) of the builtin script's class becomes a conversion.
    EXPECT_EQ(emitted({0xD0, 0x30, 0x5D, 0x04, 0xD1, 0x46, 0x04, 0x01, 0x29, 0x47}),
              "getlocal0 pushscope finddef:global getlocal1 convert_i:int dropunder pop returnvoid ");
    // With two arguments it stays a late-bound call.
    EXPECT_EQ(emitted({0xD0, 0x30, 0x5D, 0x04, 0xD1, 0xD1, 0x46, 0x04, 0x02, 0x29, 0x47}, 4),
              "getlocal0 pushscope finddef:global getlocal1 getlocal1 callproperty pop returnvoid ");
    // A name defined nowhere.
    EXPECT_EQ(emitted({0xD0, 0x30, 0x5D, 0x02, 0x29, 0x47}),
              "getlocal0 pushscope findpropglobalstrict:Object pop returnvoid ");
    // li8 then sxi8 is one fused load; li8 alone is not.
    EXPECT_EQ(emitted({0x24, 0x00, 0x35, 0x51, 0x29, 0x47}), "pushbyte:int lix8:int sxi8:int pop returnvoid ");
    // The next instruction decides: with a pop after it the load keeps its own opcode, while a
    // following sxi8 changes it to lix8.
    EXPECT_EQ(emitted({0x24, 0x00, 0x35, 0x29, 0x47}), "pushbyte:int li8:int pop returnvoid ");
}

// The value is a String already, so astype has nothing to do and the sink sees pop right after
// pushstring.
TEST_F(VerifierStream, AsTypeOfTheSameClassEmitsNothing) {
    loadVerifierBuiltins();
    // Multiname 5 is "String".
    EXPECT_EQ(emitted({0x2C, 0x01, 0x86, 0x05, 0x29, 0x47}), "pushstring:String pop returnvoid ");
}

}  // namespace
}  // namespace tuvo::test
