// A glyph list drawn on the GPU path: glyph images through the renderer's
// glyph atlases, outline glyph records as their fonts' glyph meshes.
#include <algorithm>
#include <cmath>
#include <limits>

#include "player/base/RenderState.h"
#include "player/render/gpu/GlyphAtlasManager.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/text/FontGlyphShapes.h"
#include "player/text/GlyphFillData.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {

namespace {

// The record's matrix (mesh units to twips) after the node's (twips to
// world units), in the float form the mesh draw takes; false when it
// flattens the glyph or leaves the world's range.
bool worldMatrix(const SMATRIX& node, const GpuGlyphRecord& r, SMATRIX& out) {
    double na = node.getA(), nb = node.getB(), nc = node.getC(), nd = node.getD();
    double a = na * r.a + nc * r.b, b = nb * r.a + nd * r.b;
    double c = na * r.c + nc * r.d, d = nb * r.c + nd * r.d;
    double tx = na * r.tx + nc * r.ty + node.tx, ty = nb * r.tx + nd * r.ty + node.ty;
    constexpr double kLimit = double(std::numeric_limits<int32_t>::max() / 2);
    if (!std::isfinite(a * d - b * c) || a * d - b * c == 0 || !(std::fabs(tx) < kLimit) || !(std::fabs(ty) < kLimit))
        return false;
    out.mode = kMatrixFloat;
    out.setFloats(float(a), float(b), float(c), float(d));
    out.tx = int32_t(std::lround(tx));
    out.ty = int32_t(std::lround(ty));
    return true;
}

}  // namespace

void GlyphFillData::drawOnGpu(GpuRenderer* renderer, const RenderState& state, const GpuPaint* override) {
    if (!renderer)
        return;
    if (!own_.empty()) {
        GlyphAtlasManager* atlases = renderer->glyphAtlas();
        for (DeferredGlyph& g : own_) {
            if (g.state != 1 && !g.image && render_) {
                lock();
                if (!g.image)
                    render_(renderContext_, g);
                unlock();
            }
            if (!g.image || g.image->width == 0 || g.image->height == 0)
                continue;
            // Quads take straight colours; the list holds premultiplied ones.
            uint32_t a = g.color >> 24;
            auto straight = [a](uint32_t v) { return a ? std::min<uint32_t>(255, (v * 255 + a / 2) / a) : 0; };
            uint32_t color = a << 24 | straight(g.color >> 16 & 0xff) << 16 | straight(g.color >> 8 & 0xff) << 8 |
                             straight(g.color & 0xff);
            GlyphQuad quad{g.x, g.x + int32_t(g.image->width), g.top, g.top + int32_t(g.image->height)};
            atlases->addGlyph(g.image, quad, color);
        }
        atlases->flush();
    }
    RenderState at = state;
    for (const GpuGlyphRecord& r : gpu_) {
        if ((!r.font && !r.mesh) || (r.color >> 24) == 0)
            continue;
        VectorMesh* shape = r.mesh ? r.mesh : FontGlyphShapes::shapeOf(*r.font, r.glyph);
        if (!shape || !worldMatrix(state.matrix, r, at.matrix))
            continue;
        auto* paint = static_cast<SolidColorPaint*>(shape->fillStyle(1));
        if (!paint)
            continue;
        paint->setColor(r.color);
        shape->draw(renderer, at, nullptr, override);
    }
}

}  // namespace tuvo
