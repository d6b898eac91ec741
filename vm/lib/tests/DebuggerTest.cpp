// The VM's debugger support on a block compiled with source lines (as3c -g),
// loaded with its compiled code and without (interpreted): stack traces name
// file and line, a test debugger gets the block's records, stops at
// breakpoints and steps, reads frames, and the traces and the listener hear
// of entries and lines.
#include <fstream>
#include <functional>
#include <memory>
#include <map>
#include <string>
#include <vector>

#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcDebugInfo.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodDebugInfo.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/VMDebugger.h"
#include "vm/exec/tests/LoaderTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo {
BuiltinBlock builtinBlock();
BuiltinBlock debugLinesFixture();
}  // namespace tuvo

namespace tuvo::test {
namespace {

// The line of each "// @name" mark of the fixture.
std::map<std::string, int32_t> fixtureMarks() {
    std::map<std::string, int32_t> marks;
    std::ifstream in(tuvo::test::testDataPath("TUVO_LIB_FIXTURES") + "/DebugLinesFixture.as");
    std::string line;
    for (int32_t n = 1; std::getline(in, line); ++n) {
        size_t at = line.find("// @");
        if (at != std::string::npos)
            marks[line.substr(at + 4)] = n;
    }
    return marks;
}

// A debugger that records where execution stopped and may give a step
// command while stopped.
class TestDebugger : public VMDebugger {
public:
    struct Stop {
        int32_t line;
        int32_t depth;
        std::string method;
    };
    TestDebugger(ExecCore* core, uint32_t level) : VMDebugger(core, level) {}
    bool exceptionThrown(ScriptException*, bool) override { return true; }
    void enterDebugger() override {
        CallStackEntry* e = core()->callStack();
        String* name = e && e->method() ? core()->methodName(e->method()) : nullptr;
        stops.push_back({e ? e->line() : -1, e ? e->depth() : -1, name ? utf8(name) : ""});
        if (onStop)
            onStop();
    }
    std::vector<Stop> stops;
    std::function<void()> onStop;
};

enum class Mode { Interpreted, Compiled };

class DebuggerTest : public GCTest, public ::testing::WithParamInterface<Mode> {
protected:
    void SetUp() override {
        GCTest::SetUp();
        core = new ExecCore(gc);
        core->setConsoleStream(&console);
        char here;
        core->setStackLimit(reinterpret_cast<uintptr_t>(&here) - 512 * 1024);
        root = std::make_unique<RootRegion>(gc, held, sizeof held);
        marks = fixtureMarks();
        ASSERT_FALSE(marks.empty());
    }
    void TearDown() override {
        delete debugger;
        debugger = nullptr;
        releaseCompiledRecord(&interpretedRecord);
        root.reset();
        delete core;
        GCTest::TearDown();
    }
    // Boots and loads the fixture (its code compiled or not); with a
    // debugger attached first when asked, so every block gets records.
    void load(bool withDebugger, uint32_t traceLevel = kTraceOff) {
        if (withDebugger) {
            debugger = new TestDebugger(core, traceLevel);
            core->setVMDebugger(debugger);
        }
        CatchFrame frame(core);
        try {
            core->initBuiltinPool(builtinBlock());
            toplevel = core->initToplevel();
            held[0] = toplevel;
            aotInfoRecord* record = debugLinesFixture().record;
            if (GetParam() == Mode::Interpreted) {
                copyRecordWithoutCode(*record, &interpretedRecord);
                record = &interpretedRecord;
            }
            ScriptDomain* domain = ScriptDomain::create(core->loader(), core->builtinScriptDomain());
            ScriptDomainEnv* denv = ScriptDomainEnv::create(core->loader(), domain, toplevel->abcEnv()->domainEnv());
            main = core->handleActionBlock(record, toplevel, domain, denv);
            held[1] = main;
            main->initGlobal();
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            FAIL() << "the fixture does not load";
        }
    }
    // Calls a global function of the fixture: its integer result, or -1
    // with the thrown error kept in `thrown`.
    int32_t call(const char* name, std::vector<ScriptValue> args) {
        CatchFrame frame(core);
        try {
            ScriptValue f = toplevel->getPublicProperty(main->global()->toValue(), core->internStringLatin1(name));
            args.insert(args.begin(), kNullObject);
            ScriptValue r = callValue(toplevel, f, int32_t(args.size() - 1), args.data());
            return core->valueToInt32(r);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            thrownValue = frame.exception()->value();
            held[2] = asObject(thrownValue);
            return -1;
        }
    }
    std::string text(String* s) { return s ? utf8(s) : "(null)"; }
    AbcDebugInfo* fixtureRecords() { return debugger->abcInfoOf(main->abcEnv()->pool()); }
    DebugSourceFile* fixtureFile() {
        AbcDebugInfo* info = fixtureRecords();
        return info && info->sourceCount() ? info->sourceAt(0) : nullptr;
    }

