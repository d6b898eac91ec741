// The stage's picture drawn in software: the display list laid out for the
// window (scale mode and alignment of the stage view) and painted through
// the render pass into the back buffer of a software screen display. The
// display keeps its pixels between frames, so a frame paints only what
// changed; the picture is updated where the display presented.
#pragma once

#include <cstdint>
#include <memory>

#include "player/core/PixelFrame.h"
#include "player/render/geom/SRECT.h"

namespace tuvo {

class DisplayList;
class RasterContext;
class SoftwareScreenDisplay;
struct RasterGlobals;
class RasterPlayerLink;

// Anti-aliasing factor of the software stage: device pixels per stage pixel
// along each axis.
constexpr int32_t kSoftwareStageAntiAlias = 4;

// Maps the stage one to one onto the picture's pixels (twips to device
// pixels at the anti-aliasing factor); the view before any window is known.
void setSoftwareStageLayout(DisplayList* list);

class StagePicture {
public:
    StagePicture();
    ~StagePicture();
    StagePicture(const StagePicture&) = delete;
    StagePicture& operator=(const StagePicture&) = delete;

    // One frame: lays the movie's frame rectangle (twips) out in a window of
    // width x height pixels with the list's view flags, makes the display
    // (again when the size changed), paints the dirty region and presents
    // it. False when no display could be made; the picture is then the
    // background alone.
    bool draw(DisplayList* list, const SRECT& movieRect, int32_t width, int32_t height);
    // width x height pixels, 0xAARRGGBB, not premultiplied.
    const PixelFrame& picture() const { return picture_; }
    SoftwareScreenDisplay* display() const { return display_.get(); }

private:
    void copyFromBackBuffer(const SRECT& area);

    std::unique_ptr<SoftwareScreenDisplay> display_;
    std::unique_ptr<RasterPlayerLink> link_;
    std::unique_ptr<RasterGlobals> globals_;
    std::unique_ptr<RasterContext> context_;
    PixelFrame picture_;
};

}  // namespace tuvo
