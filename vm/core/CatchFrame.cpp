#include "vm/core/CatchFrame.h"

#include <cstdio>

#include "vm/core/CallStackEntry.h"
#include "vm/core/FrameLink.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// ScriptException

ScriptException* ScriptException::create(VMCore* core, ScriptValue value) {
    GC* gc = core->gc();
    void* memory = gc->alloc(sizeof(ScriptException),
                             AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace);
    auto* e = ::new (memory) ScriptException();
    e->value_.set(e, kNullObject);
    if (value != kNullObject)
        e->value_.set(e, value);
    e->flags = 0;
    Traits* errorTraits = core->errorTraits();
    StackTrace* trace;
    if (errorTraits && core->isType(value, errorTraits))
        trace = core->errorObjectStackTrace(value);
    else
        trace = core->captureStackTrace();
    e->stackTrace_.set(e, trace);
    return e;
}

bool ScriptException::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    gc->markValue(value_.word());
    gc->markObject(stackTrace_.get());
    return false;
}

// ---------------------------------------------------------------------------
// CatchFrame

CatchFrame::CatchFrame(VMCore* core) : core_(core), previous_(core->catchFrame_), linked_(true) {
    if (!previous_)
        core->firstCatchFrameEntered();
    core->catchFrame_ = this;
    savedCallStack_ = core->callStack_;
    catchAction = kCatchByHandlers;
    savedScratch_.gc = core->gc();
    savedScratch_.top = core->gc()->scratchTop;
    savedFrameLink_ = core->frameTop_;
}

CatchFrame::~CatchFrame() {
    leave();
}

void CatchFrame::restoreScratch() {
    GC* gc = core_->gc();
    if (gc->scratch || savedScratch_.top)
        gc->popScratch(savedScratch_);
}

void CatchFrame::leave() {
    if (!linked_)
        return;
    linked_ = false;
    core_->catchFrame_ = previous_;
    restoreScratch();
    core_->frameTop_ = savedFrameLink_;
}

void CatchFrame::beginCatch(const ScriptThrow& thrown) {
    // Only the innermost frame is ever thrown to; another frame catching the
    // throw means an owner let it pass without its own frame.
    if (thrown.frame != this || !linked_)
        __builtin_trap();
    linked_ = false;
    core_->catchFrame_ = previous_;
    core_->callStack_ = savedCallStack_;
    core_->frameTop_ = savedFrameLink_;
    restoreScratch();
    // A heap abort that happened while this throw unwound (in a destructor
    // on the way) goes on to its frame now.
    EnterFrame::raisePendingAbort();
    core_->afterCatch(catchAction);
}

void CatchFrame::throwTo(ScriptException* exception) {
    core_->exception_ = exception;
    throw ScriptThrow{this};
}

ScriptException* CatchFrame::exception() const {
    return core_->currentException();
}

// ---------------------------------------------------------------------------
// Exception handler tables

ExceptionHandlerTable* ExceptionHandlerTable::create(GC* gc, int32_t count) {
    if (count < 1)
        count = 1;
    size_t bytes = sizeof(ExceptionHandlerTable) + checkedSizeMultiply(size_t(count - 1), sizeof(ExceptionHandler));
    void* memory = gc->alloc(bytes, AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace);
    return ::new (memory) ExceptionHandlerTable(count);
}

bool ExceptionHandlerTable::gcTrace(GC* gc, size_t cursor) {
    // 250 entries per step.
    size_t start = cursor * 250;
    size_t end = start + 250;
    if (end > size_t(count_))
        end = size_t(count_);
    for (size_t i = start; i < end; i++) {
        gc->markObject(handlers_[i].type);
        gc->markObject(handlers_[i].scopeTraits);
    }
    return end < size_t(count_);
}

// ---------------------------------------------------------------------------
// Stack positions

StackPositionTracker::~StackPositionTracker() {
    while (first_) {
        Node* n = first_;
        first_ = n->next;
        systemFree(n);
    }
}

StackPositionTracker::Node* StackPositionTracker::update() {
    FrameLink* top = core_->frameTop();
    auto push = [&] {
        auto* n = static_cast<Node*>(systemMalloc(sizeof(Node), SystemZero));
        n->frame = top;
        n->file = nullptr;
        n->line = 0;
        n->next = first_;
        first_ = n;
    };
    if (!first_) {
        push();
        return first_;
    }
    if (first_->frame == top)
        return first_;
    Node* found = nullptr;
    for (Node* n = first_; n; n = n->next)
        if (n->frame == top) {
            found = n;
            break;
        }
    if (found) {
        while (first_ != found) {
            Node* n = first_;
            first_ = n->next;
            systemFree(n);
        }
    } else {
        push();
    }
    return first_;
}

void StackPositionTracker::setFile(String* file) {
    update()->file = file;
}

void StackPositionTracker::setLine(int32_t line) {
    update()->line = line;
}

uint32_t StackPositionTracker::nodeCount() const {
    uint32_t n = 0;
    for (Node* node = first_; node; node = node->next)
        n++;
    return n;
}

// ---------------------------------------------------------------------------
// The throw path

void VMCore::enablePositionTracker() {
    if (!tracker_)
        tracker_ = new StackPositionTracker(this);
}

