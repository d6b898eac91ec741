// The C++ source of a library or application block for the VM: the embedded
// ABC bytes, the compiled-block record, the natives' typed entries and the
// native method and class tables, bound by name (see nativegen's
// description). nativegen writes it
// with an all-zero method table; aot writes it with the tables of the code
// it compiled.
#pragma once

#include <cstdio>
#include <string>

#include "tools/abc/AbcFile.h"

namespace tuvo::nativegen {

struct BlockSource {
    std::string name;         // the function the source defines: BuiltinBlock name()
    std::string input;        // the block's path (the header comment names its file)
    const std::string* bytes = nullptr;
    const abc::AbcFile* file = nullptr;
    // Expressions naming the compiled method table and invoker table (each
    // with one entry per method); empty: all zero.
    std::string methodTable;
    std::string invokerTable;
    // The activation-initializer table (one entry per method); empty: none.
    std::string activationInitializers;
    // The block's SHA-1 digest (20 bytes), or empty.
    std::string digest;
    // Extra declarations written before the block function.
    std::string declarations;
};

// The file name of a block's path, without its folders: what the header
// comment of generated text names, so that the text is the same whichever
// folder a build reads the block from (and the compiler cache serves every
// build and clone with one entry).
std::string blockFileName(const std::string& path);

// Writes the includes and the declarations of the natives.
void writeBlockPrologue(FILE* out, const BlockSource& block);
// Writes the bytes and the block function.
void writeBlockFunction(FILE* out, const BlockSource& block);

}  // namespace tuvo::nativegen
