/*
 * Computes at compile time the per-alpha factors that let unpremultiplyPixel multiply and shift
 * instead of dividing each channel.
 */
#include "player/image/PixelConversions.h"

#include <array>

namespace tuvo {

namespace {
constexpr std::array<uint32_t, 256> makeUnpremultiplyFactors() {
    std::array<uint32_t, 256> table{};
    // Starting at 1 avoids dividing by zero; alpha 128 gives 510, which turns a stored 64 into
    // 127.
    for (uint32_t a = 1; a < 256; ++a)
        table[a] = 65280u / a;
    return table;
}
constexpr std::array<uint32_t, 256> kFactors = makeUnpremultiplyFactors();
}  // namespace

// A built-in array can't be initialised from a std::array, so ROW spells out eight elements per
// use.
const uint32_t kUnpremultiplyFactor[256] = {
#define ROW(i) kFactors[i], kFactors[i + 1], kFactors[i + 2], kFactors[i + 3], kFactors[i + 4], kFactors[i + 5], \
               kFactors[i + 6], kFactors[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),
    ROW(64),  ROW(72),  ROW(80),  ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120),
    ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168), ROW(176), ROW(184),
    ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

}  // namespace tuvo