    ExecCore* core = nullptr;
    Toplevel* toplevel = nullptr;
    ScriptEnv* main = nullptr;
    TestDebugger* debugger = nullptr;
    StringStream console;
    aotInfoRecord interpretedRecord{};
    void* held[4] = {};
    std::unique_ptr<RootRegion> root;
    ScriptValue thrownValue = kUndefinedValue;
    std::map<std::string, int32_t> marks;
};

// An error's own stack trace carries each frame's file and line (the core
// keeps positions as the shell does), in compiled code and interpreted.
TEST_P(DebuggerTest, StackTracesNameFileAndLine) {
    core->enablePositionTracker();
    load(false);
    EXPECT_EQ(call("failing", {}), -1);
    ScriptObject* error = asObject(thrownValue);
    ASSERT_NE(error, nullptr);
    StackTrace* trace = core->errorObjectStackTrace(thrownValue);
    ASSERT_NE(trace, nullptr);
    std::string expected = "\tat Walker/fail()[DebugLinesFixture.as:" + std::to_string(marks["fail-throw"]) + "]\n" +
                           "\tat Walker/fail()[DebugLinesFixture.as:" + std::to_string(marks["fail-recurse"]) + "]\n" +
                           "\tat Walker/fail()[DebugLinesFixture.as:" + std::to_string(marks["fail-recurse"]) + "]\n" +
                           "\tat global/failing()[DebugLinesFixture.as:" + std::to_string(marks["failing-call"]) + "]";
    // as3c names the file as it was given: its directory is dropped here.
    std::string got = text(trace->toString(core));
    const std::string fixtures = tuvo::test::testDataPath("TUVO_LIB_FIXTURES") + "/";
    for (size_t at; (at = got.find(fixtures)) != std::string::npos;)
        got.erase(at, fixtures.size());
    EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
}

// The block's records: its source file with the functions defined in it
// and the lines that carry code; register names; a breakpoint only where
// there is code.
TEST_P(DebuggerTest, RecordsOfALoadedBlock) {
    load(true);
    AbcDebugInfo* info = fixtureRecords();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->abcLength(), int32_t(main->abcEnv()->pool()->length()));
    DebugSourceFile* file = fixtureFile();
    ASSERT_NE(file, nullptr);
    EXPECT_NE(text(file->name()).find("DebugLinesFixture.as"), std::string::npos);
    EXPECT_EQ(info->findSource(file->name()), file);
    std::vector<std::string> functions;
    for (uint32_t i = 0; i < file->functionCount(); ++i)
        functions.push_back(text(core->methodName(file->functionAt(i))));
    for (const char* f : {"Walker/walk", "Walker/fail", "global/start", "global/deep"})
        EXPECT_NE(std::find(functions.begin(), functions.end(), f), functions.end()) << f;
    EXPECT_TRUE(file->hasCode(marks["walk-first"]));
    EXPECT_FALSE(file->hasCode(1));  // a comment
    EXPECT_FALSE(debugger->breakpointSet(file, 1));
    EXPECT_TRUE(debugger->breakpointSet(file, marks["walk-bottom"]));
    EXPECT_TRUE(debugger->breakpointClear(file, marks["walk-bottom"]));
    EXPECT_FALSE(debugger->breakpointClear(file, marks["walk-bottom"]));
    // The walk method's range and its register names (as3c names them).
    MethodInfo* walk = nullptr;
    for (uint32_t i = 0; i < file->functionCount(); ++i)
        if (text(core->methodName(file->functionAt(i))) == "Walker/walk")
            walk = file->functionAt(i);
    ASSERT_NE(walk, nullptr);
    MethodDebugInfo* debug = methodDebugInfo(walk);
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->sourceFile(), info);
    EXPECT_LE(debug->firstLine(), marks["walk-first"]);
    EXPECT_GE(debug->lastLine(), marks["walk-bottom"]);
    EXPECT_EQ(text(debug->registerName(1000)), "");
}

