// Drawing a vector mesh for one placement: the flattening tolerance from
// the draw matrix, re-flattening when the zoom moved by more than a factor
// of four, then every fill region from the triangles of its trapezoid
// chains (or, for a region the sweep gave up, by stencil-then-cover: the
// stencil counts the winding of the region's fans, so any outline fills by
// its rule) and every stroke set as hairlines or extruded triangles.
#include <algorithm>
#include <cmath>

#include "player/base/RenderState.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuVertexBuffer.h"
#include "player/render/gpu/ProgramKey.h"
#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

bool strokeScale9Mapping(const VectorMesh& mesh, const StrokeSet& set, float halfWidth, const SMATRIX& matrix,
                         const Scale9Grid& grid, SMATRIX& out) {
    if (set.edges.empty())
        return false;
    SRECT box = SRECT::empty();
    for (uint32_t index : set.edges) {
        const MeshEdge& e = mesh.edges()[index];
        box.includePoint({e.x0, e.y0});
        box.includePoint({e.x1, e.y1});
    }
    SRECT placed = matrix.transformRect(box);
    SRECT stretched = SRECT::empty();
    for (SPOINT corner : {SPOINT{box.xmin, box.ymin}, SPOINT{box.xmax, box.ymin}, SPOINT{box.xmin, box.ymax},
                          SPOINT{box.xmax, box.ymax}})
        stretched.includePoint(grid.mapPoint(corner));
    // Widened by half the line so that a straight line's box has an extent.
    int32_t half = std::max(1, static_cast<int32_t>(std::ceil(halfWidth)));
    for (SRECT* r : {&placed, &stretched}) {
        r->xmin -= half, r->ymin -= half;
        r->xmax += half, r->ymax += half;
    }
    out.setRectToRect(stretched, placed, PlayerRules::Swf8);
    return true;
}

bool fillScale9Mapping(const MeshChunks& triangles, const SMATRIX& matrix, const Scale9Grid& grid, SMATRIX& out) {
    bool any = false;
    float lo[2] = {0, 0}, hi[2] = {0, 0};
    for (const MeshChunk& c : triangles.chunks())
        for (size_t i = 0; i + 1 < c.positions.size(); i += 2) {
            for (int k = 0; k < 2; ++k) {
                float v = c.positions[i + size_t(k)];
                lo[k] = any ? std::min(lo[k], v) : v;
                hi[k] = any ? std::max(hi[k], v) : v;
            }
            any = true;
        }
    if (!any)
        return false;
    SRECT box{static_cast<int32_t>(std::floor(lo[0])), static_cast<int32_t>(std::ceil(hi[0])),
              static_cast<int32_t>(std::floor(lo[1])), static_cast<int32_t>(std::ceil(hi[1]))};
    SPOINT placed[3];
    matrix.transformRectCorners(box, placed[0], placed[1], placed[2]);
    const SPOINT corners[3] = {{box.xmin, box.ymin}, {box.xmax, box.ymin}, {box.xmin, box.ymax}};
    SPOINT stretched[3];
    for (int i = 0; i < 3; ++i)
        stretched[i] = grid.mapPoint(corners[i]);
    out.setTriangleToTriangle(stretched, placed);
    return true;
}

int32_t VectorMesh::draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid,
                         const GpuPaint* override) {
    if (!renderer || !usable_)
        return 0;
    bool fills = !regions_.empty();
    bool strokes = !override && hasStrokes() && !renderer->isWritingMask();
    if ((!fills && !strokes) || edges_.empty())
        return 1;
    int32_t t = flattenToleranceFor(state.matrix, renderer->antiAliasFactor());
    bool rebuild = flattenTolerance_ == -1 || t > 4 * flattenTolerance_ || t < (flattenTolerance_ >> 2);
    if (rebuild) {
        buildVertices(static_cast<float>(t));
        flattenTolerance_ = t;
    }
    if (fills && !drawFills(renderer, state, grid, override, rebuild))
        return 0;
    if (strokes)
        drawStrokes(renderer, state, grid, rebuild, static_cast<float>(flattenTolerance_));
    return 1;
}

