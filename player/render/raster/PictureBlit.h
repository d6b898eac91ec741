// Pixels copied straight onto a software target: a cached picture placed at
// whole device pixels with nothing that changes its colours, where running
// it through the bitmap fill would only lay each texel over its span pixel.
#pragma once

#include <cstdint>

namespace tuvo {

class RasterContext;

// How the copied pixels meet those under them: Replace writes them (an
// opaque picture), Over lays each premultiplied pixel over the target's as
// the rasterizer's compositor does (src + (dst * (256 - src alpha) >> 8)
// per channel), so the target ends as a bitmap fill would leave it.
enum class CopyBlend : uint8_t { Replace, Over };

// Copies the `width` x `height` premultiplied A R G B words at `source`
// (rows `sourceStride` words apart) onto the 32-bit target of `context`
// with their top-left corner at device pixel (x, y); what falls outside
// the context's clip (in pixels) is left out. False when the context has
// no 32-bit pixels to write (a GPU target, a 16-bit one, none attached).
bool copyPixelsToSurface(RasterContext& context, const uint32_t* source, int32_t sourceStride, int32_t x, int32_t y,
                         int32_t width, int32_t height, CopyBlend blend);

}  // namespace tuvo
