/*
 * Checks a method body by simulating the types in its registers, scope stack and operand stack, in
 * two passes. The first follows the control flow: walkBlock steps through the instructions,
 * VerifierRules applies their effects to current_, and recordEdge merges that frame into the one
 * kept for a jump target, queueing the target when its frame changed. The second walks the kept
 * blocks in code order with their final frames and feeds the caller's sink. The header must be
 * read first, since the exception table and the entry frame rely on the code bounds it sets.
 * Failures leave through raise and do not return.
 */
#include "vm/exec/BytecodeVerifier.h"

#include "bytecode/OpcodeTable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/exec/AbcPool.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/exec/InstructionSink.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeRecordingSink.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/Traits.h"
#include "vm/exec/VerifierRules.h"

namespace tuvo {

namespace {

// u30 operands and header values at or above this are corrupt, never clamped.
constexpr uint32_t kU30Limit = 1u << 30;
constexpr uint32_t kVersion46_15 = (46u << 16) | 15u;

// The four-lane float instructions have no rule: their effect on the frame
// is not modelled, so code after them would be checked against a stack
// that differs from the one it runs on. They are refused like any opcode
// this VM does not run.
bool isUnmodelledOpcode(uint8_t op) {
    return op == OP_lf32x4 || op == OP_sf32x4 || op == OP_pushfloat4 || op == OP_convert_f4;
}

}  // namespace

BytecodeVerifier::BytecodeVerifier(MethodInfo* method, MethodShape* shape, Toplevel* toplevel, AbcEnvironment* env)
    : BytecodeVerifier(method, shape, toplevel, env,
                       method->pool()->core()->isVerbose(kVerboseVerify, method) ? Trace::On : Trace::Off) {}

BytecodeVerifier::BytecodeVerifier(MethodInfo* method, MethodShape* shape, Toplevel* toplevel, AbcEnvironment* env,
                                   Trace trace)
    : core_(method->pool()->core()), method_(method), shape_(shape), pool_(method->pool()), toplevel_(toplevel),
      env_(env), opcodes_(opcodeTableForVersion(method->pool()->version())) {
    // Tracing is set up only when the core has a console, so traceRequested_ being true implies
    // that trace_ is usable; fail depends on this. traceOn_ can be switched off for a while,
    // traceRequested_ records the wish.
    if (trace == Trace::On && core_->console()) {
        trace_ = core_->console();
        traceOn_ = true;
        traceRequested_ = true;
    }
    // The scope captured with the method takes precedence; the declaring type's scope stands in
    // when there is none. outer_ may stay null.
    if (ScopeTypeList* s = method->declaringScope())
        outer_ = s;
    else if (Traits* t = method->declaringTraits())
        outer_ = t->declarationScope();
    // A script's initializer builds the global scope itself.
    if (!method->declaringScope() && method->isInitializerOf() && method->declaringTraits()->kind() == kTraitsScript)
        outer_ = nullptr;
}

BytecodeVerifier::~BytecodeVerifier() {
    // Frames on the work list belong to the block table.
    workList_ = nullptr;
}

// find gives a negative number for a position without a frame, and blocks_ does not exist until
// the first edge is recorded.
bool BytecodeVerifier::hasFrameAt(const uint8_t* position) const {
    return blocks_ && blocks_->find(position) >= 0;
}

int32_t BytecodeVerifier::frameCount() const { return blocks_ ? blocks_->count() : 0; }

VerifierFrame* BytecodeVerifier::frameAt(const uint8_t* position) const {
    return blocks_ ? blocks_->frameAt(position) : nullptr;
}

String* BytecodeVerifier::num(int64_t v) const { return core_->intText(v); }
String* BytecodeVerifier::typeText(Traits* t) const { return core_->traitsText(t); }
String* BytecodeVerifier::methodName(MethodInfo* m) const {
    String* n = m->name();
    return n ? n : core_->text("?");
}

// ---------------------------------------------------------------- failure

namespace {

// Carries the arguments through the untyped context pointer of runCatchingErrors.
struct Retrace {
    MethodInfo* method;
    MethodShape* shape;
    Toplevel* toplevel;
    AbcEnvironment* env;
    static void run(void* context) {
        auto* r = static_cast<Retrace*>(context);
        // A separate verifier is used so that the failed one's state does not matter. Its sink
        // discards the instructions, and Trace::On keeps its own failure from starting another
        // re-run.
        BytecodeVerifier verifier(r->method, r->shape, r->toplevel, r->env, BytecodeVerifier::Trace::On);
        DiscardingSink sink;
        verifier.runVerifier(&sink);
    }
};

}  // namespace

// Does not return: raise leaves the verifier. Callers count on that and go on as if the tested
// condition held, and walkBlock even ends in a call to fail with no return value.
void BytecodeVerifier::fail(ErrorId id, String* a1, String* a2, String* a3) {
    // The traced re-run is a debugging aid that doubles the cost of every
    // failure, so it runs only on request; its own failure is dropped.
    if (!traceRequested_ && core_->retraceFailedVerification && core_->console()) {
        Retrace r{method_, shape_, toplevel_, env_};
        core_->runCatchingErrors(&Retrace::run, &r);
    }
    if (traceRequested_) {
        // Reported, then raised like any other failure: a trace setting never
        // turns a VerifyError into the end of the process.
        trace_->writeCString("VERIFY FAILED: Error #").writeInt32(id.value());
        for (String* a : {a1, a2, a3})
            if (a)
                trace_->writeCString(" ").writeString(a);
        trace_->writeCString("\n");
    }
    core_->raise(toplevel_, ErrorKind::VerifyError, id, a1, a2, a3);
}

// ---------------------------------------------------------------- passes

const uint8_t* BytecodeVerifier::readLimit() const {
    // A body the VM made lies outside the block: its own bytes bound it.
    if (method_->body() == kSynthesizedInitializerBody)
        return kSynthesizedInitializerBody + sizeof kSynthesizedInitializerBody;
    return pool_->end();
}

// Reads up to five bytes, low seven bits first: AC 02 gives 44 + 2 * 128 = 300. The fifth byte
// adds four bits, so the result can reach 32 bits; callers that need a true u30 compare it with
// kU30Limit. The end is tested before each byte.
uint32_t BytecodeVerifier::readU30(const uint8_t*& p) {
    const uint8_t* end = readLimit();
    uint32_t v = 0;
    for (int i = 0; i < 5; ++i) {
        if (p >= end)
            failCorrupt();
        uint8_t b = *p++;
        v |= i < 4 ? uint32_t(b & 0x7F) << (7 * i) : uint32_t(b & 0x0F) << 28;
        if (!(b & 0x80))
            break;
    }
    return v;
}

void BytecodeVerifier::readBodyHeader() {
    // The parser checked the body's header and length against the block.
    const uint8_t* p = method_->body();
    const uint8_t* end = readLimit();
    auto u30 = [&]() { return readU30(p); };
    // The four values before the code length are only stepped over here; the limits in use come
    // from shape_.
    for (int i = 0; i < 4; ++i)
        u30();
    uint32_t length = u30();
    // Compared with the bytes left before p + length is formed, so codeEnd_ cannot point past the
    // readable bytes. The exception table starts at codeEnd_.
    if (length >= kU30Limit || size_t(end - p) < length)
        failCorrupt();
    codeStart_ = p;
    codeLength_ = int32_t(length);
    codeEnd_ = p + length;
}

void BytecodeVerifier::checkLimits() {
    // Raised directly: a corrupt header is no case for the traced re-run.
    if (uint32_t(shape_->maxStack) >= kU30Limit || uint32_t(shape_->localCount) >= kU30Limit ||
        uint32_t(shape_->scopeDepth) >= kU30Limit || uint32_t(shape_->frameSize) >= (1u << 27))
        core_->raise(toplevel_, ErrorKind::VerifyError, kErrorCorruptAbc);
}

// Runs the type-checking pass to its end before the given sink sees its first call, so a body that
// fails in that pass leaves the sink untouched.
void BytecodeVerifier::runVerifier(InstructionSink* sink) {
    if (!method_->body())
        core_->raise(toplevel_, ErrorKind::VerifyError, kErrorNotImplemented, methodName(method_));
    ScopeTypeList* declScope = method_->declaringScope();
    // Without a declaring scope or type, the method's outer scope is not known yet, and names in
    // the body could not be checked.
    if ((!declScope && !method_->declaringTraits()) || (declScope && !declScope->owner()))
        fail(kErrorCannotVerifyUntilReferenced);
    if (traceOn_) {
        trace_->writeCString("\ntypecheck ").writeString(methodName(method_)).writeCString("\n");
        // Silences only the first pass; traceOn_ is restored from traceRequested_ before the emit
        // pass.
        if (core_->verifyTraceEmitOnly)
            traceOn_ = false;
    }

    // Type-checking pass.
    DiscardingSink discard;
    sink_ = &discard;
    readBodyHeader();
    checkLimits();
    parseExceptionTable();
    initEntryFrame();
    if (traceOn_) {
        traceOuterScopes();
        traceFrame("", *current_);
    }
    sink_->beginMethod(*current_, codeStart_, this);
    // Empty code goes to walkBlock, which fails at once because it falls off the end. A leading
    // label may be a loop target and needs a block of its own; its edge starts at codeStart_ - 1
    // so that it counts as a forward edge. Other code is walked directly from the entry frame.
    if (codeLength_ <= 0)
        walkBlock(codeStart_);
    else if (*codeStart_ == OP_label)
        recordEdge(codeStart_ - 1, codeStart_, EdgeKind::Normal);
    else
        walkBlock(codeStart_);
    // Ends when no edge changes a kept frame any more. A block can be walked several times, as a
    // later branch may widen the types it starts with.
    while (workList_) {
        VerifierFrame* block = workList_;
        // The block is unlinked and marked as not queued before its walk, because a loop inside it
        // may have to queue it again.
        workList_ = block->next;
        block->next = nullptr;
        block->queued = false;
        makeCurrent(block);
        walkBlock(block->position);
    }
    sink_->endMethod(*current_);

    // Emit pass.
    traceOn_ = traceRequested_;
    ScopeRecordingSink recorder(toplevel_, sink);
    sink_ = &recorder;
    if (traceOn_)
        trace_->writeCString("\nverify ").writeString(methodName(method_)).writeCString("\n");
    // From here on recordEdge returns at once, so the kept frames are final while instructions are
    // emitted.
    emitPass_ = true;
    // The first pass left current_ in the state of the last block walked, so the entry frame has
    // to be built anew. The exception table is kept from the first pass.
    readBodyHeader();
    checkLimits();
    initEntryFrame();
    sink_->beginMethod(*current_, codeStart_, this);
    const uint8_t* end = codeStart_;
    // When the first instruction has no block of its own, the code up to the first block is walked
    // from the entry frame.
    if (!hasFrameAt(codeStart_))
        end = walkBlock(codeStart_);
    for (int32_t i = 0, n = frameCount(); i < n; ++i) {
        VerifierFrame* block = blocks_->frame(i);
        makeCurrent(block);
        // end is where the previous walk stopped. A block that starts before it lies inside an
        // instruction already passed: with a three-byte instruction at 10 and a branch to 12, the
        // walk steps from 10 to 13 and never stops at 12. A gap after end is code no edge reached;
        // it is not emitted.
        if (block->position < end)
            fail(kErrorInvalidBranchTarget);
        end = walkBlock(block->position);
    }
    current_->position = codeEnd_;
    sink_->endMethod(*current_);
    sink_ = nullptr;
}

void BytecodeVerifier::parseExceptionTable() {
    // The method has a table from an earlier verification. Its entries were checked then, so only
    // the bounds of the protected code are worked out again.
    if (ExceptionHandlerTable* existing = method_->exceptionHandlers()) {
        handlers_ = existing;
        for (uint32_t i = 0; i < existing->count(); ++i) {
            const ExceptionHandler& h = existing->at(i);
            if (!tryFrom_ || codeStart_ + h.from < tryFrom_)
                tryFrom_ = codeStart_ + h.from;
            if (!tryTo_ || codeStart_ + h.to > tryTo_)
                tryTo_ = codeStart_ + h.to;
        }
        return;
    }
    const uint8_t* p = codeEnd_;
    const uint8_t* end = readLimit();
    auto u30 = [&]() { return readU30(p); };
    uint32_t count = u30();
    // An entry takes more than one byte, so a count above the bytes left must be wrong. Testing it
    // here also bounds the allocation below.
    if (count >= kU30Limit || count > uint32_t(end - p))
        failCorrupt();
    // Attached to the method only once every entry is read and checked.
    ExceptionHandlerTable* table = ExceptionHandlerTable::create(core_->gc(), count);
    handlers_ = table;
    for (uint32_t i = 0; i < count; ++i) {
        ExceptionHandler& h = table->at(i);
        uint32_t from = u30(), to = u30(), target = u30();
        // Kept because newCatchTraits takes the position of the type index, not its value.
        const uint8_t* typePosition = p;
        uint32_t typeIndex = u30();
        // This version has no name index in its entries; reading one would shift all values after
        // it.
        uint32_t nameIndex = pool_->version() == kVersion46_15 ? 0 : u30();
        h.type = nullptr;
        // Type index 0 leaves the type null, and such a handler catches values of any type.
        if (typeIndex) {
            VerifierRules rules(*this);
            h.type = rules.resolveTypeOperand(typeIndex);
        }
        Multiname name;
        if (nameIndex) {
            if (nameIndex >= pool_->multinameCount())
                failCorrupt();
            pool_->multinameAt(nameIndex, name);
            // The variable's name has to be complete at this point: no runtime parts, no
            // attribute, and exactly one namespace.
            if (!name.isQualified() || name.isRuntimeName() || name.isRuntimeNamespace() || name.isAttribute() ||
                !name.name || !name.singleNamespace())
                failCorrupt();
        }
        if (traceOn_) {
            trace_->writeCString("            exception[").writeUInt32(i).writeCString("] from=").writeUInt32(from);
            trace_->writeCString(" to=").writeUInt32(to).writeCString(" target=").writeUInt32(target);
            trace_->writeCString(" type=").writeString(typeText(h.type)).writeCString(" name=");
            if (nameIndex)
                trace_->writeMultiname(name);
            else
                trace_->writeCString("(none)");
            trace_->writeCString("\n");
        }
        // Requires from <= to <= target < code length. In 20 bytes of code, 4, 10, 10 is accepted,
        // while 4, 10, 8 is refused because the handler would start inside the range it protects.
        // It also makes the casts below fit.
        if (from >= kU30Limit || to < from || target < to || target >= uint32_t(codeLength_))
            fail(kErrorIllegalExceptionHandler);
        h.from = int32_t(from);
        h.to = int32_t(to);
        h.target = int32_t(target);
        // tryFrom_ and tryTo_ span all handlers, so walkBlock can rule out most positions with two
        // comparisons. Gaps between ranges are sorted out in addExceptionEdges.
        if (!tryFrom_ || codeStart_ + from < tryFrom_)
            tryFrom_ = codeStart_ + from;
        if (!tryTo_ || codeStart_ + to > tryTo_)
            tryTo_ = codeStart_ + to;
        if (!nameIndex)
            h.scopeTraits = core_->builtinTraits(kBuiltinObject);
        else
            h.scopeTraits = Traits::newCatchTraits(core_, toplevel_, pool_, typePosition, name.name, name.singleNamespace());
    }
    method_->setExceptionHandlers(table);
}

void BytecodeVerifier::initEntryFrame() {
    uint32_t params = shape_->paramCount;
    int32_t locals = shape_->localCount;
    // Registers 0 to params hold the receiver and the parameters, so two parameters need at least
    // three locals.
    if (int64_t(params) >= int64_t(locals))
        core_->raise(toplevel_, ErrorKind::VerifyError, kErrorCorruptAbc);
    if (!method_->declaringScope()) {
        Traits* declarer = method_->declaringTraits();
        // A type that has no declaration scope yet cannot supply the outer scope. Initializers are
        // exempt from this test.
        if (declarer && !method_->isInitializerOf() && !declarer->declarationScope())
            fail(kErrorUnknownScope, methodName(method_));
    }
    current_.reset(new VerifierFrame(method_, locals, shape_->scopeDepth, shape_->maxStack));
    VerifierFrame& f = *current_;
    for (uint32_t i = 0; i <= params; ++i) {
        f.slot(int32_t(i)).traits = shape_->paramType(i);
        // Only the receiver in register 0 is known not to be null; callers may pass null for
        // parameters.
        f.slot(int32_t(i)).notNull = i == 0;
    }
    if (method_->flags() & (kMethodNeedsArguments | kMethodNeedsRest)) {
        // The arguments or rest array takes the register after the last parameter. With two
        // parameters that is register 3, so four locals are needed.
        if (int64_t(params) + 1 >= locals)
            fail(kErrorInvalidRegister, num(int64_t(params) + 1));
        f.slot(int32_t(params) + 1).traits = core_->builtinTraits(kBuiltinArray);
        f.slot(int32_t(params) + 1).notNull = true;
    }
    f.position = codeStart_;
    blockStartedAsLoopHead_ = false;
}

// Works on a copy, so walking a block does not alter its kept frame; that frame changes only
// through merges.
void BytecodeVerifier::makeCurrent(VerifierFrame* block) {
    current_->copyStateFrom(*block);
    current_->position = block->position;
    blockStartedAsLoopHead_ = block->backwardTarget;
    if (traceOn_)
        traceFrame("B", *current_, int32_t(block->position - codeStart_));
    sink_->beginBlock(*current_);
}

// Walks until an instruction ends the block or another block begins, and returns the position
// where it stopped. The emit pass uses this to detect overlapping blocks.
const uint8_t* BytecodeVerifier::walkBlock(const uint8_t* start) {
    // Set by makeCurrent for a block that was a loop head on entry.
    bool loopHead = blockStartedAsLoopHead_;
    blockStartedAsLoopHead_ = false;
    const uint8_t* pc = start;
    while (pc < codeEnd_) {
        sink_->beforeInstruction(*current_, pc);
        uint8_t op = *pc;
        // A negative operand count marks an opcode that this block's version does not have.
        if (opcodes_[op].operandCount < 0 || isUnmodelledOpcode(op))
            fail(kErrorIllegalOpcode, methodName(method_), num(op), num(pc - codeStart_));
        current_->position = pc;
        // The walk runs into another block. The test for start is needed because a block may
        // itself begin with a label and would otherwise never get past it. Using pc - 1 as the
        // origin makes this a forward edge.
        if (pc != start && (op == OP_label || hasFrameAt(pc))) {
            recordEdge(pc - 1, pc, EdgeKind::Normal);
            return pc;
        }
        // Done before the instruction's rule is applied, since a handler sees the registers as
        // they were when the instruction threw. A loop head gets the edges at its first
        // instruction even if that one cannot throw.
        if (handlers_ && handlers_->count() && pc >= tryFrom_ && pc < tryTo_ &&
            (kOpcodeTableFloat[op].canThrow || (pc == start && loopHead)))
            addExceptionEdges(pc);
        DecodedInstruction ins;
        const uint8_t* next = decodeInstruction(pc, codeEnd_, ins);
        if (!next)
            fail(kErrorLastInstructionExceedsCodeSize);
        // pushshort and branches are left out because their operands are signed, and a negative
        // one would look too large. For debug, operand3 is tested in place of operand2.
        if (op != OP_pushshort && !isBranchOpcode(op) && ins.operandCount > 0) {
            if (ins.operand1 >= kU30Limit || (op != OP_debug && ins.operandCount > 1 && ins.operand2 >= kU30Limit) ||
                (op == OP_debug && ins.operand3 >= kU30Limit))
                failCorrupt();
        }
        // operand2 is the case count, which the test above does not reach if the opcode counts as
        // a branch.
        if (op == OP_lookupswitch && ins.operand2 >= kU30Limit)
            failCorrupt();
        if (traceOn_)
            traceInstruction(pc, ins);
        // True means that control does not continue to the next instruction, so the block ends
        // here.
        if (applyRule(ins, pc, next)) {
            sink_->afterInstruction(*current_, pc, op);
            return next;
        }
        sink_->afterInstruction(*current_, pc, op);
        if (traceOn_)
            traceFrame("", *current_);
        pc = next;
    }
    fail(kErrorCodeFallsOffEnd);
}

// Gives each handler covering pc an edge from the current registers, with an empty scope stack and
// the caught value alone on the operand stack. current_ is reshaped for this and restored
// afterwards, because the walk continues with it.
void BytecodeVerifier::addExceptionEdges(const uint8_t* pc) {
    VerifierFrame& f = *current_;
    int32_t offset = int32_t(pc - codeStart_);
    for (uint32_t i = 0; i < handlers_->count(); ++i) {
        const ExceptionHandler& h = handlers_->at(i);
        // The range is half open: from 4 to 10 covers offsets 4 to 9.
        if (offset < h.from || offset >= h.to)
            continue;
        int32_t scopeDepth = f.scopeDepth, stackDepth = f.stackDepth, withBase = f.withBase;
        // The caught value overwrites the lowest stack slot, which may be in use, so its content
        // is saved along with the depths.
        FrameSlot bottom = f.slot(f.stackBase);
        f.scopeDepth = 0;
        f.stackDepth = 0;
        f.withBase = -1;
        if (f.stackBase + 1 > f.frameSize)
            fail(kErrorStackOverflow);
        FrameSlot& s = f.slot(f.stackBase);
        s.traits = h.type;
        s.notNull = VerifierRules::neverNull(h.type);
        s.isWith = false;
        f.stackDepth = 1;
        // recordEdge copies or merges current_ right away, so the state can be restored directly
        // after it.
        recordEdge(pc, codeStart_ + h.target, EdgeKind::Exception);
        f.scopeDepth = scopeDepth;
        f.stackDepth = stackDepth;
        f.withBase = withBase;
        f.slot(f.stackBase) = bottom;
        handlerReachable_ = true;
    }
}

// Brings current_ to target: the first edge stores a copy as the target's frame, later ones merge
// into it. The target is queued when this changed its frame or gave it a new role.
void BytecodeVerifier::recordEdge(const uint8_t* from, const uint8_t* target, EdgeKind kind) {
    if (emitPass_)
        return;
    if (target < codeStart_ || target >= codeEnd_)
        fail(kErrorInvalidBranchTarget);
    VerifierFrame* tf = frameAt(target);
    // A backward branch must land on a label or on a position already known as a block start.
    // Other targets were walked as plain code in the middle of a block.
    if (target <= from && *target != OP_label && !tf)
        fail(kErrorInvalidBranchTarget);
    bool changed;
    if (tf) {
        changed = mergeFrames(tf);
    } else {
        if (!blocks_)
            blocks_.reset(new BlockFrameTable());
        if (target > from) {
            // A block recorded between the branch and its target that was
            // already walked ran past the new block start: walk it again so
            // that it stops there and merges into it.
            int32_t before = -blocks_->find(target) - 1 - 1;
            // For a missing position find returns -(insertion index) - 1. If the target belongs at
            // index 3, find gives -4 and before is 4 - 1 - 1 = 2, the block just ahead of it; -1
            // means there is none.
            if (before >= 0) {
                VerifierFrame* b = blocks_->frame(before);
                // Blocks at or before the branch are left alone: the one being walked will meet
                // the new frame by itself when it gets there.
                if (b->position > from && b->position < target && !b->queued) {
                    if (traceOn_)
                        trace_->writeCString("RE-QUEUE B").writeInt32(int32_t(b->position - codeStart_))
                            .writeCString(":\n");
                    b->next = workList_;
                    workList_ = b;
                    b->queued = true;
                }
            }
        }
        // The copy takes over the state of current_, so the fields that belong to a block and not
        // to a state are reset before it is inserted.
        tf = new VerifierFrame(*current_);
        tf->position = target;
        tf->backwardTarget = false;
        tf->exceptionTarget = false;
        tf->queued = false;
        tf->next = nullptr;
        blocks_->insert(target, tf);
        if (traceOn_) {
            traceSeparator();
            traceFrame("MERGE FIRST B", *tf, int32_t(target - codeStart_));
            traceSeparator();
        }
        changed = true;
    }
    bool flags = false;
    // A new role queues the block even if no type changed, because a loop head gets extra
    // exception edges when it is walked.
    if (target <= from && !tf->backwardTarget) {
        tf->backwardTarget = true;
        flags = true;
    }
    if (kind == EdgeKind::Exception && !tf->exceptionTarget) {
        tf->exceptionTarget = true;
        flags = true;
    }
    if ((changed || flags) && !tf->queued)
        enqueue(tf);
}

// Keeps the list sorted by position, so earlier blocks are walked first and later ones tend to
// have collected more merges by then. The frame must not be on the list already, as it has a
// single next link.
void BytecodeVerifier::enqueue(VerifierFrame* frame) {
    VerifierFrame** link = &workList_;
    while (*link && (*link)->position < frame->position)
        link = &(*link)->next;
    frame->next = *link;
    *link = frame;
    frame->queued = true;
}

bool BytecodeVerifier::mergeFrames(VerifierFrame* target) {
    VerifierFrame& cur = *current_;
    int32_t offset = int32_t(target->position - codeStart_);
    if (traceOn_) {
        traceSeparator();
        traceFrame("MERGE CURRENT ", cur, int32_t(cur.position - codeStart_));
        traceFrame("MERGE TARGET B", *target, offset);
    }
    // Both paths must arrive with equal depths, or slots would not correspond: 2 values on one
    // path and 3 on the other is an error, not something to pad.
    if (cur.stackDepth != target->stackDepth)
        fail(kErrorStackDepthUnbalanced, num(cur.stackDepth), num(target->stackDepth));
    if (cur.scopeDepth != target->scopeDepth)
        fail(kErrorScopeDepthUnbalanced, num(cur.scopeDepth), num(target->scopeDepth));
    bool changed = false;
    auto mergeSlot = [&](int32_t i) {
        FrameSlot& t = target->slot(i);
        const FrameSlot& c = cur.slot(i);
        // A with scope and an ordinary scope have no common form, so this fails even if their
        // types are equal.
        if (t.isWith != c.isWith)
            fail(kErrorTypesCannotBeReconciled, typeText(t.traits), typeText(c.traits));
        Traits* merged = commonBaseType(t.traits, c.traits);
        bool notNull = t.notNull && c.notNull;
        // Only a change in the target counts, since it tells recordEdge whether the block has to
        // be walked again. notNull survives only if both paths guarantee it.
        if (merged != t.traits || notNull != t.notNull)
            changed = true;
        t.traits = merged;
        t.notNull = notNull;
    };
    // Registers are merged in full, the two stacks only up to their current depth; slots above
    // that hold nothing valid.
    for (int32_t i = 0; i < cur.scopeBase; ++i)
        mergeSlot(i);
    for (int32_t i = 0; i < cur.scopeDepth; ++i)
        mergeSlot(cur.scopeBase + i);
    for (int32_t i = 0; i < cur.stackDepth; ++i)
        mergeSlot(cur.stackBase + i);
    if (traceOn_) {
        traceFrame("AFTER MERGE B", *target, offset);
        traceSeparator();
    }
    return changed;
}

// Finds the type that holds values of both paths. A null pointer is the any type and absorbs
// everything; two classes B and C that both extend A give A.
Traits* BytecodeVerifier::commonBaseType(Traits* a, Traits* b) const {
    if (a == b)
        return a;
    if (!a || !b)
        return nullptr;
    Traits* nullType = core_->builtinTraits(kBuiltinNull);
    if (nullType) {
        // Null merges into the other type without widening it, unless that type has a special
        // representation. In that case the base chains decide.
        if (a == nullType && !Traits::hasSpecialRepresentation(b))
            return b;
        if (b == nullType && !Traits::hasSpecialRepresentation(a))
            return a;
    }
    // Base chains are short: the first base of b that is also a base of a.
    for (Traits* y = b; y; y = y->base())
        for (Traits* x = a; x; x = x->base())
            if (x == y)
                return y;
    // No common base: the slot becomes the any type.
    return nullptr;
}

bool BytecodeVerifier::applyRule(const DecodedInstruction& ins, const uint8_t* pc, const uint8_t*& next) {
    // The rules object is made per instruction, so whatever must last from one instruction to the
    // next has to live in the verifier or its frame.
    VerifierRules rules(*this);
    return rules.apply(ins, pc, next);
}

// ---------------------------------------------------------------- traces

void BytecodeVerifier::traceSeparator() { trace_->writeCString("------------------------------------\n"); }

void BytecodeVerifier::traceOuterScopes() {
    trace_->writeCString("  outer-scope = ");
    if (!outer_) {
        trace_->writeCString("null\n");
        return;
    }
    trace_->writeCString("[");
    for (uint32_t i = 0; i < outer_->count(); ++i) {
        if (i)
            trace_->writeCString(" ");
        if (Traits* t = outer_->at(i))
            trace_->writeString(t->formatName());
        else
            trace_->writeCString("*!");
    }
    trace_->writeCString("]\n");
}

// Prints a frame as label, [registers], {scopes} and (stack). The line is built in a buffer first,
// because the padding needs its length so far.
void BytecodeVerifier::traceFrame(const char* label, const VerifierFrame& f, int32_t offset) {
    TextBuffer buffer(core_->gc());
    TextWriter line(&buffer);
    line.writeCString(label);
    if (offset >= 0)
        line.writeInt32(offset).writeCString(":");
    while (buffer.length() < 23)
        line.writeChar(' ');
    auto slot = [&](const FrameSlot& s) {
        line.writeString(typeText(s.traits));
        Traits* t = s.traits;
        // These types get no '~' mark for a non-null value.
        bool plain = t && (t->builtinType() == kBuiltinFloat || t->builtinType() == kBuiltinInt ||
                           t->builtinType() == kBuiltinNumber || t->builtinType() == kBuiltinUint ||
                           t->builtinType() == kBuiltinBoolean || t->builtinType() == kBuiltinNull ||
                           t->builtinType() == kBuiltinVoid);
        if (s.notNull && !plain)
            line.writeChar('~');
    };
    line.writeCString("[");
    for (int32_t i = 0; i < f.scopeBase; ++i) {
        if (i)
            line.writeChar(' ');
        slot(f.slot(i));
    }
    line.writeCString("] {");
    for (int32_t i = 0; i < f.scopeDepth; ++i) {
        if (i)
            line.writeChar(' ');
        slot(f.scopeEntry(i));
    }
    line.writeCString("} (");
    int32_t first = 0;
    // Only the top 20 stack entries are printed. At depth 25 the first five are skipped, and the
    // text after the dots gives the slot number of the sixth.
    if (f.stackDepth > 20) {
        first = f.stackDepth - 20;
        line.writeCString("...").writeInt32(f.stackBase + first).writeCString(": ");
    }
    for (int32_t i = first; i < f.stackDepth; ++i) {
        if (i != first)
            line.writeChar(' ');
        slot(f.slot(f.stackBase + i));
    }
    line.writeCString(")");
    if (f.backwardTarget)
        line.writeCString(" B");
    if (f.exceptionTarget)
        line.writeCString(" E");
    line.writeCString("\n");
    trace_->writeBytes(buffer.text(), size_t(buffer.length()));
}

void BytecodeVerifier::traceInstruction(const uint8_t* pc, const DecodedInstruction& ins) {
    trace_->writeCString("  ").writeInt32(int32_t(pc - codeStart_)).writeCString(":");
    trace_->writeCString(opcodes_[ins.opcode].name);
    if (ins.opcode == OP_pushbyte) {
        // The byte is signed: 0xFF prints as -1. Branch offsets below are printed as signed
        // numbers too.
        trace_->writeCString(" ").writeInt32(int8_t(ins.imm8));
    } else if (ins.operandCount > 0) {
        if (isBranchOpcode(ins.opcode))
            trace_->writeCString(" ").writeInt32(int32_t(ins.operand1));
        else
            trace_->writeCString(" ").writeUInt32(ins.operand1);
        if (ins.operandCount > 1)
            trace_->writeCString(" ").writeUInt32(ins.operand2);
    }
    trace_->writeCString("\n");
}

}  // namespace tuvo