VectorMesh::Upload VectorMesh::uploadRegion(GpuRenderer* renderer, FillRegion& region) {
    const std::vector<MeshChunk>& chunks = region.triangles.chunks();
    bool lost = region.buffers.size() != chunks.size();
    for (const FillRegion::ChunkBuffers& b : region.buffers)
        lost = lost || !b.positions || !b.positions->isValid() || !b.indices || !b.indices->isValid();
    if (!lost)
        return Upload::Ready;
    region.releaseBuffers();
    region.buffers.resize(chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        const MeshChunk& c = chunks[i];
        FillRegion::ChunkBuffers& b = region.buffers[i];
        b.positions = renderer->createVertexBuffer();
        b.positions->setVertexData(4, 2, static_cast<int32_t>(c.vertexCount()), c.positions.data());
        if (renderer->drainUploadErrors() == GL_OUT_OF_MEMORY) {
            region.releaseBuffers();
            return Upload::VerticesOutOfMemory;
        }
        b.indices = renderer->createVertexBuffer();
        b.indices->setIndexData(static_cast<int32_t>(c.indices.size()), c.indices.data());
        if (renderer->drainUploadErrors() == GL_OUT_OF_MEMORY) {
            region.releaseBuffers();
            return Upload::IndicesOutOfMemory;
        }
    }
    return Upload::Ready;
}

bool VectorMesh::drawFills(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid,
                           const GpuPaint* override, bool rebuild) {
    for (FillRegion* region : regions_) {
        const GpuPaint* paint = override ? override : fillStyle(region->fillIndex);
        if (!paint)
            continue;
        if (region->swept) {
            if (rebuild || region->triangles.empty()) {
                // A chain too long for 16-bit indices gives the region up to
                // the stencil, which draws any outline.
                if (!region->triangulate(*this)) {
                    region->swept = false;
                    region->triangles.clear();
                }
                region->releaseBuffers();
            }
        }
        if (region->swept) {
            if (region->triangles.empty())
                continue;
            // The triangles cover the inside once: no stencil, and a solid
            // colour joins the renderer's batch.
            if (!override && !grid && paint->kind == kPaintSolid && renderer->canBatch(state) &&
                batchFill(renderer, state, region->triangles, static_cast<const SolidColorPaint*>(paint)->color))
                continue;
            // Kept in GPU buffers across frames: a steady scale loads nothing.
            if (!clientArrays_) {
                Upload upload = uploadRegion(renderer, *region);
                if (upload == Upload::VerticesOutOfMemory)
                    return false;
                if (upload == Upload::IndicesOutOfMemory)
                    return true;
            }
            // Under a grid the paint keeps the placement's texture space:
            // its coordinates are taken back from the stretched region.
            SMATRIX mapping;
            bool mapped = grid && fillScale9Mapping(region->triangles, state.matrix, *grid, mapping);
            if (renderer->beginPaint(state, grid, kStrokeFill, paint, nullptr, state.blendMode,
                                     mapped ? &mapping : nullptr)) {
                const std::vector<MeshChunk>& chunks = region->triangles.chunks();
                for (size_t i = 0; i < chunks.size(); ++i) {
                    const MeshChunk& c = chunks[i];
                    if (!clientArrays_ && i < region->buffers.size())
                        renderer->drawBuffers(region->buffers[i].positions, nullptr, nullptr,
                                              region->buffers[i].indices);
                    else
                        renderer->drawIndexedTriangles(c.positions.data(), nullptr, c.indices.data(),
                                                       static_cast<int32_t>(c.indices.size()));
                }
            }
            continue;
        }
        if (rebuild || region->fans.empty())
            region->buildFans(*this);
        if (region->fans.empty())
            continue;
        if (region->coversOnce && !override && !grid && paint->kind == kPaintSolid && renderer->canBatch(state) &&
            batchFill(renderer, state, region->fans, static_cast<const SolidColorPaint*>(paint)->color))
            continue;
        const float* b = region->bounds;
        int32_t rule = region->evenOdd ? 1 : 0;
        SMATRIX mapping;
        const SMATRIX* fanMapping = grid && fillScale9Mapping(region->fans, state.matrix, *grid, mapping) ? &mapping
                                                                                                          : nullptr;
        // Clear the free stencil bits over the region, count the winding of
        // its fans, then cover where the count says inside.
        renderer->beginStencilClear(rule);
        if (renderer->beginPaint(state, grid, kStrokeFill, paint, nullptr, state.blendMode, fanMapping))
            renderer->fillRect(b[0], b[1], b[2], b[3]);
        renderer->beginStencilFill();
        if (renderer->beginPaint(state, grid, kStrokeFill, paint, nullptr, state.blendMode, fanMapping))
            for (const MeshChunk& c : region->fans.chunks())
                renderer->drawIndexedTriangles(c.positions.data(), nullptr, c.indices.data(),
                                               static_cast<int32_t>(c.indices.size()));
        renderer->beginStencilCover();
        if (renderer->beginPaint(state, grid, kStrokeFill, paint, nullptr, state.blendMode, fanMapping))
            renderer->fillRect(b[0], b[1], b[2], b[3]);
        renderer->endStencilFill();
    }
    return true;
}

