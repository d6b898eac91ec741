// A GL texture the renderer makes for a bitmap, a cached surface or a
// gradient ramp: allocated for one of the player's pixel formats (the
// renderer's pixel-format table says how GL stores it), filled from CPU rows,
// bound for sampling.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

#include "player/render/gpu/GpuTextureSource.h"

namespace tuvo {

class GpuRenderer;

// How one of the player's 16 pixel formats goes to GL.
struct PixelFormatEntry {
    uint32_t internalFormat;  // 0 marks the end row
    uint32_t format;
    uint32_t type;
    uint32_t uploadAs;  // the format the data is converted to first
    uint8_t bitsPerPixel;
    uint8_t swizzle;  // 1: red and blue exchange on the way to GL
};

// The player's texel formats (indexes of the table).
enum TexelFormat : uint32_t {
    kTexelPalette1 = 0,
    kTexelPalette2 = 1,
    kTexelPalette4 = 2,
    kTexelPalette8 = 3,
    kTexelRgba4444 = 4,
    kTexel5551 = 5,
    kTexel5551b = 6,
    kTexel555 = 7,
    kTexel565 = 8,
    kTexelRgb24 = 9,
    kTexelBgrx = 10,
    kTexelBgraPremultiplied = 11,
    kTexelBgraPremultipliedB = 12,
    kTexelRgbx = 13,
    kTexelAlpha8 = 14,
    kTexelRgba = 15,
    kTexelNone = 16,
};

class GpuTexture {
public:
    explicit GpuTexture(const void* owner) : owner_(owner) {}
    virtual ~GpuTexture() = default;
    GpuTexture(const GpuTexture&) = delete;
    GpuTexture& operator=(const GpuTexture&) = delete;

    bool isValid() const { return name_ != 0 && !lost_; }
    // Deletes the GL name, or only forgets it (the context that owned it is
    // gone); either way the texture no longer holds one.
    void release(GpuRenderer* renderer, GlNameRelease names);
    // mode kFilterLinear samples linearly, anything else nearest.
    bool bind(GpuRenderer* renderer, int32_t unit, int32_t mode);
    void unbind(GpuRenderer* renderer, int32_t unit);
    bool allocate(GpuRenderer* renderer, int32_t width, int32_t height, uint32_t format);
    // Rows of pixels in sourceFormat into a region. Rows that need no
    // conversion go up as they are (with the row length set when they are
    // not tight); other formats and scaled uploads are refused here.
    bool upload(GpuRenderer* renderer, int32_t x, int32_t y, int32_t width, int32_t height, const uint8_t* pixels,
                int32_t rowBytes, uint32_t sourceFormat, const uint32_t* palette);

    // Whether the context lets the renderer draw into textures.
    bool canRenderInto(GpuRenderer* renderer) const;
    // Set after a new context on platforms that keep texture storage hints.
    bool storageHint() const { return storageHint_ != 0; }
    // Fills a rectangle (texels of the allocated size, rows as the renderer
    // draws them) with a premultiplied A R G B colour, through a copy
    // target of the renderer pointed at this texture. False without a name
    // or when the target cannot be drawn.
    bool fillRect(GpuRenderer* renderer, const SRECT& rect, uint32_t argb);
    // Draws a rectangle of a source into a rectangle of this texture with
    // a blend mode, the same way.
    bool drawTexture(GpuRenderer* renderer, GpuTextureSource* source, const SRECT& sourceRect,
                     const SRECT& destinationRect, int32_t blendMode);

    uint32_t name() const { return name_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t allocatedWidth() const { return allocatedWidth_; }
    int32_t allocatedHeight() const { return allocatedHeight_; }
    uint32_t format() const { return format_; }
    const void* owner() const { return owner_; }

private:
    // Runs draw with a copy target pointed at this texture on top of the
    // renderer's stack.
    template <typename Draw>
    bool drawInto(GpuRenderer* renderer, Draw draw);

    uint32_t name_ = 0;
    uint8_t lost_ = 0;
    uint8_t storageHint_ = 0;
    uint8_t bound_ = 0;
    uint32_t format_ = kTexelNone;
    int32_t allocatedWidth_ = 0;
    int32_t allocatedHeight_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    uint32_t filter_ = 0x2600;  // GL_NEAREST
    const void* owner_;
};

// A texture the renderer samples as it is, with the source flags the caller
// states (translucency, red and blue exchanged).
class GpuTextureView final : public GpuTextureSource {
public:
    GpuTextureView(GpuTexture* texture, uint32_t flags) : texture_(texture), flags_(flags) {}
    bool bind(GpuRenderer* r, int32_t unit, int32_t, int32_t mode) override { return texture_->bind(r, unit, mode); }
    void unbind(GpuRenderer* r, int32_t unit) override { texture_->unbind(r, unit); }
    void release(GpuRenderer* r, GlNameRelease names) override { texture_->release(r, names); }
    int32_t width() const override { return texture_->width(); }
    int32_t height() const override { return texture_->height(); }
    int32_t allocatedWidth() const override { return texture_->allocatedWidth(); }
    int32_t allocatedHeight() const override { return texture_->allocatedHeight(); }
    uint32_t sourceFlags() const override { return flags_; }
    GpuTexture* texture() const { return texture_; }

private:
    GpuTexture* texture_;
    uint32_t flags_;
};

}  // namespace tuvo
