/*
 * Follows running script code and decides when it stops. Reports of a file, line or method entry
 * update the innermost call-stack entry, feed the traces and, for lines, are weighed against the
 * stepping state and the breakpoints before enterDebugger is called. Breakpoints rest on records
 * that processAbc builds by walking each method body of a pool, and abcInfoOf finds them again by
 * pool. DebugFrame reads and writes the registers of one call-stack entry, and the argument traces
 * use it too. The stepping fields and the inTrace_ flag are shared state, so their order of change
 * matters.
 */
#include "vm/exec/VMDebugger.h"

#include <new>

#include "bytecode/OpcodeTable.h"
#include "platform/linux/port/VMPlatform.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/AbcDebugInfo.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodDebugInfo.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodFrameEnvironment.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/RefCountedObject.h"

namespace tuvo {

namespace {

constexpr uint32_t kInitialRecords = 128;
constexpr uint32_t kInitialIndex = 16;
constexpr uint8_t kDebugRegisterName = 1;

MethodEnv* methodEnvOf(CallStackEntry* entry) {
    // Every script frame's environment is its MethodEnv's frame environment.
    FrameEnvironment* fenv = entry ? entry->env() : nullptr;
    return fenv ? static_cast<MethodFrameEnvironment*>(fenv)->env() : nullptr;
}

// The slot owns one count on the object it holds. Anything that is not an object is stored as
// kNullObject, so passing undefined or a number to setListener removes the listener.
void countedStore(ScriptValue* slot, ScriptValue value) {
    if (isObjectValue(*slot))
        static_cast<RefCountedObject*>(valuePointer(*slot))->decrementRef();
    *slot = isObjectValue(value) ? value : kNullObject;
    if (isObjectValue(*slot))
        static_cast<RefCountedObject*>(valuePointer(*slot))->incrementRef();
}

}  // namespace

VMDebugger::VMDebugger(ExecCore* core, uint32_t traceLevel)
    : ExactRootRegion(core->gc()),
      core_(core),
      traceLevel_(traceLevel),
      startTime_(vmTimeOfDayMillis()),
      abcRecords_(core->gc(), kInitialRecords),
      abcIndex_(kInitialIndex) {
    attach();
}

VMDebugger::~VMDebugger() {
    // A debugger that has already been replaced in the core must not unhook its successor.
    if (core_->vmDebugger() == this)
        core_->setVMDebugger(nullptr);
    // Gives back the count that setListener took; nothing else releases it.
    countedStore(&listener_, kNullObject);
}

// Marks the record list and the listener. The listener needs this as well as its hand-kept count,
// since an exact root is marked only through what this method names.
bool VMDebugger::trace(GC* gc, size_t) {
    abcRecords_.markStorage(gc);
    gc->markValue(listener_);
    return false;
}

void VMDebugger::setListener(ScriptValue function, uint32_t level) {
    countedStore(&listener_, function);
    listenerLevel_ = level;
}

// ---------------------------------------------------------------------------
// Stepping

int32_t VMDebugger::currentDepth() const {
    CallStackEntry* e = core_->callStack();
    return e ? e->depth() : 0;
}

// Target -1 means any depth: the next line that is not the first of its frame stops, whether in
// this frame or in a callee.
void VMDebugger::stepInto() {
    stepping_ = true;
    stepTargetDepth_ = -1;
    stepStartDepth_ = currentDepth();
}

// Stops at the next line of this frame or of a caller. Started at depth 3, lines at depth 4 exceed
// the target and run on, unless a breakpoint or shouldBreak stops them.
void VMDebugger::stepOver() {
    stepping_ = true;
    stepTargetDepth_ = stepStartDepth_ = currentDepth();
}

// Started at depth 3, the target is 2: further lines at depth 3 run on, and the first line
// reported at depth 2 stops because it lies below the start depth.
void VMDebugger::stepOut() {
    stepping_ = true;
    stepStartDepth_ = currentDepth();
    stepTargetDepth_ = stepStartDepth_ - 1;
}

void VMDebugger::restoreStepState() {
    stepping_ = saved_.stepping;
    stepTargetDepth_ = saved_.target;
    stepStartDepth_ = saved_.start;
}

// ---------------------------------------------------------------------------
// Reports of running code

void VMDebugger::debugFile(String* file) {
    if (CallStackEntry* e = core_->callStack())
        e->setSourceFile(file);
}

// Called for each reported line. It records the line in the entry, traces it, then settles on a
// stop in a fixed order: stepping first, then breakpoints, then the host's shouldBreak. A repeat
// of the same line ends early, so several reports of one line give one trace and at most one stop.
void VMDebugger::debugLine(int32_t line) {
    CallStackEntry* entry = core_->callStack();
    if (!entry)
        return;
    int32_t previous = entry->line();
    entry->setLine(line);
    if (line == previous && previous != -1)
        return;
    if (previous != -1)
        lineTrace(entry, line);
    // A first line: the first one reported since the frame was entered or
    // came back into view (its callee returned).
    bool first = previous == -1;
    int32_t depth = entry->depth();
    bool decided = false;
    bool stop = false;
    if (stepping_ && stepStartDepth_ >= 0) {
        // The frame where the step began has ended, so even a first line stops here. Without this,
        // a step that runs off the end of a function would skip the caller's first reported line.
        if (depth < stepStartDepth_) {
            stop = true;
            decided = true;
        } else if (first) {
            // Decided without a stop: at the start depth or deeper, a first line does not end a
            // step.
            decided = true;
        }
    } else if (stepping_ && first) {
        decided = true;
    }
    // Reached only by a line that is not the first. After stepOver at depth 3, a line at depth 3
    // passes 3 <= 3 and stops, while one at depth 4 goes on to the breakpoint test.
    if (stepping_ && !decided && (stepTargetDepth_ == -1 || depth <= stepTargetDepth_)) {
        stop = true;
        decided = true;
    }
    // Breakpoints are looked up by the source file the entry currently names, so debugFile has to
    // be reported before the lines that belong to it. shouldBreak is asked only when no breakpoint
    // matches.
    if (!decided && !first) {
        MethodInfo* m = entry->method();
        AbcDebugInfo* info = methodDebugInfo(m) && m ? abcInfoOf(m->pool()) : nullptr;
        DebugSourceFile* source = info ? info->findSource(entry->sourceFile()) : nullptr;
        stop = (source && source->hasBreakpoint(line)) || shouldBreak();
    }
    if (!stop)
        return;
    // The stepping that led here is kept for restoreStepState; a step
    // command given while stopped starts afresh.
    saved_ = {stepping_, stepTargetDepth_, stepStartDepth_};
    // Cleared before the host is called, so script code that runs during the stop does not step.
    // Nothing is written after enterDebugger returns, which lets a step command given meanwhile
    // stay in force.
    stepping_ = false;
    stepTargetDepth_ = stepStartDepth_ = -1;
    enterDebugger();
}

// Native methods are traced too, but only the others are passed on to onMethodEntry.
void VMDebugger::debugEnter(MethodEnv* env) {
    methodTrace(env);
    if (!env->method()->isNative())
        onMethodEntry(env);
}

// ---------------------------------------------------------------------------
// Traces

uint64_t VMDebugger::millisSinceStart() const { return uint64_t(vmTimeOfDayMillis() - startTime_); }

// Returns true and writes nothing for a method without parameters; false means that there is no
// entry or that it shows no registers. The depth index 0 is a filler, as reading arguments does
// not use it.
bool VMDebugger::writeArguments(TextWriter& out, CallStackEntry* entry) {
    DebugFrame* frame = entry ? DebugFrame::create(this, entry, 0) : nullptr;
    ScriptValue* values = nullptr;
    uint32_t count = 0;
    if (!frame || !frame->arguments(&values, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i) {
        if (i > 0)
            out.writeChar(',');
        out.writeString(core_->formatValue(values[i]));
    }
    return true;
}

void VMDebugger::methodTrace(MethodEnv* env) {
    // The listener is itself script code, and its own entry and lines are reported here as well.
    // The flag drops those reports; without it the listener would call itself without end.
    if (inTrace_)
        return;
    inTrace_ = true;
    CallStackEntry* entry = core_->callStack();
    if (isObjectValue(listener_) && listenerLevel_ > 0)
        callListener(entry, 0);
    if (traceLevel_ > 0) {
        TextWriter& w = core_->console();
        w.writeUInt64(millisSinceStart()).writeCString(" DORURO: MTHD ");
        String* name = core_->methodName(env->method());
        if (name && !name->isEmpty())
            w.writeString(name);
        else
            w.writeCString("<unknown>");
        w.writeCString(" (");
        // Levels are compared one by one because they are not cumulative: level 3 adds lines but
        // leaves the parentheses empty, while 2 and 4 fill them, as in "12 DORURO: MTHD add
        // (1,2)".
        if ((traceLevel_ == kTraceMethodsWithArguments || traceLevel_ == kTraceLinesAndArguments) && entry)
            writeArguments(w, entry);
        w.writeCString(")\n");
    }
    inTrace_ = false;
}

// Shares inTrace_ with methodTrace, so lines run by the listener are not traced either. The
// listener is told first, then the console is written.
void VMDebugger::lineTrace(CallStackEntry* entry, int32_t line) {
    if (inTrace_)
        return;
    inTrace_ = true;
    if (isObjectValue(listener_) && listenerLevel_ > 2)
        callListener(entry, line);
    if (traceLevel_ > 2) {
        TextWriter& w = core_->console();
        w.writeUInt64(millisSinceStart()).writeCString(" DORURO: LINE ").writeCString("   ").writeInt32(line);
        if (String* file = entry->sourceFile())
            w.writeCString("\t\t ").writeString(file).writeCString("\n");
        else
            w.writeCString("\t\t ??? \n");
    }
    inTrace_ = false;
}

void VMDebugger::callListener(CallStackEntry* entry, int32_t line) {
    MethodEnv* env = methodEnvOf(entry);
    if (!env)
        return;
    String* file = entry->sourceFile() ? entry->sourceFile() : core_->emptyString();
    String* name = core_->methodName(env->method());
    String* arguments = core_->emptyString();
    // Formatting the arguments builds a frame, an array and a string, so it is done only for
    // entries at the two levels that ask for it.
    if (line == 0 && (listenerLevel_ == kTraceMethodsWithArguments || listenerLevel_ == kTraceLinesAndArguments)) {
        TextBuffer text(core_->gc());
        TextWriter w(&text);
        if (writeArguments(w, entry))
            arguments = core_->newStringUTF8(reinterpret_cast<const uint8_t*>(text.text()), text.length());
    }
    // The first element is the receiver, here the listener itself; the count of 4 passed below
    // covers only the arguments after it.
    ScriptValue argv[5] = {listener_, stringToValue(file), intToValue(line),
                           stringToValue(name ? name : core_->emptyString()), stringToValue(arguments)};
    // What the listener throws stays with it.
    CatchFrame frame(core_);
    // A script error that escaped would skip the line that resets inTrace_ in the caller and so
    // silence all later traces, besides disturbing the code being traced.
    try {
        core_->callScriptFunction(listener_, 4, argv);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
    }
}

// ---------------------------------------------------------------------------
// Frames

uint32_t VMDebugger::frameCount() const {
    uint32_t n = 0;
    for (CallStackEntry* e = core_->callStack(); e && n < kMaxFrames; e = e->caller())
        ++n;
    return n;
}

// Checking against frameCount first guarantees that the walk below never meets a null caller. It
// also refuses frames beyond kMaxFrames on a deeper stack. Each call makes a new DebugFrame.
DebugFrame* VMDebugger::frameAt(int32_t n) {
    if (n < 0 || uint32_t(n) >= frameCount())
        return nullptr;
    CallStackEntry* e = core_->callStack();
    for (int32_t k = 0; k < n; ++k)
        e = e->caller();
    return DebugFrame::create(this, e, n);
}

// ---------------------------------------------------------------------------
// Records of blocks

AbcDebugInfo* VMDebugger::abcInfoOf(const AbcPool* pool) const {
    // The table stores the index plus one, because a null result has to mean absent. The first
    // pool is stored as 1 and read back as record 0.
    auto index = reinterpret_cast<uintptr_t>(pool ? abcIndex_.get(pool) : nullptr);
    return index ? abcAt(uint32_t(index - 1)) : nullptr;
}

bool VMDebugger::breakpointSet(DebugSourceFile* source, int32_t line) {
    return source && source->setBreakpoint(line);
}

bool VMDebugger::breakpointClear(DebugSourceFile* source, int32_t line) {
    return source && source->clearBreakpoint(line);
}

void VMDebugger::clearAllBreakpoints() {
    for (uint32_t i = 0; i < abcCount(); ++i) {
        AbcDebugInfo* info = abcAt(i);
        for (uint32_t j = 0; j < info->sourceCount(); ++j)
            info->sourceAt(j)->clearAllBreakpoints();
    }
}

void VMDebugger::processAbc(AbcPool* pool, RefCountedObject* owner) {
    // A second call for the same pool returns here, which keeps the existing records and the
    // breakpoints set in them.
    if (!pool || abcIndex_.get(pool))
        return;
    AbcDebugInfo* info = AbcDebugInfo::create(core_, pool, owner, int32_t(pool->length()));
    for (uint32_t i = 0; i < pool->methodCount() && i < pool->methodBodyOffsets.size(); ++i) {
        MethodInfo* m = pool->methodAt(i);
        // A body offset of 0 is taken as a method without a body, so there is nothing to walk.
        if (m && pool->methodBodyOffsets[i])
            scanMethod(info, m);
    }
    abcRecords_.add(info);
    // Must follow the add: the list's new length is exactly the new record's index plus one.
    abcIndex_.put(pool, reinterpret_cast<void*>(uintptr_t(abcRecords_.length())));
}

// Walks a body's instructions for the debug ones: register names, the
// current source file, the lines with code. Anything malformed ends the
// walk of that body quietly.
void VMDebugger::scanMethod(AbcDebugInfo* info, MethodInfo* m) {
    MethodDebugInfo* debug = ensureMethodDebugInfo(core_, m);
    if (!debug)
        return;
    debug->setSourceFile(info);
    AbcPool* pool = m->pool();
    const uint8_t* p = pool->data() + pool->methodBodyOffsets[uint32_t(m->methodId())];
    const uint8_t* end = pool->end();
    // Reads a number of seven bits per byte, lowest group first: the bytes AC 02 give 44 + 2 * 128
    // = 300. It takes at most five bytes and fails if the block ends before the number does.
    auto readU30 = [&](uint32_t* out) -> bool {
        uint32_t v = 0;
        for (int shift = 0; shift < 35; shift += 7) {
            if (p >= end)
                return false;
            uint8_t byte = *p++;
            v |= uint32_t(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                break;
        }
        *out = v;
        return true;
    };
    uint32_t value;
    // Four numbers stand before the code length; they are read only to get past them.
    for (int k = 0; k < 4; ++k)
        if (!readU30(&value))
            return;
    uint32_t length;
    // The length is compared with the bytes left rather than added to p first, so a huge value
    // cannot form a pointer beyond the block.
    if (!readU30(&length) || length == 0 || length > uint64_t(end - p))
        return;
    const uint8_t* code = p;
    const uint8_t* codeEnd = p + length;
    DebugSourceFile* file = nullptr;
    for (const uint8_t* pc = code; pc < codeEnd;) {
        DecodedInstruction ins;
        const uint8_t* next = decodeInstruction(pc, codeEnd, ins);
        // An undecodable instruction, or a switch whose operand2 is 0x40000000 or more, ends the
        // walk. Names and lines recorded up to then are kept.
        if (!next || (ins.opcode == OP_lookupswitch && (ins.operand2 & 0xC0000000u)))
            return;
        switch (ins.opcode) {
        case OP_debug:
            // The string index comes straight from the bytecode, so it is checked before stringAt;
            // an index out of range just leaves the register unnamed.
            if (ins.imm8 == kDebugRegisterName && ins.operand1 < pool->stringCount())
                debug->setRegisterName(ins.operand2, pool->stringAt(ins.operand1));
            break;
        case OP_debugfile:
            if (ins.operand1 < pool->stringCount())
                file = info->sourceNamed(pool->stringAt(ins.operand1));
            break;
        case OP_debugline:
            // Lines that come before any debugfile have no source to belong to and are dropped.
            // The offset recorded is that of the debugline instruction, counted from the start of
            // the code.
            if (file)
                file->addLine(int32_t(ins.operand1), m, uint32_t(pc - code));
            break;
        default:
            break;
        }
        pc = next;
    }
}

void visitScopeObjects(ExecCore* core, CallStackEntry* entry, void (*visit)(ScriptValue value, void* context),
                       void* context) {
    MethodInfo* m = entry ? entry->method() : nullptr;
    MethodDebugInfo* debug = methodDebugInfo(m);
    if (debug && entry->frameValues()) {
        // The scope stack lies after the locals; slots not pushed hold null.
        uint32_t base = debug->registerCount();
        int32_t depth = debug->scopeDepth();
        // Runs from the top of the scope stack down. With 5 registers and a scope depth of 2, it
        // reads slot 6 and then slot 5.
        for (int32_t i = depth; i-- > 0;) {
            ScriptValue v;
            readRegisters(core, m, static_cast<const uint64_t*>(entry->frameValues()), base + uint32_t(i),
                          static_cast<const uint8_t*>(entry->frameTypes()), &v, 1);
            if (!isNull(v))
                visit(v, context);
        }
    }
    MethodEnv* env = methodEnvOf(entry);
    ScopeChain* chain = env ? env->scope() : nullptr;
    // The test comes before the decrement, so the unsigned index never wraps, and an absent chain
    // gives no rounds.
    for (uint32_t i = chain ? chain->count() : 0; i-- > 0;) {
        ScriptValue v = chain->scope(i);
        if (isObjectValue(v))
            visit(v, context);
    }
}

// ---------------------------------------------------------------------------
// DebugFrame

DebugFrame* DebugFrame::create(VMDebugger* debugger, CallStackEntry* entry, int32_t depthIndex) {
    GC* gc = debugger->core()->gc();
    auto* frame = ::new (gc->alloc(sizeof(DebugFrame), AllocZeroed | AllocWithPointers | AllocExactTrace)) DebugFrame();
    frame->entry_ = entry;
    frame->debugger_ = debugger;
    frame->depthIndex_ = depthIndex;
    return frame;
}

// Marks nothing, so a DebugFrame does not keep its entry or debugger alive.
bool DebugFrame::gcTrace(GC*, size_t) { return false; }

ExecCore* DebugFrame::core() const { return debugger_->core(); }

// Counts the receiver in register 0 as well, so it is also the index of the first local: with two
// parameters it gives 3. A frame without a shape counts the receiver alone.
uint32_t DebugFrame::parameterRegisters() const {
    MethodShape* shape = entry_->method() ? entry_->method()->shape() : nullptr;
    return shape ? shape->paramCount + 1 : 1;
}

uint32_t DebugFrame::registerCount() const {
    // The body's own count (a method bound to compiled code has a shape
    // without it), else the shape's; never fewer than the receiver and
    // the parameters.
    MethodInfo* m = entry_->method();
    uint32_t registers = 0;
    if (MethodDebugInfo* debug = methodDebugInfo(m))
        registers = debug->registerCount();
    else if (MethodShape* shape = m ? m->shape() : nullptr)
        registers = shape->localCount > 0 ? uint32_t(shape->localCount) : 0;
    // locals() subtracts parameterRegisters() from this count, and the unsigned result would wrap
    // if it were smaller.
    return registers < parameterRegisters() ? parameterRegisters() : registers;
}

// Both outputs are written even when the answer is false, so a source may come back with a line
// that is not positive.
bool DebugFrame::sourceLocation(DebugSourceFile** source, int32_t* line) {
    MethodInfo* m = entry_->method();
    AbcDebugInfo* info = m ? debugger_->abcInfoOf(m->pool()) : nullptr;
    *source = info ? info->findSource(entry_->sourceFile()) : nullptr;
    *line = entry_->line();
    return *source && *line > 0;
}

bool DebugFrame::thisValue(ScriptValue* out) {
    if (!entry_->frameValues() || !entry_->env() || !entry_->method()) {
        *out = kUndefinedValue;
        return false;
    }
    readRegisters(core(), entry_->method(), static_cast<const uint64_t*>(entry_->frameValues()), 0,
                  static_cast<const uint8_t*>(entry_->frameTypes()), out, 1);
    return true;
}

namespace {
ScriptValue* newValueArray(GC* gc, uint32_t count) {
    if (count > 0x1FFFFFFFu)
        abortOnTooLargeAllocation();
    // A count of 0 still gets one slot, so the array pointer is real even when empty. The memory
    // is zeroed because the collector may look at it before the registers are read in.
    return static_cast<ScriptValue*>(gc->alloc(size_t(count ? count : 1) * sizeof(ScriptValue), AllocZeroed | AllocWithPointers));
}
}  // namespace

// Skips the receiver: with two parameters, registers 1 and 2 are read and the count is 2.
bool DebugFrame::arguments(ScriptValue** values, uint32_t* count) {
    MethodInfo* m = entry_->method();
    *values = nullptr;
    *count = 0;
    if (!m || !entry_->frameValues())
        return false;
    uint32_t n = parameterRegisters();
    *count = n - 1;
    *values = newValueArray(core()->gc(), *count);
    readRegisters(core(), m, static_cast<const uint64_t*>(entry_->frameValues()), 1,
                  static_cast<const uint8_t*>(entry_->frameTypes()), *values, *count);
    return true;
}

// With two parameters and 5 registers, the locals are registers 3 and 4. When the method takes a
// rest array or arguments object, a first local above 7 with its three low bits clear is treated
// as an untagged pointer and given its object tag.
bool DebugFrame::locals(ScriptValue** values, uint32_t* count) {
    MethodInfo* m = entry_->method();
    *values = nullptr;
    *count = 0;
    if (!m || !entry_->frameValues())
        return false;
    uint32_t n = parameterRegisters();
    *count = registerCount() - n;
    *values = newValueArray(core()->gc(), *count);
    readRegisters(core(), m, static_cast<const uint64_t*>(entry_->frameValues()), n,
                  static_cast<const uint8_t*>(entry_->frameTypes()), *values, *count);
    // The rest array or arguments object of an unboxed frame is a plain
    // pointer: shown as the object it is.
    if (*count > 0 && (m->flags() & (kMethodNeedsArguments | kMethodNeedsRest)) && (*values)[0] > 7 &&
        ((*values)[0] & 7) == 0)
        (*values)[0] = objectToValue(reinterpret_cast<void*>((*values)[0]));
    return true;
}

bool DebugFrame::setArgument(uint32_t i, ScriptValue value) {
    MethodInfo* m = entry_->method();
    if (!m || !entry_->frameValues() || i + 1 >= parameterRegisters())
        return false;
    // Argument 0 lives in register 1, after the receiver.
    writeRegisters(core(), m, static_cast<uint64_t*>(entry_->frameValues()), i + 1,
                   static_cast<const uint8_t*>(entry_->frameTypes()), &value, 1);
    return true;
}

bool DebugFrame::setLocal(uint32_t i, ScriptValue value) {
    MethodInfo* m = entry_->method();
    if (!m || !entry_->frameValues())
        return false;
    // This register may hold a plain pointer instead of a tagged value, as locals() shows, so it
    // is not open to writing.
    if (i == 0 && (m->flags() & (kMethodNeedsArguments | kMethodNeedsRest)))
        return false;
    uint32_t n = parameterRegisters();
    // Added in 64 bits, so a very large i cannot wrap round to a valid register.
    if (uint64_t(n) + i >= registerCount())
        return false;
    writeRegisters(core(), m, static_cast<uint64_t*>(entry_->frameValues()), n + i,
                   static_cast<const uint8_t*>(entry_->frameTypes()), &value, 1);
    return true;
}

// An entry without a method answers with its pseudo name instead.
bool DebugFrame::methodName(String** out) {
    MethodInfo* m = entry_->method();
    *out = m ? core()->methodName(m) : entry_->pseudoName();
    return *out != nullptr;
}

bool DebugFrame::registerName(uint32_t i, String** out) {
    MethodDebugInfo* info = methodDebugInfo(entry_->method());
    *out = info ? info->registerName(i) : nullptr;
    // A register the block names nothing keeps its first name: the
    // compiler's temporaries (and an activation) have none.
    if (*out == core()->constant(VMCore::kStrUndefined) || (*out && (*out)->isEmpty()))
        *out = nullptr;
    return *out != nullptr;
}

// Finds the activation by its exact traits among the locals, whichever register holds it. Before
// the method has created it no local matches, and the result is false.
bool DebugFrame::activation(ScriptValue* out) {
    MethodInfo* m = entry_->method();
    Traits* traits = m ? m->activationTraits() : nullptr;
    ScriptValue* values = nullptr;
    uint32_t count = 0;
    if (!traits || !locals(&values, &count))
        return false;
    for (uint32_t i = 0; i < count; ++i)
        if (isObjectValue(values[i]) && objectOf(values[i])->traits() == traits) {
            *out = values[i];
            return true;
        }
    return false;
}

}  // namespace tuvo
