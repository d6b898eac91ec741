// Script exceptions and the catch frames they are thrown to.
//
// A thrown script value travels in a ScriptException to the innermost
// CatchFrame. The transport is a C++ exception (ScriptThrow) that only the
// owner of that frame catches; unwinding runs every destructor on the way.
// The owner's pattern:
//
//     CatchFrame frame(core);
//     try {
//         ... code that may throw ...
//     } catch (ScriptThrow& thrown) {
//         frame.beginCatch(thrown);   // first: restores the core's state
//         ScriptException* e = frame.exception();
//         ... handle, or core->throwException(e) to pass it on ...
//     }
//
// A frame that is left normally (or unwound by a heap abort) unlinks itself
// in its destructor.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class CallStackEntry;
class FrameLink;
class MethodInfo;
class StackTrace;
class String;
class Traits;
class VMCore;

class ScriptException : public GCTraceableObject {
public:
    static constexpr uint32_t kUncatchable = 0x1;       // no script handler may catch it
    static constexpr uint32_t kShownToDebugger = 0x2;
    static constexpr uint32_t kNoTelemetry = 0x4;

    static ScriptException* create(VMCore* core, ScriptValue value);
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptValue value() const { return value_.word(); }
    StackTrace* stackTrace() const { return stackTrace_; }
    uint32_t flags = 0;

private:
    ScriptException() = default;

    ValueMember value_;
    GCMember<StackTrace> stackTrace_;
};

class CatchFrame;

// The C++ exception that carries a ScriptException to its CatchFrame.
struct ScriptThrow {
    CatchFrame* frame;
};

enum CatchAction : int32_t {
    kCatchAll = 0,
    kCatchAllNative = 1,
    kCatchReportsUncaught = 2,
    kCatchTransparent = 3,
    kCatchByHandlers = 4,
};

class CatchFrame {
public:
    explicit CatchFrame(VMCore* core);
    ~CatchFrame();
    CatchFrame(const CatchFrame&) = delete;
    CatchFrame& operator=(const CatchFrame&) = delete;

    // The normal exit (the destructor calls it too). Nothing happens when
    // the frame was never entered or already left.
    void leave();
    // First thing an owner does with a caught throw: the frame is left, the
    // core's call stack, frame chain and scratch mark are restored, and the
    // core's afterCatch runs. A throw aimed at another frame is a broken
    // protocol and stops the process.
    void beginCatch(const ScriptThrow& thrown);
    [[noreturn]] void throwTo(ScriptException* exception);

    ScriptException* exception() const;
    VMCore* core() const { return core_; }
    CatchFrame* previous() const { return previous_; }

    int32_t catchAction = kCatchByHandlers;

private:
    void restoreScratch();

    VMCore* core_;
    CatchFrame* previous_;
    FrameLink* savedFrameLink_;
    ScratchMark savedScratch_;
    CallStackEntry* savedCallStack_;
    bool linked_;
};

// One handler of a method's exception table.
struct ExceptionHandler {
    Traits* type;        // null: takes every value
    Traits* scopeTraits;
    intptr_t target;
    intptr_t from;
    intptr_t to;         // exclusive
};

class ExceptionHandlerTable : public GCTraceableObject {
public:
    static ExceptionHandlerTable* create(GC* gc, int32_t count);
    bool gcTrace(GC* gc, size_t cursor) override;

    int32_t count() const { return count_; }
    ExceptionHandler& at(int32_t i) { return handlers_[i]; }

private:
    explicit ExceptionHandlerTable(int32_t count) : count_(count) {}

    int32_t count_;
    ExceptionHandler handlers_[1];  // count entries follow
};

// The source file and line the interpreter last recorded for each method
// frame, innermost first (mirrors the frame chain). Made by the host when it
// wants positions in stack traces.
class StackPositionTracker {
public:
    struct Node {
        FrameLink* frame;
        String* file;
        int32_t line;
        Node* next;
    };

    explicit StackPositionTracker(VMCore* core) : core_(core) {}
    ~StackPositionTracker();
    StackPositionTracker(const StackPositionTracker&) = delete;
    StackPositionTracker& operator=(const StackPositionTracker&) = delete;

    // Brings the list up to date with the core's frame chain and returns the
    // node of the innermost frame.
    Node* update();
    void setFile(String* file);
    void setLine(int32_t line);
    Node* first() const { return first_; }
    uint32_t nodeCount() const;

private:
    VMCore* core_;
    Node* first_ = nullptr;
};

}  // namespace tuvo
