// Batches of coloured triangles: what joins one, and how it is drawn.
#include <cstring>

#include "player/base/RenderState.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

// Merges successive triangle draws that share a texture source, blend mode and texel use into one
// indexed draw. batchTriangles copies each mesh into batch_, first sending what is pending when
// the new mesh cannot join it; flushBatch then draws the whole through the vertex-colour paint.
// batchTriangles does not test the frame, mask, stencil or layer state itself, so that check rests
// with canBatch and its callers.
bool GpuRenderer::canBatch(const RenderState& state) const {
    return inFrame_ && state.layers.count == 0 && state.blendMode <= kBlendLayer && !writingMask_ &&
           stencilMode_ == kStencilNone && !in3DLayer_;
}

bool GpuRenderer::batchTriangles(GpuTextureSource* source, const float* positions, const float* texCoords,
                                 const uint32_t* colors, uint32_t color, const uint16_t* indices,
                                 int32_t vertexCount, int32_t indexCount, TexelColor texel) {
    // A mesh over the limit would not fit even an empty batch, so it is refused before the pending
    // one is touched.
    if (vertexCount <= 0 || indexCount <= 0 || static_cast<uint32_t>(vertexCount) > TriangleBatch::kMaxVertices)
        return false;
    bool whole = texel == TexelColor::Whole;
    // This must come before the assignments below, because flushBatch draws with the source and
    // modes stored in the batch.
    if (!batch_.empty() && (batch_.source != source || batch_.blendMode != blendMode_ || batch_.wholeTexels != whole ||
                            batch_.vertexCount() + static_cast<uint32_t>(vertexCount) > TriangleBatch::kMaxVertices))
        flushBatch();
    batch_.source = source;
    batch_.blendMode = blendMode_;
    batch_.wholeTexels = whole;
    // Read before the new vertices are appended: with 4 vertices pending, a mesh's index 2 is
    // stored as 6.
    uint32_t base = batch_.vertexCount();
    batch_.positions.insert(batch_.positions.end(), positions, positions + 2 * vertexCount);
    if (source) {
        if (texCoords)
            batch_.texCoords.insert(batch_.texCoords.end(), texCoords, texCoords + 2 * vertexCount);
        else
            batch_.texCoords.resize(batch_.texCoords.size() + 2 * static_cast<size_t>(vertexCount), 0.5f);
    }
    if (colors) {
        batch_.colors.insert(batch_.colors.end(), colors, colors + vertexCount);
        // One colour with alpha below 255 makes the whole batch blend, so the scan stops at the
        // first.
        for (int32_t i = 0; i < vertexCount && !batch_.translucent; ++i)
            batch_.translucent = (colors[i] >> 24) != 255;
    } else {
        batch_.colors.resize(batch_.colors.size() + static_cast<size_t>(vertexCount), color);
        batch_.translucent = batch_.translucent || (color >> 24) != 255;
    }
    // Grown once and written in place: the loop stays free of capacity
    // checks, which a shape's thousands of indices otherwise pay each.
    size_t at = batch_.indices.size();
    batch_.indices.resize(at + static_cast<size_t>(indexCount));
    uint16_t* out = batch_.indices.data() + at;
    for (int32_t i = 0; i < indexCount; ++i)
        out[i] = static_cast<uint16_t>(base + indices[i]);
    return true;
}

void GpuRenderer::flushBatch() {
    // The draw calls below may ask for a flush themselves while the batch is still full; the flag
    // ends that recursion.
    if (batch_.empty() || flushingBatch_)
        return;
    flushingBatch_ = 1;
    GpuTextureSource* source = batch_.source;
    // The renderer's mode may already belong to a later draw, so the batch's own is swapped in and
    // this one restored afterwards.
    int32_t mode = blendMode_;
    blendMode_ = batch_.blendMode;
    RenderState identity;
    // Solid colours draw without a texture; opaque ones without blending.
    BlendUse blend = !source && !batch_.translucent ? BlendUse::Opaque : BlendUse::AsMode;
    if (beginVertexColorPaint(identity, source, batch_.wholeTexels ? TexelColor::Whole : TexelColor::Alpha, blend))
        drawColoredTriangles(batch_.positions.data(), source ? batch_.texCoords.data() : nullptr,
                             batch_.colors.data(), batch_.indices.data(), static_cast<int32_t>(batch_.indices.size()));
    blendMode_ = mode;
    ++batchedDraws_;
    batch_.clear();
    flushingBatch_ = 0;
}

}  // namespace tuvo
