// A pixel surface of a GL display whose pixels are the planes of decoded
// video: planar YUV 4:2:0 (a luma plane, with alpha interleaved when the
// surface carries alpha, and an interleaved chroma plane) or one plane of
// B G R A bytes. It has no CPU pixel memory of its own to lock: a decoder
// hands it rows (uploadYuvRows, uploadRgbRows) and whoever draws it binds
// its planes and samples them through the blit program its layout code
// names (the luma and chroma pair, or the B G R A swizzle).
//
// The plane layout, padding and row copies are VideoFramePlanes'. The
// textures follow the display's context as one of its GPU resources: a
// lost context drops them and the next bind makes them again from the CPU
// planes, so the picture survives the loss.
//
// Threads: rows may come from a decoder thread (the planes' lock covers
// them); bind, unbind and the resource calls run on the thread that has
// the display's context current.
#pragma once

#include <cstdint>

#include "player/render/gl/GpuResource.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/gl/VideoFramePlanes.h"

namespace tuvo {

class GlDisplaySurface;

enum VideoPixelSurfaceFlags : uint32_t {
    // Asked of a display's createVideoPixelSurface (its createPixelSurface
    // refuses the same bit).
    kSurfaceVideoPlanes = 0x1000,
    // The luma plane carries alpha, interleaved with it.
    kSurfaceVideoAlpha = 0x8000,
};

// Layout codes the surface reports to whoever draws it: the blit program
// its planes are drawn with.
enum VideoPixelLayoutCode : int32_t {
    kVideoLayoutRgba = 1,           // B G R A bytes, drawn swizzled
    kVideoLayoutUnknown = 3,        // nothing to draw (no planes)
    kVideoLayoutLumaChromaPair = 9, // luma and interleaved chroma planes
};

class GlVideoPixelSurface final : public PixelSurface, public GpuResource {
public:
    using Smoothing = VideoFramePlanes::Sampling;

    // A surface of width x height registered with the display's resources;
    // nothing is allocated until allocate.
    GlVideoPixelSurface(GlDisplaySurface* display, int32_t width, int32_t height, uint32_t flags);
    // Deletes the textures when the display is still there and its context
    // can be made current; otherwise only the CPU planes go.
    ~GlVideoPixelSurface() override;

    // The planes in the current layout (YUV at first), and their textures
    // made on the display's context (made current here); false when the size is
    // beyond the context's texture limit or a texture cannot be made, and
    // then the CPU planes are freed as well.
    bool allocate();

    // Rows [firstRow, firstRow + rowCount) of a YUV frame; planes holds
    // the luma, Cb, Cr and alpha pointers (alpha only read when the surface
    // carries alpha), each pointing at the frame's first row. False for a
    // zero luma stride, no luma, or an RGBA surface.
    bool uploadYuvRows(const uint8_t* const planes[4], int32_t firstRow, int32_t rowCount, int32_t lumaStride,
                       int32_t chromaStride, int32_t alphaStride);
    // Every row of an RGBA surface from B G R A pixels, or from three-byte
    // B G R pixels (widened with alpha 255) when bgr24 is set.
    bool uploadRgbRows(const uint8_t* source, int32_t stride, bool bgr24);
    // Drops the planes and their textures and allocates again as one B G R A
    // plane; false as for allocate.
    bool setRgbaLayout();

    // Makes and uploads the textures when needed and binds plane i to unit
    // firstUnit + i (the last plane first), sampled linearly for Linear and
    // nearest otherwise. The filter asked for applies to this bind (a
    // frame drawn smoothed is smoothed at once). False (nothing bound)
    // when the planes have no textures and none can be made.
    bool bind(int32_t firstUnit, Smoothing smoothing);
    void unbind(int32_t firstUnit);

    // The blit program that draws the planes (VideoPixelLayoutCode).
    int32_t layoutCode() const;
    // How the renderer samples the planes: only the frame's corner of the
    // padded textures (0x40), with alpha (0x14) or opaque YUV (0x08); B G R A
    // planes add translucent with red and blue swapped (0x05) instead.
    uint32_t textureFlags() const;
    // 1/width and 1/height of the luma texture (texture coordinates of a
    // frame pixel).
    float inverseWidth() const { return planes_.inverseWidth(); }
    float inverseHeight() const { return planes_.inverseHeight(); }
    bool carriesAlpha() const { return (flags() & kSurfaceVideoAlpha) != 0; }
    const VideoFramePlanes& planes() const { return planes_; }
    GlDisplaySurface* display() const { return display_; }

    // GpuResource: the context is still current when released; the
    // textures come back at the next bind.
    void release() override;
    bool restore() override { return true; }
    uint64_t size() const override;

private:
    VideoFramePlanes::Layout yuvLayout() const;

    GlDisplaySurface* display_;
    VideoFramePlanes planes_;
    bool rgba_ = false;
};

}  // namespace tuvo
