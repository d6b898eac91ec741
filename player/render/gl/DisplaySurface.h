// The display a stage draws into: the GL displays of this folder (window and
// off-screen) and the software screen. The display list holds one per stage
// and talks to it through these operations; every display owns the lock over
// its GL state.
#pragma once

#include <cstdint>
#include <string>

#include "player/base/PixelCache.h"
#include "player/base/geom/SRECT.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/gl/SurfaceRenderLock.h"

namespace tuvo {

class PaintDevice;
struct StageFrame;
class GlStageHost;
class PixelSurface;
class TelemetrySink;
class VideoSurfaceRing;

// Display kinds.
enum DisplayKind : int32_t {
    kDisplayOffscreenGl = 1,  // the software rasterizer's frames composited through GL
    kDisplayWindowGl = 2,     // the GPU renderer draws into the window
    kDisplaySoftwareScreen = 3,
};

// Colour-space codes of video as StageVideo reports them (0 BT.601, 1 BT.709,
// 2 SMPTE 240M, 3 FCC, 5 unknown, 6 RGB); the full-range form of a space
// adds 16.
enum ColorSpaceCode : int32_t {
    kColorSpaceUnknown = 5,
    kColorSpaceRgb = 6,
    kColorSpaceFullRange = 16,
};

// The code of a video stream's colour matrix (0 to 3; anything else is
// unknown, never full range).
int32_t colorSpaceCode(int32_t matrix, bool fullRange);

// The resize flags of a display: whether its next size check reports a
// mismatch whatever the sizes, and whether a resize is refused (the host then
// makes the display again).
enum class SizeCheck : uint8_t { Compare, ForceMismatch };
enum class SurfaceResize : uint8_t { Allowed, Blocked };

class DisplaySurface : public PixelSurfaceFactory {
public:
    explicit DisplaySurface(GlStageHost* host) : stageHost_(host), renderLock_(this) {}
    virtual ~DisplaySurface() = default;
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;

    virtual int32_t kind() const = 0;
    // The pixel memory the display list paints into on the software path;
    // null for a display the GPU renderer draws.
    virtual PixelSurface* backBuffer() { return nullptr; }
    // Whether the display must be rebuilt for the stage's size: always
    // after setResizeFlags asked for it, else when the back buffer's size
    // differs.
    virtual bool checkSize(int32_t width, int32_t height);
    // Rebuilds the back buffer for a new size; false means the host must
    // drop the display and make another.
    virtual bool resize(int32_t width, int32_t height) { return false; }
    // Whether the software painter erases a frame's dirty area to colour 0
    // when the frame has no background colour to fill it with.
    virtual bool clearsBeforePaint() { return true; }
    // Asked before the display list renders its dirty rectangles; false
    // skips this frame (the list keeps its whole area dirty).
    virtual bool beginRender(int32_t antiAliasFactor) { return true; }
    virtual void endRender() {}
    // A display the GPU renderer draws paints the stage with a device of
    // its own: the render pass begins a frame over its dirty rectangles
    // (device pixels), walks the tree through the device it is given and
    // ends the frame, in place of painting a back buffer. beginStagePaint
    // gives null when nothing can be drawn (then no endStagePaint).
    virtual bool drawsStageOnGpu() const { return false; }
    // A player reset: the GPU renderer that draws this display (when one
    // does) lets go of what it keeps for the content that goes (programs,
    // gradient ramps, textures, shape meshes, pooled targets) and starts
    // again from the layer's GL defaults with an empty state record; it
    // builds what the next content needs on demand.
    virtual void resetGpuRenderer() {}
    virtual PaintDevice* beginStagePaint(const StageFrame& /*frame*/, const SRECT* /*rects*/, int32_t /*count*/) {
        return nullptr;
    }
    virtual void endStagePaint() {}
    // Called after each software-painted rectangle (device pixels, clipped
    // to the back buffer).
    virtual void presentRect(const SRECT& rect) {}
    // The host brackets a present with these; false skips the present.
    virtual bool beginDraw() { return true; }
    virtual void endDraw() {}
    virtual void present() = 0;
    // A software-readable copy of the shown pixels (the rectangle, or all
    // of them when null); null when the display cannot give one. The
    // caller owns it.
    virtual PixelSurface* snapshot(const SRECT* rect) { return nullptr; }
    // StageVideo planes the display offers (0: video is drawn in software).
    virtual int32_t stageVideoCount() { return 0; }
    // A video surface for the stage (decoded frames handed over by a decoder
    // thread, drawn or converted by the display); the caller owns it and
    // deletes it on the main thread before the display goes. Null on a
    // display without GL.
    virtual VideoSurfaceRing* createVideoSurface() { return nullptr; }
    // A pixel surface whose pixels are decoded video planes (flags must
    // hold kSurfaceVideoPlanes, the size must not be empty), registered
    // with the display's GPU resources, its planes and textures made; the
    // caller owns it. Null on failure and on a display without GL.
    virtual PixelSurface* createVideoPixelSurface(int32_t width, int32_t height, uint32_t flags) { return nullptr; }
    // The render mode the display was made for; setRenderMode switches in
    // place, false making the host build a new display.
    virtual int32_t renderMode() { return 1; }
    virtual bool setRenderMode(int32_t mode) { return false; }
    // Enumerates the colour spaces the display can show: true and the code
    // for indexes 0 to 8, false past the end (out unchanged).
    virtual bool colorSpaceAt(int32_t index, int32_t* code);

