// Compiled code against the interpreter: the fixture block is loaded twice,
// once with the code aot compiled from it and once without (interpreted),
// and every operator, conversion and call must answer the same both ways,
// and the same as the support routines called directly.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "bytecode/OpcodeTable.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/FrameLink.h"
#include "vm/core/String.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/CompiledCode.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/tests/LoaderTestSupport.h"
#include "vm/gc/GCObserver.h"

namespace tuvo {
BuiltinBlock builtinBlock();
BuiltinBlock compiledCodeFixture();
}  // namespace tuvo

namespace tuvo::test {
namespace {

class CompiledCodeTest : public GCTest {
protected:
    void SetUp() override {
        GCTest::SetUp();
        core = new ExecCore(gc);
        char here;
        core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 512 * 1024);
        root = std::make_unique<RootRegion>(gc, held, sizeof held);
        CatchFrame frame(core);
        try {
            core->initBuiltinPool(builtinBlock());
            toplevel = core->initToplevel();
            held[0] = toplevel;
            copyRecordWithoutCode(*compiledCodeFixture().record, &interpretedRecord);
            interpretedMain = load(&interpretedRecord);
            held[1] = interpretedMain;
            compiledMain = load(compiledCodeFixture().record);
            held[2] = compiledMain;
            // The compiled bodies once more, without their own invokers.
            aotInfoRecord* fixture = compiledCodeFixture().record;
            copyRecordWithoutCode(*fixture, &generalRecord);
            generalRecord.methodTable = fixture->methodTable;
            generalRecord.methodFlags = fixture->methodFlags;
            generalRecord.activationInitializers = fixture->activationInitializers;
            generalMain = load(&generalRecord);
            held[3] = generalMain;
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            FAIL() << "the fixture does not load: " << describe(frame.exception()->value());
        }
    }
    void TearDown() override {
        releaseCompiledRecord(&interpretedRecord);
        releaseCompiledRecord(&generalRecord);
        root.reset();
        delete core;
        GCTest::TearDown();
    }

    ScriptEnv* load(aotInfoRecord* record) {
        ScriptDomain* domain = ScriptDomain::create(core->loader(), core->builtinScriptDomain());
        ScriptDomainEnv* denv = ScriptDomainEnv::create(core->loader(), domain, toplevel->abcEnv()->domainEnv());
        ScriptEnv* main = core->handleActionBlock(record, toplevel, domain, denv);
        main->initGlobal();
        return main;
    }

    // A value as text that tells kinds apart (-0 from 0; integer and double
    // words alike: a Number result is boxed as the value's own word in
    // compiled code, the interpreter may keep its double box).
    std::string describe(ScriptValue v) {
        char buf[64];
        if (v == kUndefinedValue)
            return "undefined";
        if (isNull(v))
            return "null";
        if (isBooleanValue(v))
            return booleanOf(v) ? "true" : "false";
        if (isNumberValue(v)) {
            double d = numberOf(v);
            std::snprintf(buf, sizeof buf, "number %s%.17g", d == 0 && std::signbit(d) ? "-" : "", d);
            return buf;
        }
        if (isStringValue(v))
            return "\"" + utf8(stringOf(v)) + "\"";
        if (isFloatValue(v)) {
            std::snprintf(buf, sizeof buf, "float %.9g", double(floatOf(v)));
            return buf;
        }
        if (ScriptObject* o = asObject(v))
            return "object " + utf8(o->traits()->name());
        return "namespace";
    }

    // An error as its class name and message (as tuvo-shell reports it).
    std::string errorText(ScriptValue v) {
        CatchFrame frame(core);
        try {
            if (ScriptObject* o = asObject(v)) {
                String* message = core->valueToString(toplevel->getPublicProperty(v, core->internStringLatin1("message")));
                return utf8(o->traits()->name()) + ": " + utf8(message);
            }
            return utf8(core->valueToString(v));
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            return "?";
        }
    }

    // Calls the fixture's public function name of the main script's block
    // with the arguments; the result or the error it raised, as text.
    std::string call(ScriptEnv* main, const char* name, std::vector<ScriptValue> args) {
        CatchFrame frame(core);
        FrameLink* before = core->frameTop();
        try {
            ScriptValue f = toplevel->getPublicProperty(main->global()->toValue(), core->internStringLatin1(name));
            args.insert(args.begin(), kNullObject);
            ScriptValue r = callValue(toplevel, f, int32_t(args.size() - 1), args.data());
            EXPECT_EQ(core->frameTop(), before) << name;
            return describe(r);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            EXPECT_EQ(core->frameTop(), before) << name;
            return "throws " + errorText(frame.exception()->value());
        }
    }

    // Both ways must agree (compiled bodies through their own invokers and
    // through the general ones); the interpreter's answer.
    std::string both(const char* name, std::vector<ScriptValue> args) {
        std::string interpreted = call(interpretedMain, name, args);
        std::string compiled = call(compiledMain, name, args);
        EXPECT_EQ(interpreted, compiled) << name << "(" << text(args) << ")";
        EXPECT_EQ(interpreted, call(generalMain, name, args)) << name << "(" << text(args) << ") without invokers";
        return interpreted;
    }

