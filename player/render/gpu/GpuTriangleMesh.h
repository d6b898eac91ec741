// The GPU form of a Graphics triangle list (drawTriangles): interleaved
// records {x, y, u, v, t} with 16-bit indices and a bitmap material.
#pragma once

#include <cstdint>
#include <memory>

#include "player/render/gpu/GpuPaint.h"

namespace tuvo {

class GpuRenderer;
class GpuTextureSource;
struct RenderState;
struct Scale9Grid;

// The fill of a triangle list: a bitmap with its sampling and matrix.
struct TriangleMeshFill {
    GpuTextureSource* bitmap = nullptr;
    uint8_t smooth = 0;
    uint8_t repeat = 0;
    FloatMatrix matrix = {1, 0, 0, 1, 0, 0};
};

// What the display list hands over; it owns none of the arrays.
struct TriangleMeshInput {
    void clear() { *this = TriangleMeshInput(); }
    void setVertices(const float* xy, int32_t count) { vertices = xy, vertexCount = count; }
    void setIndices(const int32_t* list, int32_t count) {
        indices = count > 0 ? list : nullptr;
        indexCount = count > 0 ? count : 0;
    }
    // Two components a vertex (u, v) or three (u, v, t); fewer: none.
    void setUvt(const float* list, int32_t components) {
        uvt = components >= 2 ? list : nullptr;
        uvtHasT = components == 3 ? 1 : 0;
    }
    void setCulling(int32_t value) { culling = value; }
    void setFill(const TriangleMeshFill* value) { fill = value; }

    const float* vertices = nullptr;
    int32_t vertexCount = 0;
    const float* uvt = nullptr;
    uint8_t uvtHasT = 0;
    const int32_t* indices = nullptr;
    int32_t indexCount = 0;
    int32_t culling = 0;
    const TriangleMeshFill* fill = nullptr;
};

class GpuTriangleMesh {
public:
    struct Vertex {
        float x, y, u, v, t;
    };

    // Under a scale-9 grid the vertices are taken through it on the CPU, as
    // the software pass places them, and drawn in world units; a bitmap
    // placed by its fill matrix stays where the draw matrix puts it, one
    // mapped by texture coordinates follows its vertices.
    bool draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid = nullptr);
    bool hasMaterial() const { return material_ != nullptr; }
    bool isEmpty() const { return vertexCount_ == 0; }
    size_t memorySize() const { return static_cast<size_t>(vertexCount_) * 20 + static_cast<size_t>(indexCount_) * 2; }
    int32_t vertexCount() const { return vertexCount_; }
    int32_t indexCount() const { return indexCount_; }
    const Vertex* vertices() const { return vertices_.get(); }
    const uint16_t* indices() const { return indices_.get(); }
    const BitmapPaint* material() const { return material_.get(); }

private:
    friend std::unique_ptr<GpuTriangleMesh> buildMesh(TriangleMeshInput& input);

    std::unique_ptr<BitmapPaint> material_;
    int32_t culling_ = 0;
    std::unique_ptr<Vertex[]> vertices_;
    int32_t vertexCount_ = 0;
    std::unique_ptr<uint16_t[]> indices_;
    int32_t indexCount_ = 0;
};

// Null without vertices or fill. Indices stop at the first one out of range
// (whole triangles only); with 65535 vertices or more the triangles are
// unrolled so that no index exceeds 16 bits. The input is cleared.
std::unique_ptr<GpuTriangleMesh> buildMesh(TriangleMeshInput& input);

// Whether a video frame of a codec starts a key frame (2: Sorenson Spark
// picture header, 4: VP6 frame header; other codecs always do).
bool isKeyFrame(int32_t codec, const uint8_t* data, size_t length);

}  // namespace tuvo
