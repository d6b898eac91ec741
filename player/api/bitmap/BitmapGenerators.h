// The BitmapData operations that make pixels from a pseudo-random sequence:
// the dissolve of pixelDissolve and the gradient noise of perlinNoise.
// Rectangles are pixels {xmin, xmax, ymin, ymax}; pixels are stored
// (premultiplied) words.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class BitmapDataCore;

// Copies `count` pixels of the source area (or, when source and dest are
// one bitmap, writes storedFill over them) into dest at the point, in the
// order of a maximal-length shift-register sequence started at `seed` (0
// starts at the sequence's own mask); the area's first pixel is written
// first whatever the count. Returns the sequence's next state, the seed of
// a following call; the seed unchanged when nothing could be written.
int32_t dissolvePixels(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                       int32_t pointY, int32_t seed, uint32_t count, uint32_t storedFill);

// The options of perlinNoise. Channel bits: red 1, green 2, blue 4, alpha 8.
struct PerlinOptions {
    double baseX = 0;
    double baseY = 0;
    uint32_t octaves = 0;  // at most 255
    int32_t seed = 0;
    bool stitch = false;
    bool fractal = false;
    uint32_t channels = 7;
    bool grey = false;
    // octaves entries each (null: all 0).
    const double* offsetX = nullptr;
    const double* offsetY = nullptr;
};

// Fills the whole bitmap with Perlin's gradient noise, summed over the
// octaves (each doubling the frequency and halving the amplitude). False
// when the bitmap has no pixels.
bool perlinNoise(BitmapDataCore& core, const PerlinOptions& options);

}  // namespace tuvo
