// Integer and float points of the geometry. Display coordinates are twips
// (1/20 pixel); device coordinates are pixels or anti-alias sub-pixels.
#pragma once

#include <cstdint>

namespace tuvo {

struct SPOINT {
    int32_t x;
    int32_t y;

    friend bool operator==(const SPOINT&, const SPOINT&) = default;
};

struct FloatPoint {
    float x;
    float y;

    friend bool operator==(const FloatPoint&, const FloatPoint&) = default;
};

}  // namespace tuvo
