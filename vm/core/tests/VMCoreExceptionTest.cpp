/*
 * Exercises how the core throws and catches script exceptions, together with what is delivered by
 * the same throw: size errors, formatted error objects, stack overflow and interrupts. The tests
 * build a fake call chain from FakeEnv, ScopedFrameLink and CallStackEntry objects on the native
 * stack, open a CatchFrame, provoke a throw and call beginCatch in the C++ catch clause before
 * they read exception(). The core is the shared state: the frame chain, call stack, catch frames,
 * debugger, telemetry and stack limit hang off it. Order therefore matters, because links and
 * catch frames nest like the scopes that hold them, and a local debugger or telemetry object has
 * to be detached before it dies.
 */
#include <atomic>
#include <functional>
#include <thread>

#include "vm/core/RegexEngine.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Namespace.h"
#include "vm/core/TextWriter.h"
#include "vm/core/tests/VMCoreTestSupport.h"

namespace tuvo::test {
namespace {

class VMCoreExceptionTest : public VMCoreTest {};

// Stands in for an attached debugger. It keeps the core's prediction of whether the exception will
// be caught, and answer lets a test choose what the core is told back.
class RecordingDebugger : public DebuggerHooks {
public:
    bool exceptionThrown(ScriptException* e, bool caught) override {
        calls++;
        lastCaught = caught;
        // Copied during the call because the kShownToDebugger bit can still change once the answer
        // is returned.
        lastFlags = e->flags;
        return answer;
    }
    int calls = 0;
    bool lastCaught = false;
    uint32_t lastFlags = 0;
    bool answer = true;
};

class RecordingTelemetry : public CoreTelemetry {
public:
    bool isActive() const override { return active; }
    void reportText(const char* metric, const char* utf8) override {
        // The parameter hides the field of the same name, hence this->. Both texts are copied into
        // std::string, so a test can compare them after the call whatever the lifetime of the
        // pointers.
        this->metric = metric;
        text = utf8;
    }
    bool active = true;
    std::string metric;
    std::string text;
};

// Native frames: each pushes a method frame and a call-stack entry, and the
// innermost throws.
__attribute__((noinline)) void nestedThrow(VMCore* core, int depth, FakeMethod* method, ScriptValue v) {
    // A call with depth n builds n + 1 frames before it throws: depth 3 runs through 3, 2, 1 and 0
    // and leaves four call-stack entries. The function is kept out of line so that the levels are
    // real native frames.
    FakeEnv env;
    env.m = asMethod(method);
    ScopedFrameLink link(core, &env);
    CallStackEntry entry(core, &env, asMethod(method));
    // Gives the unwinding some scratch memory to release at each level, besides the link and the
    // call-stack entry.
    ScratchScope scratch(core->gc(), 256);
    if (depth == 0)
        core->throwValue(v);
    if (depth > 0)
        nestedThrow(core, depth - 1, method, v);
}

// The core has a link, a call-stack entry and scratch memory in use before the first CatchFrame
// opens. Restoring must therefore bring back these exact values; merely resetting everything to
// empty would fail the comparisons.
TEST_F(VMCoreExceptionTest, ThrowReachesTheInnermostFrameAndRestoresState) {
    FakeMethod* m = newMethod("deep");
    FakeEnv outerEnv;
    outerEnv.m = asMethod(newMethod("outer"));
    ScopedFrameLink outerLink(core, &outerEnv);
    CallStackEntry outerEntry(core, &outerEnv, outerEnv.m);
    ScratchMark mark;
    gc->pushScratch(64, &mark);
    char* scratchTop = gc->scratchTop();

    CatchFrame outer(core);
    EXPECT_EQ(core->firstCatchFrames, 1);
    bool innerCaught = false;
    {
        CatchFrame inner(core);
        EXPECT_EQ(core->firstCatchFrames, 1);  // nested frames do not ask again
        inner.catchAction = kCatchAll;
        try {
            nestedThrow(core, 5, m, intToValue(99));
            FAIL() << "no throw";
        } catch (ScriptThrow& thrown) {
            // From here on the inner frame is unlinked although the object still exists, which is
            // why core->catchFrame() is already the outer one below.
            inner.beginCatch(thrown);
            innerCaught = true;
            EXPECT_EQ(inner.exception()->value(), intToValue(99));
            EXPECT_EQ(core->callStack(), &outerEntry);
            EXPECT_EQ(core->frameTop(), &outerLink);
            EXPECT_EQ(core->catchFrame(), &outer);
            EXPECT_EQ(gc->scratchTop(), scratchTop);
        }
    }
    EXPECT_TRUE(innerCaught);
    // One throw has been recorded so far, with the action of the inner frame that took it and not
    // that of the outer frame.
    ASSERT_EQ(core->catchActions.size(), 1u);
    EXPECT_EQ(core->catchActions[0], kCatchAll);

    // Passed on: the outer frame takes the same exception.
    ScriptException* first = nullptr;
    {
        CatchFrame inner(core);
        try {
            nestedThrow(core, 2, m, intToValue(7));
        } catch (ScriptThrow& thrown) {
            inner.beginCatch(thrown);
            // Kept beyond the scope of the inner frame, so that the same object can be thrown
            // again.
            first = inner.exception();
        }
    }
    try {
        // throwException raises an existing exception object, whereas throwValue starts from a
        // bare value. The pointer comparison below shows that no second exception is made on the
        // way to the outer frame.
        core->throwException(first);
    } catch (ScriptThrow& thrown) {
        outer.beginCatch(thrown);
        EXPECT_EQ(outer.exception(), first);
    }
    EXPECT_EQ(core->catchFrame(), nullptr);
    gc->popScratch(mark);
}

// HeapAbort is a C++ type of its own, so the ScriptThrow clause does not match and beginCatch is
// not called. The destructors of innerLink and frame alone must take them off the core's chains,
// leaving outerLink, which was made outside the try block.
TEST_F(VMCoreExceptionTest, HeapAbortPassesCatchFramesAndUnlinksThem) {
    FakeEnv env;
    ScopedFrameLink outerLink(core, &env);
    bool aborted = false;
    try {
        CatchFrame frame(core);
        FakeEnv inner;
        ScopedFrameLink innerLink(core, &inner);
        try {
            throw HeapAbort{EnterFrame::current()};
        } catch (ScriptThrow&) {
            FAIL() << "a heap abort is no script error";
        }
    } catch (HeapAbort&) {
        aborted = true;
    }
    EXPECT_TRUE(aborted);
    EXPECT_EQ(core->catchFrame(), nullptr);
    EXPECT_EQ(core->frameTop(), &outerLink);
}

// A string longer than strings may be, asked for while script code runs,
// is the host's size error in the running code's Toplevel (a script error
// the script can catch); without a script frame the core has nothing to
// raise it in and leaves the heap to abort.
TEST_F(VMCoreExceptionTest, AStringTooLongIsAScriptErrorWhereScriptRuns) {
    core->sizeLimitExceeded();  // no script frame: returns
    EXPECT_TRUE(core->sizeLimitToplevels.empty());
    FakeEnv env;
    ScopedFrameLink link(core, &env);
    String* small = str("x");
    // Three ways of growing a string, each asking for 0x7FFFFFFF = 2147483647 characters. The
    // sources are null or a one-character literal, so the size has to be refused before the
    // characters are read.
    struct Case {
        const char* what;
        std::function<void()> grow;
    } cases[] = {
        {"create", [&] { String::create(gc, nullptr, 0x7FFFFFFF, kWidth16, AsciiContent::Unknown, 0); }},
        {"append", [&] { String::appendChars(core, small, nullptr, "y", 0x7FFFFFFF, kWidth8); }},
        {"text buffer", [&] {
             TextBuffer buffer(gc);
             buffer.writeBytes("z", 0x7FFFFFFF);
         }},
    };
    for (const Case& c : cases) {
        CatchFrame frame(core);
        // Stays 0 if grow returns without a throw; the comparison after the try block then fails
        // and names the case.
        ScriptValue caught = 0;
        try {
            c.grow();
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            caught = frame.exception()->value();
        }
        EXPECT_EQ(caught, intToValue(1000)) << c.what;
    }
    // One entry for each of the three cases. The first call, made without a frame, added none.
    ASSERT_EQ(core->sizeLimitToplevels.size(), 3u);
    EXPECT_EQ(core->sizeLimitToplevels[0], env.toplevel());
}

// The throw is aimed at inner, the current catch frame when it was raised. C++ unwinding destroys
// inner before the catch clause runs, so outer.beginCatch receives a throw that belongs to another
// frame and must end the process. EXPECT_DEATH runs the block in a child process, and the empty
// pattern accepts whatever it prints.
TEST_F(VMCoreExceptionTest, CatchingAThrowMeantForAnotherFrameStops) {
    EXPECT_DEATH(
        {
            CatchFrame outer(core);
            try {
                CatchFrame inner(core);
                core->throwValue(intToValue(1));
            } catch (ScriptThrow& thrown) {
                // The inner frame's owner let the throw pass.
                outer.beginCatch(thrown);
            }
        },
        "");
}

// The link carries only a code context with version 6 flags and there is no call-stack entry, so
// no trace is captured. The exception must still be usable and keep its value, the null object
// included.
TEST_F(VMCoreExceptionTest, NoTraceWithoutCallStackOrSwitch) {
    FakeContext context;
    context.flags = core->newCompatibilityFlags(6);
    ScopedFrameLink link(core, &context);
    ScriptException* e = ScriptException::create(core, intToValue(3));
    EXPECT_EQ(e->stackTrace(), nullptr);
    EXPECT_EQ(e->value(), intToValue(3));
    ScriptException* n = ScriptException::create(core, kNullObject);
    EXPECT_EQ(n->value(), kNullObject);
}

// Nothing is thrown here and the mark big is not popped. The end of the CatchFrame's scope alone
// has to give the 1 MiB block back, across the segment boundary, to the segment and top noted
// before.
TEST_F(VMCoreExceptionTest, LeavingRestoresScratchAcrossSegments) {
    ScratchMark first;
    gc->pushScratch(32, &first);
    char* top = gc->scratchTop();
    const ScratchSegment* segment = gc->scratchSegment();
    {
        CatchFrame frame(core);
        ScratchMark big;
        gc->pushScratch(1 << 20, &big);  // a new segment
        EXPECT_NE(gc->scratchSegment(), segment);
    }
    EXPECT_EQ(gc->scratchSegment(), segment);
    EXPECT_EQ(gc->scratchTop(), top);
    gc->popScratch(first);
}

// The trace is read after beginCatch, when the four entries of nestedThrow are gone, so it must
// have been captured at the throw. Depth 3 gives four lines, separated by newlines with none after
// the last.
TEST_F(VMCoreExceptionTest, StackTracesFollowTheCallStack) {
    FakeMethod* m = newMethod("f");
    ScriptException* e = nullptr;
    CatchFrame frame(core);
    try {
        nestedThrow(core, 3, m, intToValue(1));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        e = frame.exception();
    }
    ASSERT_NE(e->stackTrace(), nullptr);
    EXPECT_EQ(e->stackTrace()->count(), 4);
    EXPECT_EQ(text(e->stackTrace()->toString(core)), "\tat f()\n\tat f()\n\tat f()\n\tat f()");
}

// There is a frame link but no CallStackEntry, so the flags of the running code decide: version 8
// yields no trace, version 9 yields one entry for the linked method.
TEST_F(VMCoreExceptionTest, WithoutCallStackTheCompatibilitySwitchDecides) {
    FakeContext context;
    context.flags = core->newCompatibilityFlags(8);  // no stack traces
    FakeEnv env;
    env.m = asMethod(newMethod("g"));
    env.context = &context;
    ScopedFrameLink link(core, &env);
    EXPECT_EQ(core->captureStackTrace(), nullptr);
    context.flags = core->newCompatibilityFlags(9);
    core->enablePositionTracker();
    core->positionTracker()->setFile(str("src;pkg;G.as"));
    core->positionTracker()->setLine(12);
    StackTrace* trace = core->captureStackTrace();
    ASSERT_NE(trace, nullptr);
    EXPECT_EQ(trace->count(), 1);
    EXPECT_EQ(text(trace->toString(core)), "\tat g()[src/pkg/G.as:12]");
}

TEST_F(VMCoreExceptionTest, ErrorInstancesKeepTheirOwnTrace) {
    FakeTraits* errorT = newTraits(kBuiltinError);
    // The overrides tell the core which traits mark an error object, and report that such an
    // object recorded no trace of its own.
    struct ErrorCore : TestCore {
        using TestCore::TestCore;
        Traits* errorTraits() override { return error; }
        StackTrace* errorObjectStackTrace(ScriptValue) override { return nullptr; }
        Traits* error = nullptr;
    };
    // The fixture's core is replaced by an ErrorCore on the same heap. Reassigning the core
    // pointer is what makes the rest of the test run against the overrides.
    delete core;
    auto* c = new ErrorCore(gc);
    core = c;
    c->error = asTraits(errorT);
    FakeMethod* m = newMethod("h");
    CallStackEntry entry(core, nullptr, asMethod(m));
    // Made while traces were off: none, though one could be captured now.
    ScriptException* e = ScriptException::create(core, newObject(errorT));
    EXPECT_EQ(e->stackTrace(), nullptr);
    // The counterpart: with the same call-stack entry a plain number does get a trace, so the null
    // above comes from the error object itself.
    ScriptException* other = ScriptException::create(core, intToValue(1));
    EXPECT_NE(other->stackTrace(), nullptr);
}

TEST_F(VMCoreExceptionTest, WillBeCaughtFollowsCatchActionsAndHandlers) {
    FakeTraits* stringT = newTraits(kBuiltinString);
    FakeMethod* m = newMethod("handler");
    m->handlers = hold(ExceptionHandlerTable::create(gc, 2));
    // The last two numbers bound the covered positions, start included and end excluded. The first
    // entry takes strings at 10 to 19; the second has no type and takes any catchable value at 30
    // to 39.
    m->handlers->at(0) = ExceptionHandler{asTraits(stringT), nullptr, 100, 10, 20};
    m->handlers->at(1) = ExceptionHandler{nullptr, nullptr, 200, 30, 40};
    intptr_t position = 0;
    // The entry is given the address of position, so assigning to the variable moves the method to
    // another place without building a new entry.
    CallStackEntry entry(core, nullptr, asMethod(m), nullptr, nullptr, &position);
    ScriptException* s = ScriptException::create(core, sv("thrown"));
    ScriptException* n = ScriptException::create(core, intToValue(5));

    CatchFrame outer(core);
    // The inner frame is asked first. When no handler matches, the question goes on to this one,
    // whose action counts as uncaught; that gives the false results in the table.
    outer.catchAction = kCatchReportsUncaught;
    CatchFrame inner(core);
    inner.catchAction = kCatchByHandlers;
    struct Case {
        intptr_t position;
        ScriptException* e;
        bool caught;
    } cases[] = {
        {0, s, false},   // no position: the entry is skipped
        {10, s, true},   // first handler, string type
        {10, n, false},  // a number is no string
        {19, s, true},
        {20, s, false},  // the end is exclusive
        {30, n, true},   // untyped handler
        {40, n, false},
    };
    for (const Case& c : cases) {
        position = c.position;
        EXPECT_EQ(core->willBeCaught(c.e), c.caught) << c.position;
    }
    // Starts at a value that is neither result, so both writes can be seen: 1 for the second
    // handler, -1 when none is found.
    int32_t index = 7;
    position = 35;
    EXPECT_NE(core->findExceptionHandler(asMethod(m), 35, n, &index), nullptr);
    EXPECT_EQ(index, 1);
    // With this flag even the untyped handler, which matched at position 35 a moment ago, is
    // passed over.
    n->flags |= ScriptException::kUncatchable;
    EXPECT_EQ(core->findExceptionHandler(asMethod(m), 35, n, &index), nullptr);
    EXPECT_EQ(index, -1);
    EXPECT_FALSE(core->willBeCaught(n));
    // A transparent frame leaves the answer to the one outside it, and kCatchAllNative takes even
    // an exception marked uncatchable.
    inner.catchAction = kCatchTransparent;
    outer.catchAction = kCatchAllNative;
    EXPECT_TRUE(core->willBeCaught(n));
}

// Position 5 lies in the range 0 to 10, so the handler is returned and the trace shows * for its
// missing type. Position 10 is the excluded end: no handler matches and the same exception object
// is thrown again, which is why a CatchFrame is opened only for the second call.
TEST_F(VMCoreExceptionTest, FindingAHandlerIsTracedWhenVerbose) {
    FakeMethod* m = newMethod("m");
    m->handlers = hold(ExceptionHandlerTable::create(gc, 1));
    m->handlers->at(0) = ExceptionHandler{nullptr, nullptr, 1, 0, 10};
    ScriptException* e = ScriptException::create(core, intToValue(1));
    core->setVerboseSwitches(kVerboseInterp);
    EXPECT_NE(core->findHandlerOrRethrow(asMethod(m), 5, e), nullptr);
    EXPECT_EQ(console.text_, "enter m() catch *\n");
    CatchFrame frame(core);
    try {
        core->findHandlerOrRethrow(asMethod(m), 10, e);
        FAIL();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        EXPECT_EQ(frame.exception(), e);
    }
}

TEST_F(VMCoreExceptionTest, DebuggerIsNotToldOfExceptionsAHandlerTakes) {
    RecordingDebugger debugger;
    core->setDebugger(&debugger);
    CatchFrame frame(core);
    frame.catchAction = kCatchAll;
    ScriptException* e = ScriptException::create(core, sv("x"));
    try {
        core->throwException(e);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
    EXPECT_EQ(debugger.calls, 0);
    EXPECT_EQ(e->flags & ScriptException::kShownToDebugger, 0u);

    // Uncaught: the debugger is asked; its answer keeps or clears the mark.
    CatchFrame report(core);
    // The first frame was unlinked by its beginCatch, so this action alone decides the prediction.
    report.catchAction = kCatchReportsUncaught;
    ScriptException* u = ScriptException::create(core, sv("y"));
    try {
        core->throwException(u);
    } catch (ScriptThrow& thrown) {
        report.beginCatch(thrown);
    }
    EXPECT_EQ(debugger.calls, 1);
    EXPECT_FALSE(debugger.lastCaught);
    EXPECT_NE(u->flags & ScriptException::kShownToDebugger, 0u);

    // Every exception, with the core's byte set.
    core->setReportAllExceptions(true);
    debugger.answer = false;
    CatchFrame all(core);
    all.catchAction = kCatchAll;
    ScriptException* v = ScriptException::create(core, sv("z"));
    try {
        core->throwException(v);
    } catch (ScriptThrow& thrown) {
        all.beginCatch(thrown);
    }
    EXPECT_EQ(debugger.calls, 2);
    EXPECT_TRUE(debugger.lastCaught);
    EXPECT_EQ(v->flags & ScriptException::kShownToDebugger, 0u);
    // The core holds a pointer to a local object, which must be detached before the function
    // returns.
    core->setDebugger(nullptr);
}

// The report is the value's text followed by the methods of the linked frames, innermost first,
// each part ending in a newline.
TEST_F(VMCoreExceptionTest, TelemetryReportsTheValueAndTheMethods) {
    RecordingTelemetry telemetry;
    core->setTelemetry(&telemetry);
    FakeEnv a;
    a.m = asMethod(newMethod("outerMethod"));
    ScopedFrameLink la(core, &a);
    // A link without an environment adds no line to the report. The cast gives the null pointer a
    // type, since a link can also be built from a code context.
    ScopedFrameLink bare(core, static_cast<FrameEnvironment*>(nullptr));
    FakeEnv b;
    b.m = asMethod(newMethod("innerMethod"));
    ScopedFrameLink lb(core, &b);
    CatchFrame frame(core);
    try {
        core->throwValue(sv("boom"));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
    EXPECT_EQ(telemetry.metric, ".as.exception");
    EXPECT_EQ(telemetry.text, "boom\ninnerMethod()\nouterMethod()\n");
    // Emptied so that the final comparison shows that no new text arrived; otherwise the first
    // report would still be there.
    telemetry.text.clear();
    CatchFrame again(core);
    ScriptException* quiet = ScriptException::create(core, sv("quiet"));
    quiet->flags |= ScriptException::kNoTelemetry;
    try {
        core->throwException(quiet);
    } catch (ScriptThrow& thrown) {
        again.beginCatch(thrown);
    }
    EXPECT_EQ(telemetry.text, "");
    core->setTelemetry(nullptr);
}

TEST_F(VMCoreExceptionTest, PositionTrackerDropsNodesAboveTheCurrentFrame) {
    core->enablePositionTracker();
    StackPositionTracker* t = core->positionTracker();
    FakeEnv e1, e2, e3;
    ScopedFrameLink l1(core, &e1);
    t->setLine(1);
    {
        ScopedFrameLink l2(core, &e2);
        t->setLine(2);
        {
            ScopedFrameLink l3(core, &e3);
            t->setLine(3);
            EXPECT_EQ(t->nodeCount(), 3u);
        }
    }
    // Back in the first frame: the two nodes above its node go.
    t->setLine(10);
    EXPECT_EQ(t->nodeCount(), 1u);
    EXPECT_EQ(t->first()->line, 10);
    EXPECT_EQ(t->first()->frame, &l1);
}

// ---- error messages ----

TEST_F(VMCoreExceptionTest, MessagesShowTextsOnlyWithADebugger) {
    // Without a debugger a message is just its number. With one attached the text is added, except
    // for 999, which has no text and reads the same both times.
    EXPECT_EQ(text(core->errorMessage(1009)), "Error #1009");
    EXPECT_EQ(text(core->errorMessage(999)), "Error #999");
    EXPECT_EQ(text(core->formatErrorMessage(kErrorTypeCoercion, str("x"))), "Error #1034");
    RecordingDebugger debugger;
    core->setDebugger(&debugger);
    EXPECT_EQ(text(core->errorMessage(1009)),
              "Error #1009: Cannot access a property or method of a null object reference.");
    EXPECT_EQ(text(core->errorMessage(999)), "Error #999");
    // Only one of the two arguments is given; the missing one is shown as nothing, leaving "to ."
    // at the end.
    EXPECT_EQ(text(core->formatErrorMessage(kErrorTypeCoercion, str("x"))),
              "Error #1034: Type Coercion failed: cannot convert x to .");
    EXPECT_EQ(text(core->formatErrorMessage(kErrorArgumentCount, str("f"), str("2"), str("3"))),
              "Error #1063: Argument count mismatch on f. Expected 2, got 3.");
    EXPECT_EQ(text(core->errorMessage(1513)), "Error #1513: Worker has terminated.\"");
    // Fills the address shown in message 3807. It is set through a free function and not on the
    // core, so it is put back to null below to keep it from reaching other tests.
    setRuntimeInfoAddress("https://example.invalid/info");
    EXPECT_EQ(text(core->errorMessage(3807)),
              "Error #3807: Worker.start has been disabled by the user. Learn more at https://example.invalid/info");
    setRuntimeInfoAddress(nullptr);
    core->setDebugger(nullptr);
}

TEST_F(VMCoreExceptionTest, MessageTableIsSortedAndSearchable) {
    EXPECT_EQ(kVMMessagePairs[0][0], 1000);
    EXPECT_EQ(kVMMessagePairs[kVMMessageCount - 1][0], 3807);
    // Strictly ascending, so no number occurs twice.
    for (int32_t i = 1; i < kVMMessageCount; i++)
        EXPECT_LT(kVMMessagePairs[i - 1][0], kVMMessagePairs[i][0]);
    for (int32_t i = 0; i < kVMMessageCount; i++) {
        // Each pair holds the error number and the index of its text, so the texts need not be in
        // the order of the numbers.
        String* s = core->lookupMessage(kVMMessagePairs[i][0], kVMMessagePairs, kVMMessageTexts, kVMMessageCount);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(text(s), kVMMessageTexts[kVMMessagePairs[i][1]]);
    }
    // Three ways to miss: a number in a gap of the table, one past its last entry, and a number
    // that is present while the count given is 0.
    EXPECT_EQ(core->lookupMessage(1036, kVMMessagePairs, kVMMessageTexts, kVMMessageCount), nullptr);
    EXPECT_EQ(core->lookupMessage(5000, kVMMessagePairs, kVMMessageTexts, kVMMessageCount), nullptr);
    EXPECT_EQ(core->lookupMessage(1000, kVMMessagePairs, kVMMessageTexts, 0), nullptr);
}

TEST_F(VMCoreExceptionTest, ThrowErrorObjectCarriesTheFormattedMessage) {
    RecordingDebugger debugger;
    core->setDebugger(&debugger);
    CatchFrame frame(core);
    frame.catchAction = kCatchAll;
    try {
        // The arguments fill the message in order, 5 as the index and 3 as the range. The debugger
        // attached above is what makes the text appear and not only the number.
        core->throwErrorObject(nullptr, kErrorRangeIndex, core->intToString(5), core->intToString(3));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        EXPECT_EQ(text(core->valueToString(frame.exception()->value())),
                  "Error #1125: The index 5 is out of range 3.");
    }
    core->setDebugger(nullptr);
}

// Version 8 flags give no text at all, not even the message. Version 9 gives the message and a
// newline even when the trace is null.
TEST_F(VMCoreExceptionTest, StackTraceTextOfAnError) {
    FakeContext context;
    context.flags = core->newCompatibilityFlags(8);
    ScopedFrameLink link(core, &context);
    EXPECT_EQ(core->errorStackTraceText(sv("Error: x"), nullptr), nullptr);
    context.flags = core->newCompatibilityFlags(9);
    EXPECT_EQ(text(core->errorStackTraceText(sv("Error: x"), nullptr)), "Error: x\n");
}

// ---- stack overflow and interrupts ----

__attribute__((noinline)) int recurse(VMCore* core, Toplevel* toplevel, int depth) {
    // The volatile array makes a level take at least 512 bytes of stack, and reading it after the
    // inner call keeps the recursion from being turned into a loop. With the 256 KiB allowed by
    // the test below, the limit is reached within about 512 levels.
    volatile char pad[512];
    pad[0] = static_cast<char>(depth);
    core->checkStackForToplevel(toplevel);
    if (depth > 10000000)
        return 0;
    return recurse(core, toplevel, depth + 1) + pad[0];
}

TEST_F(VMCoreExceptionTest, StackOverflowIsDelivered) {
    volatile char here = 0;
    // The address of a local variable serves as the current stack position. The stack grows
    // downwards, so the limit lies below it.
    auto sp = reinterpret_cast<uintptr_t>(&here);
    core->setStackLimit(sp - 256 * 1024);
    // A made-up address that merely has to be non-null; it works only as long as nothing reads
    // through it.
    auto* toplevel = reinterpret_cast<Toplevel*>(uintptr_t(0x1000));
    CatchFrame frame(core);
    try {
        recurse(core, toplevel, 0);
        FAIL();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        EXPECT_EQ(frame.exception()->value(), intToValue(1023));
    }
    EXPECT_EQ(core->overflows, 1);
    // A check without a Toplevel does nothing (the regular-expression engine
    // outside script code).
    core->setStackLimit(sp + 1024 * 1024);
    core->checkStackForToplevel(nullptr);
    core->setStackLimit(0);
}

// The other thread only posts a request. The exception is raised by pollInterrupt on the thread
// that runs the code, since a C++ throw cannot cross threads.
TEST_F(VMCoreExceptionTest, InterruptFromAnotherThreadIsDelivered) {
    FakeEnv env;
    CatchFrame frame(core);
    std::atomic<bool> started{false};
    std::thread watchdog([&] {
        // Waits until the main thread is in its try block, so the request arrives while the loop
        // is polling.
        while (!started.load()) {
        }
        core->requestInterrupt(kInterruptTimeout);
    });
    try {
        started = true;
        for (uint64_t i = 0;; i++) {
            if (core->interruptReason() != kNoInterrupt)
                core->pollInterrupt(&env);
            ASSERT_LT(i, uint64_t(1) << 40);
        }
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        EXPECT_EQ(frame.exception()->value(), intToValue(1501));
    }
    // A std::thread must be joined before its destructor runs, or the program is terminated.
    watchdog.join();
    EXPECT_EQ(core->interruptReason(), 0);
    ASSERT_EQ(core->interrupts.size(), 1u);
}

// The first poll empties the reason word but keeps the request in the pending word. A later check
// for interruptible code must then raise it and clear the pending word too; here that is
// checkStack, so a request is served by stack checks as well as by polls.
TEST_F(VMCoreExceptionTest, UndeliverableInterruptWaitsForACheckThatMayDeliver) {
    FakeEnv builtin;
    builtin.canInterrupt = false;
    FakeEnv user;
    core->requestInterrupt(kInterruptTermination);
    core->pollInterrupt(&builtin);  // not interruptible: kept pending
    EXPECT_EQ(core->interruptReason(), 0);
    EXPECT_EQ(core->pendingInterrupt(), kInterruptTermination);
    EXPECT_TRUE(core->interrupts.empty());
    CatchFrame frame(core);
    try {
        core->checkStack(&user);
        FAIL();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        EXPECT_EQ(frame.exception()->value(), intToValue(1502));
    }
    EXPECT_EQ(core->pendingInterrupt(), 0);
}

// The reason word holds one request. The safepoint is already in it, so the timeout waits in the
// pending word, and a single pollInterrupt serves the safepoint through the second hook and then
// throws the timeout.
TEST_F(VMCoreExceptionTest, TimeoutRequestedDuringASafepointFollowsIt) {
    struct Safepoint {
        int served = 0;
    } sp;
    core->setSafepointHooks([](void*) { return true; },
                            [](void* c) {
                                static_cast<Safepoint*>(c)->served++;
                                return true;
                            },
                            &sp);
    core->requestInterrupt(kInterruptSafepoint);
    core->requestInterrupt(kInterruptTimeout);  // goes to the pending reason
    EXPECT_EQ(core->interruptReason(), kInterruptSafepoint);
    EXPECT_EQ(core->pendingInterrupt(), kInterruptTimeout);
    FakeEnv env;
    CatchFrame frame(core);
    try {
        core->pollInterrupt(&env);
        FAIL();
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        EXPECT_EQ(frame.exception()->value(), intToValue(1501));
    }
    EXPECT_EQ(sp.served, 1);
}

// Compiled method entries compare their frame with one word: the stack
// limit, raised to the top while an interrupt waits (also one kept pending
// for code that may be interrupted) or a debugger is attached. Once served
// it falls back; a limit left raised would send every entry down the slow
// path.
TEST_F(VMCoreExceptionTest, EntryLimitIsRaisedOnlyWhileSomethingWaits) {
    // Far below any real stack address, so the limit itself is not reached and the changes seen
    // come from interrupts and the debugger.
    const uintptr_t limit = 4096;
    FrameChain* chain = core->frameChain();
    core->setStackLimit(limit);
    EXPECT_EQ(chain->entryLimit, limit);
    FakeEnv builtin;
    builtin.canInterrupt = false;
    FakeEnv user;
    core->requestInterrupt(kInterruptTimeout);
    EXPECT_EQ(chain->entryLimit, FrameChain::kSignalled);
    core->pollInterrupt(&builtin);  // not interruptible: kept pending
    EXPECT_EQ(core->pendingInterrupt(), kInterruptTimeout);
    EXPECT_EQ(chain->entryLimit, FrameChain::kSignalled);
    {
        CatchFrame frame(core);
        try {
            // The slow path of a method entry. For interruptible code it delivers the request that
            // the earlier poll had kept, and the limit then returns to 4096.
            core->entryLimitHit(&user);
            FAIL();
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            EXPECT_EQ(frame.exception()->value(), intToValue(1500 + kInterruptTimeout));
        }
    }
    EXPECT_EQ(chain->entryLimit, limit);
    RecordingDebugger debugger;
    core->setDebugger(&debugger);
    EXPECT_EQ(chain->entryLimit, FrameChain::kSignalled);
    core->entryLimitHit(&user);  // nothing to serve: the debugger keeps it raised
    EXPECT_EQ(chain->entryLimit, FrameChain::kSignalled);
    core->setDebugger(nullptr);
    EXPECT_EQ(chain->entryLimit, limit);
    core->requestInterrupt(kInterruptTimeout);
    // Dropping a request without serving it must lower the entry limit as well.
    core->clearInterrupt();
    EXPECT_EQ(chain->entryLimit, limit);
    core->setStackLimit(0);
    EXPECT_EQ(chain->entryLimit, 0u);
}

// The guard reports an overflow only if a Toplevel is recorded and a stack limit is set. The test
// turns these on and off in turn while the same pattern is compiled, so the outcome of compile
// depends on the guard alone.
TEST_F(VMCoreExceptionTest, RegexStackGuardChecksOnlyWhileAToplevelIsRecorded) {
    volatile char here = 0;
    auto sp = reinterpret_cast<uintptr_t>(&here);
    core->setStackLimit(sp + 1024 * 1024);  // every check is past the limit
    EXPECT_FALSE(checkStackForRegex());
    RegexEngine engine;
    // 200 opening and 200 closing parentheses nest the groups 200 deep.
    std::string pattern(200, '(');
    pattern += std::string(200, ')');
    int code = 0;
    EXPECT_TRUE(engine.compile(RegexText{pattern.data(), pattern.size()}, 0, &code, nullptr));
    auto* toplevel = reinterpret_cast<Toplevel*>(uintptr_t(0x1000));
    setRegexThreadToplevel(toplevel);
    EXPECT_EQ(regexThreadToplevel(), toplevel);
    EXPECT_TRUE(checkStackForRegex());
    EXPECT_FALSE(engine.compile(RegexText{pattern.data(), pattern.size()}, 0, &code, nullptr));
    EXPECT_TRUE(engine.compileHitStackLimit());
    // A limit of 0 switches the check off even though the Toplevel is still recorded.
    core->setStackLimit(0);
    EXPECT_FALSE(checkStackForRegex());
    EXPECT_TRUE(engine.compile(RegexText{pattern.data(), pattern.size()}, 0, &code, nullptr));
    // The recorded Toplevel is not held in a local object, so it has to be cleared by hand; this
    // also removes the thread's stack check.
    setRegexThreadToplevel(nullptr);
    EXPECT_EQ(regexThreadStackCheck(), nullptr);
}

// ---- caller context ----

TEST_F(VMCoreExceptionTest, CallerContextSkipsBuiltinFrames) {
    // Without any frame the core falls back to its defaults: the public namespace, defaultApi and
    // the default flags.
    EXPECT_EQ(core->defaultXmlNamespace(), core->publicNamespace());
    EXPECT_TRUE(core->hasNoScriptFrames());
    core->defaultApi = 4;
    EXPECT_EQ(core->callerApiVersion(), 4);
    EXPECT_EQ(core->currentCompatibilityFlags(), core->defaultCompatibilityFlags());

    FakeContext userContext;
    userContext.flags = core->newCompatibilityFlags(5);
    FakeEnv user;
    user.m = asMethod(newMethod("user"));
    user.context = &userContext;
    user.api = 8;  // a version of series 0
    Namespace* ns = core->newNamespace(str("urn:xml"), 0, 0);
    user.xmlns = ns;
    ScopedFrameLink l1(core, &user);
    FakeEnv builtin;
    builtin.m = asMethod(newMethod("builtin"));
    builtin.builtin = true;
    ScopedFrameLink l2(core, &builtin);
    // The innermost frame is builtin, so context, version and flags come from the user frame below
    // it. The default XML namespace is the exception: it is looked up in the innermost frame
    // without skipping, so the one set on user is not found.
    EXPECT_EQ(core->currentCodeContext(), &userContext);
    EXPECT_EQ(core->callerApiVersion(), 8);
    EXPECT_EQ(core->currentCompatibilityFlags(), userContext.flags);
    EXPECT_EQ(core->defaultXmlNamespace(), nullptr);  // the builtin method's scope has none
    EXPECT_FALSE(core->hasNoScriptFrames());
    MethodInfo* methods[2];
    FakeEnv third;
    third.m = asMethod(newMethod("third"));
    third.builtin = true;
    ScopedFrameLink l3(core, &third);
    // The result is the number of frames and not of entries written: with room for two, the
    // innermost two are stored and 3 is returned. A result above the capacity thus tells that the
    // list was cut short.
    EXPECT_EQ(core->collectCallerMethods(methods, 2), 3);
    EXPECT_EQ(methods[0], third.m);
    EXPECT_EQ(methods[1], builtin.m);
    MethodInfo* all[4];
    EXPECT_EQ(core->collectCallerMethods(all, 4), 3);
    // An explicit default XML namespace on a link wins.
    core->setDefaultXmlNamespace(&l3, str("urn:explicit"));
    EXPECT_TRUE(core->defaultXmlNamespace()->uri()->equalsLatin1("urn:explicit"));
    EXPECT_EQ(core->defaultXmlNamespace()->apiVersion(), 8);
    EXPECT_EQ(core->callerPublicNamespace(), core->publicNamespaces()->at(8));
    EXPECT_EQ(core->callerPublicNamespace()->apiVersion(), 8);
    EXPECT_TRUE(core->isNamespaceVisible(core->publicNamespaces()->at(8)));
    EXPECT_FALSE(core->isNamespaceVisible(core->publicNamespaces()->at(9)));
}

}  // namespace
}  // namespace tuvo::test