bool VectorMesh::batchFill(GpuRenderer* renderer, const RenderState& state, const MeshChunks& triangles,
                           uint32_t color) {
    FloatMatrix m = toFloatMatrix(state.matrix);
    uint32_t argb = state.colorTransform.applyToArgb(color);
    if ((argb >> 24) == 0)
        return true;
    std::vector<float>& world = batchScratch_;
    for (const MeshChunk& c : triangles.chunks()) {
        world.resize(c.positions.size());
        for (size_t i = 0; i + 1 < c.positions.size(); i += 2) {
            float x = c.positions[i], y = c.positions[i + 1];
            world[i] = m.a * x + m.c * y + m.tx;
            world[i + 1] = m.b * x + m.d * y + m.ty;
        }
        if (!renderer->batchTriangles(nullptr, world.data(), nullptr, nullptr, argb, c.indices.data(),
                                      static_cast<int32_t>(c.vertexCount()), static_cast<int32_t>(c.indices.size())))
            return false;
    }
    return true;
}

bool VectorMesh::batchStroke(GpuRenderer* renderer, const RenderState& state, const GpuLineStyle& style,
                             const MeshChunks& list, uint32_t argb) {
    FloatMatrix fm = toFloatMatrix(state.matrix);
    const float model[4] = {fm.a, fm.b, fm.c, fm.d};
    float det = fm.a * fm.d - fm.b * fm.c;
    float half = GpuRenderer::strokeHalfWidth(model, renderer->antiAliasFactor(), style);
    std::vector<float>& world = batchScratch_;
    for (const MeshChunk& c : list.chunks()) {
        world.resize(c.positions.size());
        for (size_t i = 0; i + 1 < c.positions.size(); i += 2) {
            float x = c.positions[i], y = c.positions[i + 1];
            float nx = c.offsets[i], ny = c.offsets[i + 1];
            // The normal through the inverse transpose, scaled to half the
            // width (the program's small bias keeps a zero normal finite).
            float wx = (fm.d * nx - fm.b * ny) / det, wy = (-fm.c * nx + fm.a * ny) / det;
            float k = half / std::sqrt(wx * wx + wy * wy + 0.000062f);
            world[i] = fm.a * x + fm.c * y + fm.tx + wx * k;
            world[i + 1] = fm.b * x + fm.d * y + fm.ty + wy * k;
        }
        if (!renderer->batchTriangles(nullptr, world.data(), nullptr, nullptr, argb, c.indices.data(),
                                      static_cast<int32_t>(c.vertexCount()), static_cast<int32_t>(c.indices.size())))
            return false;
    }
    return true;
}

