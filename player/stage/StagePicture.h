// The stage's picture: the display list laid out for the window (scale
// mode and alignment of the stage view) and drawn through the render pass
// into the display the stage's display choice makes: the GL displays of
// the player's EGL connection where the render mode asks for the GPU, the
// software screen otherwise or when they cannot be made. The display keeps
// its pixels between frames, so a frame draws only what changed; the
// picture is updated where the display presented, once it is asked for
// (the software screen's back buffer and a GL display that presents into
// the shell's window keep what they showed; a GL display's drawn
// rectangles are read back after a frame that drew). A frame that paints
// nothing presents nothing: the window keeps what it shows.
#pragma once

#include <cstdint>
#include <memory>

#include "player/base/PixelFrame.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayList;
class DisplaySurface;
class StageHost;
class RasterContext;
class SoftwareScreenDisplay;
class StageGlWindow;
struct RasterGlobals;
class StageRasterLink;

// Anti-aliasing factor of the software stage: device pixels per stage pixel
// along each axis.
constexpr int32_t kSoftwareStageAntiAlias = 4;

// The largest window a stage is drawn into: kMaxWindowSide pixels a side
// and kMaxWindowPixels in all (64 MiB of 32-bit pixels for the picture, as
// much again for the display's back buffer). fitWindowSize scales a larger
// size down to fit, keeping its proportions (a movie's declared stage, a
// shell's request); a side below 1 becomes 1.
constexpr int32_t kMaxWindowSide = 16383;
constexpr int64_t kMaxWindowPixels = int64_t(1) << 24;
void fitWindowSize(int32_t* width, int32_t* height);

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
    bool draw(DisplayList* list, const SRECT& movieRect, int32_t width, int32_t height, StageHost* stage = nullptr);
    // width x height pixels, 0xAARRGGBB, not premultiplied.
    const PixelFrame& picture();
    // The picture, and in *changed the area of it that frames changed since
    // the last call (all of it after a new display; empty when nothing
    // changed): a shell that shows the picture in a window shows only that.
    const PixelFrame& takeChanges(SRECT* changed);
    // The software screen, or null while a GL display shows the stage.
    SoftwareScreenDisplay* display() const;
    DisplaySurface* surface() const { return display_.get(); }

private:
    DisplaySurface* makeDisplay(DisplayList* list, int32_t width, int32_t height);
    // The back buffer's pixels of an area (clipped to the picture).
    void copyFromBackBuffer(const SRECT& area);
    // The shown pixels of an area (the whole picture when null).
    void copyFromSnapshot(const SRECT* area);

    // The window of the GL displays: it outlives the display made on it.
    std::unique_ptr<StageGlWindow> glWindow_;
    std::unique_ptr<DisplaySurface> display_;
    std::unique_ptr<StageRasterLink> link_;
    std::unique_ptr<RasterGlobals> globals_;
    std::unique_ptr<RasterContext> context_;
    PixelFrame picture_;
    // What the display presented since the picture was last read from it:
    // the software screen's, or the GL display's while it presents into a
    // window (all of it when whole).
    SRECT unread_ = SRECT::empty();
    bool unreadWhole_ = false;
    // What frames changed since takeChanges last asked (device pixels).
    SRECT changed_ = SRECT::empty();
    bool changedWhole_ = false;
};

}  // namespace tuvo
