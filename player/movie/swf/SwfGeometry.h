// The geometry records the SWF reader fills and the writer emits: a
// rectangle and an affine matrix in twips, in the layout the rest of the
// player shares (x pair first, then the y pair; a-d 16.16 fixed point in
// mode 0, single floats in mode 1).
#pragma once

#include <cstdint>

namespace tuvo {

struct SPOINT {
    int32_t x = 0;
    int32_t y = 0;
};

// Empty when xmin is kEmpty.
struct SRECT {
    static constexpr int32_t kEmpty = 0x7ffffff;
    int32_t xmin = 0;
    int32_t xmax = 0;
    int32_t ymin = 0;
    int32_t ymax = 0;

    bool isEmpty() const { return xmin == kEmpty; }
    void setEmpty() { xmin = xmax = ymin = ymax = kEmpty; }
    bool operator==(const SRECT&) const = default;
};

struct SMATRIX {
    int32_t a = 0x10000;
    int32_t b = 0;
    int32_t c = 0;
    int32_t d = 0x10000;
    int32_t tx = 0;
    int32_t ty = 0;
    int32_t mode = 0;  // 0: a-d are 16.16 fixed; 1: a-d hold floats

    bool operator==(const SMATRIX&) const = default;
};

}  // namespace tuvo
