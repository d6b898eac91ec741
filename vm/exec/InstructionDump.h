// One line of the verbose instruction dump: the opcode's name and its
// operands in their text forms (names, constants, branch targets).
#pragma once

#include <cstdint>

namespace tuvo {

class AbcPool;
class TextWriter;

// The pool's multiname, or "invalid multiname index " and the index.
void printMultinameIndex(TextWriter& writer, uint32_t index, AbcPool* pool);
// pc points at the opcode; offset is the instruction's offset in its code.
void printInstruction(TextWriter& writer, const uint8_t* pc, const uint8_t* end, uint8_t opcode, intptr_t offset,
                      AbcPool* pool);

}  // namespace tuvo
