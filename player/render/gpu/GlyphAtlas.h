// Glyph images packed into textures for the GPU path: a glyph atlas is one
// texture of 8-bit coverage (at most 512 x 512 texels) with the glyphs
// placed in it, and the batch of quads that draw from it in one textured
// draw, each quad tinted by its vertex colour.
//
// An atlas's texture is sized once, at its first draw, to the space its
// glyphs use then; later glyphs go where the free space left inside that
// size allows, or to another atlas. An atlas drawn from in the current
// frame takes no new glyphs until the next, so its texture is never
// changed after queued work sampled it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/RectPacker.h"

namespace tuvo {

class GlyphAtlas;
class GpuTexture;
struct GlyphImage;

// A glyph known to the atlas manager: its image (of which it holds one
// reference) and, once placed, its atlas and rectangle.
struct GlyphSlot {
    GlyphImage* image = nullptr;
    GlyphAtlas* atlas = nullptr;
    PackedRect rect;
    bool dirty = true;  // not yet uploaded to the atlas's texture
};

// Where a glyph shows: device pixels, its image's last row at the top.
struct GlyphQuad {
    int32_t left, right, top, bottom;
};

class GlyphAtlas final : public GpuTextureSource {
public:
    // Quads of one batch: four vertices each under 16-bit indices.
    static constexpr int32_t kMaxBatchQuads = 16383;

    GlyphAtlas();
    ~GlyphAtlas() override;
    GlyphAtlas(const GlyphAtlas&) = delete;
    GlyphAtlas& operator=(const GlyphAtlas&) = delete;

    // Places a slot's glyph; false when it finds no room.
    bool place(GlyphSlot& slot);
    // Adds a quad of a slot placed here to the batch; a full batch is
    // drawn first.
    void addQuad(GpuRenderer* renderer, const GlyphSlot& slot, const GlyphQuad& quad, uint32_t color);
    // Uploads what is new and draws the batch (nothing without quads).
    void flush(GpuRenderer* renderer);
    // Moves every slot of other here, placed again from a fresh packer,
    // tallest first; slots that no longer fit are handed back in `lost`.
    void mergeFrom(GlyphAtlas& other, std::vector<GlyphSlot*>& lost);

    int32_t usedWidth() const { return packer_.usedWidth(); }
    int32_t usedHeight() const { return packer_.usedHeight(); }
    int64_t usedArea() const { return int64_t{usedWidth()} * usedHeight(); }
    const std::vector<GlyphSlot*>& slots() const { return slots_; }
    bool drawnThisFrame = false;
    int32_t quadCount() const { return quads_; }
    bool hasTexture() const;

    bool bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) override;
    void unbind(GpuRenderer* renderer, int32_t unit) override;
    void release(GpuRenderer* renderer, GlNameRelease names) override;
    int32_t width() const override { return width_; }
    int32_t height() const override { return height_; }
    uint32_t sourceFlags() const override { return kSourceTranslucent; }

private:
    void insertSorted(GlyphSlot* slot);
    bool upload(GpuRenderer* renderer, GlyphSlot& slot);
    void drawBatch(GpuRenderer* renderer);

    std::vector<GlyphSlot*> slots_;  // tallest first, then widest
    GpuRenderer* renderer_ = nullptr;  // the one that made the texture
    std::unique_ptr<GpuTexture> texture_;
    int32_t width_ = 0, height_ = 0;
    RectPacker packer_;
    int32_t quads_ = 0;
    std::vector<float> positions_;
    std::vector<float> texels_;
    std::vector<uint32_t> colors_;
    std::vector<uint16_t> indices_;
};

}  // namespace tuvo
