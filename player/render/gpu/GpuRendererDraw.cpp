// Draw calls of the GPU renderer: geometry from client memory or from
// buffers, through a cache of vertex-attribute pointer state. Every draw
// returns at once while nothing is visible, and carries out the top target's
// pending clears right before its GL draw.
#include <cstring>

#include "player/base/RenderState.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/GpuVertexBuffer.h"
#include "player/render/gpu/ProgramGenerator.h"

namespace tuvo {

// Only the cached records are reset; no GL call is made and arrays enabled in GL stay enabled. The
// next setAttribute for an index then finds it not enabled, so it specifies the pointer and
// enables the array again whatever GL holds.
void GpuRenderer::emptyAttributeCache() {
    for (AttributeState& a : attributeCache_)
        a = {};
}

// A null buffer must be bound to GL_ARRAY_BUFFER here, or GL would take the client pointer as an
// offset into that buffer. The pointer must stay valid until the draw call, which is when GL reads
// the vertices.
void GpuRenderer::setAttribute(int32_t index, int32_t size, uint32_t type, bool normalized, int32_t stride,
                               const void* pointer) {
    AttributeState& a = attributeCache_[index];
    // Comparing addresses is enough for client memory: a stack array that lands on the same
    // address with new contents is still read afresh by the draw, so skipping the GL call loses
    // nothing.
    if (a.enabled && a.pointer == pointer && a.size == size && a.stride == stride && a.type == type &&
        a.normalized == (normalized ? 1 : 0))
        return;
    glVertexAttribPointer(static_cast<GLuint>(index), size, type, normalized ? GL_TRUE : GL_FALSE, stride, pointer);
    if (!a.enabled)
        glEnableVertexAttribArray(static_cast<GLuint>(index));
    a = {pointer, size, stride, type, static_cast<uint8_t>(normalized ? 1 : 0), 1};
}

// The pointer and format stay in the record, but with enabled at 0 they can't match, so the next
// setAttribute specifies them again.
void GpuRenderer::disableAttribute(int32_t index) {
    AttributeState& a = attributeCache_[index];
    if (!a.enabled)
        return;
    glDisableVertexAttribArray(static_cast<GLuint>(index));
    a.enabled = 0;
}

// The program and its uniforms must already be set, as pushRectMask does through beginPaint. An
// invisible draw returns true, since it is no failure, and leaves the pending clears waiting.
bool GpuRenderer::fillRect(float x0, float y0, float x1, float y1) {
    if (nothingVisible_)
        return true;
    // Strip order goes row by row, not around the edge: the triangles are corners 0-1-2 and 1-2-3,
    // sharing the diagonal from (x1, y0) to (x0, y1).
    const float strip[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, strip);
    // A clear must land before the draw or it would erase it. flushClears puts the scissor back
    // and reapplies the depth and stencil state, so the draw still runs under its own clip and
    // mask.
    flushClears();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
    return true;
}

// count is the number of indices, three to a triangle. The indices are read from client memory,
// which needs GL_ELEMENT_ARRAY_BUFFER unbound.
bool GpuRenderer::drawIndexedTriangles(const float* positions, const float* normals, const uint16_t* indices,
                                       int32_t count) {
    if (nothingVisible_)
        return true;
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, positions);
    if (normals)
        setAttribute(kAttributeNormal, 2, GL_FLOAT, false, 0, normals);
    flushClears();
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
    ++drawCalls_;
    // Left enabled, this array would still be fetched by later draws, through a pointer whose
    // memory may be gone. The position array can stay enabled because each draw here points it at
    // its own data first.
    if (normals)
        disableAttribute(kAttributeNormal);
    return true;
}

