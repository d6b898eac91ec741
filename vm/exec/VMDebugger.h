// The VM side of a debugger (the host derives its debugger object from it)
// and of the script trace listener. Attached to a core, it hears of every
// method entry, source line and source-file change that running code
// reports (call-stack entries are kept for every script method meanwhile),
// writes method and line traces to the core's console, calls the trace
// listener, decides where execution stops (stepping and breakpoints) and
// keeps the debug records of every loaded block. DebugFrame objects show
// the call stack to the host.
//
// It is a root traced exactly (its records and the listener) and lives in
// FixedMalloc memory, like every root object.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/core/VMCore.h"
#include "vm/gc/PointerHashtable.h"
#include "vm/gc/RootRegion.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

class AbcDebugInfo;
class AbcPool;
class CallStackEntry;
class DebugFrame;
class DebugSourceFile;
class ExecCore;
class MethodEnv;
class RefCountedObject;
class String;
class TextWriter;

// The console trace levels (and the listener's): 0 off; above 0 method
// entries; 2 and 4 with their arguments; above 2 also lines.
enum DebugTraceLevel : uint32_t {
    kTraceOff = 0,
    kTraceMethods = 1,
    kTraceMethodsWithArguments = 2,
    kTraceLines = 3,
    kTraceLinesAndArguments = 4,
};

class VMDebugger : public ExactRootRegion, public DebuggerHooks {
public:
    static constexpr uint32_t kMaxFrames = 500;

    VMDebugger(ExecCore* core, uint32_t traceLevel);
    ~VMDebugger() override;
    bool trace(GC* gc, size_t cursor) override;

    ExecCore* core() const { return core_; }
    uint32_t traceLevel() const { return traceLevel_; }
    void setTraceLevel(uint32_t level) { traceLevel_ = level; }
    uint32_t listenerLevel() const { return listenerLevel_; }
    // The script function told of traced entries and lines (null: none),
    // called with (file, line, method name, arguments text).
    void setListener(ScriptValue function, uint32_t level);
    ScriptValue listener() const { return listener_; }

    // The host's part: execution stops here until it returns (the host
    // talks to its client meanwhile; a step command it gives then takes
    // effect when execution goes on).
    virtual void enterDebugger() = 0;
    // A method that is not native was entered.
    virtual void onMethodEntry(MethodEnv* env) { (void)env; }
    // Whether the host wants a stop at this line (asked where no breakpoint
    // decides).
    virtual bool shouldBreak() { return false; }
    // Makes the debug records of a loaded block (once per pool): its source
    // files, their functions and lines, and the register names of its
    // methods. owner holds the block's bytes (may be null).
    virtual void processAbc(AbcPool* pool, RefCountedObject* owner);

    // Stepping, from the current call depth.
    void stepInto();
    void stepOver();
    void stepOut();
    // Brings back the stepping state a stop saved.
    void restoreStepState();
    bool stepping() const { return stepping_; }
    int32_t stepTargetDepth() const { return stepTargetDepth_; }
    int32_t stepStartDepth() const { return stepStartDepth_; }

    // Reported by running code.
    void debugFile(String* file);
    void debugLine(int32_t line);
    void debugEnter(MethodEnv* env);

    // The call stack: at most kMaxFrames frames, innermost first.
    uint32_t frameCount() const;
    DebugFrame* frameAt(int32_t n);

    uint32_t abcCount() const { return abcRecords_.length(); }
    AbcDebugInfo* abcAt(uint32_t i) const { return static_cast<AbcDebugInfo*>(abcRecords_.get(i)); }
    // The records of a pool (null when it has none).
    AbcDebugInfo* abcInfoOf(const AbcPool* pool) const;
    bool breakpointSet(DebugSourceFile* source, int32_t line);
    bool breakpointClear(DebugSourceFile* source, int32_t line);
    // Every breakpoint of every loaded block's source files.
    void clearAllBreakpoints();

    // The arguments of a call-stack entry's frame, as the traces write them
    // (separated by ","); false when the frame shows none.
    bool writeArguments(TextWriter& out, CallStackEntry* entry);

private:
    struct StepState {
        bool stepping = false;
        int32_t target = -1;
        int32_t start = -1;
    };
    int32_t currentDepth() const;
    void scanMethod(AbcDebugInfo* info, MethodInfo* m);
    void methodTrace(MethodEnv* env);
    void lineTrace(CallStackEntry* entry, int32_t line);
    void callListener(CallStackEntry* entry, int32_t line);
    uint64_t millisSinceStart() const;

    ExecCore* core_;
    uint32_t traceLevel_;
    uint32_t listenerLevel_ = 0;
    ScriptValue listener_ = kNullObject;  // counted by hand (an exact root does not count)
    bool inTrace_ = false;
    int64_t startTime_;
    bool stepping_ = false;
    int32_t stepTargetDepth_ = -1;
    int32_t stepStartDepth_ = -1;
    StepState saved_;
    TracedPointerList abcRecords_;
    PointerHashtable abcIndex_;  // pool -> index + 1 in abcRecords_
};

// Visits the scope objects of a call-stack entry, innermost first: the
// values its frame pushed on its scope stack (a method with debug
// information whose registers the entry shows), then the objects among the
// values of its environment's scope chain.
void visitScopeObjects(ExecCore* core, CallStackEntry* entry, void (*visit)(ScriptValue value, void* context),
                       void* context);

// The host's view of one frame of the call stack.
class DebugFrame : public GCTraceableObject {
public:
    static DebugFrame* create(VMDebugger* debugger, CallStackEntry* entry, int32_t depthIndex);
    bool gcTrace(GC* gc, size_t cursor) override;

    CallStackEntry* entry() const { return entry_; }
    int32_t depthIndex() const { return depthIndex_; }
    // The frame's source file records and line: false without a source or
    // a positive line.
    bool sourceLocation(DebugSourceFile** source, int32_t* line);
    // New collected arrays of the argument and local values (count in
    // *count); false when the frame keeps no registers.
    bool arguments(ScriptValue** values, uint32_t* count);
    bool locals(ScriptValue** values, uint32_t* count);
    bool setArgument(uint32_t i, ScriptValue value);
    bool setLocal(uint32_t i, ScriptValue value);
    bool thisValue(ScriptValue* out);
    bool methodName(String** out);
    // The block's name of register i (0 this, then the parameters, then
    // the locals); false for one it names nothing.
    bool registerName(uint32_t i, String** out);
    // The activation object a local holds (the variables closures share
    // live there), when the method has one and made it.
    bool activation(ScriptValue* out);

private:
    DebugFrame() = default;
    ExecCore* core() const;
    uint32_t parameterRegisters() const;
    uint32_t registerCount() const;

    CallStackEntry* entry_ = nullptr;  // lives while the frame runs; the host asks only meanwhile
    VMDebugger* debugger_ = nullptr;
    int32_t depthIndex_ = 0;
};

}  // namespace tuvo
