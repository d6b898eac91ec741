// The head sink of the verifier's emit pass: records the static scopes that
// activations, classes and function closures will run in, as the verifier
// meets the instructions that create them, then passes every event on.
// Later verifications of those classes' and closures' methods start from
// these scope type lists.
#pragma once

#include "vm/exec/InstructionSink.h"

namespace tuvo {

class ScopeTypeList;
class Toplevel;

class ScopeRecordingSink final : public InstructionSink {
public:
    ScopeRecordingSink(Toplevel* toplevel, InstructionSink* next) : InstructionSink(next), toplevel_(toplevel) {}

    void beginMethod(const VerifierFrame& state, const uint8_t* codeStart, BytecodeVerifier* verifier) override;
    void emitOp(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, Traits* result) override;
    void emitOpU(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                 Traits* result) override;

private:
    // The method's outer scopes followed by the frame's live scope entries.
    ScopeTypeList* scopeOf(const VerifierFrame& state, Traits* owner, Traits* appended, Traits* extra) const;
    void trace(const char* label, ScopeTypeList* list) const;

    Toplevel* toplevel_;
    BytecodeVerifier* verifier_ = nullptr;
};

}  // namespace tuvo