    std::string text(const std::vector<ScriptValue>& args) {
        std::string out;
        for (ScriptValue v : args)
            out += (out.empty() ? "" : ", ") + describe(v);
        return out;
    }

    ScriptValue global(const char* name) {
        return toplevel->getPublicProperty(compiledMain->global()->toValue(), core->internStringLatin1(name));
    }
    ScriptValue str(const char* s) { return stringToValue(core->internStringLatin1(s)); }

    // The values the operator tables run over.
    std::vector<ScriptValue> values() {
        return {kUndefinedValue, kNullObject, kTrueValue, kFalseValue, intToValue(0), intToValue(1),
                intToValue(-1), intToValue(5), boxDouble(gc, 1.0), boxDouble(gc, 0.5), boxDouble(gc, -0.0),
                boxDouble(gc, std::nan("")), boxDouble(gc, 2147483648.0), boxDouble(gc, 1e21), str(""), str("1"),
                str("0"), str("abc"), str(" 12 "), global("anObject"), global("aFunction"), global("anError"),
                global("errorClass")};
    }

    // The result of a routine called on a compiled frame of the fixture's
    // main environment, or the error it raised.
    template <class F>
    std::string routine(F&& f) {
        CatchFrame frame(core);
        FrameLink* before = core->frameTop();
        try {
            ScriptValue scopes[1];
            std::string r;
            {
                CompiledFrame cf(compiledMain, scopes, 0, CompiledFrame::Global::Unread);
                r = f(&cf);
                cf.leave();
            }
            EXPECT_EQ(core->frameTop(), before);
            return r;
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            EXPECT_EQ(core->frameTop(), before);
            return "throws " + errorText(frame.exception()->value());
        }
    }
    std::string flag(int32_t b) { return b ? "true" : "false"; }

