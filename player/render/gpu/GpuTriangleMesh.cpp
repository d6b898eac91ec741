#include "player/render/gpu/GpuTriangleMesh.h"

#include "player/display/RenderState.h"
#include "player/render/gpu/GpuRenderer.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Arrays of counts from script data: sizes past 32 bits are refused.
void checkArraySize(int64_t count, int64_t elementSize) {
    if (count < 0 || static_cast<uint64_t>(count) * static_cast<uint64_t>(elementSize) > 0xffffffffu)
        abortOnTooLargeAllocation();
}

}  // namespace

std::unique_ptr<GpuTriangleMesh> buildMesh(TriangleMeshInput& input) {
    if (input.vertexCount <= 0 || !input.vertices || !input.fill) {
        input.clear();
        return nullptr;
    }
    auto mesh = std::make_unique<GpuTriangleMesh>();
    int32_t stride = input.uvtHasT ? 3 : 2;
    auto vertexOf = [&](int32_t i) {
        GpuTriangleMesh::Vertex v{input.vertices[2 * i], input.vertices[2 * i + 1], 0.0f, 0.0f, 1.0f};
        if (input.uvt) {
            v.u = input.uvt[stride * i];
            v.v = input.uvt[stride * i + 1];
            if (input.uvtHasT)
                v.t = input.uvt[stride * i + 2];
        }
        return v;
    };
    if (input.vertexCount < 0xffff || !input.indices) {
        if (input.indices) {
            checkArraySize(input.indexCount, 2);
            mesh->indices_.reset(new uint16_t[static_cast<size_t>(input.indexCount)]);
            int32_t n = 0;
            for (; n < input.indexCount; ++n) {
                int32_t index = input.indices[n];
                if (index < 0 || index >= input.vertexCount)
                    break;
                mesh->indices_[n] = static_cast<uint16_t>(index);
            }
            mesh->indexCount_ = n - n % 3;
        }
        checkArraySize(input.vertexCount, 20);
        mesh->vertices_.reset(new GpuTriangleMesh::Vertex[static_cast<size_t>(input.vertexCount)]);
        for (int32_t i = 0; i < input.vertexCount; ++i)
            mesh->vertices_[i] = vertexOf(i);
        mesh->vertexCount_ = input.vertexCount;
    } else {
        // Too many vertices for 16-bit indices: one vertex per index.
        checkArraySize(input.indexCount, 20);
        mesh->vertices_.reset(new GpuTriangleMesh::Vertex[static_cast<size_t>(input.indexCount)]);
        int32_t n = 0;
        for (; n < input.indexCount; ++n) {
            int32_t index = input.indices[n];
            if (index < 0 || index >= input.vertexCount)
                break;
            mesh->vertices_[n] = vertexOf(index);
        }
        mesh->vertexCount_ = n - n % 3;
    }
    auto material = std::make_unique<BitmapPaint>();
    material->image = input.fill->bitmap;
    material->smooth = input.fill->smooth;
    material->repeat = input.fill->repeat;
    material->translucent = 1;
    if (input.uvt) {
        // Coordinates come from the vertices (u, v are unit texture space).
        const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        material->setMatrix4x4(identity);
        material->hasFilterMatrix4x4 = 1;
    } else {
        material->setFloatMatrix(input.fill->matrix);
    }
    mesh->material_ = std::move(material);
    mesh->culling_ = input.culling;
    input.clear();
    return mesh;
}

bool GpuTriangleMesh::draw(GpuRenderer* renderer, const RenderState& state) {
    if (!material_ || vertexCount_ == 0)
        return false;
    if (!renderer->beginPaint(state, nullptr, kStrokeFill, material_.get(), nullptr, state.blendMode, nullptr))
        return false;
    return renderer->drawTriangles3D(&vertices_[0].x, vertexCount_, indices_ ? indices_.get() : nullptr,
                                     indices_ ? indexCount_ : 0, culling_);
}

bool isKeyFrame(int32_t codec, const uint8_t* data, size_t length) {
    if (codec == 4)
        return length > 0 && !(data[0] & 0x80);
    if (codec == 2) {
        if (length <= 4)
            return false;
        size_t at = data[3] < 32 ? 3 : ((data[3] >> 5) == 1 ? 5 : 1);
        return at + 1 < length && data[at] == 0 && data[at + 1] < 32;
    }
    return true;
}

}  // namespace tuvo
