// The classes a movie's SymbolClass tags bind to its characters.
#pragma once

#include <string>

namespace tuvo {

class Traits;

// The name SymbolClass gives a class: "package.Name", or "Name" in the
// unnamed package.
std::string symbolClassName(Traits* traits);

}  // namespace tuvo
