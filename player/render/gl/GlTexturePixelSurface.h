// A texture pixel surface the GPU renderer can draw into: bitmaps and the
// back buffer of the window display in the GPU render mode. Beside its main
// texture (what the CPU side uploads) it may have a render texture that
// draws go to (flag kSurfaceRenderTarget), or draws go to the main texture
// itself (kSurfaceRenderOwnTexture). Drawing goes through a render target
// of the display's pool, held from beginRenderInto to endRenderInto. The
// window's back buffer (kSurfaceWindowBackBuffer) has no texture on a
// display with a renderer: drawing into it draws into the window.
//
// What the renderer drew reads back through readPixels (GL rows, the bottom
// one last, so that an image the renderer drew top row first comes out top
// row first) and into a bitmap's pixels when the texture holds content the
// CPU copy lacks.
#pragma once

#include <cstdint>

#include "player/render/gl/TexturePixelSurface.h"

namespace tuvo {

class GlRenderTarget;

// Texture surface flags (beside the pixel surface's own).
enum TextureSurfaceFlags : uint32_t {
    kSurfaceSixteenBitTexels = 0x8,    // a 4-4-4-4 texture
    kSurfaceGpuOnly = 0x10,            // no CPU pixel memory
    kSurfaceWindowBackBuffer = 0x800,  // drawn straight into the window
    kSurfaceNoDisplaySurface = 0x1000, // asked of a display: gives no surface
    kSurfaceRenderOwnTexture = 0x2000, // the renderer draws into the main texture
    kSurfaceRenderTarget = 0x4000,     // the renderer draws into a render texture
};

class GlTexturePixelSurface : public TexturePixelSurface {
public:
    GlTexturePixelSurface(GlDisplaySurface* display, int32_t width, int32_t height, uint32_t flags);
    ~GlTexturePixelSurface() override;

    // Both textures (the window's back buffer has none on a renderer's
    // display). False when either cannot be made; nothing is kept then.
    bool createTexture() override;
    void deleteTexture() override;

    // Binds what draws go to, with the whole surface as the viewport (the
    // renderer places its draws in surface pixels; its scissor clips). The
    // kind is the pool's (RenderTargetKind). False for a surface that is
    // not a render target or when no render target can be made.
    bool beginRenderInto(int32_t kind);
    // Resolves the held render target (over rect, the whole surface when
    // null) and gives it back to the pool.
    void endRenderInto(const SRECT* rect);
    // Whatever was drawn, GL rows bottom-up: from the render texture when
    // there is one, from the window for its back buffer.
    bool readPixels(uint8_t* destination, int32_t stride, int32_t x, int32_t y, int32_t width,
                    int32_t height) override;
    // Copies a rectangle of what was drawn (GL rows) into the display's
    // scratch texture at the same place; false without one.
    bool copyToScratch(const SRECT& rect);
    // Moves the content by (dx, dy) within the rectangle spanned by (0, 0)
    // and (width, height); what leaves the surface is cut off. Drawn by the
    // renderer through drawRect; true.
    bool scroll(int32_t dx, int32_t dy, int32_t width, int32_t height);
    // The texture holds content that the CPU side lacks.
    bool needsReadback() const { return needsReadback_ != 0; }
    void markNeedsReadback() { needsReadback_ = 1; }
    void clearReadback() { needsReadback_ = 0; }
    // Brings a bitmap's pixels (32-bit B G R A rows, the surface's size) up
    // to date: all of them when they were never filled, otherwise only when
    // the texture holds newer content. True when the pixels are current.
    bool synchronizePixels(uint8_t* pixels, int32_t rowBytes, bool neverFilled);
    // Binds what the renderer samples (the render texture, else the main
    // one) to unit 0.
    bool bindForDrawing();
    // 1/width and 1/height of the texture draws go to (flags 0x2000 and
    // 0x4000), else of the main texture.
    const float* inverseSize() const;

    uint32_t renderTexture() const { return renderTexture_; }
    GlRenderTarget* heldRenderTarget() const { return renderTarget_; }
    bool isWindowBackBuffer() const { return (flags() & kSurfaceWindowBackBuffer) != 0; }

protected:
    // Draws a rectangle of a texture of the given size (source in GL rows
    // of that texture) at a rectangle of this surface (its rows, top row
    // first): the renderer's subclass does it.
    virtual bool drawRect(uint32_t /*texture*/, int32_t /*textureWidth*/, int32_t /*textureHeight*/,
                          const SRECT& /*source*/, const SRECT& /*destination*/) {
        return false;
    }

private:
    bool makeRenderTexture();

    uint8_t needsReadback_ = 0;
    int32_t renderKind_ = 0;
    GlRenderTarget* renderTarget_ = nullptr;
    int32_t renderTargetKind_ = -1;
    uint32_t renderTexture_ = 0;
    float renderInverse_[2] = {0, 0};
    float mainInverse_[2] = {0, 0};
};

}  // namespace tuvo