    // The source and destination rectangles (device pixels) of the stage on
    // the screen, and the letterbox bars around the destination (room for
    // two; may be null) when a full-screen source rectangle is shown at the
    // screen's aspect. size (may be null) receives the screen size.
    // Returns the number of bars written.
    int32_t getViewport(SRECT* source, SRECT* dest, SRECT* bars, int32_t* size);

    // What the next paint into a GPU-backed pixel surface draws: the
    // target, the anti-alias factor, and the clip (none when null).
    void setPaintInfo(void* target, int32_t antiAliasFactor, const SRECT* clip);
    void* paintTarget() const { return paintTarget_; }
    int32_t paintAntiAliasFactor() const { return paintAntiAliasFactor_; }
    const SRECT* paintClip() const { return paintHasClip_ ? &paintClip_ : nullptr; }
    // After a good resize the host clears both; when the GPU side must be
    // rebuilt (a lost context) it sets both, so that the next display check
    // resizes and re-creates.
    void setResizeFlags(SizeCheck check, SurfaceResize resize) {
        forceSizeMismatch_ = check == SizeCheck::ForceMismatch ? 1 : 0;
        resizeBlocked_ = resize == SurfaceResize::Blocked ? 1 : 0;
    }
    // Counts the back buffer's pixel memory in counts (a player's
    // PixelCache::heldMemory), at its size now; the count goes with the
    // display.
    void countMemoryIn(const std::shared_ptr<PixelMemoryCounts>& counts);
    // The display's surfaces: none unless it makes some.
    PixelSurface* createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override {
        return nullptr;
    }
    // A line naming the GPU ("OpenGLES2," then renderer and version); false
    // when the context could not be made current.
    virtual bool describeGpu(std::string* out) { return false; }
    virtual int32_t maxTextureSize() { return 0; }

    GlStageHost* stageHost() const { return stageHost_; }
    // The telemetry session of the host's player (null: none); a present
    // is the span ".rend.screen" there.
    TelemetrySink* telemetry() const;
    // The render lock; the GL side reaches it as the lock over the GL state.
    SurfaceRenderLock& renderLock() { return renderLock_; }
    GlStateLock& stateLock() { return renderLock_; }
    float scale() const { return scale_; }
    void setForceSizeMismatch(bool force) { forceSizeMismatch_ = force ? 1 : 0; }

protected:
    GlStageHost* stageHost_;
    float scale_ = -1.0f;
    SurfaceRenderLock renderLock_;
    uint8_t resizeBlocked_ = 0;
    uint8_t forceSizeMismatch_ = 0;
    void* paintTarget_ = nullptr;
    SRECT paintClip_ = SRECT::empty();
    int32_t paintAntiAliasFactor_ = 1;
    bool paintHasClip_ = false;

private:
    CountedPixelMemory memory_{kPixelCacheDisplay};
};

}  // namespace tuvo
