// The display's side of Stage3D: its layer slots and how layers are drawn
// under the 2D frame with the blit programs.
#include <cmath>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlStageHost.h"
#include "player/render/gl/Stage3DLayer.h"

namespace tuvo {

// There is one slot. Other indexes are accepted and ignored, and null empties the slot. The layer
// is only borrowed: the display doesn't delete it.
bool GlDisplaySurface::setStage3DLayer(Stage3DLayer* layer, int32_t index) {
    if (index != 0)
        return true;
    stage3DSlot_ = layer;
    stage3DSlotCount_ = layer ? 1 : 0;
    return true;
}

void GlDisplaySurface::registerStage3DDeviceLayer(Stage3DLayer* layer) {
    // Counts only when the place was free, so replacing one device layer by another leaves the
    // count as it was.
    if (!stage3DDeviceLayer_)
        ++stage3DDeviceLayerCount_;
    stage3DDeviceLayer_ = layer;
}

void GlDisplaySurface::unregisterStage3DDeviceLayer(Stage3DLayer* layer) {
    // A layer that was already replaced must not remove its successor: if A is registered, then B,
    // a late unregister of A does nothing.
    if (stage3DDeviceLayer_ != layer)
        return;
    stage3DDeviceLayer_ = nullptr;
    --stage3DDeviceLayerCount_;
}

bool GlDisplaySurface::stage3DNeedsPresent() const {
    // A filled slot answers alone; the device layer is asked only when the slot is empty.
    if (stage3DSlot_)
        return stage3DSlot_->needsPresent != 0;
    return stage3DDeviceLayer_ && !stage3DDeviceLayer_->isDisposed() && stage3DDeviceLayer_->needsPresent != 0;
}

bool GlDisplaySurface::hasStage3DLayersToComposite() const {
    return stage3DSlot_ || (stage3DDeviceLayer_ && !stage3DOwnsScreen_);
}

void GlDisplaySurface::invalidateStage3D() {
    if (!hasGpuRenderer() || !stageHost_)
        return;
    // The host can limit slot invalidation to full screen. The device layer below is not bound by
    // that.
    if (stage3DSlot_ && (!stageHost_->stage3DInvalidatesOnlyInFullScreen() || stageHost_->isFullScreen()))
        stageHost_->invalidateStageRect(stage3DSlot_->destination);
    if (!stage3DDeviceLayer_ || stage3DDeviceLayer_->isDisposed())
        return;
    // Scaled outwards so that no partly covered pixel is left out.
    SRECT v = stage3DDeviceLayer_->deviceViewport();
    float scale = stageHost_->stagePixelScale();
    // With a scale of 1.5, a viewport from 10 to 101 becomes 15 to 152, since 151.5 is rounded up.
    // SRECT lists both x edges before the y edges.
    SRECT r{static_cast<int32_t>(std::floor(static_cast<float>(v.xmin) * scale)),
            static_cast<int32_t>(std::ceil(static_cast<float>(v.xmax) * scale)),
            static_cast<int32_t>(std::floor(static_cast<float>(v.ymin) * scale)),
            static_cast<int32_t>(std::ceil(static_cast<float>(v.ymax) * scale))};
    if (r.xmin > r.xmax || r.ymin > r.ymax)
        r = SRECT::empty();
    stageHost_->invalidateStageRect(r);
}

// Draws the slot first, so the device layer lands on top where they overlap. The result tells
// whether at least one layer has supplied a picture.
bool GlDisplaySurface::drawStage3DLayers() {
    bool drawn = false;
    if (stage3DSlot_)
        drawn = drawStage3DLayer(stage3DSlot_);
    // For a layer that must be composited, the draw call stands before the "or"; the other way
    // round, a drawn slot layer would short-circuit it and the device layer would be missing.
    if (stage3DDeviceLayer_ && !stage3DDeviceLayer_->isDisposed()) {
        // A target that renders into the window has drawn its frame there.
        if (stage3DDeviceLayer_->rendersDirectly())
            drawn = true;
        else
            drawn = drawStage3DLayer(stage3DDeviceLayer_) || drawn;
    }
    return drawn;
}

// Copies the layer's source rectangle to its destination as one textured quad. It returns false
// before any drawing when the layer can't be bound, and each successful bind is matched by the
// unbind below.
bool GlDisplaySurface::drawStage3DLayer(Stage3DLayer* layer) {
    if (!layer || !blitResource_ || !layer->bindForSampling())
        return false;
    float texel[2];
    layer->texelSize(texel);
    const SRECT& d = layer->destination;
    const SRECT& s = layer->source;
    // Source pixels become texture coordinates: with a texel size of 1/256, an edge at 128 gives
    // 0.5.
    float u0 = static_cast<float>(s.xmin) * texel[0], u1 = static_cast<float>(s.xmax) * texel[0];
    float v0 = static_cast<float>(s.ymin) * texel[1], v1 = static_cast<float>(s.ymax) * texel[1];
    const BlitVertex quad[4] = {
        {static_cast<float>(d.xmin), static_cast<float>(d.ymin), u0, v0},
        {static_cast<float>(d.xmax), static_cast<float>(d.ymin), u1, v0},
        {static_cast<float>(d.xmin), static_cast<float>(d.ymax), u0, v1},
        {static_cast<float>(d.xmax), static_cast<float>(d.ymax), u1, v1},
    };
    // Window pixels with the top row first.
    const float proj[4] = {2.0f / static_cast<float>(width_), -2.0f / static_cast<float>(height_), -1.0f, 1.0f};
    // The layer replaces the pixels beneath it, so neither a leftover clip nor blending may apply.
    setScissor(nullptr);
    glDisable(GL_BLEND);
    blitResource_->set.drawQuad(proj, quad, layer->colorRecord, 0, layer->programType(), layer->lumaOffset);
    layer->unbindForSampling();
    // Leaves unit 0 active and empty, so later drawing doesn't sample the layer's texture by
    // accident.
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return true;
}

}  // namespace tuvo
