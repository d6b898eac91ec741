// Which number rules a player follows for new matrices and rectangle
// mappings: content of SWF 8 and later keeps matrices in single-precision
// floats, older content in 16.16 fixed point. The caller decides from its
// player (the running code's or the root movie's version); code without a
// player uses the older rules.
#pragma once

#include <cstdint>

namespace tuvo {

enum class PlayerRules : uint8_t { BeforeSwf8, Swf8 };

}  // namespace tuvo
