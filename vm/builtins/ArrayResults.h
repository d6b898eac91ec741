// The Arrays that String and RegExp natives return (match and exec results,
// split pieces).
#pragma once

#include <cstdint>

namespace tuvo {

class ScriptObject;
class Toplevel;

// A new empty Array of the toplevel, with room for capacity elements.
ScriptObject* newArray(Toplevel* toplevel, uint32_t capacity);

}  // namespace tuvo
