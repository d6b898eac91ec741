// Interrupts, stack limits and the queries that find the calling code's
// context on the chain of method frames.
#include "vm/core/FrameLink.h"
#include "vm/core/Namespace.h"
#include "vm/core/Safepoint.h"
#include "vm/core/VMCore.h"

namespace tuvo {

void VMCore::setStackLimit(uintptr_t limit) {
    realStackLimit_ = limit;
    stackLimit_ = limit;
    refreshEntryLimit();
}

void VMCore::requestInterrupt(int32_t reason) {
    // The one write from another thread: the reason, then the raised entry
    // limit, read at the next check. The core's thread lowers the limit
    // again only in refreshEntryLimit, which reads the reason after its
    // store: whichever order the two threads' stores take, a signalled
    // reason leaves the limit raised.
    if (__atomic_load_n(&interruptReason_, __ATOMIC_SEQ_CST) == kInterruptSafepoint)
        __atomic_store_n(&pendingInterrupt_, reason, __ATOMIC_SEQ_CST);
    else
        __atomic_store_n(&interruptReason_, reason, __ATOMIC_SEQ_CST);
    __atomic_store_n(&chain_.entryLimit, FrameChain::kSignalled, __ATOMIC_SEQ_CST);
}

bool VMCore::placeSafepointRequest() {
    // Compare-and-swap, not a store: a timeout or a termination stored by
    // another thread meanwhile must not be overwritten.
    int32_t seen = kNoInterrupt;
    if (!__atomic_compare_exchange_n(&interruptReason_, &seen, int32_t(kInterruptSafepoint), false, __ATOMIC_SEQ_CST,
                                     __ATOMIC_SEQ_CST) &&
        seen != kInterruptSafepoint)
        return false;
    __atomic_store_n(&chain_.entryLimit, FrameChain::kSignalled, __ATOMIC_SEQ_CST);
    return true;
}

void VMCore::refreshEntryLimit() {
    // Compiled entries take the slow path while they must keep call-stack
    // entries (a debugger, the sampler), where they make them.
    __atomic_store_n(&chain_.entryLimit, callStackWanted() ? FrameChain::kSignalled : stackLimit_, __ATOMIC_SEQ_CST);
    if ((__atomic_load_n(&interruptReason_, __ATOMIC_SEQ_CST) | __atomic_load_n(&pendingInterrupt_, __ATOMIC_SEQ_CST)) !=
        kNoInterrupt)
        __atomic_store_n(&chain_.entryLimit, FrameChain::kSignalled, __ATOMIC_SEQ_CST);
}

void VMCore::entryLimitHit(FrameEnvironment* env) {
    checkStack(env);
    refreshEntryLimit();
}

namespace {
// The caller's stack position (the frame address of this non-inlined call
// lies just below it).
__attribute__((noinline)) uintptr_t stackPointer() {
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
}
}  // namespace

void VMCore::checkStack(FrameEnvironment* env) {
    if (stackPointer() < stackLimit_ || interruptReason() != kNoInterrupt || pendingInterrupt() != kNoInterrupt)
        stackLimitHit(env ? env->toplevel() : nullptr);
}

void VMCore::checkStackForToplevel(Toplevel* toplevel) {
    if (stackPointer() < stackLimit_ || interruptReason() != kNoInterrupt || pendingInterrupt() != kNoInterrupt)
        stackLimitHit(toplevel);
}

void VMCore::stackLimitHit(Toplevel* toplevel) {
    if (!toplevel)
        return;
    if (interruptReason() != kNoInterrupt || pendingInterrupt() != kNoInterrupt) {
        handleInterrupt(toplevel, InterruptDelivery::Deliver);
        // A delivered interrupt throws; an undelivered one returns here, and
        // the stack may still be exhausted.
        if (stackPointer() >= stackLimit_)
            return;
    }
    if (stackPointer() < stackLimit_) {
        stackOverflow(toplevel);
        __builtin_trap();  // stackOverflow must throw
    }
}

void VMCore::sizeLimitExceeded() {
    // Not while the collector works (a finalizer): there is no script to
    // raise the error in.
    if (gc()->isCollecting())
        return;
    if (Toplevel* toplevel = currentToplevel())
        sizeLimitError(toplevel);
}

Toplevel* VMCore::currentToplevel() {
    Toplevel* library = nullptr;
    for (FrameLink* link = chain_.top; link; link = link->previous()) {
        FrameEnvironment* env = link->environment();
        if (!env)
            continue;
        if (!env->isBuiltin())
            return env->toplevel();
        if (!library)
            library = env->toplevel();
    }
    return library;
}

void VMCore::setSafepointHooks(SafepointHook wanted, SafepointHook serve, void* context) {
    safepointWanted_ = wanted;
    safepointServe_ = serve;
    safepointContext_ = context;
}

void VMCore::handleInterrupt(Toplevel* toplevel, InterruptDelivery delivery) {
    bool deliver = delivery == InterruptDelivery::Deliver;
    // A telemetry sample asked for by the sampler's timer: taken here,
    // on this thread, where the call stack is whole.
    if (telemetryHook_ && __atomic_exchange_n(&telemetrySampleDue_, 0, __ATOMIC_SEQ_CST))
        telemetryHook_->takeSample();
    int32_t reason = __atomic_exchange_n(&interruptReason_, 0, __ATOMIC_SEQ_CST);
    if (reason == kInterruptSafepoint) {
        // The field's value 3 asks for a safepoint: a job of the worker
        // system (if one runs) waits for this thread, and a host that polls
        // through the same value (its hooks) is served.
        standAtSafepoint();
        if (safepointWanted_ && safepointWanted_(safepointContext_) && safepointServe_) {
            __builtin_unwind_init();  // callee-saved registers on the stack while the thread waits
            safepointServe_(safepointContext_);
        }
        reason = kNoInterrupt;
    }
    if (reason == kNoInterrupt) {
        // An interrupt that waited (behind a safepoint, or for a check that
        // may deliver) goes out now.
        reason = __atomic_load_n(&pendingInterrupt_, __ATOMIC_RELAXED);
        if (reason == kNoInterrupt || !deliver) {
            refreshEntryLimit();
            return;
        }
    }
    if (!deliver) {
        __atomic_store_n(&pendingInterrupt_, reason, __ATOMIC_SEQ_CST);
        refreshEntryLimit();
        return;
    }
    __atomic_store_n(&pendingInterrupt_, 0, __ATOMIC_SEQ_CST);
    refreshEntryLimit();
    interrupt(toplevel, reason);
    __builtin_trap();  // interrupt must throw
}

void VMCore::pollInterrupt(FrameEnvironment* env) {
    handleInterrupt(env->toplevel(), env->interruptible() ? InterruptDelivery::Deliver : InterruptDelivery::Defer);
}

CodeContext* VMCore::currentCodeContext() {
    // Library code without a context of its own (the builtin block, a host's
    // library) acts for its caller: the walk goes on to the frame below.
    for (FrameLink* link = chain_.top; link; link = link->previous()) {
        if (CodeContext* c = link->codeContext())
            return c;
        FrameEnvironment* env = link->environment();
        if (!env || env->isBuiltin())
            continue;
        if (CodeContext* c = env->codeContext())
            return c;
    }
    return nullptr;
}

int32_t VMCore::callerApiVersion() {
    for (FrameLink* link = chain_.top; link; link = link->previous()) {
        if (CodeContext* c = link->codeContext())
            return c->apiVersion();
        FrameEnvironment* env = link->environment();
        if (!env || env->isBuiltin())
            continue;
        return env->apiVersion();
    }
    return defaultApiVersion();
}

CompatibilityFlags* VMCore::currentCompatibilityFlags() {
    CodeContext* c = currentCodeContext();
    CompatibilityFlags* flags = c ? c->compatibilityFlags() : nullptr;
    return flags ? flags : defaultFlags_;
}

Namespace* VMCore::defaultXmlNamespace() {
    if (!chain_.top)
        return publicNamespace_;
    for (FrameLink* link = chain_.top; link; link = link->previous()) {
        if (link->hasXmlNamespace())
            return link->xmlNamespace();
        if (link->hasCodeContext())
            continue;
        if (FrameEnvironment* env = link->environment())
            return env->defaultXmlNamespace();
    }
    return nullptr;
}

bool VMCore::hasNoScriptFrames() {
    for (FrameLink* link = chain_.top; link; link = link->previous()) {
        FrameEnvironment* env = link->environment();
        if (env && env->method())
            return false;
    }
    return true;
}

int32_t VMCore::collectCallerMethods(MethodInfo** array, int32_t capacity) {
    int32_t n = 0;
    for (FrameLink* link = chain_.top; link; link = link->previous()) {
        FrameEnvironment* env = link->environment();
        if (!env)
            continue;
        if (n == capacity)
            return capacity + 1;
        array[n++] = env->method();
    }
    return n;
}

}  // namespace tuvo