    ExecCore* core = nullptr;
    Toplevel* toplevel = nullptr;
    ScriptEnv* interpretedMain = nullptr;
    ScriptEnv* compiledMain = nullptr;
    ScriptEnv* generalMain = nullptr;
    aotInfoRecord interpretedRecord{};
    aotInfoRecord generalRecord{};
    void* held[4] = {};
    std::unique_ptr<RootRegion> root;
};

// A debugger that lets every exception pass.
struct QuietDebugger : DebuggerHooks {
    bool exceptionThrown(ScriptException*, bool) override { return false; }
};

// A sampler that notes the method on top of the core's chain at each sample.
struct TopOfChain : TelemetrySampleTaker {
    explicit TopOfChain(ExecCore* c) : core(c) {}
    void takeSample() override {
        FrameLink* top = core->frameTop();
        FrameEnvironment* env = top ? top->environment() : nullptr;
        tops.push_back(env ? utf8(env->method()->name()) : "no method");
    }
    ExecCore* core;
    std::vector<std::string> tops;
};

// How often name occurs in text (a frame's name in a stack trace).
int occurrences(const std::string& text, const char* name) {
    int n = 0;
    for (size_t p = text.find(name); p != std::string::npos; p = text.find(name, p + 1))
        n++;
    return n;
}

TEST_F(CompiledCodeTest, TheFixtureRunsCompiledCode) {
    // Every method body of the fixture was translated, and its methods are
    // bound to the compiled bodies.
    aotInfoRecord* record = compiledCodeFixture().record;
    ASSERT_NE(record->methodTable, nullptr);
    ASSERT_NE(record->invokerTable, nullptr);
    uint32_t compiled = 0;
    for (uint64_t i = 0; i < record->methodCount; ++i)
        compiled += record->methodTable[i] != 0;
    EXPECT_GT(compiled, 20u);
    MethodInfo* m = compiledMain->method();
    EXPECT_TRUE(m->isNative());
    EXPECT_EQ(m->handler(), record->methodTable[m->methodId()]);
    EXPECT_FALSE(interpretedMain->method()->isNative());
}

TEST_F(CompiledCodeTest, OperatorsAgreeWithTheInterpreterAndTheRoutines) {
    // On the native stack, which pins what it refers to: a std::vector's
    // heap buffer is seen by no collection, and the boxed numbers and
    // strings would die at the first one.
    ScriptValue pinned[32];
    std::vector<ScriptValue> list = values();
    ASSERT_LE(list.size(), std::size(pinned));
    std::copy(list.begin(), list.end(), pinned);
    std::span<const ScriptValue> vs(pinned, list.size());
    for (ScriptValue a : vs) {
        std::string ta = both("typeOf", {a});
        EXPECT_EQ(ta, routine([&](CompiledFrame* f) { return describe(aotUnary(f, OP_typeof, a)); }));
        std::string n = both("toNumber", {a});
        std::string i = both("toInt", {a});
        EXPECT_EQ(i, routine([&](CompiledFrame* f) { return describe(intToValue(aotInt32Of(f, a))); }));
        std::string u = both("toUint", {a});
        EXPECT_EQ(u, routine([&](CompiledFrame* f) { return describe(uintToValue(uint32_t(aotInt32Of(f, a)))); }));
        std::string b = both("toBoolean", {a});
        EXPECT_EQ(b, routine([&](CompiledFrame* f) { return flag(aotTruth(f, a)); }));
        std::string s = both("toText", {a});
        EXPECT_EQ(s, routine([&](CompiledFrame* f) { return describe(aotUnary(f, OP_convert_s, a)); }));
        for (ScriptValue c : vs) {
            std::string eq = both("looseEquals", {a, c});
            EXPECT_EQ(eq, routine([&](CompiledFrame* f) { return flag(aotEqualsBool(f, a, c)); }))
                << describe(a) << " == " << describe(c);
            std::string seq = both("strictEquals", {a, c});
            EXPECT_EQ(seq, routine([&](CompiledFrame* f) { return flag(aotStrictEquals(f, a, c)); }))
                << describe(a) << " === " << describe(c);
            both("add", {a, c});
            both("less", {a, c});
        }
        for (ScriptValue c : {global("errorClass"), global("typeErrorClass"), intToValue(5), kNullObject,
                              kUndefinedValue, global("aFunction")}) {
            std::string is = both("isOf", {a, c});
            EXPECT_EQ(is, routine([&](CompiledFrame* f) { return flag(aotIsType(f, a, c)); }))
                << describe(a) << " is " << describe(c);
            std::string as = both("asOf", {a, c});
            EXPECT_EQ(as, routine([&](CompiledFrame* f) { return describe(aotAsType(f, a, c)); }));
            std::string inst = both("instanceOf", {a, c});
            EXPECT_EQ(inst, routine([&](CompiledFrame* f) { return flag(aotInstanceOf(f, a, c)); }))
                << describe(a) << " instanceof " << describe(c);
        }
        for (ScriptValue o : {global("anObject"), str("abc"), intToValue(3)}) {
            std::string in = both("inObject", {a, o});
            EXPECT_EQ(in, routine([&](CompiledFrame* f) { return flag(aotIn(f, a, o)); }))
                << describe(a) << " in " << describe(o);
        }
    }
    // Strings concatenate, a null one as "null".
    EXPECT_EQ(both("concat", {str("a"), kNullString}), "\"anull\"");
    EXPECT_EQ(routine([&](CompiledFrame* f) { return describe(aotAdd(f, kNullString, str("b"))); }), "\"nullb\"");
}

TEST_F(CompiledCodeTest, OperatorEdgeCases) {
    EXPECT_EQ(both("looseEquals", {kNullObject, kUndefinedValue}), "true");
    EXPECT_EQ(both("strictEquals", {kNullObject, kUndefinedValue}), "false");
    EXPECT_EQ(both("looseEquals", {str("1"), intToValue(1)}), "true");
    EXPECT_EQ(both("looseEquals", {kTrueValue, intToValue(1)}), "true");
    ScriptValue nan = boxDouble(gc, std::nan(""));
    EXPECT_EQ(both("looseEquals", {nan, nan}), "false");
    EXPECT_EQ(both("strictEquals", {intToValue(1), boxDouble(gc, 1.0)}), "true");
    EXPECT_EQ(both("typeOf", {kNullObject}), "\"object\"");
    EXPECT_EQ(both("typeOf", {global("aFunction")}), "\"function\"");
    EXPECT_EQ(both("toNumber", {kUndefinedValue}), "number nan");
    EXPECT_EQ(both("toNumber", {kNullObject}), "number 0");
    EXPECT_EQ(both("toBoolean", {str("")}), "false");
    EXPECT_EQ(both("toBoolean", {str("0")}), "true");
    EXPECT_NE(both("instanceOf", {kUndefinedValue, global("errorClass")}).find("#1010"), std::string::npos);
    EXPECT_NE(both("isOf", {intToValue(1), intToValue(5)}).find("#1041"), std::string::npos)
        << both("isOf", {intToValue(1), intToValue(5)});
}

uint64_t doubleBits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// The remainder keeps fmod's every bit: the sign of a zero result, NaN for
// a zero divisor or an infinite dividend, the dividend for an infinite
// divisor, and the exact remainder of integral operands up to 2^53 (the
// integer path) and beyond it (the library's).
TEST_F(CompiledCodeTest, ModuloIsFmodBitForBit) {
    const double inf = std::numeric_limits<double>::infinity();
    const double cases[][2] = {
        {7, 3},
        {-7, 3},
        {7, -3},
        {-7, -3},
        {6, 3},
        {-6, 3},
        {-0.0, 5},
        {0, -5},
        {5, 0},
        {-5, -0.0},
        {2147483647.0 * 16807.0, 2147483647.0},
        {-2147483648.0 * 16807.0, 2147483647.0},
        {-2147483648.0, -1},
        {9007199254740991.0, 7},
        {-9007199254740991.0, 9007199254740990.0},
        {9007199254740992.0, 3},
        {1e300, 7},
        {5.5, 2},
        {-5.5, 2},
        {7, 2.5},
        {inf, 3},
        {3, inf},
        {-3, -inf},
        {std::nan(""), 3},
        {3, std::nan("")},
    };
    for (const auto& c : cases) {
        double expected = std::fmod(c[0], c[1]);
        double got = aotModulo(c[0], c[1]);
        if (std::isnan(expected))
            EXPECT_TRUE(std::isnan(got)) << c[0] << " % " << c[1];
        else
            EXPECT_EQ(doubleBits(got), doubleBits(expected)) << c[0] << " % " << c[1] << ": " << got << " vs " << expected;
    }
}

TEST_F(CompiledCodeTest, BoxingAndNumberConversions) {
    EXPECT_EQ(routine([&](CompiledFrame* f) { return flag(isIntegerValue(aotBoxNumberValue(f->env, 5.0))); }), "true");
    for (double d : {-0.0, 0.5, std::nan(""), 2147483648.0})
        EXPECT_EQ(routine([&](CompiledFrame* f) { return flag(isDoubleValue(aotBoxNumberValue(f->env, d))); }), "true")
            << d;
    EXPECT_EQ(describe(aotBoxUint(4294967295u)), "number 4294967295");
    EXPECT_EQ(aotNumberToInt32(nullptr, 4294967296.0), 0);
    EXPECT_EQ(aotNumberToInt32(nullptr, 2147483648.0), INT32_MIN);
    EXPECT_EQ(aotNumberToInt32(nullptr, -1.5), -1);
    EXPECT_EQ(aotNumberToInt32(nullptr, std::nan("")), 0);
    EXPECT_FALSE(aotDoubleTruth(-0.0));
    EXPECT_FALSE(aotDoubleTruth(std::nan("")));
    EXPECT_TRUE(aotDoubleTruth(0.1));
    EXPECT_EQ(routine([&](CompiledFrame* f) { return describe(stringToValue(aotReturnString(f, kUndefinedValue))); }),
              "null");
    EXPECT_EQ(routine([&](CompiledFrame* f) {
                  return flag(aotStrictEqualsBool(f, str("ab"), stringToValue(core->newStringLatin1("ab"))));
              }),
              "true");
    EXPECT_EQ(routine([&](CompiledFrame* f) { return flag(aotStrictEqualsBool(f, kNullString, str(""))); }), "false");
}

TEST_F(CompiledCodeTest, InvocationChecksCountsCoercesAndFillsDefaults) {
    // The block loaded without invokers binds every compiled body to one of
    // the two general ones, the Number one for Number results.
    AbcPool* general = generalMain->abcEnv()->pool();
    uint32_t numberBodies = 0;
    for (uint32_t i = 0; i < general->methodCount(); ++i) {
        MethodInfo* m = general->methodAt(i);
        if (!m->handler())
            continue;
        EXPECT_TRUE(m->thunk() == NativeInitializer::generalInvoker || m->thunk() == NativeInitializer::doubleInvoker);
        numberBodies += m->thunk() == NativeInitializer::doubleInvoker;
    }
    EXPECT_GT(numberBodies, 0u);
    // ArgumentError 1063 for too few and too many arguments.
    EXPECT_NE(both("twoArgs", {}).find("#1063"), std::string::npos);
    EXPECT_NE(both("twoArgs", {intToValue(1), str("x"), str("y")}).find("#1063"), std::string::npos);
    // The default fills a missing optional argument; arguments convert to
    // the declared types.
    EXPECT_EQ(both("twoArgs", {intToValue(3)}), "\"3:dflt\"");
    EXPECT_EQ(both("twoArgs", {str("4.9"), intToValue(2)}), "\"4:2\"");
    EXPECT_EQ(both("twoArgs", {boxDouble(gc, 4294967297.0), kNullObject}), "\"1:null\"");
    // Number results, and a uint beyond the int range.
    EXPECT_EQ(both("half", {intToValue(3)}), "number 1.5");
    EXPECT_EQ(both("half", {intToValue(4)}), "number 2");
    EXPECT_EQ(both("big", {}), "number 4294967295");
    // A class-typed parameter takes instances of the class and null, and
    // refuses other objects with TypeError 1034.
    EXPECT_NE(both("sumPoints", {global("anObject"), kNullObject}).find("#1034"), std::string::npos);
    std::string made = both("makePoint", {intToValue(2)});
    EXPECT_EQ(made, "object Point");
    EXPECT_NE(both("sumPoints", {kNullObject, kNullObject}).find("#1009"), std::string::npos);
    // Parameters past the argument registers, and Boolean and Number
    // results (the general invokers read them by the declared type).
    std::vector<ScriptValue> many = {str("5"),       boxDouble(gc, 1.5), str("c"),        boxDouble(gc, -1.0),
                                     str("x"),       intToValue(6),      boxDouble(gc, 7.9), intToValue(8),
                                     intToValue(9),  intToValue(10),     intToValue(11),   intToValue(12),
                                     intToValue(13), str("14"),          kNullObject,      kUndefinedValue};
    EXPECT_EQ(both("manyArgs", many), "\"5 1.5 c 4294967295 true 6 7 8 9 10 11 12 13 14 no point  0.25\"");
    many.push_back(boxDouble(gc, -2.5));
    many[14] = global("anObject");
    EXPECT_NE(both("manyArgs", many).find("#1034"), std::string::npos);
    many[14] = kNullObject;
    EXPECT_EQ(both("manyArgs", many), "\"5 1.5 c 4294967295 true 6 7 8 9 10 11 12 13 14 no point  -2.5\"");
    many.resize(15);
    EXPECT_NE(both("manyArgs", many).find("#1063"), std::string::npos);
    EXPECT_EQ(both("isPositive", {str("2")}), "true");
    EXPECT_EQ(both("isPositive", {kNullObject}), "false");
    // Rest arguments arrive in order and counted.
    EXPECT_EQ(both("restText", {intToValue(1)}), "\"1\"");
    EXPECT_EQ(both("restText", {intToValue(1), str("a"), intToValue(2), kTrueValue}), "\"1,a,2,true\"");
}

TEST_F(CompiledCodeTest, HandlersMatchInOrderAndRethrowToTheCaller) {
    EXPECT_EQ(both("catches", {intToValue(0)}), "\"none\"");
    EXPECT_EQ(both("catches", {intToValue(1)}), "\"typed typed\"");
    EXPECT_EQ(both("catches", {intToValue(2)}), "\"any text\"");
    // No handler of rethrows takes a TypeError: it reaches the caller, and
    // the frame chain is the caller's again (checked by call()).
    EXPECT_EQ(both("rethrows", {}).substr(0, 22), "throws TypeError: type");
}

// With a debugger attached every method frame also makes a call-stack
// entry (interpreted and compiled alike): a stack trace still lists each
// frame once, the same as without one, and every entry is gone afterwards.
TEST_F(CompiledCodeTest, StackTracesListEachFrameOnceUnderADebugger) {
    QuietDebugger debugger;
    std::string plain = both("traceDepth", {intToValue(3)});
    core->setDebugger(&debugger);
    std::string debugged = both("traceDepth", {intToValue(3)});
    EXPECT_EQ(core->callStack(), nullptr);
    core->setDebugger(nullptr);
    EXPECT_EQ(occurrences(debugged, "traceDepth"), 4) << debugged;
    if (plain != "null") {
        EXPECT_EQ(plain, debugged);
    }
}

// A leaf body keeps no frame on its normal path and links one where its
// entry takes the core's slow path: a sample due at its entry sees the
// body on top of the chain, a debugger's call stack is empty again after
// it, and its results are the body's whichever path it took.
TEST_F(CompiledCodeTest, LeafBodiesLinkTheirFrameWhereTheirEntryTakesTheSlowPath) {
    TopOfChain sampler(core);
    QuietDebugger debugger;
    static const struct {
        const char* name;
        std::vector<ScriptValue> args;
        const char* result;
    } kLeaves[] = {
        {"half", {intToValue(7)}, "number 3.5"},
        {"big", {}, "number 4294967295"},
        {"isPositive", {intToValue(-2)}, "false"},
        {"squareArea", {}, "number 4"},
    };
    for (const auto& leaf : kLeaves) {
        EXPECT_EQ(both(leaf.name, leaf.args), leaf.result) << leaf.name;
        core->setDebugger(&debugger);
        EXPECT_EQ(call(compiledMain, leaf.name, leaf.args), leaf.result) << leaf.name << " under a debugger";
        EXPECT_EQ(core->callStack(), nullptr) << leaf.name;
        core->setDebugger(nullptr);
    }
    core->attachTelemetrySampler(&sampler);
    core->requestTelemetrySample();
    EXPECT_EQ(call(compiledMain, "half", {intToValue(5)}), "number 2.5");
    core->attachTelemetrySampler(nullptr);
    ASSERT_EQ(sampler.tops.size(), 1u);
    EXPECT_EQ(sampler.tops[0], "global/half");
}

// A body that calls out on some paths only returns on the others without a
// frame, and runs a path that calls out linked from its entry: a thrown
// error's trace below it lists its every frame, a sample or an
// interrupt due at its entry finds it there as at any entry, and its
// results are the interpreter's whichever path it took.
TEST_F(CompiledCodeTest, BodiesLinkTheirFrameOnThePathsThatCallOut) {
    TopOfChain sampler(core);
    QuietDebugger debugger;
    EXPECT_EQ(both("lateThrow", {intToValue(-1)}), "number -1");
    EXPECT_EQ(both("quietCalls", {intToValue(5)}), "number -5");
    // The frames the trace of an error made on a path that called out
    // lists: the thrower's own, once for each of its calls.
    static const struct {
        const char* name;
        int32_t depth;
        const char* frame;
        int frames;
    } kTraces[] = {
        {"lateCatch", 3, "lateThrow", 4},
        {"lateCatch", 2, "lateThrow", 3},
        {"lateCatch", 0, "lateThrow", 1},
    };
    for (const auto& t : kTraces) {
        std::string plain = both(t.name, {intToValue(t.depth)});
        core->setDebugger(&debugger);
        std::string debugged = both(t.name, {intToValue(t.depth)});
        EXPECT_EQ(core->callStack(), nullptr) << t.name;
        core->setDebugger(nullptr);
        EXPECT_EQ(occurrences(debugged, t.frame), t.frames) << debugged;
        if (plain != "null" && plain.find("\n") != std::string::npos) {
            EXPECT_EQ(plain, debugged);
        }
    }
    EXPECT_EQ(both("lateCatch", {intToValue(1)}).substr(0, 11), "\"late throw");
    // A sample due at a quiet path's entry.
    core->attachTelemetrySampler(&sampler);
    for (ScriptEnv* main : {compiledMain, generalMain}) {
        core->requestTelemetrySample();
        EXPECT_EQ(call(main, "lateThrow", {intToValue(-1)}), "number -1");
    }
    core->attachTelemetrySampler(nullptr);
    EXPECT_EQ(sampler.tops, std::vector<std::string>(2, "global/lateThrow"));
    // An interrupt waiting at a quiet path's entry, and one raised while a
    // loop makes such calls without end.
    for (ScriptEnv* main : {compiledMain, generalMain}) {
        core->requestInterrupt(kInterruptTimeout);
        EXPECT_NE(call(main, "lateThrow", {intToValue(-1)}).find("ScriptTimeoutError"), std::string::npos);
        std::thread watchdog([this] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            core->requestInterrupt(kInterruptTimeout);
        });
        std::string endless = call(main, "quietCalls", {intToValue(0x7fffffff)});
        watchdog.join();
        EXPECT_NE(endless.find("ScriptTimeoutError"), std::string::npos) << endless;
        EXPECT_EQ(both("lateThrow", {intToValue(-1)}), "number -1");
    }
}

