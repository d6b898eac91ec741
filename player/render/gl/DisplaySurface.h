// The display a stage draws into: the GL displays of this folder (window and
// off-screen) and the software screen. The display list holds one per stage
// and talks to it through these operations; every display owns the lock over
// its GL state.
#pragma once

#include <cstdint>
#include <string>

#include "player/render/gl/GlStateLock.h"

namespace tuvo {

class GlStageHost;
class PixelSurface;

// Display kinds.
enum DisplayKind : int32_t {
    kDisplayOffscreenGl = 1,  // the software rasterizer's frames composited through GL
    kDisplayWindowGl = 2,     // the GPU renderer draws into the window
    kDisplaySoftwareScreen = 3,
};

class DisplaySurface {
public:
    explicit DisplaySurface(GlStageHost* host) : stageHost_(host) {}
    virtual ~DisplaySurface() = default;
    DisplaySurface(const DisplaySurface&) = delete;
    DisplaySurface& operator=(const DisplaySurface&) = delete;

    virtual int32_t kind() const = 0;
    // Whether the display must be rebuilt for the stage's size.
    virtual bool checkSize(int32_t width, int32_t height) { return forceSizeMismatch_ != 0; }
    virtual void present() = 0;
    virtual bool retainedBacking() const { return false; }
    virtual void setRetainedBacking(bool retained) {}
    virtual PixelSurface* createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) {
        return nullptr;
    }
    // A line naming the GPU ("OpenGLES2," then renderer and version); false
    // when the context could not be made current.
    virtual bool describeGpu(std::string* out) { return false; }
    virtual int32_t maxTextureSize() { return 0; }

    GlStageHost* stageHost() const { return stageHost_; }
    GlStateLock& stateLock() { return stateLock_; }
    float scale() const { return scale_; }
    void setForceSizeMismatch(bool force) { forceSizeMismatch_ = force ? 1 : 0; }

protected:
    GlStageHost* stageHost_;
    float scale_ = -1.0f;
    GlStateLock stateLock_;
    uint8_t resizeBlocked_ = 0;
    uint8_t forceSizeMismatch_ = 0;
};

}  // namespace tuvo
