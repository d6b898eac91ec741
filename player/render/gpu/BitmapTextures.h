// The textures of BitmapData pixels that drawing-API bitmap fills sample on
// the GPU path: one texture source per bitmap, shared by every mesh built
// from a drawing that fills with it (their paints point at it, the meshes
// hold it), and gone with the last of them. A texture is uploaded before
// the first draw and again after the bitmap reported a change of its
// pixels; each source holds a reference on its bitmap and listens to its
// changes.
//
// Main thread only; the set belongs to one GPU stage painter.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/base/PixelStore.h"
#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

class GpuTexture;

class BitmapTexture final : public GpuTextureSource, public BitmapUser {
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

    void bitmapChanged(const SRECT& rect) override { stale_ = true; }

private:
    GpuRenderer* renderer_;
    PixelStore* core_;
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
