// What the software rasterizer needs of the player and of the process: the
// player's version rules, its content-error flag, its per-thread scratch
// pools, its gradient-ramp cache and its telemetry and sampler hooks
// (RasterPlayerLink), and the process's background threads (RasterGlobals).
// The player core implements the link; the defaults serve a rasterizer used
// without a player (tests, benchmarks, tools).
#pragma once

#include <cstdint>

#include "player/render/raster/GradientRampCache.h"
#include "player/render/raster/RasterPools.h"

namespace tuvo {

class BackgroundThreadPool;
class PixelSurface;
class SurfaceGpuTarget;
struct SRECT;

class RasterPlayerLink {
public:
    virtual ~RasterPlayerLink() = default;

    // The SWF version of the running code, else of the root movie; 51 when
    // neither is known.
    virtual int32_t currentSwfVersion() const { return swfVersion; }
    // SWF 8 rules: float matrices.
    virtual bool usesSwf8Rules() const { return currentSwfVersion() >= 8; }
    // Marks the content as failed (an edge without a fill).
    virtual void raiseContentError() { contentError = true; }
    // The scratch pools of a thread index (0 the owner's thread, 1 to 15 the
    // bands'), remade for a new anti-alias factor.
    virtual RasterScratch* rasterPools(int32_t index, int32_t factor) { return scratch_.pools(index, factor); }
    virtual GradientRampCache& gradientCache() { return gradients_; }
    // A surface drawn through the GPU when the display list has no GPU
    // renderer: the display learns where the next paint goes.
    virtual void notePaintTarget(PixelSurface* surface, SurfaceGpuTarget* target, int32_t factor,
                                 const SRECT& pixelClip) {}

    // The ".rend.paintbits" telemetry span and the "[render]" profiler entry
    // of a paint.
    virtual void beginPaintScope() {}
    virtual void endPaintScope() {}
    // Run at the top of every row step of the owner's thread while sampling.
    virtual bool samplingActive() const { return false; }
    virtual void takeDueSamples() {}

    int32_t swfVersion = 51;
    bool contentError = false;

private:
    RasterScratchSet scratch_;
    GradientRampCache gradients_;
};

// The process-wide services: the pool of background threads that paint
// bands (null or disabled: the owner's thread paints alone). The player
// core's globals hold one.
struct RasterGlobals {
    BackgroundThreadPool* threadPool = nullptr;
};

}  // namespace tuvo
