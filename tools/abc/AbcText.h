#pragma once
// Textual form of ABC blocks: the assembler reads it, the disassembler writes
// it, and disassembling a block and assembling the text gives the same bytes.
// Pool entries and references are plain indexes (comments in the
// disassembly show what they name); code uses mnemonics and labels.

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
