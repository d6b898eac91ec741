#pragma once
// The opcode table of ABC method bodies, shared by the script tools (assembler,
// disassembler, checker, compiler, translator) and by the VM (verifier,
// interpreter, instruction printer), made from the one list of instructions,
// Opcodes.def. Plain data and small decoders: no allocation, no exceptions,
// so that runtime code can link it as it is.

#include <cstdint>

namespace tuvo {

// How many operand-stack values an instruction takes besides its fixed
// count (see Opcodes.def).
enum class StackCount : uint8_t { None, Name, Operand1, Operand2, Operand2Name, Pairs1 };
// Where control goes after an instruction.
enum class InstructionFlow : uint8_t { Next, Branch, Jump, Switch, Return, Throw };

// One row per opcode value, made from Opcodes.def. operandCount is -1 for a
// value that is not an instruction of the input.
struct OpcodeDescriptor {
    int8_t operandCount;
    uint8_t canThrow;
    uint8_t pops;  // besides the counted ones
    StackCount counted;
    uint8_t pushes;
    int8_t scopeChange;
    InstructionFlow flow;
    const char* name;
};

// Base table: blocks up to version 47.15. Float table: blocks above it. They
// differ only in the float instructions.
extern const OpcodeDescriptor* const kOpcodeTableBase;   // 256 entries
extern const OpcodeDescriptor* const kOpcodeTableFloat;  // 256 entries

// Version word = minor + 65536 * major; above this the float table applies.
constexpr uint32_t kLastVersionWithoutFloat = 0x2F000F;

inline const OpcodeDescriptor* opcodeTableForVersion(uint32_t versionWord) {
    return versionWord > kLastVersionWithoutFloat ? kOpcodeTableFloat : kOpcodeTableBase;
}

enum Opcode : uint8_t {
#define OPCODE(value, name, ...) OP_##name = value,
#include "bytecode/Opcodes.def"
#undef OPCODE
};

// The operand-stack effect of one instruction.
struct StackEffect {
    int32_t pops = 0;
    int32_t pushes = 0;
};

// The effect of the instruction of row d with its operands; nameParts is the
// number of run-time parts (0 to 2) of the multiname operand 1 names, for
// the rows that count them. False for a value that is no instruction, and
// for an argument count of 2^28 or more (no body holds that many values, and
// the sums would overflow).
bool stackEffectOf(const OpcodeDescriptor& d, uint32_t operand1, uint32_t operand2, int32_t nameParts,
                   StackEffect& out);

// True when control can go on to the next instruction.
inline bool fallsThrough(InstructionFlow flow) {
    return flow == InstructionFlow::Next || flow == InstructionFlow::Branch;
}

// One decoded instruction. imm8 is the byte after the opcode (pushbyte's
// value, getscopeobject's index, debug's kind); operand1 is a branch offset
// (sign-extended s24) for 0x0C..0x1B and a u30 otherwise; operand2 is the
// second operand (lookupswitch's case count, debug's register byte).
struct DecodedInstruction {
    uint8_t opcode;
    uint8_t imm8;
    int32_t operandCount; // operands read, after the pushbyte/debug adjustment
    uint32_t operand1;
    uint32_t operand2;
    uint32_t operand3;   // debug's trailing u30
};

// u30 reader of the code stream: up to five bytes, low groups first; the
// fifth byte always ends the value and only its low four bits count.
uint32_t readVarU30(const uint8_t*& pos);

// Decodes the instruction at pc and returns the position just past it. Reads
// as many bytes as the encoding says without looking at any end: only for
// code that is known to be well formed.
const uint8_t* decodeInstruction(const uint8_t* pc, DecodedInstruction& out);

// The same with a bound: returns nullptr (and reads nothing at or past end)
// when the instruction does not end at or before end. Use this on input.
const uint8_t* decodeInstruction(const uint8_t* pc, const uint8_t* end, DecodedInstruction& out);

// True for the branch opcodes whose first operand is an s24 offset
// (0x0C..0x1B, lookupswitch included).
inline bool isBranchOpcode(uint8_t op) { return op >= 0x0C && op <= 0x1B; }

} // namespace tuvo
