// How aot spreads the compiled functions of a block over its translation
// units (the part files). Every script (one source file: its classes, its
// functions and the closures their bodies make) goes whole into one part.
// Given at least as many parts as scripts, each script has a part of its
// own, found from a hash of its name, so that an edit of one file changes
// the text of that file's part alone and the compiler cache serves the
// others; with fewer parts (the runtime's big blocks, split only to compile
// in parallel) the scripts fill the parts in their order, about the same
// amount of byte code in each.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/abc/AbcFile.h"

namespace tuvo::aot {

// The script each method belongs to: a class's initializers and members
// that of the class's trait, a script's initializer and functions that
// script, a closure its maker's; -1 for a method no script reaches.
std::vector<int> scriptOfMethods(const abc::AbcFile& f);

// The name a script goes by: the qualified name of its first trait
// ("pool.Lamp"), or "script N" for a script without traits.
std::string scriptKey(const abc::AbcFile& f, size_t script);

// The part (0 ... parts - 1) of each method's function; a method no
// script reaches goes into part 0.
std::vector<uint32_t> partOfMethods(const abc::AbcFile& f, size_t parts);

}  // namespace tuvo::aot
