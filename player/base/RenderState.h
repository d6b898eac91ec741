// What the display list hands every draw: the object's matrix, its colour
// transform, the stack of blend layers it sits in, and the blend mode of the
// draw.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"

namespace tuvo {

// The nesting of blend layers: per layer a group number and a blend mode.
struct LayerStack {
    static constexpr int kMaxLayers = 24;
    uint8_t count = 0;
    uint16_t groups[kMaxLayers] = {};
    uint8_t modes[kMaxLayers] = {};
};

struct RenderState {
    SMATRIX matrix = {kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
    SCXFORM colorTransform;
    LayerStack layers;
    uint8_t blendMode = 0;

    void copyFrom(const RenderState& source) { *this = source; }
    void reset() { *this = RenderState(); }
};

}  // namespace tuvo
