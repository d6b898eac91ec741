// The sampler package and Trace from compiled scripts in the player: the
// answers without a sampler or call-trace record, with them for trusted
// (application) content, and the "nothing" answers to remote content.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "vm/core/Sampler.h"
#include "vm/exec/VMDebugger.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A call-trace record that never stops execution.
class QuietDebugger : public VMDebugger {
public:
    explicit QuietDebugger(ExecCore* core) : VMDebugger(core, kTraceOff) {}
    bool exceptionThrown(ScriptException*, bool) override { return true; }
    void enterDebugger() override {}
};

class SamplerFunctions : public testing::LaunchedHost {
protected:
    void TearDown() override {
        if (debugger) {
            enterPlayer(host->player(), [&] { core()->setVMDebugger(nullptr); });
            delete debugger;
        }
        LaunchedHost::TearDown();
    }
    PlayerVMCore* core() { return host->player()->vmCore(); }
    Sampler* addSampler() {
        Sampler* s = nullptr;
        enterPlayer(host->player(), [&] { s = core()->createSampler(); });
        return s;
    }
    void addDebugger() {
        enterPlayer(host->player(), [&] {
            debugger = new QuietDebugger(core());
            core()->setVMDebugger(debugger);
        });
    }
    // Makes the scripts run after this as remote content.
    void runAsRemote() { ASSERT_NE(host->createMovieSecurityContext("http://example.test/movie.swf"), nullptr); }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.sampler.*;\nimport zarvel.trace.*;\n" + source);
    }
    static std::string attempt(const std::string& call) {
        return "try { " + call + "; trace('ok'); } catch (e:Error) { trace(e.errorID); }\n";
    }

    QuietDebugger* debugger = nullptr;
};

// Probes of every function whose answer depends on the sampler and trust.
const char* const kProbes =
    "function f():void {}\n"
    "var g:Function = function():void {};\n"
    "var o:Object = {a: 1};\n"
    "trace(getSampleCount() >= 0 ? 'count' : getSampleCount(), getSize(o) > 4 ? 'sized' : getSize(o),\n"
    "      getSize(null), getSize(1.5), getSize(1), getSize(true), getSize(undefined));\n"
    "trace(isGetterSetter(o, new QName('', 'a')), getLexicalScopes(f) == null, getSavedThis(f) === this,\n"
    "      getSavedThis(g), getMasterString('plain'), getMasterString(null));\n";

TEST_F(SamplerFunctions, WithoutASamplerEveryAnswerIsNothing) {
    EXPECT_EQ(run(kProbes), (Lines{"-1 0 0 0 0 0 0", "false true false undefined null null"}));
}

TEST_F(SamplerFunctions, WithASamplerTrustedContentGetsAnswers) {
    addSampler();
    EXPECT_EQ(run(kProbes), (Lines{"count sized 4 8 4 4 4", "false false true undefined null null"}));
}

TEST_F(SamplerFunctions, RemoteContentGetsNothingButSizes) {
    addSampler();
    runAsRemote();
    EXPECT_EQ(run(kProbes), (Lines{"count sized 4 8 4 4 4", "false true false undefined null null"}));
}

// Accessors along the class chain, the refused arguments, a substring's
// master and a closure's scopes.
TEST_F(SamplerFunctions, IntrospectionWithASampler) {
    addSampler();
    EXPECT_EQ(run("var whole:String = new Array(21).join('abcdefghij');\n"
                  "var part:String = whole.substring(10, 150);\n"
                  "trace(isGetterSetter([], new QName('', 'length')), isGetterSetter([], new QName('', 'push')),\n"
                  "      isGetterSetter(new Error(), new QName('', 'errorID')));\n" +
                  attempt("isGetterSetter(5, new QName('', 'x'))") + attempt("isGetterSetter({}, null)") +
                  "trace(getMasterString(part) == whole, getMasterString(whole));\n"
                  "function outer():Function { var local:int = 3; return function():int { return local; }; }\n"
                  "var scopes:Array = getLexicalScopes(outer());\n"
                  "trace(scopes.length >= 2, scopes[0] === this);\n"),
              (Lines{"true false true", "1508", "1508", "true null", "true true"}));
}

TEST_F(SamplerFunctions, TraceLevelsAndListenerNeedACallTraceRecord) {
    const std::string probe = "trace(Trace.OFF, Trace.METHODS, Trace.METHODS_WITH_ARGS, Trace.METHODS_AND_LINES,\n"
                              "      Trace.METHODS_AND_LINES_WITH_ARGS, Trace.FILE, Trace.LISTENER);\n"
                              "Trace.setLevel(Trace.METHODS, Trace.FILE); Trace.setLevel(Trace.METHODS_AND_LINES);\n"
                              "trace(Trace.getLevel(Trace.FILE), Trace.getLevel(), Trace.getListener());\n" +
                              attempt("Trace.setListener(5)") + attempt("new Trace()") +
                              "Trace.setListener(function(...a):void {});\n"
                              "trace(Trace.getListener() is Function);\n"
                              "Trace.setListener(null); trace(Trace.getListener());\n"
                              "Trace.setLevel(0, 1); Trace.setLevel(0);\n";
    EXPECT_EQ(run(probe), (Lines{"0 1 2 3 4 1 2", "0 0 null", "ok", "2012", "false", "null"}));
    addDebugger();
    // The console level traces each method entered meanwhile (set last, so
    // the rest of the script runs untraced).
    Lines lines = run(probe);
    Lines plain;
    size_t methodTraces = 0;
    for (const std::string& line : lines)
        (line.find(" MTHD ") != std::string::npos ? void(++methodTraces) : plain.push_back(line));
    EXPECT_GT(methodTraces, 0u);
    EXPECT_EQ(plain, (Lines{"0 1 2 3 4 1 2", "1 3 null", "1508", "2012", "true", "null"}));
}

