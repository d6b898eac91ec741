// The render pass of a stage on the software path: the calculation pass,
// then each dirty rectangle of the stage painted separately into a pixel
// surface through a raster context (background, then the tree), and the
// painted rectangles recorded as the screen's changed area.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayList;
class DisplaySurface;
class PixelSurface;
class RasterContext;

// One drawn frame of the list into the surface. Without a surface nothing
// is painted and the dirty region is kept for the next frame.
void renderDisplayList(DisplayList* list, RasterContext* context, PixelSurface* surface);
// One drawn frame of the list into a display's back buffer, under the
// display's render lock: only the dirty rectangles are painted, each handed
// to the display as painted. A display that refuses the frame
// (beginRender) leaves the whole stage dirty for the next one. False when
// nothing was painted.
bool renderToDisplay(DisplayList* list, RasterContext* context, DisplaySurface* display);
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
