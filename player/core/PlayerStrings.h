// The player's constant strings (event types, enumeration values), interned
// once per player VM core and read by index (PlayerVMCore::constantString).
// The one list is PlayerStrings.def: the names below and the texts of
// PlayerStrings.cpp are made from it.
#pragma once

#include <cstdint>

namespace tuvo {

// Indices by name (kPlayerStrMouseDown, ...); a repeated text has no name of
// its own, its first line's name reaches the same interned string.
enum PlayerStringIndex : uint32_t {
#define S(index, name, text) kPlayerStr##name = index,
#define R(index, text)
#include "player/core/PlayerStrings.def"
#undef R
#undef S
    // The blend-mode names in blend-mode order: "opaque" (0) to "shader" (15).
    kPlayerStrFirstBlendMode = kPlayerStrOpaque,
};

constexpr uint32_t kPlayerStringCount = 0
#define S(index, name, text) +1
#define R(index, text) +1
#include "player/core/PlayerStrings.def"
#undef R
#undef S
    ;
extern const char* const kPlayerStringTexts[kPlayerStringCount];

}  // namespace tuvo
