/*
 * Verifies method bodies, either one at a time through verifyMethod or in a pass that starts at a
 * pool's scripts and spreads from there. The pass keeps two lists that feed each other: resolving
 * a type queues its initializer and methods, and verifying a method sends its instructions through
 * a sink that queues the types and functions the code creates. Flags on the methods record
 * progress, and a method whose scope is still unknown waits until other code has been verified.
 */
#include "vm/exec/EagerVerification.h"

#include <algorithm>
#include <exception>

#include "bytecode/OpcodeTable.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/BytecodeVerifier.h"
#include "vm/exec/LoaderCore.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

EagerVerificationSink::EagerVerificationSink(MethodInfo* method, VerificationQueue* queue, InstructionSink* next)
    : InstructionSink(next), pool_(method->pool()), queue_(queue) {}

void EagerVerificationSink::emitOp(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, Traits* result) {
    if (opcode == OP_newactivation && result)
        queue_->queueTraits(result);
    InstructionSink::emitOp(state, pc, opcode, result);
}

void EagerVerificationSink::emitOpU(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                                    Traits* result) {
    if (opcode == OP_newclass && result) {
        queue_->queueTraits(result);
        if (Traits* instance = result->instanceTraits())
            queue_->queueTraits(instance);
    } else if (opcode == OP_newfunction) {
        // The operand is an index taken from the byte code, so its range is tested before methodAt
        // uses it.
        if (operand < pool_->methodCount())
            queue_->queueMethod(pool_->methodAt(operand));
        queue_->queueTraits(result);
    }
    InstructionSink::emitOpU(state, pc, opcode, operand, result);
}

namespace {

// Marks a verification that unwinds with an error: the chain releases what
// it holds and the method is failed. The error itself travels on.
class FailureMark {
public:
    // Remembers how many exceptions are in flight now. If one is already unwinding, the count is 1
    // here and still 1 after a normal end, so only an error of this verification makes it greater.
    FailureMark(MethodInfo* method, InstructionSink* head)
        : method_(method), head_(head), exceptions_(std::uncaught_exceptions()) {}
    ~FailureMark() {
        if (std::uncaught_exceptions() > exceptions_) {
            head_->finish();
            method_->setFlags(kMethodVerifyFailed);
        }
    }

private:
    MethodInfo* method_;
    InstructionSink* head_;
    int exceptions_;
};

}  // namespace

void verifyMethod(MethodInfo* method, Toplevel* toplevel, AbcEnvironment* env, VerificationQueue* queue,
                  InstructionSink* sink) {
    if (method->flags() & kMethodVerified)
        return;
    method->resolveSignature(toplevel);
    DiscardingSink discard;
    InstructionSink* tail = sink ? sink : &discard;
    EagerVerificationSink eager(method, queue, tail);
    InstructionSink* head = queue ? static_cast<InstructionSink*>(&eager) : tail;
    // Declared after the sinks and therefore destroyed before them: head must still be alive when
    // the destructor calls finish on it.
    FailureMark mark(method, head);
    BytecodeVerifier verifier(method, method->shape(), toplevel, env);
    verifier.runVerifier(head);
    method->setFlags(kMethodVerified);
}

bool VerificationQueue::runsFromByteCode(MethodInfo* m) {
    return m && !m->isNative() && m->handler() == 0;
}

void VerificationQueue::poolPrepared(Toplevel* toplevel, AbcEnvironment* env) {
    if (!core_->eagerVerify)
        return;
    AbcPool* pool = env->pool();
    for (uint32_t i = 0; i < pool->scriptCount(); ++i) {
        Traits* script = pool->scriptAt(i);
        // A set-up script's own functions run with its global object as
        // their one outer scope.
        if (!script->declarationScope())
            script->setDeclarationScope(
                ScopeTypeList::create(core_->gc(), script, nullptr, nullptr, 0, script, nullptr));
        queueTraits(script);
    }
    verifyQueued(toplevel, env);
}

void VerificationQueue::queueTraits(Traits* t) {
    if (!t || t->isInterface())
        return;
    // The search covers waiting types only. A type already taken from the list can come in again;
    // its methods are then turned away by their flags in queueMethod.
    if (std::find(pendingTraits_.begin(), pendingTraits_.end(), t) == pendingTraits_.end())
        pendingTraits_.push_back(t);
}

void VerificationQueue::queueMethod(MethodInfo* m) {
    if (!m || (m->flags() & (kMethodEagerVerified | kMethodEagerQueued)))
        return;
    m->setFlags(kMethodEagerQueued);
    pendingMethods_.push_back(m);
}

void VerificationQueue::verifyQueued(Toplevel* toplevel, AbcEnvironment* env) {
    std::vector<MethodInfo*> postponed;
    postponed.reserve(128);
    for (;;) {
        // Types go before methods, so the method list holds the members of the known types before
        // a round of verification starts.
        if (!pendingTraits_.empty()) {
            Traits* t = pendingTraits_.front();
            pendingTraits_.erase(pendingTraits_.begin());
            t->resolveAll(toplevel);
            queueMethod(t->initializer());
            TraitsBindings* tb = t->bindings();
            for (uint32_t i = 0; tb && i < tb->methodCount(); ++i)
                if (tb->hasTables())
                    queueMethod(tb->method(i));
            continue;
        }
        uint32_t verified = 0;
        while (!pendingMethods_.empty()) {
            MethodInfo* m = pendingMethods_.back();
            pendingMethods_.pop_back();
            if (m->flags() & kMethodEagerVerified)
                continue;
            Traits* declarer = m->declaringTraits();
            // The scope counts as known when it was recorded on the method, when the method is an
            // initializer, or when its declaring type has a declaration scope.
            bool scopeUnknown = !m->declaringScope() && !m->isInitializerOf() &&
                                (!declarer || !declarer->declarationScope());
            if (scopeUnknown) {
                postponed.push_back(m);
                continue;
            }
            ++verified;
            if (runsFromByteCode(m))
                verifyMethod(m, toplevel, env, this);
            m->clearFlags(kMethodEagerQueued);
            m->setFlags(kMethodEagerVerified);
            if (core_->verifyWithoutRunning)
                core_->executionHooks()->verifiedWithoutRunning(m);
        }
        while (!postponed.empty()) {
            pendingMethods_.push_back(postponed.back());
            postponed.pop_back();
        }
        // Verifying one method can record the scope another waits for, so a round with 1 verified
        // and 3 postponed is followed by another. A round with 0 changes nothing, and repeating it
        // would never end.
        if (verified == 0)
            break;
    }
}

}  // namespace tuvo