// A caught throw leaves the chain at the catching method: frames it calls
// afterwards link above it, and the frames the throw unwound are gone from
// traces, with and without a debugger.
TEST_F(CompiledCodeTest, TracesAfterACaughtThrowListTheRunningFrames) {
    QuietDebugger debugger;
    std::string plain = both("traceAfterCatch", {intToValue(2)});
    core->setDebugger(&debugger);
    std::string debugged = both("traceAfterCatch", {intToValue(2)});
    EXPECT_EQ(core->callStack(), nullptr);
    core->setDebugger(nullptr);
    for (const std::string& t : {plain, debugged}) {
        if (t == "null")
            continue;
        EXPECT_EQ(occurrences(t, "traceDepth"), 3) << t;
        EXPECT_EQ(occurrences(t, "traceAfterCatch"), 1) << t;
        EXPECT_EQ(occurrences(t, "throwsFrom"), 0) << t;
    }
    EXPECT_EQ(occurrences(debugged, "traceDepth"), 3) << debugged;
    if (plain != "null") {
        EXPECT_EQ(plain, debugged);
    }
}

TEST_F(CompiledCodeTest, InterfaceMethodsDispatchThroughTheSlots) {
    // The interface method of that name, by its identity.
    auto identity = [&](const char* interfaceVar, const char* name) -> MethodInfo* {
        ClassClosure* c = asObject(global(interfaceVar))->asClassClosure();
        Traits* it = c->instanceTraits();
        TraitsBindings* b = it->bindings();
        Binding binding = b->findBindingByName(core->internStringLatin1(name));
        EXPECT_EQ(bindingKind(binding), uint32_t(kBindMethod)) << name;
        return b->method(bindingIndex(binding));
    };
    // Calls the environment the routine gives on the receiver.
    auto dispatch = [&](const char* interfaceVar, const char* name, ScriptValue receiver) {
        MethodInfo* m = identity(interfaceVar, name);
        return routine([&](CompiledFrame* f) {
            MethodEnv* env = aotInterfaceMethod(f, m, receiver);
            ScriptValue args[1] = {receiver};
            return describe(env->invoke(0, args));
        });
    };
    // Overridden in the class, inherited from the base class, and a second
    // interface of the same class.
    EXPECT_EQ(dispatch("iShape", "area", global("aSquare")), "number 4");
    EXPECT_EQ(dispatch("iShape", "area", global("aPlainShape")), "number 1");
    EXPECT_EQ(dispatch("iNamed", "label", global("aSquare")), "\"square\"");
    // The late-bound call of the same interface agrees.
    EXPECT_EQ(both("squareArea", {}), "number 4");
    // Eight methods in seven slots: at least two share a slot, and each
    // still finds its own implementation (repeated: resolved slots too).
    for (int round = 0; round < 2; ++round)
        for (int i = 0; i < 8; ++i) {
            std::string name = "m" + std::to_string(i);
            EXPECT_EQ(dispatch("iMany", name.c_str(), global("aMany")), "number " + std::to_string(i));
        }
    // null and undefined receivers; receivers that do not implement it.
    EXPECT_NE(dispatch("iShape", "area", kNullObject).find("#1009"), std::string::npos);
    EXPECT_NE(dispatch("iShape", "area", kUndefinedValue).find("#1010"), std::string::npos);
    EXPECT_NE(dispatch("iNamed", "label", global("aPlainShape")).find("#1034"), std::string::npos);
    EXPECT_NE(dispatch("iShape", "area", global("anObject")).find("#1034"), std::string::npos);
    EXPECT_NE(dispatch("iShape", "area", str("abc")).find("#1034"), std::string::npos);
}

