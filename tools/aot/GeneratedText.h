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
// for a constructor, "Class/static init", "script N/init"; a closure is
// named after the method whose body makes it and the property it is
// stored under, "Class/static init/function join"; "function NAME" for
// another closure with a name, "method N" when nothing names it).
std::vector<std::string> methodLabels(const abc::AbcFile& f);

// The C++ name of each method's compiled function, made of the words of
// its label: Class_method, Class_get_x, Class_new, Class_static_init,
// script_N_init, global_trace (a package-level function after its
// package), Class_static_init_function_join. The class is qualified by its
// package where two classes of the block share a short name; a name two
// methods would share ends in each one's number (Array_join_m12), and a
// method nothing names is mN. Every name is a valid identifier that no
// other name aot writes into the block's namespace can take.
std::vector<std::string> functionNames(const abc::AbcFile& f);

// A method made by newfunction in another method's body: that method, and
// the name the new function is stored under by the next instruction (a
// prototype function, a handler), empty when it is not stored by name.
struct ClosureOrigin {
    int64_t parent = -1;
    std::string property;
};

// The origin of each method of the block (parent -1: no body makes it).
std::vector<ClosureOrigin> closureOrigins(const abc::AbcFile& f);

// The text of one instruction for a "// pc N: ..." line: its name, its
// operands, and the names of the pool entries they index where the entry
// has one (multinames, strings); a number constant's value in place of its
// index.
std::string instructionComment(const abc::AbcFile& f, const OpcodeDescriptor* table, const DecodedInstruction& ins);

// Text made safe for a line comment: printable ASCII only, at most limit
// characters.
std::string commentText(const std::string& text, size_t limit = 60);

// Breaks the lines of text longer than limit after a "; " outside
// parentheses or after a ", " (never inside a string literal or a comment);
// continuation lines are indented four more spaces.
std::string wrapLines(const std::string& text, size_t limit = 119);

}  // namespace tuvo::aot