// Goes round the attribute cache and calls GL directly: the null pointers mean offset 0 in
// whichever buffer was bound just before. normals and ids may be null; positions and indices may
// not.
bool GpuRenderer::drawBuffers(GpuVertexBuffer* positions, GpuVertexBuffer* normals, GpuVertexBuffer* ids,
                              GpuVertexBuffer* indices) {
    if (nothingVisible_)
        return true;
    ensureContext();
    positions->bind();
    glVertexAttribPointer(kAttributePosition, positions->components(), GL_FLOAT, GL_FALSE, 0, nullptr);
    glEnableVertexAttribArray(kAttributePosition);
    if (normals) {
        normals->bind();
        glVertexAttribPointer(kAttributeNormal, normals->components(), GL_FLOAT, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(kAttributeNormal);
    }
    if (ids) {
        ids->bind();
        // Not normalised, so a byte of 3 reaches the program as 3.0 and not as 3/255.
        glVertexAttribPointer(kAttributeJoinId, ids->components(), GL_UNSIGNED_BYTE, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(kAttributeJoinId);
    }
    // Each attribute recorded its buffer when its pointer was specified, so unbinding doesn't
    // disturb this draw. It has to be done so that later client pointers aren't read as buffer
    // offsets.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    flushClears();
    indices->bind();
    glDrawElements(GL_TRIANGLES, indices->count(), GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
    // The same holds for indices: with a buffer still bound, the client index pointers of the
    // other draws would be taken as offsets.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (normals)
        glDisableVertexAttribArray(kAttributeNormal);
    if (ids)
        glDisableVertexAttribArray(kAttributeJoinId);
    // The cached pointers were buffer offsets.
    emptyAttributeCache();
    return true;
}

bool GpuRenderer::strokeRect(Hairline hairline, float x0, float y0, float x1, float y1) {
    if (nothingVisible_)
        return true;
    if (hairline == Hairline::Yes) {
        // A line loop needs the corners in order around the edge, unlike the strip in fillRect.
        const float loop[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, loop);
        flushClears();
        glDrawArrays(GL_LINE_LOOP, 0, 4);
        ++drawCalls_;
        return true;
    }
    // Each side is a band pushed out along its normals; the repeated corner
    // vertices join the bands with degenerate triangles.
    const float a[2] = {x0, y0}, b[2] = {x1, y0}, c[2] = {x1, y1}, d[2] = {x0, y1};
    // Two vertices at each end of each side, in the order a-b, b-c, c-d, d-a. With x0 < x1 and y0
    // < y1 the first of a pair has the inward normal and the second the outward one: side a-b
    // starts with (0, 1), then (0, -1). The last pair repeats the first and closes the strip at a.
    // Corners and kNormals must be changed together, entry by entry.
    const float* corners[18] = {a, a, b, b, b, b, c, c, c, c, d, d, d, d, a, a, a, a};
    static const float kNormals[36] = {0, 1,  0, -1, 0, 1,  0, -1, -1, 0, 1, 0,  -1, 0, 1,  0, 0, -1,
                                       0, 1,  0, -1, 0, 1,  1, 0,  -1, 0, 1, 0,  -1, 0, 0,  1, 0, -1};
    float positions[36];
    for (int i = 0; i < 18; ++i) {
        positions[2 * i] = corners[i][0];
        positions[2 * i + 1] = corners[i][1];
    }
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, positions);
    setAttribute(kAttributeNormal, 2, GL_FLOAT, false, 0, kNormals);
    flushClears();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 18);
    ++drawCalls_;
    disableAttribute(kAttributeNormal);
    return true;
}

bool GpuRenderer::drawLine(const float p0[2], const float p1[2], Hairline hairline) {
    if (nothingVisible_)
        return true;
    if (hairline == Hairline::Yes) {
        const float line[4] = {p0[0], p0[1], p1[0], p1[1]};
        setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, line);
        flushClears();
        glDrawArrays(GL_LINES, 0, 2);
        ++drawCalls_;
        return true;
    }
    // The normals are the direction turned by a quarter, both ways, and as long as the line
    // itself: from (0, 0) to (10, 0) they are (0, -10) and (0, 10).
    float dx = p1[0] - p0[0], dy = p1[1] - p0[1];
    // Each end appears twice at the same place; only the opposite normals pull the two copies
    // apart into a band.
    const float positions[8] = {p0[0], p0[1], p0[0], p0[1], p1[0], p1[1], p1[0], p1[1]};
    // The stroke program normalises the normals.
    const float normals[8] = {dy, -dx, -dy, dx, dy, -dx, -dy, dx};
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, positions);
    setAttribute(kAttributeNormal, 2, GL_FLOAT, false, 0, normals);
    flushClears();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
    disableAttribute(kAttributeNormal);
    return true;
}

