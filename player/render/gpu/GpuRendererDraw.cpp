// Draw calls of the GPU renderer: geometry from client memory or from
// buffers, through a cache of vertex-attribute pointer state. Every draw
// returns at once while nothing is visible, and carries out the top target's
// pending clears right before its GL draw.
#include "player/display/RenderState.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTarget.h"
#include "player/render/gpu/GpuVertexBuffer.h"
#include "player/render/gpu/ProgramGenerator.h"

namespace tuvo {

void GpuRenderer::emptyAttributeCache() {
    for (AttributeState& a : attributeCache_)
        a = {};
}

void GpuRenderer::setAttribute(int32_t index, int32_t size, uint32_t type, bool normalized, int32_t stride,
                               const void* pointer) {
    AttributeState& a = attributeCache_[index];
    if (a.enabled && a.pointer == pointer && a.size == size && a.stride == stride && a.type == type &&
        a.normalized == (normalized ? 1 : 0))
        return;
    glVertexAttribPointer(static_cast<GLuint>(index), size, type, normalized ? GL_TRUE : GL_FALSE, stride, pointer);
    if (!a.enabled)
        glEnableVertexAttribArray(static_cast<GLuint>(index));
    a = {pointer, size, stride, type, static_cast<uint8_t>(normalized ? 1 : 0), 1};
}

void GpuRenderer::disableAttribute(int32_t index) {
    AttributeState& a = attributeCache_[index];
    if (!a.enabled)
        return;
    glDisableVertexAttribArray(static_cast<GLuint>(index));
    a.enabled = 0;
}

bool GpuRenderer::fillRect(float x0, float y0, float x1, float y1) {
    if (nothingVisible_)
        return true;
    const float strip[8] = {x0, y0, x1, y0, x0, y1, x1, y1};
    setAttribute(kAttributePosition, 2, GL_FLOAT, false, 0, strip);
    flushClears();
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    ++drawCalls_;
    return true;
}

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
    if (normals)
        disableAttribute(kAttributeNormal);
    return true;
}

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
        glVertexAttribPointer(kAttributeJoinId, ids->components(), GL_UNSIGNED_BYTE, GL_FALSE, 0, nullptr);
        glEnableVertexAttribArray(kAttributeJoinId);
    }
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    flushClears();
    indices->bind();
    glDrawElements(GL_TRIANGLES, indices->count(), GL_UNSIGNED_SHORT, nullptr);
    ++drawCalls_;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (normals)
        glDisableVertexAttribArray(kAttributeNormal);
    if (ids)
        glDisableVertexAttribArray(kAttributeJoinId);
    // The cached pointers were buffer offsets.
    emptyAttributeCache();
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
    return fillRect(static_cast<float>(f * rect.xmin), static_cast<float>(f * rect.ymin),
                    static_cast<float>(f * rect.xmax), static_cast<float>(f * rect.ymax));
}

}  // namespace tuvo
