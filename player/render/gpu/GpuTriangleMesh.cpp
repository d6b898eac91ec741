/*
 * Turns script triangle lists into meshes the renderer can draw, and tells whether an encoded
 * video frame is a key frame. buildMesh validates and copies the input once into vertices,
 * optional 16-bit indices and a bitmap material. draw then submits that data as often as needed,
 * either under the state's matrix or with a copy of the vertices placed through a scale-9 grid.
 * The stored mesh is not changed by drawing.
 */
#include "player/render/gpu/GpuTriangleMesh.h"

#include <vector>

#include "player/base/RenderState.h"
#include "player/base/geom/FixedPoint.h"
#include "player/render/gpu/GpuRenderer.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Arrays of counts from script data: sizes past 32 bits are refused.
void checkArraySize(int64_t count, int64_t elementSize) {
    // The sign is tested before the cast, since a negative count would turn into a huge unsigned
    // one. For 20-byte vertices the largest count accepted is 214748364.
    if (count < 0 || static_cast<uint64_t>(count) * static_cast<uint64_t>(elementSize) > 0xffffffffu)
        abortOnTooLargeAllocation();
}

}  // namespace

// Consumes the input: it is cleared on success and on refusal alike, so the caller must not read
// it afterwards. The vertex array must hold two floats per vertex and uvt two or three, because
// only the indices are range-checked here.
std::unique_ptr<GpuTriangleMesh> buildMesh(TriangleMeshInput& input) {
    if (input.vertexCount <= 0 || !input.vertices || !input.fill) {
        input.clear();
        return nullptr;
    }
    auto mesh = std::make_unique<GpuTriangleMesh>();
    // With a third value per vertex, vertex 2 reads uvt entries 6 to 8; without it, entries 4 and
    // 5, and t stays 1.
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
    // Without indices the vertices draw in their own order, so their number does not matter for
    // this branch.
    if (input.vertexCount < 0xffff || !input.indices) {
        if (input.indices) {
            checkArraySize(input.indexCount, 2);
            mesh->indices_.reset(new uint16_t[static_cast<size_t>(input.indexCount)]);
            int32_t n = 0;
            for (; n < input.indexCount; ++n) {
                int32_t index = input.indices[n];
                // The first index out of range ends the list, and the count is then cut to whole
                // triangles. With 4 vertices, the indices 0 1 2 2 3 9 stop at the sixth entry, and
                // 5 - 5 % 3 leaves one triangle.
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
    material->followsQuality = 1;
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

bool GpuTriangleMesh::draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid) {
    if (!material_ || vertexCount_ == 0)
        return false;
    const uint16_t* indices = indices_ ? indices_.get() : nullptr;
    int32_t indexCount = indices_ ? indexCount_ : 0;
    if (!grid) {
        if (!renderer->beginPaint(state, nullptr, kStrokeFill, material_.get(), nullptr, state.blendMode, nullptr))
            return false;
        return renderer->drawTriangles3D(&vertices_[0].x, vertexCount_, indices, indexCount, culling_);
    }
    // Twips to whole twips, then through the grid to world units, as the
    // software pass rounds them.
    std::vector<Vertex> placed(vertices_.get(), vertices_.get() + vertexCount_);
    for (Vertex& v : placed) {
        SPOINT p = grid->mapPoint({rintToInt32(v.x), rintToInt32(v.y)});
        v.x = static_cast<float>(p.x);
        v.y = static_cast<float>(p.y);
    }
    RenderState world;
    world.copyFrom(state);
    // The grid has already brought the points to world units, so the state's matrix would be
    // applied twice if it stayed. The rest of the copied state still applies.
    world.matrix = SMATRIX{kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
    BitmapPaint paint = *material_;
    // Texture coordinates taken from the vertices do not depend on position and need no change. A
    // bitmap matrix does, because the state's matrix no longer reaches it.
    if (!paint.hasFilterMatrix4x4) {
        // Bitmap pixels to twips, then twips to world units.
        const FloatMatrix& f = material_->matrix;
        FloatMatrix m = toFloatMatrix(state.matrix);
        // The fill's matrix applies first, then the state's. With a fill scale of 20 and offset of
        // 100, and a state scale of 0.5 and offset of 30, the result has scale 10 and offset 80.
        paint.setFloatMatrix({f.a * m.a + f.b * m.c, f.a * m.b + f.b * m.d, f.c * m.a + f.d * m.c,
                              f.c * m.b + f.d * m.d, f.tx * m.a + f.ty * m.c + m.tx, f.tx * m.b + f.ty * m.d + m.ty});
    }
    if (!renderer->beginPaint(world, nullptr, kStrokeFill, &paint, nullptr, state.blendMode, nullptr))
        return false;
    return renderer->drawTriangles3D(&placed[0].x, vertexCount_, indices, indexCount, culling_);
}

// Reads only the frame's leading bytes. Codecs other than 2 and 4 report true whatever the data,
// even when it is empty.
bool isKeyFrame(int32_t codec, const uint8_t* data, size_t length) {
    if (codec == 4)
        return length > 0 && !(data[0] & 0x80);
    if (codec == 2) {
        if (length <= 4)
            return false;
        // The top three bits of byte 3 choose where the tested pair starts: 0 gives byte 3, 1
        // gives byte 5, and larger values give byte 1. The length is checked again because a start
        // at byte 5 needs at least 7 bytes.
        size_t at = data[3] < 32 ? 3 : ((data[3] >> 5) == 1 ? 5 : 1);
        return at + 1 < length && data[at] == 0 && data[at + 1] < 32;
    }
    return true;
}

}  // namespace tuvo
