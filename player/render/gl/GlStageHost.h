// What the GL displays need of the stage host that shows them: its player,
// the platform window's GL-context factory, and the stage's colour, render
// mode and quality. The player core's stage host implements it.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class GlContextBase;
class GpuPlayerLink;

class GlStageHost {
public:
    virtual ~GlStageHost() = default;

    virtual GpuPlayerLink* gpuPlayer() = 0;
    // The platform window's GL-context slot: a new, uninitialised context,
    // or null.
    virtual GlContextBase* createGlContext() = 0;
    virtual bool hasStage() const = 0;
    // The stage's background colour, 0xRRGGBB.
    virtual uint32_t stageBackgroundColor() const = 0;
    // The host's render mode; mode 5 makes clears transparent.
    virtual int32_t renderMode() const = 0;
    // The stage quality (0 low, 1 medium, 2 high, 3 and above best and the
    // sampled qualities).
    virtual int32_t stageQuality() const = 0;

    // Full screen, as the displays' viewport sees it: whether the stage fills
    // the screen, the screen's size in device pixels, and the part of the
    // stage shown there (empty: all of it).
    virtual bool isFullScreen() const { return false; }
    virtual void screenPixelSize(int32_t* width, int32_t* height) const { *width = *height = 0; }
    virtual SRECT fullScreenSourceRect() const { return SRECT::empty(); }

    // What a display needs to have its Stage3D areas drawn again: marks a
    // rectangle of the stage (pixels) dirty in the stage's display list;
    // whether the platform redraws a slot layer's area only in full screen;
    // the stage's pixel scale (device pixels per stage pixel).
    virtual void invalidateStageRect(const SRECT& rect) { (void)rect; }
    virtual bool stage3DInvalidatesOnlyInFullScreen() const { return false; }
    virtual float stagePixelScale() const { return 1.0f; }
};

// The render mode whose clears leave the stage transparent.
constexpr int32_t kRenderModeTransparent = 5;

}  // namespace tuvo
