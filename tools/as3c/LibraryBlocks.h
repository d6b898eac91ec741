#pragma once
// The library blocks a compile reads before its -L blocks: a program's (the
// builtin and shell blocks: what tuvo-shell runs) or an application's (the
// builtin block and the player library: what the player runs). Sources that
// import a definition only the player library has are an application's.

#include "tools/as3c/Compiler.h"

#include <set>
#include <string>
#include <vector>

namespace tuvo::as3c {

// The public definitions of a block's scripts ("a.b.C", and "C" at the top
// level) and their packages ("" for the top level), without the API-version
// marks of their namespaces.
struct BlockDefinitions {
    std::set<std::string> names;
    std::set<std::string> packages;
};
// False when the bytes are no readable block.
bool readBlockDefinitions(const std::vector<uint8_t>& bytes, BlockDefinitions& out);

// The paths of a ';'-separated list (empty items dropped).
std::vector<std::string> splitPathList(const std::string& list);

// Whether any of the sources imports a definition that the player library
// defines and the program's libraries do not, or a package only the player
// library has.
bool importsPlayerLibrary(const std::vector<SourceFile>& sources, const BlockDefinitions& player,
                          const BlockDefinitions& programLibraries);

// "(top level), __AS3__.vec, orvane, ..." for the help text: lines of at
// most 80 columns, each starting with indent.
std::string packageList(const BlockDefinitions& definitions, const std::string& indent);

} // namespace tuvo::as3c
