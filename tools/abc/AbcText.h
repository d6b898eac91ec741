#pragma once
// Textual form of ABC blocks: the assembler reads it, the disassembler writes
// it, and disassembling a block and assembling the text gives the same bytes.
// Pool entries and references are plain indexes (comments in the
// disassembly show what they name); code uses mnemonics and labels.
//
// Line syntax (";" starts a comment, outside strings):
//   version MAJOR MINOR
//   int N | uint N | double X | float X | string "TEXT"    one pool entry each
//   namespace KIND NAME        KIND: private namespace package internal protected explicit staticprotected
//   nsset NS...
//   multiname qname NS NAME | qnamea ... | rtqname NAME | rtqnamea NAME | rtqnamel | rtqnamela
//             | multiname NAME NSSET | multinamea ... | multinamel NSSET | multinamela NSSET
//             | typename BASE PARAM...
//   method ret=T name=S flags=F params=[T...] [options=[V:K...]] [names=[S...]]
//   metadata name=S items=[K:V...]
//   instance name=MN super=MN flags=F [protns=NS] interfaces=[MN...] iinit=M
//   class cinit=M
//   script init=M
//   trait KIND name=MN [attrs=A] [id=N] ... [meta=[...]]    belongs to the last instance/class/script/body
//   body method=M maxstack=N locals=N initscope=N maxscope=N
//     LABEL:  | MNEMONIC OPERANDS | bytes B...             code lines until "end"
//     exception from=L to=L target=L type=MN name=MN
//   end
//   truncate N | append B...                                 damage the written bytes
// In code, "text" may stand for a string operand (or, for a multiname
// operand, a public name) and #VALUE for a pushint/pushuint/pushdouble
// constant; such entries are added to the pools where they are first used.
// Each pool entry gets the next index; entry 0 is implicit, and "count N"

#include "tools/abc/AbcFile.h"

#include <string>
#include <vector>

namespace tuvo::abc {

// Assembles text into block bytes. Throws AbcError whose offset is the
// 1-based line of the defect. The directives "truncate N" and "append BYTES"
// apply to the written bytes, so that damaged blocks can be made too.
std::vector<uint8_t> assembleAbc(const std::string& text);

// Writes the text of a block.
std::string disassembleAbc(const AbcFile& file);

} // namespace tuvo::abc
