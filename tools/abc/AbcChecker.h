#pragma once
// An independent stack and scope simulation over the method bodies of a
// block: what a verifier would refuse for reasons of shape (stack depths,
// scope depths, registers, branch targets, exception ranges, pool indexes),
// without the type rules. Used by the tests of every tool that writes code.

#include "tools/abc/AbcFile.h"

#include <string>
#include <vector>

namespace tuvo::abc {

// Returns one message per defect found ("body 3 (method 5) at 12: ..."); an
// empty list means every body is consistent.
std::vector<std::string> checkAbc(const AbcFile& file);

// The exact operand stack effect of one instruction (pops, pushes), taking
// multinames with run-time parts and argument counts into account. False for
// an instruction the simulation does not know.
bool stackEffect(const AbcFile& file, uint8_t opcode, uint32_t operand1, uint32_t operand2,
                 int& pops, int& pushes);

} // namespace tuvo::abc