TEST_F(CompiledCodeTest, MethodEnvironmentsOfValues) {
    // The dispatch id of Square's label is the index of its binding.
    Traits* square = asObject(global("aSquare"))->traits();
    Binding label = square->bindings()->findBindingByName(core->internStringLatin1("label"));
    ASSERT_EQ(bindingKind(label), uint32_t(kBindMethod));
    ScriptValue sq = global("aSquare");
    EXPECT_EQ(routine([&](CompiledFrame* f) {
                  MethodEnv* env = aotMethodEnvOfValue(f, bindingIndex(label), sq, nullptr);
                  ScriptValue args[1] = {sq};
                  return describe(env->invoke(0, args));
              }),
              "\"square\"");
    // Values that are not objects use their builtin class's instance table.
    for (ScriptValue v : {str("abc"), intToValue(5), boxDouble(gc, 0.5), kTrueValue}) {
        EXPECT_EQ(routine([&](CompiledFrame* f) {
                      MethodEnv* env = aotMethodEnvOfValue(f, 0, v, nullptr);
                      return std::string(env == toplevel->toDispatchTable(v)->methodEnv(0) &&
                                                 toplevel->traitsOfValue(v)->isSubtypeOf(
                                                     env->method()->declaringTraits())
                                             ? "ok"
                                             : "wrong");
                  }),
                  "ok")
            << describe(v);
    }
    for (auto [v, id] : {std::pair{kNullObject, "#1009"}, std::pair{kUndefinedValue, "#1010"}})
        EXPECT_NE(routine([&](CompiledFrame* f) {
                      return std::string(aotMethodEnvOfValue(f, 0, v, nullptr) ? "an environment" : "none");
                  }).find(id),
                  std::string::npos);
}

