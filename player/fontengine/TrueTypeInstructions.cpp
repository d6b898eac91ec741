/*
 * Builds a 256-row table at compile time from the shared instruction list, so finding an opcode's
 * row is one array read that no uint8_t index can overrun.
 */
#include "player/fontengine/TrueTypeInstructions.h"

namespace tuvo {

namespace {

struct InstructionTable {
    TrueTypeInstructionInfo rows[256];
    constexpr InstructionTable() : rows() {
        // Opcodes the list skips, such as 0x28, keep this null name.
        for (int op = 0; op < 256; op++) rows[op] = {nullptr, uint8_t(op), TrueTypeInstructionFamily::Undefined};
#define TUVO_TRUETYPE_ROW(name, first, count, family)                     \
    for (int i = 0; i < (count); i++)                                     \
        rows[(first) + i] = {#name, uint8_t(first), TrueTypeInstructionFamily::family};
        TUVO_TRUETYPE_INSTRUCTIONS(TUVO_TRUETYPE_ROW)
#undef TUVO_TRUETYPE_ROW
    }
};

constexpr InstructionTable kInstructions;

}  // namespace

const TrueTypeInstructionInfo& trueTypeInstruction(uint8_t opcode) { return kInstructions.rows[opcode]; }

}  // namespace tuvo
