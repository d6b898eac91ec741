// Interrupts, stack limits and the queries that find the calling code's
// context on the chain of method frames.
#include "vm/core/FrameLink.h"
#include "vm/core/Namespace.h"
#include "vm/core/VMCore.h"

namespace tuvo {

void VMCore::setStackLimit(uintptr_t limit) {
    realStackLimit_ = limit;
    // While an interrupt is signalled the effective limit stays where the
    // signal put it.
    if (interruptReason() == kNoInterrupt)
        stackLimit_ = limit;
}

void VMCore::requestInterrupt(int32_t reason) {
    // The one write from another thread: a plain 32-bit store read at the
    // next check.
    if (__atomic_load_n(&interruptReason_, __ATOMIC_RELAXED) == kInterruptSafepoint)
        __atomic_store_n(&pendingInterrupt_, reason, __ATOMIC_RELAXED);
    else
        __atomic_store_n(&interruptReason_, reason, __ATOMIC_RELAXED);
}

namespace {
__attribute__((noinline)) uintptr_t stackPointer() {
    volatile char marker = 0;
    return reinterpret_cast<uintptr_t>(&marker);
}
}  // namespace

void VMCore::checkStack(FrameEnvironment* env) {
    if (stackPointer() < stackLimit_ || interruptReason() != kNoInterrupt || pendingInterrupt_ != kNoInterrupt)
        stackLimitHit(env ? env->toplevel() : nullptr);
}

void VMCore::checkStackForToplevel(Toplevel* toplevel) {
    if (stackPointer() < stackLimit_ || interruptReason() != kNoInterrupt || pendingInterrupt_ != kNoInterrupt)
        stackLimitHit(toplevel);
}

void VMCore::stackLimitHit(Toplevel* toplevel) {
    if (!toplevel)
        return;
    if (interruptReason() != kNoInterrupt || pendingInterrupt_ != kNoInterrupt) {
        handleInterrupt(toplevel, true);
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

void VMCore::setSafepointHooks(SafepointHook wanted, SafepointHook serve, void* context) {
    safepointWanted_ = wanted;
    safepointServe_ = serve;
    safepointContext_ = context;
}

void VMCore::handleInterrupt(Toplevel* toplevel, bool deliver) {
    int32_t reason = __atomic_exchange_n(&interruptReason_, 0, __ATOMIC_RELAXED);
    if (reason == kInterruptSafepoint && safepointWanted_) {
        if (safepointWanted_(safepointContext_) && safepointServe_) {
            __builtin_unwind_init();  // callee-saved registers on the stack while the thread waits
            safepointServe_(safepointContext_);
        }
        reason = kNoInterrupt;
    }
    if (reason == kNoInterrupt) {
        // An interrupt that waited (behind a safepoint, or for a check that
        // may deliver) goes out now.
        reason = __atomic_load_n(&pendingInterrupt_, __ATOMIC_RELAXED);
        if (reason == kNoInterrupt || !deliver)
            return;
    }
    if (!deliver) {
        __atomic_store_n(&pendingInterrupt_, reason, __ATOMIC_RELAXED);
        return;
    }
    __atomic_store_n(&pendingInterrupt_, 0, __ATOMIC_RELAXED);
    interrupt(toplevel, reason);
    __builtin_trap();  // interrupt must throw
}

void VMCore::pollInterrupt(FrameEnvironment* env) {
    handleInterrupt(env->toplevel(), env->interruptible());
}

CodeContext* VMCore::currentCodeContext() {
    for (FrameLink* link = frameTop_; link; link = link->previous()) {
        if (CodeContext* c = link->codeContext())
            return c;
        FrameEnvironment* env = link->environment();
        if (!env || env->isBuiltin())
            continue;
        return env->codeContext();
    }
    return nullptr;
}

int32_t VMCore::callerApiVersion() {
    for (FrameLink* link = frameTop_; link; link = link->previous()) {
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
    if (!frameTop_)
        return publicNamespace_;
    for (FrameLink* link = frameTop_; link; link = link->previous()) {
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
    for (FrameLink* link = frameTop_; link; link = link->previous()) {
        FrameEnvironment* env = link->environment();
        if (env && env->method())
            return false;
    }
    return true;
}

int32_t VMCore::collectCallerMethods(MethodInfo** array, int32_t capacity) {
    int32_t n = 0;
    for (FrameLink* link = frameTop_; link; link = link->previous()) {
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