TEST_F(CompiledCodeTest, VectorTypesForEachElementType) {
    // The routine's Traits against those of the fixture's vectors, made by
    // the Vector class's type application.
    ScriptObject* vectors = asObject(global("vectors"));
    auto instance = [&](const char* classVar) { return asObject(global(classVar))->asClassClosure()->instanceTraits(); };
    Traits* elements[] = {core->builtinTraits(kBuiltinInt), core->builtinTraits(kBuiltinUint),
                          core->builtinTraits(kBuiltinNumber), core->builtinTraits(kBuiltinFloat), nullptr,
                          core->builtinTraits(kBuiltinString), instance("pointClass"), nullptr, instance("hiddenClass")};
    const char* names[] = {"Vector.<int>", "Vector.<uint>", "Vector.<Number>", "Vector.<float>", "Vector.<*>",
                           "Vector.<String>", "Vector.<Point>", "Vector.<__AS3__.vec::Vector.<int>>", nullptr};
    for (uint32_t i = 0; i < 9; ++i) {
        Traits* made = asObject(vectors->getIndexProperty(i))->traits();
        std::string r = routine([&](CompiledFrame* f) {
            Traits* element = elements[i];
            if (i == 7)  // nested: Vector.<Vector.<int>>
                element = aotVectorTypeFor(f, core->builtinTraits(kBuiltinInt));
            Traits* t = aotVectorTypeFor(f, element);
            return std::string(t == made ? "same " : "other ") + utf8(t->name());
        });
        if (names[i])
            EXPECT_EQ(r, std::string("same ") + names[i]);
        else  // a private element type: the name carries its namespace
            EXPECT_EQ(r.substr(0, 24), "same Vector.<_PrivateNS_") << r;
    }
}