// count is the number of indices, two to a segment, so segments needn't be connected.
bool GpuRenderer::drawIndexedLines(const float* positions, const uint16_t* indices, int32_t count) {
    if (nothingVisible_)
        return true;
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, positions);
    flushClears();
    glDrawElements(GL_LINES, count, GL_UNSIGNED_SHORT, indices);
    ++drawCalls_;
    return true;
}

bool GpuRenderer::drawColoredTriangles(const float* positions, const float* texCoords, const uint32_t* colors,
                                       const uint16_t* indices, int32_t count) {
    if (nothingVisible_)
        return true;
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, positions);
    if (texCoords)
        setAttribute(kAttributeTexCoord, 2, GL_FLOAT, false, 0, texCoords);
    // Four bytes per vertex, normalised so that 255 becomes 1.0. They are taken in memory order:
    // on a little-endian machine the lowest byte of the word is the first component.
    if (colors)
        setAttribute(kAttributeColor, 4, GL_UNSIGNED_BYTE, true, 0, colors);
    flushClears();
    glDrawElements(GL_TRIANGLES, count, GL_UNSIGNED_SHORT, indices);
    ++drawCalls_;
    if (texCoords)
        disableAttribute(kAttributeTexCoord);
    if (colors)
        disableAttribute(kAttributeColor);
    return true;
}

bool GpuRenderer::drawTriangles3D(const float* vertices, int32_t vertexCount, const uint16_t* indices,
                                  int32_t indexCount, int32_t culling) {
    if (nothingVisible_)
        return true;
    // Records of five floats: x, y, then u, v, t.
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 20, vertices);
    // The stride of 20 bytes is five floats; the texture part starts two floats, or 8 bytes, into
    // each record.
    setAttribute(kAttributeTexCoord, 3, GL_FLOAT, false, 20, vertices + 2);
    // A positive value drops back faces, a negative one front faces, and 0 draws both. Culling is
    // switched off again after the draw, so that other draws don't lose triangles by their
    // winding.
    if (culling != 0) {
        glEnable(GL_CULL_FACE);
        glCullFace(culling > 0 ? GL_BACK : GL_FRONT);
    }
    flushClears();
    // Only one count is used: indexCount with indices, vertexCount when indices is null.
    if (indices)
        glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_SHORT, indices);
    else
        glDrawArrays(GL_TRIANGLES, 0, vertexCount);
    ++drawCalls_;
    if (culling != 0)
        glDisable(GL_CULL_FACE);
    disableAttribute(kAttributeTexCoord);
    return true;
}

// Positions carry all four components, and count is in vertices: two triangles are a count of 6
// and 24 floats.
bool GpuRenderer::drawTriangles4(const float* vertices, int32_t count) {
    if (nothingVisible_)
        return true;
    setAttribute(kAttributePosition, 4, GL_FLOAT, false, 0, vertices);
    flushClears();
    glDrawArrays(GL_TRIANGLES, 0, count);
    ++drawCalls_;
    return true;
}

// The model transform set by setQuadTransforms places the unit square: for a rectangle from x 10
// to 30 the scale is 20 and the offset 10, so 0 lands on 10 and 1 on 30. popLayer draws its
// composites this way.
bool GpuRenderer::drawUnitQuad() {
    if (nothingVisible_)
        return true;
    static const float kUnitStrip[8] = {0, 0, 1, 0, 0, 1, 1, 1};
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, kUnitStrip);
    flushClears();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
    return true;
}

