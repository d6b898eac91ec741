/*
 * Lets the GPU renderer draw into a texture surface, and copies a rectangle of another texture
 * into that surface by the same route. The target's begin stores the render kind, activate passes
 * it to the surface, and end closes the render, so begin has to come before activate. drawRect
 * runs this sequence itself: it wraps the raw texture name as a quad source, pushes the target,
 * draws one quad, and pops the target before ending it.
 */
#include "player/render/gpu/RenderablePixelSurface.h"

#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

namespace {

// A GL texture of a given size as a source of the renderer's quads.
class RawTextureSource final : public GpuTextureSource {
public:
    RawTextureSource(uint32_t name, int32_t width, int32_t height) : name_(name), width_(width), height_(height) {}
    bool bind(GpuRenderer*, int32_t unit, int32_t, int32_t mode) override {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, name_);
        // The filter is state of the texture object and not of the unit, so each bind sets it
        // again for the mode asked for.
        GLint filter = mode == kFilterLinear ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        return true;
    }
    void unbind(GpuRenderer*, int32_t unit) override {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    // The name is borrowed from the caller, so nothing is deleted here.
    void release(GpuRenderer*, GlNameRelease) override {}
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    uint32_t sourceFlags() const override { return kSourceTranslucent; }

private:
    uint32_t name_;
    int32_t width_;
    int32_t height_;
};

}  // namespace

RenderablePixelSurface::RenderablePixelSurface(GlDisplaySurface* display, GpuRenderer* renderer, int32_t width,
                                               int32_t height, uint32_t flags)
    : GlTexturePixelSurface(display, width, height, flags), renderer_(renderer) {}

RenderablePixelSurface::~RenderablePixelSurface() = default;

bool RenderablePixelSurface::Target::begin(GpuRenderer* renderer, uint8_t flag) {
    kind_ = flag;
    return GpuTarget::begin(renderer, flag);
}

bool RenderablePixelSurface::Target::activate(GpuRenderer* renderer) {
    if (!surface_->beginRenderInto(kind_))
        return false;
    return GpuTarget::activate(renderer);
}

bool RenderablePixelSurface::Target::end() {
    SRECT top = topClip();
    surface_->endRenderInto(clipRects.empty() ? nullptr : &top);
    return true;
}

bool RenderablePixelSurface::drawRect(uint32_t texture, int32_t textureWidth, int32_t textureHeight,
                                      const SRECT& source, const SRECT& destination) {
    if (!renderer_ || !texture || textureWidth <= 0 || textureHeight <= 0)
        return false;
    RawTextureSource raw(texture, textureWidth, textureHeight);
    // The renderer's flipped quads take their source rows from the top of
    // the texture.
    SRECT from = source;
    // With a texture height of 100, source rows 10 to 30 become rows 70 to 90; the columns stay as
    // they are.
    if (renderer_->isFlipped())
        from = {source.xmin, source.xmax, textureHeight - source.ymax, textureHeight - source.ymin};
    target_.begin(renderer_, kRenderTargetCopy);
    if (!renderer_->pushTarget(&target_))
        return false;
    renderer_->pushScissor(destination, GpuRenderer::ForceScissor::Yes);
    // A failed setup skips the draw, but the target is still popped and ended before the result is
    // returned.
    bool drawn = renderer_->beginTexturedQuad(&raw, from, destination, nullptr, kBlendNone) &&
                 renderer_->drawUnitQuad();
    renderer_->popTarget();
    target_.end();
    return drawn;
}

}  // namespace tuvo
