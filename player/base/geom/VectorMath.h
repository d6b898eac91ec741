// Integer vector functions: quick and table-approximated lengths, distances,
// angles between points in 16.16 degrees and rescaling a vector to a length.
#pragma once

#include <cstdint>

#include "player/base/geom/SPOINT.h"

namespace tuvo {

// |x| + |y| - min(|x|, |y|) / 2, in unsigned 32-bit arithmetic.
int32_t quickVectorLength(int32_t x, int32_t y);
inline int32_t quickVectorLength(SPOINT v) { return quickVectorLength(v.x, v.y); }

// The length from a 66-entry table of sqrt(1 + r^2) over the ratio r of the
// shorter to the longer component, interpolated: within about 1/4000.
int32_t approxVectorLength(int32_t x, int32_t y);
inline int32_t approxVectorLength(SPOINT v) { return approxVectorLength(v.x, v.y); }

int32_t quickDistance(SPOINT p, SPOINT q);
int32_t approxDistance(SPOINT p, SPOINT q);

// The direction from one point to another in 16.16 degrees.
int32_t pointAngle(SPOINT from, SPOINT to);

// The point at a distance and a 16.16-degree angle from a centre.
SPOINT pointAtAngle(int32_t distance, int32_t angle, SPOINT centre);

// Rescales a vector in place to the given length; a zero vector stays.
void setVectorLength(SPOINT& v, int32_t length);

// How much the blur of a filter quality (passes) widens: a table for 0 to 10,
// half the quality above (negative qualities count as large ones).
float blurQualityFactor(int32_t quality);

}  // namespace tuvo
