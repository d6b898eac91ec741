// What dropping GL objects does with their names.
#pragma once

#include <cstdint>

namespace tuvo {

// Delete: the names are deleted in their context, which the caller has made
// current (or which is current anyway). Forget: the names are only zeroed,
// because their context is gone or is being torn down and they went with it;
// the next use makes new ones.
enum class GlNameRelease : uint8_t { Delete, Forget };

}  // namespace tuvo
