#pragma once

#include <cstdint>

namespace tuvo {

// The vocabulary of fill and line styles that the software and GPU renderers
// share, in the numbering movies store, so that a style read from a shape
// record means the same to both.

// How a gradient maps a point to a ratio. A focal gradient is a radial one
// whose centre of ratio 0 is moved along its x axis.
enum GradientType : uint8_t {
  kGradientLinear = 0,
  kGradientRadial = 1,
  kGradientFocal = 2,
};

// What a gradient paints past its last ratio (bits 6-7 of a gradient's
// header byte).
enum GradientSpread : uint8_t {
  kSpreadPad = 0,
  kSpreadReflect = 1,
  kSpreadRepeat = 2,
};

// How the segments of a stroke meet (bits 4-5 of a line style's flags);
// 3 is reserved and joins nothing.
enum LineJoin : uint8_t {
  kJoinRound = 0,
  kJoinBevel = 1,
  kJoinMiter = 2,
};

// How an open stroke ends (bits 6-7 of a line style's flags for its start,
// bits 8-9 for its end).
enum LineCap : uint8_t {
  kCapRound = 0,
  kCapNone = 1,
  kCapSquare = 2,
};

} // namespace tuvo
