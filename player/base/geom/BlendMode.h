#pragma once

#include <cstdint>

namespace tuvo {

// Blend modes of display objects and layers, in the numbering that movies
// store and the display list keeps; the software and GPU renderers both take
// these values. None, normal and layer composite a pixel alike (layer only
// groups an object's children first); values above 15 composite as normal.
enum BlendMode : uint8_t {
  kBlendNone = 0,
  kBlendNormal = 1,
  kBlendLayer = 2,
  kBlendMultiply = 3,
  kBlendScreen = 4,
  kBlendLighten = 5,
  kBlendDarken = 6,
  kBlendDifference = 7,
  kBlendAdd = 8,
  kBlendSubtract = 9,
  kBlendInvert = 10,
  kBlendAlpha = 11,
  kBlendErase = 12,
  kBlendOverlay = 13,
  kBlendHardlight = 14,
  kBlendShader = 15,
};

} // namespace tuvo