// A breakpoint stops each time its line runs; the frames show where, with
// their arguments and locals, interpreted or compiled.
TEST_P(DebuggerTest, BreakpointsStopAndFramesShowTheStack) {
    load(true);
    DebugSourceFile* file = fixtureFile();
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(debugger->breakpointSet(file, marks["walk-bottom"]));
    std::vector<std::string> seen;
    debugger->onStop = [&] {
        uint32_t n = debugger->frameCount();
        ASSERT_GE(n, 4u);
        DebugFrame* top = debugger->frameAt(0);
        DebugSourceFile* source = nullptr;
        int32_t line = 0;
        EXPECT_TRUE(top->sourceLocation(&source, &line));
        EXPECT_EQ(source, file);
        EXPECT_EQ(line, marks["walk-bottom"]);
        String* name = nullptr;
        EXPECT_TRUE(top->methodName(&name));
        seen.push_back(text(name));
        EXPECT_EQ(debugger->frameAt(int32_t(n)), nullptr);
        EXPECT_EQ(debugger->frameAt(-1), nullptr);
        // Compiled code built with source lines keeps its frame as the
        // interpreter does: this, the arguments and the locals, readable
        // and writable.
        ScriptValue* values = nullptr;
        uint32_t count = 0;
        ASSERT_TRUE(top->arguments(&values, &count));
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(values[0], intToValue(0));
        EXPECT_EQ(text(core->valueToString(values[1])), "w");
        ASSERT_TRUE(top->locals(&values, &count));
        ASSERT_GE(count, 1u);
        EXPECT_EQ(values[0], intToValue(0));  // here = n * 2
        String* local = nullptr;
        EXPECT_TRUE(top->registerName(3, &local));
        EXPECT_EQ(text(local), "here");
        ScriptValue self;
        EXPECT_TRUE(top->thisValue(&self));
        EXPECT_TRUE(isObjectValue(self));
        // The caller's frame, stopped in its call, shows its own values.
        DebugFrame* caller = debugger->frameAt(1);
        ASSERT_TRUE(caller->arguments(&values, &count));
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(values[0], intToValue(1));
        // Written back: the method returns the new local.
        EXPECT_TRUE(top->setLocal(0, intToValue(40)));
        EXPECT_FALSE(top->setArgument(2, intToValue(1)));
        // The scopes: what the method pushed (its receiver), then its chain
        // up to the global object.
        std::vector<ScriptValue> scopes;
        visitScopeObjects(core, top->entry(), [](ScriptValue v, void* c) { static_cast<std::vector<ScriptValue>*>(c)->push_back(v); }, &scopes);
        ASSERT_GE(scopes.size(), 2u);
        EXPECT_EQ(scopes.back(), main->global()->toValue());
        EXPECT_EQ(scopes.front(), self);
    };
    int32_t r = call("start", {intToValue(3)});
    EXPECT_EQ(seen, std::vector<std::string>{"Walker/walk"});
    EXPECT_EQ(r, 40 + 3 + 4);
    ASSERT_EQ(debugger->stops.size(), 1u);
    EXPECT_EQ(debugger->stops[0].depth, 5);  // start, then walk for n = 3, 2, 1, 0
}

// A step out from the bottom of the recursion stops at the next line
// reported one level up or higher; a step into stops at the first line of
// the callee.
TEST_P(DebuggerTest, SteppingStopsWhereTheStepSays) {
    load(true);
    DebugSourceFile* file = fixtureFile();
    ASSERT_TRUE(debugger->breakpointSet(file, marks["walk-bottom"]));
    int32_t stopDepth = -1;
    debugger->onStop = [&] {
        if (debugger->stops.size() == 1) {
            stopDepth = debugger->stops[0].depth;
            debugger->stepOut();
        }
    };
    call("start", {intToValue(2)});
    ASSERT_EQ(debugger->stops.size(), 2u);
    EXPECT_LT(debugger->stops[1].depth, stopDepth);
    EXPECT_EQ(debugger->stops[1].line, marks["walk-recurse"]);
    EXPECT_FALSE(debugger->stepping());
    // Step into from the call in start: the first line of walk.
    debugger->breakpointClear(file, marks["walk-bottom"]);
    debugger->breakpointSet(file, marks["start-walk"]);
    debugger->stops.clear();
    debugger->onStop = [&] {
        if (debugger->stops.size() == 1)
            debugger->stepInto();
    };
    call("start", {intToValue(1)});
    ASSERT_GE(debugger->stops.size(), 2u);
    EXPECT_EQ(debugger->stops[1].method, "Walker/walk");
    EXPECT_EQ(debugger->stops[1].line, marks["walk-first"]);
    // The saved stepping state of the last stop comes back on request.
    debugger->restoreStepState();
}

