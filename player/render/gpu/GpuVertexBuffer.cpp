/*
 * Fills, binds and gives up one GL buffer name. The set calls record the kind of data, and bind
 * and unbind choose the GL target from it, so an index buffer needs its data set before it is
 * bound. Once release has zeroed the name, the calls here leave GL alone.
 */
#include "player/render/gpu/GpuVertexBuffer.h"

#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

GpuVertexBuffer::~GpuVertexBuffer() {
    if (name_) {
        // The renderer is told while the name is still set; release() then zeroes it.
        if (renderer_)
            renderer_->releaseVertexBuffer(this);
        release();
    }
}

void GpuVertexBuffer::setVertexData(int32_t elementSize, int32_t components, int32_t count, const void* data) {
    if (!name_ || elementSize < 0 || components < 0 || count < 0)
        return;
    size_t bytes = checkedSizeMultiply(checkedSizeMultiply(static_cast<size_t>(elementSize), static_cast<size_t>(components)),
                                       static_cast<size_t>(count));
    kind_ = kVertexData;
    glBindBuffer(GL_ARRAY_BUFFER, name_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(bytes), data, GL_STATIC_DRAW);
    // Left bound, the buffer would make GL read a client-array pointer as an offset into it.
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    if (renderer_)
        renderer_->countBufferUpload();
    count_ = count;
    components_ = components;
    elementSize_ = elementSize;
}

void GpuVertexBuffer::setIndexData(int32_t count, const uint16_t* data) {
    if (!name_ || count < 0)
        return;
    kind_ = kIndexData;
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, name_);
    // Two bytes an index: 6 indices upload 12 bytes.
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 2, data, GL_STATIC_DRAW);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    if (renderer_)
        renderer_->countBufferUpload();
    count_ = count;
    components_ = 1;
    elementSize_ = 2;
}

void GpuVertexBuffer::bind() {
    if (name_)
        glBindBuffer(kind_ == kIndexData ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, name_);
}

void GpuVertexBuffer::unbind() {
    if (name_)
        glBindBuffer(kind_ == kIndexData ? GL_ELEMENT_ARRAY_BUFFER : GL_ARRAY_BUFFER, 0);
}

void GpuVertexBuffer::release() {
    if (name_ && renderer_)
        renderer_->keepBufferName(name_);
    renderer_ = nullptr;
    name_ = 0;
}

}  // namespace tuvo