void VMCore::throwValue(ScriptValue value) {
    throwException(ScriptException::create(this, value));
}

void VMCore::throwException(ScriptException* exception) {
    if (debugger_ && !(exception->flags & ScriptException::kShownToDebugger)) {
        exception->flags |= ScriptException::kShownToDebugger;
        bool caught = willBeCaught(exception);
        if (!reportAllExceptions_ && caught) {
            exception->flags &= ~ScriptException::kShownToDebugger;
        } else if (!debugger_->exceptionThrown(exception, caught)) {
            exception->flags &= ~ScriptException::kShownToDebugger;
        }
    }
    if (!(exception->flags & ScriptException::kNoTelemetry) && telemetry_ && telemetry_->isActive()) {
        TextBuffer text(gc());
        TextWriter writer(&text);
        ScriptValue v = exception->value();
        if (isObjectValue(v))
            writeClassName(writer, v);
        else
            writer.writeString(valueToString(v));
        writer.writeChar('\n');
        for (FrameLink* link = frameTop_; link; link = link->previous()) {
            FrameEnvironment* env = link->environment();
            if (!env || !env->method())
                continue;
            writeMethod(writer, env->method());
            writer.writeChar('\n');
        }
        if (telemetry_->isActive())
            telemetry_->reportText(".as.exception", text.text());
    }
    if (!catchFrame_) {
        // Every entry into script code links a catch frame first: a throw
        // without one has nowhere to go.
        std::fputs("script exception thrown with no catch frame\n", stderr);
        __builtin_trap();
    }
    catchFrame_->throwTo(exception);
}

bool VMCore::willBeCaught(ScriptException* exception) {
    for (CatchFrame* frame = catchFrame_; frame; frame = frame->previous()) {
        switch (frame->catchAction) {
        case kCatchAll:
        case kCatchAllNative:
            return true;
        case kCatchReportsUncaught:
            return false;
        case kCatchByHandlers:
            for (CallStackEntry* e = callStack_; e; e = e->caller()) {
                MethodInfo* m = e->method();
                if (!m)
                    continue;
                if ((methodExtensionFlags(m) & 0x4) && e->codePosition())
                    return true;
                if (methodFlags(m) & 0x20)
                    continue;
                if (!methodHandlers(m))
                    continue;
                if (!e->codePosition() || *e->codePosition() == 0)
                    continue;
                int32_t index;
                if (findExceptionHandler(m, *e->codePosition(), exception, &index))
                    return true;
            }
            break;
        default:
            break;
        }
    }
    return false;
}

ExceptionHandler* VMCore::findExceptionHandler(MethodInfo* method, intptr_t codeOffset, ScriptException* exception,
                                               int32_t* index) {
    ExceptionHandlerTable* table = methodHandlers(method);
    *index = -1;
    if ((exception->flags & ScriptException::kUncatchable) || !table)
        return nullptr;
    for (int32_t i = 0; i < table->count(); i++) {
        ExceptionHandler& h = table->at(i);
        if (h.from <= codeOffset && codeOffset < h.to && (!h.type || isType(exception->value(), h.type))) {
            if (verbose_) {
                console_.writeCString("enter ");
                writeMethod(console_, method);
                console_.writeCString(" catch ");
                writeTraitsName(console_, h.type);
                console_.writeChar('\n');
            }
            *index = i;
            return &h;
        }
    }
    return nullptr;
}

ExceptionHandler* VMCore::findHandlerOrRethrow(MethodInfo* method, intptr_t codeOffset, ScriptException* exception) {
    int32_t index;
    ExceptionHandler* h = findExceptionHandler(method, codeOffset, exception, &index);
    if (!h)
        throwException(exception);
    return h;
}

StackTrace* VMCore::captureStackTrace() {
    if (callStack_) {
        int32_t count = callStack_->depth();
        if (count <= 0)
            return nullptr;
        StackTrace* trace = StackTrace::create(gc(), count);
        int32_t i = 0;
        for (CallStackEntry* e = callStack_; e && i < count; e = e->caller(), i++) {
            MethodInfo* m = e->method();
            if (!m && e->pseudoName())
                m = reinterpret_cast<MethodInfo*>(uintptr_t(1));
            trace->set(i, m, e->line(), e->pseudoName(), e->sourceFile());
        }
        return trace;
    }
    CompatibilityFlags* flags = currentCompatibilityFlags();
    if (!flags || !flags->isSet(CompatibilityFlags::kStackTraces))
        return nullptr;
    int32_t count = 0;
    for (FrameLink* link = frameTop_; link; link = link->previous())
        if (link->environment())
            count++;
    if (count == 0)
        return nullptr;
    StackTrace* trace = StackTrace::create(gc(), count);
    StackPositionTracker::Node* node = tracker_ ? tracker_->update() : nullptr;
    int32_t i = 0;
    for (FrameLink* link = frameTop_; link && i < count; link = link->previous()) {
        if (FrameEnvironment* env = link->environment()) {
            bool positioned = node && node->frame == link;
            trace->set(i++, env->method(), positioned ? node->line : 0, nullptr, positioned ? node->file : nullptr);
        }
        if (node)
            node = node->next;
    }
    return trace;
}

}  // namespace tuvo
