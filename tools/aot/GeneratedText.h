// The readable side of the C++ aot writes: the comments that say which
// method and which instruction a piece of generated code stands for, and
// line wrapping that keeps the generated files under 120 columns. Generated
// code is read when a compiled program misbehaves; none of this changes
// what it compiles to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "bytecode/OpcodeTable.h"
#include "tools/abc/AbcFile.h"

namespace tuvo::aot {

// "Class/method" for each method of the block ("Class/get x", "Class/new"
// for a constructor, "Class/static init", "script N/init", "function NAME"
// for a closure with a name, "method N" when nothing names it).
std::vector<std::string> methodLabels(const abc::AbcFile& f);

// The text of one instruction for a "// pc N: ..." line: its name, its
// operands, and the names of the pool entries they index where the entry
// has one (multinames, strings, numbers).
std::string instructionComment(const abc::AbcFile& f, const OpcodeDescriptor* table, const DecodedInstruction& ins);

// Text made safe for a line comment: printable ASCII only, at most limit
// characters.
std::string commentText(const std::string& text, size_t limit = 60);

// Breaks the lines of text longer than limit after a "; " outside
// parentheses or after a ", " (never inside a string literal or a comment);
// continuation lines are indented four more spaces.
std::string wrapLines(const std::string& text, size_t limit = 119);

}  // namespace tuvo::aot