// Traces to the console: " DORURO: MTHD " per method entered (level 1:
// without arguments), " DORURO: LINE " per line (level 3); the listener
// hears the same (file, line, method, arguments).
TEST_P(DebuggerTest, TracesAndTheListener) {
    load(true, kTraceMethods);
    console.out.clear();
    call("deep", {intToValue(2)});
    EXPECT_NE(console.out.find(" DORURO: MTHD global/deep ()\n"), std::string::npos) << console.out;
    EXPECT_EQ(console.out.find(" DORURO: LINE "), std::string::npos);
    debugger->setTraceLevel(kTraceLines);
    console.out.clear();
    call("deep", {intToValue(1)});
    std::string line = " DORURO: LINE    " + std::to_string(marks["deep-recurse"]) + "\t\t ";
    EXPECT_NE(console.out.find(line), std::string::npos) << console.out;
    EXPECT_NE(console.out.find("DebugLinesFixture.as\n"), std::string::npos) << console.out;
    debugger->setTraceLevel(kTraceMethodsWithArguments);
    console.out.clear();
    call("deep", {intToValue(1)});
    if (GetParam() == Mode::Interpreted) {
        EXPECT_NE(console.out.find(" DORURO: MTHD global/deep (1)\n"), std::string::npos) << console.out;
    }
    debugger->setTraceLevel(kTraceOff);
    // The listener, at the level with arguments: each entry with line 0;
    // then with lines too.
    ScriptValue global = main->global()->toValue();
    ScriptValue listen = toplevel->getPublicProperty(global, core->internStringLatin1("listen"));
    debugger->setListener(listen, kTraceMethodsWithArguments);
    call("deep", {intToValue(1)});
    debugger->setListener(listen, kTraceLines);
    call("deep", {intToValue(0)});
    debugger->setListener(kNullObject, kTraceOff);
    ScriptValue heard = toplevel->getPublicProperty(global, core->internStringLatin1("heard"));
    std::string args = GetParam() == Mode::Interpreted ? "1" : "";
    std::string args0 = GetParam() == Mode::Interpreted ? "0" : "";
    std::string expected = "0 global/deep (" + args + "),0 global/deep (" + args0 + "),0 global/deep (),";
    std::string got = text(core->valueToString(heard));
    EXPECT_EQ(got.substr(0, expected.size()), expected) << got;
    EXPECT_NE(got.find(std::to_string(marks["deep-recurse"] - 2) + " global/deep ()"), std::string::npos) << got;
}

// Every call through a method's environment counts while a debugger is
// attached.
TEST_P(DebuggerTest, CallsAreCounted) {
    load(true);
    call("deep", {intToValue(4)});
    ScriptValue f = toplevel->getPublicProperty(main->global()->toValue(), core->internStringLatin1("deep"));
    MethodEnv* env = asObject(f) ? objectOf(f)->callEnvironment() : nullptr;
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->invocationCount(), 5u);
}

// However deep the stack, the debugger shows at most 500 frames.
TEST_P(DebuggerTest, AtMostFiveHundredFrames) {
    load(true);
    String* name = core->internConstantString("[frame]");
    std::vector<std::unique_ptr<CallStackEntry>> stack;
    for (int i = 0; i < 600; ++i)
        stack.push_back(std::make_unique<CallStackEntry>(core, name));
    EXPECT_EQ(debugger->frameCount(), 500u);
    EXPECT_NE(debugger->frameAt(499), nullptr);
    EXPECT_EQ(debugger->frameAt(500), nullptr);
    while (!stack.empty()) {
        stack.back()->pop();
        stack.pop_back();
    }
    EXPECT_EQ(debugger->frameCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Modes, DebuggerTest, ::testing::Values(Mode::Interpreted, Mode::Compiled),
                         [](const auto& info) { return info.param == Mode::Interpreted ? "interpreted" : "compiled"; });

}  // namespace
}  // namespace tuvo::test
