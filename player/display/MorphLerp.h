// Interpolation between the start and end states of a morph (and of other
// pairs the display list blends), by a ratio in 16.16 (0 .. 0x10000):
// start + ((end - start) * ratio + 0x8000) >> 16 per value, 64-bit
// intermediates, arithmetic shift.
#pragma once

#include <cstdint>

#include "player/base/geom/PlayerRules.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

inline int32_t lerpValue(int32_t a, int32_t b, int32_t ratio) {
    return static_cast<int32_t>(a + (((static_cast<int64_t>(b) - a) * ratio + 0x8000) >> 16));
}

void lerpRect(const SRECT& a, const SRECT& b, int32_t ratio, SRECT& out);
// Coefficients as floats (ratio / 65536) under SWF 8 rules, else 16.16 with
// the rounding above; translations as above. Converts copies, never a or b.
void lerpMatrix(const SMATRIX& a, const SMATRIX& b, int32_t ratio, SMATRIX& out, PlayerRules rules);
void lerpU16x4(const uint16_t a[4], const uint16_t b[4], int32_t ratio, uint16_t out[4]);
// a at ratio <= 0, b at ratio >= 0x10000, else each byte interpolated.
uint32_t lerpRgba(uint32_t a, uint32_t b, int32_t ratio);

}  // namespace tuvo
