#pragma once
// Recursive-descent parser of ActionScript 3 to the syntax tree. Syntax
// errors are reported and the parser resumes at the next statement.

#include "tools/as3c/Ast.h"

#include <string>
#include <utility>
#include <vector>

namespace tuvo::as3c {

struct ParseOptions {
    // Conditional-compilation constants ("CONFIG::debug", "true"); the
    // namespace CONFIG is always one of them.
    const std::vector<std::pair<std::string, std::string>>* defines = nullptr;
};

// Parses one file; errors go to diags. The result is complete as far as it
// could be read. Files named by include directives are read relative to the
// including file's name (diags.fileName(file)) and registered in diags.
Program parseProgram(const std::string& source, int file, AstArena& arena, Diagnostics& diags,
                     const ParseOptions& options = {});

} // namespace tuvo::as3c
