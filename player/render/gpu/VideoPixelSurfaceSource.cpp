/*
 * Forwards the renderer's sampling calls to a borrowed surface, which must outlive this source;
 * with a null surface, bind fails, unbind does nothing, and size and flags read zero.
 */
#include "player/render/gpu/VideoPixelSurfaceSource.h"

#include "player/render/gl/GlVideoPixelSurface.h"
#include "player/render/gpu/GpuRenderer.h"

namespace tuvo {

bool VideoPixelSurfaceSource::bind(GpuRenderer* renderer, int32_t unit, int32_t, int32_t mode) {
    if (!surface_)
        return false;
    // Comes first because GL calls act on the current context; with a null renderer that is left
    // to the caller.
    if (renderer)
        renderer->ensureContext();
    return surface_->bind(unit, mode == kFilterLinear ? GlVideoPixelSurface::Smoothing::Linear
                                                      : GlVideoPixelSurface::Smoothing::Nearest);
}

void VideoPixelSurfaceSource::unbind(GpuRenderer*, int32_t unit) {
    if (surface_)
        surface_->unbind(unit);
}

// Padding counts: a frame 37 pixels wide in a 64-texel plane gives 64.
int32_t VideoPixelSurfaceSource::width() const { return surface_ ? surface_->planes().planeWidth(0) : 0; }
int32_t VideoPixelSurfaceSource::height() const { return surface_ ? surface_->planes().planeHeight(0) : 0; }
uint32_t VideoPixelSurfaceSource::sourceFlags() const {
    return surface_ ? surface_->textureFlags() & ~static_cast<uint32_t>(kSourceSmallerThanTexture) : 0;
}

}  // namespace tuvo
