// What the verifier hands on for every instruction it accepts: a chain of
// observers, each of which may act on an event and passes it on to the next.
// The verifier calls the head of the chain; the interpreter's preparation and
// the ahead-of-time translator consume the typed stream (frame state, code
// position, opcode, operands and the types inferred for the results). No
// sink generates code at run time.
//
// The frame passed to every operation is the verifier's current frame at the
// moment of the event (the rules fix the order of frame updates and events);
// sinks read it and never change it. An instruction with operands is handed
// on with them (emitOpU, emitOpUU: register and scope indexes, constant,
// name, slot and method indexes, argument counts, branch offsets as
// unsigned words); lookupswitch's case table is read at its position.
#pragma once

#include <cstdint>

namespace tuvo {

class BytecodeVerifier;
class MethodInfo;
class Traits;
class VerifierFrame;

class InstructionSink {
public:
    // next: the following sink; null only for a sink that never forwards.
    explicit InstructionSink(InstructionSink* next) : next_(next) {}
    virtual ~InstructionSink() = default;
    InstructionSink(const InstructionSink&) = delete;
    InstructionSink& operator=(const InstructionSink&) = delete;

    InstructionSink* next() const { return next_; }

    // An instruction without operands, or whose operands the sinks do not
    // need; result: the type of what it leaves on the stack (null: any).
    virtual void emitOp(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, Traits* result);
    virtual void emitOpU(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                         Traits* result);
    virtual void emitOpUU(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, uint32_t operand1,
                          uint32_t operand2, Traits* result);
    // An early-bound call of method (dispatch id, argc arguments above the
    // receiver).
    virtual void emitCall(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, MethodInfo* method,
                          uint32_t dispatchId, uint32_t argc, Traits* result);
    // Removes count values just below the top of the stack.
    virtual void emitDropUnder(const VerifierFrame& state, const uint8_t* pc, uint32_t count);
    // The value at frame index may be null and must be checked (at most once
    // per value: the verifier then marks it not null).
    virtual void emitNullCheck(const VerifierFrame& state, int32_t frameIndex);
    // Converts the value at frame index to type (null: any).
    virtual void emitCoerce(const VerifierFrame& state, int32_t frameIndex, Traits* type);
    // Converts the value to a number (Number or float), held boxed.
    virtual void emitToNumeric(const VerifierFrame& state, int32_t frameIndex);
    virtual void emitToFloat4(const VerifierFrame& state, int32_t frameIndex);
    // Before the first instruction of each pass.
    virtual void beginMethod(const VerifierFrame& state, const uint8_t* codeStart, BytecodeVerifier* verifier);
    // After each pass.
    virtual void endMethod(const VerifierFrame& state);
    // A queued block's frame became current.
    virtual void beginBlock(const VerifierFrame& state);
    // After every instruction, block-ending ones included.
    virtual void afterInstruction(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode);
    // At every instruction visited, before anything else.
    virtual void beforeInstruction(const VerifierFrame& state, const uint8_t* pc);
    // Verification failed: release what the chain holds.
    virtual void finish();

protected:
    InstructionSink* next_;
};

// Does nothing: ends every chain, and is the whole chain of the verifier's
// type-checking pass.
class DiscardingSink final : public InstructionSink {
public:
    DiscardingSink() : InstructionSink(nullptr) {}
    void emitOp(const VerifierFrame&, const uint8_t*, uint8_t, Traits*) override {}
    void emitOpU(const VerifierFrame&, const uint8_t*, uint8_t, uint32_t, Traits*) override {}
    void emitOpUU(const VerifierFrame&, const uint8_t*, uint8_t, uint32_t, uint32_t, Traits*) override {}
    void emitCall(const VerifierFrame&, const uint8_t*, uint8_t, MethodInfo*, uint32_t, uint32_t, Traits*) override {}
    void emitDropUnder(const VerifierFrame&, const uint8_t*, uint32_t) override {}
    void emitNullCheck(const VerifierFrame&, int32_t) override {}
    void emitCoerce(const VerifierFrame&, int32_t, Traits*) override {}
    void emitToNumeric(const VerifierFrame&, int32_t) override {}
    void emitToFloat4(const VerifierFrame&, int32_t) override {}
    void beginMethod(const VerifierFrame&, const uint8_t*, BytecodeVerifier*) override {}
    void endMethod(const VerifierFrame&) override {}
    void beginBlock(const VerifierFrame&) override {}
    void afterInstruction(const VerifierFrame&, const uint8_t*, uint8_t) override {}
    void beforeInstruction(const VerifierFrame&, const uint8_t*) override {}
    void finish() override {}
};

}  // namespace tuvo
