// Coloured triangles gathered across draws: solid fills that need no
// stencil (a fan that covers its region once) and glyph runs over one
// texture go to the GPU in one draw while nothing else changes. GL draws
// the primitives of one call in order, so blending within a batch is what
// separate draws would give. A batch holds at most 65535 vertices (16-bit
// indices); one that would pass it goes out first.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

class GpuTextureSource;

struct TriangleBatch {
    static constexpr uint32_t kMaxVertices = 65535;

    GpuTextureSource* source = nullptr;  // null: solid colours, no texture
    bool wholeTexels = false;            // images: the texel's colour, not only its alpha
    bool translucent = false;            // some colour is not opaque (solid batches)
    int32_t blendMode = 0;
    std::vector<float> positions;  // world units
    std::vector<float> texCoords;  // empty for solid colours
    std::vector<uint32_t> colors;  // straight 0xAARRGGBB (bytes B, G, R, A)
    std::vector<uint16_t> indices;

    bool empty() const { return indices.empty(); }
    uint32_t vertexCount() const { return static_cast<uint32_t>(colors.size()); }
    void clear() {
        positions.clear();
        texCoords.clear();
        colors.clear();
        indices.clear();
        translucent = false;
    }
};

}  // namespace tuvo
