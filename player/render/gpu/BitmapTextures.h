// The textures of BitmapData pixels that drawing-API bitmap fills sample on
// the GPU path: one texture source per bitmap, shared by every mesh built
// from a drawing that fills with it (their paints point at it, the meshes
// hold it), and gone with the last of them. Each source holds a reference
// on its bitmap and is the texture of the bitmap's pixels: it asks them to
// upload themselves before the first draw and again after they told it of
// a change (BitmapTextureLink), and links itself anew when the bitmap's
// pixels are another buffer (a shared library bitmap copied on write).
//
// Main thread only; the set belongs to one GPU stage painter.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/base/PixelStore.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/raster/BitmapTextureLink.h"

namespace tuvo {

class GpuTexture;

class BitmapTexture final : public GpuTextureSource, public BitmapTextureLink {
public:
    BitmapTexture(GpuRenderer* renderer, PixelStore* core);
    ~BitmapTexture() override;
    BitmapTexture(const BitmapTexture&) = delete;
    BitmapTexture& operator=(const BitmapTexture&) = delete;

    // Uploads the pixels when they changed since the last upload or the
    // texture was lost; false when the bitmap has no pixels or the texture
    // cannot be made. Called outside draws (an upload rebinds units).
    bool refresh();
    PixelStore* core() const { return core_; }

    bool bind(GpuRenderer* renderer, int32_t unit, int32_t levelOfDetail, int32_t mode) override;
    void unbind(GpuRenderer* renderer, int32_t unit) override;
    void release(GpuRenderer* renderer, GlNameRelease names) override;
    int32_t width() const override;
    int32_t height() const override;
    uint32_t sourceFlags() const override;

    // The link of the bitmap's pixels.
    void linkBitmap(RasterBitmap* bitmap) override;
    void bitmapGone(RasterBitmap* bitmap) override;
    bool textureValid() const override;
    bool allocateTexture(int32_t width, int32_t height) override;
    bool uploadTexture(int32_t width, int32_t height, const uint8_t* pixels, int32_t rowBytes, int32_t textureFormat,
                       const uint32_t* palette) override;
    // Changed pixels upload the whole image again.
    bool acceptsPartialUpdate(const SRECT&) override { return false; }
    void partialUpdate(const SRECT&) override { stale_ = true; }
    void contentsChanged() override { stale_ = true; }

private:
    GpuRenderer* renderer_;
    PixelStore* core_;
    // The pixels linked to the texture (the core's own or those it shares).
    RasterBitmap* linked_ = nullptr;
    std::unique_ptr<GpuTexture> texture_;
    bool stale_ = true;
};

class BitmapTextures {
public:
    explicit BitmapTextures(GpuRenderer* renderer) : renderer_(renderer) {}
    BitmapTextures(const BitmapTextures&) = delete;
    BitmapTextures& operator=(const BitmapTextures&) = delete;

    // The texture source of a bitmap, made on first use (null for null).
    std::shared_ptr<BitmapTexture> sourceFor(PixelStore* core);
    // Drops the GL textures of every source still alive (context loss,
    // teardown; forgotten when the context is gone); they upload again at
    // their next refresh.
    void releaseGl(GlNameRelease names);
    // Sources alive.
    size_t size();

private:
    void prune();

    GpuRenderer* renderer_;
    std::unordered_map<PixelStore*, std::weak_ptr<BitmapTexture>> textures_;
};

}  // namespace tuvo
