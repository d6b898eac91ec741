// A GL buffer object of vertex or index data that a mesh keeps between
// draws. The renderer makes them, lists the live ones so that a context loss
// can drop their names, and recycles names instead of deleting them.
#pragma once

#include <cstdint>

namespace tuvo {

class GpuRenderer;

enum VertexBufferKind : int32_t {
    kVertexData = 0,  // GL_ARRAY_BUFFER
    kIndexData = 1,   // GL_ELEMENT_ARRAY_BUFFER, unsigned 16-bit
};

class GpuVertexBuffer {
public:
    GpuVertexBuffer(GpuRenderer* renderer, uint32_t name) : renderer_(renderer), name_(name) {}
    // Hands the name back to the renderer for reuse.
    virtual ~GpuVertexBuffer();
    GpuVertexBuffer(const GpuVertexBuffer&) = delete;
    GpuVertexBuffer& operator=(const GpuVertexBuffer&) = delete;

    bool isValid() const { return name_ != 0; }
    void setVertexData(int32_t elementSize, int32_t components, int32_t count, const void* data);
    void setIndexData(int32_t count, const uint16_t* data);
    void bind();
    void unbind();
    int32_t count() const { return count_; }
    int32_t components() const { return components_; }
    int32_t elementSize() const { return elementSize_; }
    int32_t kind() const { return kind_; }
    uint32_t name() const { return name_; }
    // Gives the name to the renderer's kept names and forgets renderer and
    // name.
    void release();

private:
    GpuRenderer* renderer_;
    uint32_t name_;
    int32_t count_ = 0;
    int32_t components_ = 0;
    int32_t elementSize_ = 0;
    int32_t kind_ = kVertexData;
};

}  // namespace tuvo
