// The operand-stack and scope-stack effect of each instruction the
// translator supports, from the instruction list and the block's own
// operands (run-time name parts and argument counts), and the case targets
// of a lookupswitch.
#pragma once

#include <cstdint>
#include <vector>

#include "bytecode/OpcodeTable.h"
#include "tools/abc/AbcFile.h"

namespace tuvo::aot {

// Operand-stack words taken and left, and the scope-depth change.
struct Effect {
    int pops = 0;
    int pushes = 0;
    int scope = 0;
    bool supported = true;
    bool ends = false;  // no fall-through
};

// The effect of one instruction; `supported` is false for instructions
// the translator leaves to the interpreter.
Effect effectOf(const abc::AbcFile& f, const DecodedInstruction& ins);

// Reads the case offsets of the lookupswitch at offset (default first).
std::vector<int32_t> switchOffsets(const std::vector<uint8_t>& code, uint32_t offset, uint32_t caseCount);

}  // namespace tuvo::aot
