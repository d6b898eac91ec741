/*
 * Passes the calls of a drawing target and of a texture source on to one GlRenderTarget. Drawing
 * goes through begin(), activate() and end(); end() resolves the image that bind() then offers for
 * sampling.
 */
#include "player/render/gpu/OffscreenTarget.h"

#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"

namespace tuvo {

bool OffscreenTarget::begin(GpuRenderer* renderer, uint8_t flag) {
    renderTarget_.setDepthOnRequest(flag);
    return GpuTarget::begin(renderer, flag);
}

bool OffscreenTarget::activate(GpuRenderer* renderer) {
    if (!renderTarget_.bindForDrawing(GlRenderTarget::ViewportMode::Set))
        return false;
    return GpuTarget::activate(renderer);
}

bool OffscreenTarget::end() {
    // Without a clip rectangle the resolve gets null instead of an area.
    if (clipRects.empty())
        return renderTarget_.resolve(nullptr);
    SRECT r = clipRects[clipRects.size() - 1];
    return renderTarget_.resolve(&r);
}

bool OffscreenTarget::bind(GpuRenderer*, int32_t unit, int32_t, int32_t mode) {
    // Modes other than kFilterLinear sample nearest.
    return renderTarget_.bindResultTexture(unit, mode == kFilterLinear ? GlRenderTarget::FilterMode::Linear
                                                                        : GlRenderTarget::FilterMode::Nearest);
}

void OffscreenTarget::unbind(GpuRenderer*, int32_t unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
}

void OffscreenTarget::release(GpuRenderer*, GlNameRelease names) {
    // Any other value leaves the GL objects alone.
    if (names == GlNameRelease::Delete)
        renderTarget_.releaseGlObjects();
}

}  // namespace tuvo
