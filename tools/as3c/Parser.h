#pragma once
// Recursive-descent parser of ActionScript 3 to the syntax tree. Syntax
// errors are reported and the parser resumes at the next statement.

#include "tools/as3c/Ast.h"

namespace tuvo::as3c {

// Parses one file; errors go to diags. The result is complete as far as it
// could be read.
Program parseProgram(const std::string& source, int file, AstArena& arena, Diagnostics& diags);

} // namespace tuvo::as3c