TEST_F(CompiledCodeTest, CompiledActivationsTakeTheBlocksInitializer) {
    EXPECT_EQ(both("captured", {intToValue(3)}), "\"NaN/3/null\"");
    // The activation's slots were given their values by the initializer of
    // the block's table when compiled, by a synthesized one interpreted.
    auto initializerOf = [&](ScriptEnv* main) -> MethodInfo* {
        ScriptValue fn = toplevel->getPublicProperty(main->global()->toValue(), core->internStringLatin1("captured"));
        MethodInfo* m = asObject(fn)->callEnvironment()->method();
        Traits* at = m->activationTraits();
        return at ? at->initializer() : nullptr;
    };
    MethodInfo* compiled = initializerOf(compiledMain);
    ASSERT_NE(compiled, nullptr);
    EXPECT_TRUE(compiled->isNative());
    EXPECT_EQ(compiled->handler(), reinterpret_cast<uintptr_t>(&aotActivationInitializer));
    MethodInfo* interpreted = initializerOf(interpretedMain);
    ASSERT_NE(interpreted, nullptr);
    EXPECT_FALSE(interpreted->isNative());
}

// Objects made where the heap counts every object (no young objects): a
// new object is no young container, so compiled code that does an
// initializer's stores inline leaves them to the initializer, whose stores
// count the references. A chain built so and then left only to its head's
// stack word survives the reaps and a collection whole, compiled or not.
class CompiledCountedTest : public CompiledCodeTest {
protected:
    GCConfig gcConfig() override {
        GCConfig c;
        c.youngObjects = 0;
        c.youngBlocks = 0;
        return c;
    }
};

