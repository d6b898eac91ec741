// Verifying a method before it first runs, and the eager pass that verifies
// everything reachable from a pool's scripts at once (the core's eagerVerify
// option). The execution manager owns a VerificationQueue and calls
// verifyMethod for a byte-code method on its first call; the eager pass
// follows the activations, classes and closures that verified code creates.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "vm/exec/InstructionSink.h"

namespace tuvo {

class AbcEnvironment;
class AbcPool;
class LoaderCore;
class MethodInfo;
class Toplevel;
class Traits;
class VerificationQueue;

// Notices the instructions that create activations, classes and function
// closures and queues their Traits and methods for the eager pass.
class EagerVerificationSink final : public InstructionSink {
public:
    EagerVerificationSink(MethodInfo* method, VerificationQueue* queue, InstructionSink* next);
    void emitOp(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, Traits* result) override;
    void emitOpU(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                 Traits* result) override;

private:
    AbcPool* pool_;
    VerificationQueue* queue_;
};

// Verifies method on a chain that ends in sink (null: a DiscardingSink),
// behind an EagerVerificationSink when queue is given. Marks the method
// verified; a failure marks it failed, calls the chain's finish and raises
// the VerifyError on. A method already verified is not verified again.
void verifyMethod(MethodInfo* method, Toplevel* toplevel, AbcEnvironment* env, VerificationQueue* queue,
                  InstructionSink* sink = nullptr);

class VerificationQueue {
public:
    explicit VerificationQueue(LoaderCore* core) : core_(core) {}

    // Called once a pool's scripts are set up: with the core's eagerVerify
    // option, verifies everything reachable from them.
    void poolPrepared(Toplevel* toplevel, AbcEnvironment* env);
    // Queues a type's initializer and methods (interfaces never).
    void queueTraits(Traits* t);
    // Queues a method unless it is verified or queued already.
    void queueMethod(MethodInfo* m);
    // Runs the queues until nothing more can be verified. Methods whose
    // scope is never recorded stay queued: their first call verifies them.
    void verifyQueued(Toplevel* toplevel, AbcEnvironment* env);

    size_t pendingMethodCount() const { return pendingMethods_.size(); }

private:
    // The methods this pass verifies: byte-code bodies that no native or
    // compiled code stands for.
    static bool runsFromByteCode(MethodInfo* m);

    LoaderCore* core_;
    // Held by their pools for as long as the pass runs.
    std::vector<Traits*> pendingTraits_;
    std::vector<MethodInfo*> pendingMethods_;
};

}  // namespace tuvo
