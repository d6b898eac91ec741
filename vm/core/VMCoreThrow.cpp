// The core's throw path: raising a value to the innermost catch frame,
// finding handlers, and capturing stack traces.
#include "vm/core/CatchFrame.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/core/StackPositionTracker.h"

#include <cstdio>

#include "vm/core/CallStackEntry.h"
#include "vm/core/FrameLink.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VMCore.h"

namespace tuvo {

void VMCore::enablePositionTracker() {
    if (!tracker_)
        tracker_ = new StackPositionTracker(this);
}

void VMCore::setDebugMode(DebugMode mode) {
    debugMode_ = mode;
    if (mode == DebugMode::On)
        enablePositionTracker();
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
        for (FrameLink* link = chain_.top; link; link = link->previous()) {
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
    for (uint32_t i = 0; i < table->count(); i++) {
        ExceptionHandler& h = table->at(i);
        if (h.from <= codeOffset && codeOffset < h.to && (!h.type || isType(exception->value(), h.type))) {
            if (verbose_) {
                console_.writeCString("enter ");
                writeMethod(console_, method);
                console_.writeCString(" catch ");
                writeTraitsName(console_, h.type);
                console_.writeChar('\n');
            }
            *index = int32_t(i);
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

namespace {

// The two chains of frames, walked together (captureStackTrace).
struct Walk {
    FrameLink* link;
    CallStackEntry* entry;
    StackPositionTracker::Node* node;
    // The next method link (links without an environment are passed,
    // and so are their tracker nodes).
    void skipBareLinks() {
        while (link && !link->environment()) {
            link = link->previous();
            if (node)
                node = node->next;
        }
    }
    bool linkIsInner() const {
        return link && (!entry || reinterpret_cast<uintptr_t>(link) < reinterpret_cast<uintptr_t>(entry));
    }
    // Visits each element once, innermost first.
    template <typename Visit>
    void run(Visit visit) {
        skipBareLinks();
        while (link || entry) {
            if (linkIsInner()) {
                FrameEnvironment* env = link->environment();
                StackPositionTracker::Node* here = node && node->frame == link ? node : nullptr;
                link = link->previous();
                if (node)
                    node = node->next;
                if (entry && entry->env() == env) {
                    visit(entry->method(), entry->line(), static_cast<String*>(nullptr), entry->sourceFile());
                    entry = entry->caller();
                } else {
                    visit(env->method(), here ? here->line : 0, static_cast<String*>(nullptr),
                          here ? here->file : nullptr);
                }
                skipBareLinks();
            } else {
                CallStackEntry* e = entry;
                entry = entry->caller();
                if (e->env() && link && link->environment() == e->env()) {
                    // Its frame's link follows: listed once, here.
                    link = link->previous();
                    if (node)
                        node = node->next;
                    skipBareLinks();
                }
                MethodInfo* m = e->method();
                if (!m && e->pseudoName())
                    m = reinterpret_cast<MethodInfo*>(uintptr_t(1));
                visit(m, e->line(), e->pseudoName(), e->sourceFile());
            }
        }
    }
};

}  // namespace

// Script methods link FrameLinks (compiled and interpreted alike); natives,
// pseudo-functions, and every method while a debugger is attached, push
// CallStackEntries. Both live on the one native stack, which grows down, so
// the trace merges the two chains by address, innermost first. An entry
// that names the same environment as the link next to it was made by the
// same frame and is listed once (as the entry, which carries the position
// the debugger keeps).
StackTrace* VMCore::captureStackTrace() {
    if (!callStack_ && !debugMode()) {
        CompatibilityFlags* flags = currentCompatibilityFlags();
        if (!flags || !flags->isSet(CompatibilityFlags::kStackTraces))
            return nullptr;
    }
    StackPositionTracker::Node* first = tracker_ ? tracker_->update() : nullptr;
    int32_t count = 0;
    Walk{chain_.top, callStack_, first}.run([&](MethodInfo*, int32_t, String*, String*) { count++; });
    if (count == 0)
        return nullptr;
    StackTrace* trace = StackTrace::create(gc(), count);
    int32_t i = 0;
    Walk{chain_.top, callStack_, first}.run([&](MethodInfo* m, int32_t line, String* name, String* file) {
        if (i < count)
            trace->set(i++, m, line, name, file);
    });
    return trace;
}

}  // namespace tuvo
