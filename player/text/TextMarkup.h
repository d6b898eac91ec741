// How a field's text is read: as plain characters, or as HTML markup whose
// tags set the formats.
#pragma once

#include <cstdint>

namespace tuvo {

enum class TextMarkup : uint8_t { Plain, Html };

}  // namespace tuvo
