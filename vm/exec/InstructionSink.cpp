/*
 * Passes every verifier event on to the next sink with its arguments unchanged, so a sink need
 * override only the events it acts on. These bodies call next_ without testing it: a sink built
 * with a null next has to override each event that can reach it, as DiscardingSink does.
 */
#include "vm/exec/InstructionSink.h"

namespace tuvo {

// An override that should not hide the event from later sinks has to forward it, for instance by
// calling this version; acting before or after that call decides which sink goes first.
void InstructionSink::emitOp(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, Traits* result) {
    next_->emitOp(state, pc, opcode, result);
}
void InstructionSink::emitOpU(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, uint32_t operand,
                              Traits* result) {
    next_->emitOpU(state, pc, opcode, operand, result);
}
void InstructionSink::emitOpUU(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, uint32_t operand1,
                               uint32_t operand2, Traits* result) {
    next_->emitOpUU(state, pc, opcode, operand1, operand2, result);
}
// Each kind of event travels on its own: a call arrives here and is not repeated through emitOp or
// emitOpU.
void InstructionSink::emitCall(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode, MethodInfo* method,
                               uint32_t dispatchId, uint32_t argc, Traits* result) {
    next_->emitCall(state, pc, opcode, method, dispatchId, argc, result);
}
void InstructionSink::emitDropUnder(const VerifierFrame& state, const uint8_t* pc, uint32_t count) {
    next_->emitDropUnder(state, pc, count);
}
void InstructionSink::emitNullCheck(const VerifierFrame& state, int32_t frameIndex) {
    next_->emitNullCheck(state, frameIndex);
}
void InstructionSink::emitCoerce(const VerifierFrame& state, int32_t frameIndex, Traits* type) {
    next_->emitCoerce(state, frameIndex, type);
}
void InstructionSink::emitToNumeric(const VerifierFrame& state, int32_t frameIndex) {
    next_->emitToNumeric(state, frameIndex);
}
void InstructionSink::emitToFloat4(const VerifierFrame& state, int32_t frameIndex) {
    next_->emitToFloat4(state, frameIndex);
}
void InstructionSink::beginMethod(const VerifierFrame& state, const uint8_t* codeStart, BytecodeVerifier* verifier) {
    next_->beginMethod(state, codeStart, verifier);
}
void InstructionSink::endMethod(const VerifierFrame& state) { next_->endMethod(state); }
void InstructionSink::beginBlock(const VerifierFrame& state) { next_->beginBlock(state); }
void InstructionSink::afterInstruction(const VerifierFrame& state, const uint8_t* pc, uint8_t opcode) {
    next_->afterInstruction(state, pc, opcode);
}
void InstructionSink::beforeInstruction(const VerifierFrame& state, const uint8_t* pc) {
    next_->beforeInstruction(state, pc);
}
// An override that releases its own state must still forward, or the sinks after it keep theirs.
void InstructionSink::finish() { next_->finish(); }

}  // namespace tuvo
