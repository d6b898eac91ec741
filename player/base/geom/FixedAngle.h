// Fixed-point sine, cosine and arctangent in degrees. An angle with f
// fraction bits means value / 2^f degrees; results carry the fraction bits
// the caller asks for. The geometry uses the 16.16 forms (the *Deg helpers).
#pragma once

#include <cstdint>

namespace tuvo {

// Sine and cosine of an angle with angleBits fraction bits (0 to 20), any
// value, reduced modulo 360 degrees; the result has resultBits fraction bits
// (0 to 30). Read from a quarter-degree table and interpolated.
int32_t fixedSin(int32_t angle, int angleBits, int resultBits);
int32_t fixedCos(int32_t angle, int angleBits, int resultBits);

// The direction of (x, y) in degrees with resultBits fraction bits (0 to 30),
// in -180..180; the ratio y / x is formed with ratioBits fraction bits (0 to
// 30). x = 0 gives +90 or -90 degrees by the sign of y.
int32_t fixedAtan2(int32_t y, int32_t x, int ratioBits, int resultBits);

inline int32_t fixedSinDeg(int32_t angle) { return fixedSin(angle, 16, 16); }
inline int32_t fixedCosDeg(int32_t angle) { return fixedCos(angle, 16, 16); }
inline int32_t fixedAtan2Deg(int32_t y, int32_t x) { return fixedAtan2(y, x, 16, 16); }

}  // namespace tuvo
