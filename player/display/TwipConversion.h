// Script-facing pixel values to twips (20 per pixel). Scripts hand in any
// double; the product is saturated to +-1073741823 twips, and NaN becomes 0,
// before anything converts it to an integer (a plain conversion of a value
// outside the int32 range is undefined, and a wrapped one would put an
// object at the opposite end of the coordinate space).
#pragma once

#include <cmath>
#include <cstdint>

namespace tuvo {

constexpr int32_t kMaxTwips = 1073741823;

// value (twips) saturated to the range; NaN gives 0.
inline double saturateTwips(double twips) {
    if (twips != twips)
        return 0.0;
    if (twips > kMaxTwips)
        return kMaxTwips;
    if (twips < -kMaxTwips)
        return -kMaxTwips;
    return twips;
}

// pixels * 20, saturated, rounded to nearest (ties to even).
inline int32_t pixelsToTwips(double pixels) {
    return static_cast<int32_t>(std::nearbyint(saturateTwips(pixels * 20.0)));
}

// pixels * 20, saturated, truncated toward zero.
inline int32_t pixelsToTwipsTruncated(double pixels) {
    return static_cast<int32_t>(saturateTwips(pixels * 20.0));
}

}  // namespace tuvo
