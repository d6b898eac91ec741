#pragma once
// The ActionScript 3 compiler: a set of source files (and the declarations
// of the blocks they depend on) to one ABC block.

#include "tools/as3c/Diagnostics.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tuvo::as3c {

struct SourceFile {
    std::string name; // as it appears in diagnostics
    std::string text;
};

struct DependencyBlock {
    std::string name;
    std::vector<uint8_t> bytes;
};

struct CompileOptions {
    // Write debugfile/debugline instructions (source file and line of each
    // statement) into every method body.
    bool debugInfo = false;
    // Qualified names ("pkg.Name", or "Name" outside packages) of classes
    // that take the class indexes 0, 1, ... in this order, so that a block
    // (the builtin one) keeps a fixed numbering. A base class must be
    // listed before its subclasses or come from a dependency block.
    std::vector<std::string> classOrder;
    // Conditional-compilation constants: ("CONFIG::debug", "true"). A value
    // is true, false, a number or a quoted string.
    std::vector<std::pair<std::string, std::string>> defines;
    // Give each string and multiname an index that an edit elsewhere in
    // the sources leaves as it is (tools/as3c/PoolPlan.h): the code
    // compiled ahead of time from unchanged files stays the same text.
    bool stablePools = false;
};

// Compiles the sources into one block: one script per file, in the order
// given (the last one is the block's entry script). Returns false when any
// error was reported to diags.
bool compileProgram(const std::vector<SourceFile>& sources, const std::vector<DependencyBlock>& deps,
                    std::vector<uint8_t>& out, Diagnostics& diags, const CompileOptions& options = {});

} // namespace tuvo::as3c
