// The render pass of a stage on the software path: the calculation pass,
// then each dirty rectangle of the stage painted separately into a pixel
// surface through a raster context (background, then the tree), and the
// painted rectangles recorded as the screen's changed area.
#pragma once

#include <cstdint>

#include "player/render/geom/SRECT.h"

namespace tuvo {

class DisplayList;
class PixelSurface;
class RasterContext;

// One drawn frame of the list into the surface. Without a surface nothing
// is painted and the dirty region is kept for the next frame.
void renderDisplayList(DisplayList* list, RasterContext* context, PixelSurface* surface);
// Paints the rectangles (device pixels) in one paint of the context: the
// surface is locked over their union, the background filled (or erased
// when the stage is transparent) and the tree added where it touches them.
// False when the surface could not be locked.
bool renderRegions(DisplayList* list, RasterContext* context, PixelSurface* surface, const SRECT* rects,
                   int32_t count);
// Notes a painted rectangle (device pixels) among the list's screen
// rectangles, clipped to the stage.
void recordScreenRect(DisplayList* list, const SRECT& rect);

}  // namespace tuvo
