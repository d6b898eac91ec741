// A colour transform from its multipliers (8.8, 256 = 1.0) and offsets, in
// the record's order, its flags brought up to date.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"

namespace tuvo::test {

inline SCXFORM transformOf(int16_t am, int16_t ao, int16_t rm = 256, int16_t ro = 0, int16_t gm = 256,
                           int16_t go = 0, int16_t bm = 256, int16_t bo = 0) {
    SCXFORM t;
    t.alphaMultiplier = am;
    t.alphaOffset = ao;
    t.redMultiplier = rm;
    t.redOffset = ro;
    t.greenMultiplier = gm;
    t.greenOffset = go;
    t.blueMultiplier = bm;
    t.blueOffset = bo;
    t.updateFlags();
    return t;
}

}  // namespace tuvo::test