void VectorMesh::drawStrokes(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, bool rebuild,
                             float tolerance) {
    // The cells of a grid stretch where a line runs, never its width: a
    // stroke under a grid is as wide, and its normals turn, as the matrix
    // into the grid and out to the root make it (in the corner cells that
    // is the whole of the mapping), the stretch of the node left out.
    SMATRIX widthMatrix = state.matrix;
    if (grid) {
        SMATRIX inner = grid->matrices[10], outer = grid->matrices[9];
        SMATRIX::concat(inner, outer, widthMatrix);
    }
    FloatMatrix fm = toFloatMatrix(widthMatrix);
    if (fm.a * fm.d - fm.b * fm.c == 0)
        return;
    const SCXFORM& ct = state.colorTransform;
    bool translucent = ct.flags != 0 && !(ct.alphaMultiplier > 255 && ct.alphaOffset >= 0);
    if (!translucent)
        for (StrokeSet* s : strokes_)
            if (s && lineStyle(s->lineIndex) && lineStyle(s->lineIndex)->fill &&
                lineStyle(s->lineIndex)->fill->translucent)
                translucent = true;
    // Overlapping stroke triangles must not blend twice: a 3D layer lets
    // each pixel be drawn once.
    bool guard = renderer->blendNeedsLayer(&state.layers, state.blendMode, translucent);
    float f = static_cast<float>(renderer->antiAliasFactor());
    const float m[4] = {fm.a, fm.b, fm.c, fm.d};
    for (StrokeSet* s : strokes_) {
        if (!s || s->edges.empty())
            continue;
        GpuLineStyle* style = lineStyle(s->lineIndex);
        if (!style || !style->fill)
            continue;
        float scale;
        if (style->scaleFlags == 6)
            scale = f * 0.05f;
        else if (style->scaleFlags == 4)
            scale = fm.b + fm.d;
        else if (style->scaleFlags == 2)
            scale = fm.a + fm.c;
        else
            scale = std::hypot(fm.a + fm.c, fm.b + fm.d) * 0.70710677f;
        float width = scale * style->width;
        // Only lines of at most one device pixel are drawn as GL lines,
        // which are one pixel wide: a wider line keeps its width.
        StrokeSet::Form form = f >= width ? StrokeSet::Form::Hairline : StrokeSet::Form::Wide;
        s->buildIndices(*this, *style, rebuild ? StrokeSet::Rebuild::Yes : StrokeSet::Rebuild::No, form, tolerance);
        const MeshChunks& list = form == StrokeSet::Form::Hairline ? s->hairlines : s->triangles;
        if (list.empty())
            continue;
        // An opaque solid stroke joins the batch: where its triangles
        // overlap they draw the same colour again, which shows nothing.
        if (form == StrokeSet::Form::Wide && !guard && !grid && style->fill->kind == kPaintSolid &&
            renderer->canBatch(state)) {
            uint32_t argb = ct.applyToArgb(static_cast<const SolidColorPaint*>(style->fill)->color);
            if ((argb >> 24) == 0)
                continue;
            if ((argb >> 24) == 255 && batchStroke(renderer, state, *style, list, argb)) {
                MeshChunks extra;
                s->buildDeviceCapsAndJoins(*this, *style, m, std::max(0.5f, width * 0.5f), extra);
                if (batchStroke(renderer, state, *style, extra, argb))
                    continue;
            }
        }
        if (guard)
            renderer->push3DLayer();
        int32_t kind = form == StrokeSet::Form::Hairline ? kStrokeLines : kStrokeExtruded;
        SMATRIX mapping;
        bool mapped = grid && strokeScale9Mapping(*this, *s, width * 0.5f, state.matrix, *grid, mapping);
        if (renderer->beginPaint(state, grid, kind, style->fill, style, state.blendMode, mapped ? &mapping : nullptr)) {
            // The paint keeps the draw matrix's texture space; the width
            // and normals come from the width matrix.
            if (grid && kind >= kStrokeWideLines) {
                const float model[8] = {fm.a, fm.b, fm.c, fm.d, fm.tx, fm.ty, 0.0f, 1.0f};
                renderer->setStrokeUniforms(model, renderer->antiAliasFactor(), kind, *style);
            }
            if (form == StrokeSet::Form::Hairline) {
                for (const MeshChunk& c : list.chunks())
                    renderer->drawIndexedLines(c.positions.data(), c.indices.data(),
                                               static_cast<int32_t>(c.indices.size()));
            } else {
                for (const MeshChunk& c : list.chunks())
                    renderer->drawIndexedTriangles(c.positions.data(), c.offsets.data(), c.indices.data(),
                                                   static_cast<int32_t>(c.indices.size()));
                MeshChunks extra;
                s->buildDeviceCapsAndJoins(*this, *style, m, std::max(0.5f, width * 0.5f), extra);
                for (const MeshChunk& c : extra.chunks())
                    renderer->drawIndexedTriangles(c.positions.data(), c.offsets.data(), c.indices.data(),
                                                   static_cast<int32_t>(c.indices.size()));
            }
        }
        if (guard)
            renderer->pop3DLayer();
    }
}

}  // namespace tuvo
