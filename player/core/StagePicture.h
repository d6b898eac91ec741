// The stage's picture drawn in software: the display list painted through
// the render pass into a memory surface of the stage's size.
#pragma once

#include <cstdint>

namespace tuvo {

class DisplayList;
struct PixelFrame;

// Anti-aliasing factor of the software stage: device pixels per stage pixel
// along each axis.
constexpr int32_t kSoftwareStageAntiAlias = 4;

// Maps the stage one to one onto the picture's pixels (twips to device
// pixels at the anti-aliasing factor); a stage with no layout of its own.
void setSoftwareStageLayout(DisplayList* list);

// Paints the whole stage into out (width x height pixels, 0xAARRGGBB, not
// premultiplied). False when the surface cannot be made; out is then the
// background alone.
bool paintStagePicture(DisplayList* list, int32_t width, int32_t height, PixelFrame& out);

}  // namespace tuvo