// Tries the batch first, and draws the image at once with a paint of its own if the state or
// source doesn't suit, or if batchTriangles refuses the quad.
bool GpuRenderer::drawImageRect(GpuTextureSource* source, const RenderState& state, int32_t scale, Flip flip) {
    uint32_t sourceFlags = source->sourceFlags();
    if (canBatch(state) && state.colorTransform.isIdentity() &&
        !(sourceFlags & (kSourceSmallerThanTexture | kSourceMipmapped | kSourceYuvOpaque | kSourceYuvAlpha))) {
        // An image quad joins the batch: corners in world units, texture
        // coordinates in texels.
        FloatMatrix m = toFloatMatrix(state.matrix);
        float k = static_cast<float>(scale);
        float w = static_cast<float>(source->width()), h = static_cast<float>(source->height());
        // The corners run around the quad. An image of 100 by 50 at scale 20 spans 2000 by 1000
        // object units, while its texture coordinates stay 100 by 50.
        const float object[8] = {0, 0, k * w, 0, k * w, k * h, 0, k * h};
        float world[8];
        for (int i = 0; i < 4; ++i) {
            world[2 * i] = m.a * object[2 * i] + m.c * object[2 * i + 1] + m.tx;
            world[2 * i + 1] = m.b * object[2 * i] + m.d * object[2 * i + 1] + m.ty;
        }
        // Flipping swaps the rows: the corners at y 0 take row h and those at k * h take row 0.
        float v0 = flip == Flip::Yes ? h : 0, v1 = flip == Flip::Yes ? 0 : h;
        const float texels[8] = {0, v0, w, v0, w, v1, 0, v1};
        const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
        if (batchTriangles(source, world, texels, nullptr, 0xffffffffu, quad, 4, 6, TexelColor::Whole))
            return true;
    }
    BitmapPaint paint;
    paint.image = source;
    paint.smooth = 1;
    uint32_t flags = source->sourceFlags();
    paint.translucent = (flags & kSourceTranslucent) ? 1 : 0;
    float k = static_cast<float>(scale);
    FloatMatrix m = {k, 0, 0, k, 0, 0};
    // Texel row y goes to k * (height - y), so row 0 ends up at the far edge and the last row at
    // 0.
    if (flip == Flip::Yes)
        m = {k, 0, 0, -k, 0, k * static_cast<float>(source->height())};
    // With a width of 100 in a texture of 128, sx is 1.28. ty is scaled too because it holds the
    // flip offset: k * height becomes k * allocatedHeight, the far edge of the rectangle filled
    // below. tx is 0 and needs nothing.
    if (flags & kSourceSmallerThanTexture) {
        float sx = static_cast<float>(source->allocatedWidth()) / static_cast<float>(source->width());
        float sy = static_cast<float>(source->allocatedHeight()) / static_cast<float>(source->height());
        m.a *= sx;
        m.d *= sy;
        m.ty *= sy;
    }
    paint.setFloatMatrix(m);
    if (!beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNone, nullptr))
        return false;
    if (nothingVisible_)
        return true;
    return fillRect(0, 0, k * static_cast<float>(source->allocatedWidth()),
                    k * static_cast<float>(source->allocatedHeight()));
}

bool GpuRenderer::fillPolygon(GpuTextureSource* source, const RenderState& state, int32_t count, const float* points,
                              const float m4[16]) {
    // The upper limit is the capacity of the local copy: 16 points of two floats fill its 32
    // entries.
    if (count < 3 || count > 16)
        return false;
    BitmapPaint paint;
    paint.image = source;
    paint.smooth = 1;
    paint.translucent = (source->sourceFlags() & kSourceTranslucent) ? 1 : 0;
    paint.setMatrix4x4(m4);
    RenderState local = state;
    // The caller's matrix is left out, so it doesn't move the points; the rest of the state, such
    // as its colour transform, still applies.
    local.matrix = RenderState().matrix;
    if (!beginPaint(local, nullptr, kStrokeFill, &paint, nullptr, kBlendNone, nullptr))
        return false;
    if (nothingVisible_)
        return true;
    float copy[32];
    std::memcpy(copy, points, sizeof(float) * 2 * static_cast<size_t>(count));
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, copy);
    flushClears();
    // All triangles share the first point: five points give 0-1-2, 0-2-3 and 0-3-4. This covers a
    // convex outline exactly.
    glDrawArrays(GL_TRIANGLE_FAN, 0, count);
    ++drawCalls_;
    return true;
}

bool GpuRenderer::fillSolidRect(const SRECT& rect, uint32_t argb) {
    SolidColorPaint paint;
    paint.setColor(argb);
    // The rectangle replaces what is below it, alpha included.
    paint.translucent = 0;
    RenderState state;
    int32_t f = antiAliasFactor_;
    if (!beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNone, nullptr))
        return false;
    // The anti-alias factor is multiplied into the corners because the state keeps its default
    // matrix, where pushRectMask puts the factor into the matrix instead. With a factor of 4,
    // pixel 10 becomes 40.
    return fillRect(static_cast<float>(f * rect.xmin), static_cast<float>(f * rect.ymin),
                    static_cast<float>(f * rect.xmax), static_cast<float>(f * rect.ymax));
}

}  // namespace tuvo
