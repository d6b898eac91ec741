// Pixel surfaces whose pixels live in a GL texture of a GL display: the
// back buffer of the off-screen display and the surfaces the displays hand
// out. The CPU pixel memory exists only while the surface is locked;
// unlocking uploads the locked rectangle (unless the unlock discards it).
// The texture follows the display's context as a GPU resource: after a
// context loss the surface has no texture and no size, and its owner makes
// a new one.
//
// Textures are at least the surface's size, each side rounded up to a power
// of two when the context needs it and then to a multiple of 32; the layout
// code says whether the texture is exactly the surface's size.
#pragma once

#include <cstdint>
#include <vector>

#include "player/render/gl/GpuResource.h"
#include "player/render/gl/PixelSurface.h"

namespace tuvo {

class GlDisplaySurface;

// Layout codes of a texture against its surface.
enum TextureLayout : int32_t {
    kTextureExact = 4,   // the texture has exactly the surface's size
    kTexturePadded = 68, // the texture is larger (rows and columns past the surface are padding)
};

// The texture side of a surface of width x height on a display's context:
// padded to multiples of 32, powers of two first when powerOfTwo is set.
void textureSizeFor(int32_t width, int32_t height, bool powerOfTwo, int32_t* textureWidth, int32_t* textureHeight);

class TexturePixelSurface : public PixelSurface, public GpuResource {
public:
    enum class Smoothing : uint8_t { Nearest, Linear };

    // The texture is made by createTexture (or the first restore). The
    // flags are the surface's (PixelSurface and the texture surface flags).
    TexturePixelSurface(GlDisplaySurface* display, int32_t width, int32_t height, uint32_t flags = 0);
    ~TexturePixelSurface() override;

    // GpuResource: the texture goes with the context and is made again.
    void release() override { deleteTexture(); }
    bool restore() override { return createTexture(); }
    uint64_t size() const override;

    // True on success, or when there is nothing to make (a surface of no
    // size). False past the context's maximum texture size or on a GL error.
    virtual bool createTexture();
    // Deletes the texture (with the display's context current) and forgets
    // the surface's size.
    virtual void deleteTexture();
    bool bind(int32_t unit, Smoothing smoothing);
    void unbind(int32_t unit);

    uint32_t texture() const { return texture_; }
    int32_t textureWidth() const { return textureWidth_; }
    int32_t textureHeight() const { return textureHeight_; }
    int32_t textureLayout() const;
    // GL_BGRA_EXT where the context stores B G R A bytes as they are; else
    // GL_RGBA, and the texture holds the CPU's B G R A bytes with red and
    // blue exchanged (drawn with the swizzling blit program).
    uint32_t textureFormat() const { return textureFormat_; }
    bool holdsSwizzledBytes() const { return textureFormat_ != kBgraFormat; }
    // Reads a rectangle of the texture (GL rows, bottom-up) into B G R A
    // rows: the bottom GL row becomes the destination's last row.
    virtual bool readPixels(uint8_t* destination, int32_t stride, int32_t x, int32_t y, int32_t width,
                            int32_t height);
    GlDisplaySurface* display() const { return display_; }
    TexturePixelSurface* textureSurface() override { return this; }

protected:
    static constexpr uint32_t kBgraFormat = 0x80E1;  // GL_BGRA_EXT
    bool map(const SRECT& rect) override;
    void unmap(uint32_t flags) override;
    // Uploads rows of B G R A pixels into the texture at (x, y).
    bool uploadRect(const SRECT& rect, const uint8_t* first, int32_t rowBytes);
    // What the four bytes of a pixel read from GL are: the CPU's B G R A
    // bytes as they were uploaded (kept as they are), or R G B A colours
    // (red and blue swapped on the way out).
    enum class ReadBytes : uint8_t { AsUploaded, Rgba };
    // Reads GL rows of a texture into B G R A rows, the bottom GL row last.
    bool readTexturePixels(uint32_t texture, ReadBytes bytes, uint8_t* destination, int32_t stride, int32_t x,
                           int32_t y, int32_t width, int32_t height);
    // Converts GL's rows (bottom-up) into the destination's rows.
    static void copyReadRows(const uint8_t* rgba, ReadBytes bytes, uint8_t* destination, int32_t stride,
                             int32_t width, int32_t height);

    GlDisplaySurface* display_;
    uint32_t texture_ = 0;
    int32_t textureWidth_ = 0;
    int32_t textureHeight_ = 0;
    uint32_t textureFormat_ = 0x1908;  // GL_RGBA
    uint32_t filter_ = 0x2600;         // GL_NEAREST

private:
    std::vector<uint8_t> mapped_;
};

// A texture surface with a CPU copy of its pixels that outlives the locks:
// the back buffer of the off-screen display, which the software rasterizer
// paints a few rectangles of at a time. Unlocking uploads the locked
// rectangle from the copy.
class ShadowedTexturePixelSurface final : public TexturePixelSurface {
public:
    ShadowedTexturePixelSurface(GlDisplaySurface* display, int32_t width, int32_t height)
        : TexturePixelSurface(display, width, height) {}

    // The texture, then the CPU copy (transparent black) when none exists.
    bool restore() override;
    void release() override;
    uint64_t size() const override;
    bool hasPixels() const override { return !shadow_.empty(); }

protected:
    bool map(const SRECT& rect) override;
    void unmap(uint32_t flags) override;

private:
    std::vector<uint8_t> shadow_;
};

}  // namespace tuvo