TEST_F(CompiledCountedTest, ObjectsAnInlinedInitializerStoresAreCountedInACountedObject) {
    constexpr int32_t kLinks = 300;
    for (ScriptEnv* main : {compiledMain, interpretedMain, generalMain}) {
        CatchFrame frame(core);
        try {
            ScriptValue global = main->global()->toValue();
            ScriptObject* functions =
                asObject(toplevel->getPublicProperty(global, core->internStringLatin1("linkFunctions")));
            ScriptValue make = functions->getIndexProperty(0);
            ScriptValue measure = functions->getIndexProperty(1);
            ScriptValue args[2] = {kNullObject, intToValue(kLinks)};
            volatile ScriptValue head = callValue(toplevel, make, 1, args);
            ASSERT_FALSE(asObject(head)->isYoung());
            gc->zct().reap(StackScan::Conservative);
            gc->collect();
            gc->zct().reap(StackScan::Conservative);
            args[1] = head;
            EXPECT_EQ(callValue(toplevel, measure, 1, args), intToValue(kLinks)) << (main == compiledMain);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            FAIL() << errorText(frame.exception()->value());
        }
    }
}

// Hears of every object a reap destroys and counts the knots of
// CompiledCodeFixture.as among them (young ones too: watchesReapedObjects).
// A knot is a plain script object: its C++ class is that of a plain Object
// (the first word), which every other kind of reaped object tells apart.
class KnotReaps : public GCObserver {
public:
    KnotReaps(GC* gc, ScriptObject* plain) : GCObserver(gc), plainClass(*reinterpret_cast<void**>(plain)) {
        watchesReapedObjects = true;
    }
    void reapedObject(void* object) override {
        if (*static_cast<void**>(object) != plainClass)
            return;
        Traits* t = static_cast<ScriptObject*>(object)->traits();
        if (!knot && utf8(t->name()) == "Knot")
            knot = t;
        knots += t == knot;
    }
    void* plainClass;
    Traits* knot = nullptr;
    uint32_t knots = 0;
};

// A young tree that compiled code made, walked and dropped dies at the
// next reap of its native caller, as the player reaps where it runs after
// a script returns: the words the walk left in the stack below the caller,
// where the reap's own frames lie, are never read as references.
TEST_F(CompiledCodeTest, ATreeCompiledCodeWalkedAndDroppedDiesAtItsCallersReap) {
    ASSERT_TRUE(gc->startsYoung());
    constexpr int32_t kDepth = 10;
    constexpr uint32_t kNodes = (2u << kDepth) - 1;
    for (ScriptEnv* main : {compiledMain, generalMain}) {
        CatchFrame frame(core);
        try {
            ScriptObject* functions = asObject(
                toplevel->getPublicProperty(main->global()->toValue(), core->internStringLatin1("treeFunctions")));
            ScriptValue countTree = functions->getIndexProperty(0);
            ScriptValue args[2] = {kNullObject, intToValue(kDepth)};
            // The first call fills the call sites.
            ASSERT_EQ(callValue(toplevel, countTree, 1, args), intToValue(int32_t(kNodes)));
            clearStackBelow();
            gc->zct().reap(StackScan::Conservative);
            KnotReaps reaps(gc, asObject(global("anObject")));
            ASSERT_EQ(callValue(toplevel, countTree, 1, args), intToValue(int32_t(kNodes)));
            gc->zct().reap(StackScan::Conservative);
            EXPECT_EQ(reaps.knots, kNodes) << (main == compiledMain ? "own invokers" : "general invokers");
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            FAIL() << errorText(frame.exception()->value());
        }
    }
}

}  // namespace
}  // namespace tuvo::test