// Samples of objects made while sampling, read back through getSamples: a
// new-object sample per object with its class, its value while it lives,
// its size and the stack that made it.
TEST_F(SamplerFunctions, SamplesOfNewObjects) {
    addSampler();
    EXPECT_EQ(run("var made:Array = [];\n"
                  "function makeThing():Object { var o:Object = new Error('x'); made.push(o); return o; }\n"
                  "trace(getSamples());\n"
                  "startSampling();\n"
                  "var first:Object = makeThing(); var second:Object = makeThing();\n"
                  "var found:int = 0, sized:int = 0, framed:int = 0, typed:int = 0;\n"
                  "for each (var s:Sample in getSamples()) {\n"
                  "    var n:NewObjectSample = s as NewObjectSample;\n"
                  "    if (!n || (n.object !== first && n.object !== second)) continue;\n"
                  "    ++found;\n"
                  "    if (n.size > 0 && !isNaN(n.id) && n.time > 0) ++sized;\n"
                  "    if (n.type == Error) ++typed;\n"
                  "    var top:StackFrame = n.stack ? n.stack[0] : null;\n"
                  "    if (top && String(top).indexOf('makeThing') >= 0 && top.scriptID == 0) ++framed;\n"
                  "}\n"
                  "trace(found, sized, typed, framed);\n"
                  "pauseSampling(); trace(getSamples());\n"
                  "startSampling(); stopSampling(); trace(getSamples(), getSampleCount());\n"),
              (Lines{"undefined", "2 2 2 2", "undefined", "undefined 0"}));
}

// Clearing the samples ends an iteration under way; remote content gets
// no samples and cannot steer the sampler.
TEST_F(SamplerFunctions, ClearingEndsAnIterationAndRemoteContentGetsNone) {
    addSampler();
    EXPECT_EQ(run("startSampling();\n"
                  "var keep:Array = [];\n"
                  "for (var i:int = 0; i < 20; ++i) keep.push(new Error());\n"
                  "var seen:int = 0;\n"
                  "for each (var s:Object in getSamples()) { ++seen; clearSamples(); }\n"
                  "trace(seen, getSampleCount() < 20);\n"),
              (Lines{"1 true"}));
    runAsRemote();
    EXPECT_EQ(run("var more:Error = new Error(); stopSampling();\n"
                  "trace(getSampleCount() > 0, getSamples(), getMemberNames({}), getInvocationCount({}, null));\n"),
              (Lines{"true undefined undefined -1"}));
}

TEST_F(SamplerFunctions, ScriptHalvesOfTheSampleClasses) {
    EXPECT_EQ(run("var f:StackFrame = new StackFrame();\n"
                  "trace(f, f.name, f.file, f.line, f.scriptID, new Sample().time, new Sample().stack);\n"
                  "trace(new NewObjectSample().id, new NewObjectSample().object, new DeleteObjectSample().size);\n"
                  "trace(ClassFactory.SampleClass == Sample, ClassFactory.StackFrameClass == StackFrame,\n"
                  "      ClassFactory.NewObjectSampleClass == NewObjectSample,\n"
                  "      ClassFactory.DeleteObjectSampleClass == DeleteObjectSample);\n"
                  "setSamplerCallback(null); setSamplerCallback(function():void { throw new Error(); });\n"
                  "trace('set');\n"),
              (Lines{"null() null null 0 NaN NaN null", "NaN undefined NaN", "true true true true", "set"}));
    EXPECT_EQ(run("var s:Sample = new Sample();\n"
                  "try { Object(s).time = 5; } catch (e:ReferenceError) { trace(e.errorID); }\n"
                  "trace(s.time);\n"),
              (Lines{"1074", "NaN"}));
}

// The names of a class's bindings, its own level first, and a class's
// instance names on request.
TEST_F(SamplerFunctions, MemberNames) {
    addSampler();
    EXPECT_EQ(run("function names(it:Object):String {\n"
                  "    var out:Array = [];\n"
                  "    for each (var q:QName in it) if (out.indexOf(q.localName) < 0) out.push(q.localName);\n"
                  "    return out.sort().join(',');\n"
                  "}\n"
                  "var e:String = names(getMemberNames(new RangeError()));\n"
                  "trace(e.indexOf('errorID') >= 0, e.indexOf('message') >= 0, e.indexOf('getStackTrace') >= 0);\n"
                  "trace(names(getMemberNames(RangeError, true)) == e, names(getMemberNames(RangeError)) == e);\n"),
              (Lines{"true true true", "true false"}));
}

// With a debugger attached the VM counts calls: of a method held in a
// dynamic property (whatever part is asked for); names that stand for no
// method give -1, and so does a name no script defines. A global name is
// looked up among the scripts' definitions (the player's own functions are
// compiled code, which the VM does not count).
TEST_F(SamplerFunctions, InvocationCounts) {
    addSampler();
    addDebugger();
    EXPECT_EQ(run("var holder:Object = {f: function():void {}};\n"
                  "holder.f(); holder.f();\n"
                  "trace(getInvocationCount(holder, new QName('', 'f')),\n"
                  "      getInvocationCount(holder, new QName('', 'none')),\n"
                  "      getGetterInvocationCount(holder, new QName('', 'f')),\n"
                  "      getInvocationCount(null, new QName('', 'definedNowhere')));\n"
                  "trace(getInvocationCount(null, new QName('zarvel.sampler', 'getSamples')),\n"
                  "      getInvocationCount(undefined, new QName('zarvel.sampler', 'definedNowhere')));\n"),
              (Lines{"2 -1 2 -1", "0 -1"}));
}

}  // namespace
}  // namespace tuvo
