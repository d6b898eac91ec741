/*
 * Keeps a video frame as planes in memory with matching textures, both managed by planes_, and
 * adds the display's context and limits. allocate has to succeed before rows are uploaded or the
 * surface is bound. Frames start in a YUV layout, with an alpha plane if the surface carries
 * alpha; setRgbaLayout switches to RGBA for good and allocates anew.
 */
#include "player/render/gl/GlVideoPixelSurface.h"

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlHeaders.h"

namespace tuvo {

namespace {

// The texture sides of the display's context.
VideoFramePlanes::TextureSides sidesOf(const GlDisplaySurface* display) {
    // Without a display or context no restriction is assumed; allocate refuses to go on in that
    // case anyway.
    return display && display->context() && display->context()->powerOfTwoTextures
               ? VideoFramePlanes::TextureSides::PowerOfTwo
               : VideoFramePlanes::TextureSides::Any;
}

}  // namespace

GlVideoPixelSurface::GlVideoPixelSurface(GlDisplaySurface* display, int32_t width, int32_t height, uint32_t flags)
    : PixelSurface(display ? display->stageHost() : nullptr, width, height, kPixels32Alpha, flags),
      GpuResource(display),
      display_(display),
      planes_(sidesOf(display)) {}

GlVideoPixelSurface::~GlVideoPixelSurface() {
    // A display that went first detached its resources after releasing
    // them: nothing is left to delete then.
    bool current = GpuResource::owner() != nullptr && display_ && display_->context() && display_->makeCurrent();
    // Names are deleted only with the context current; otherwise they are just dropped, as GL
    // calls would have no context to act on.
    planes_.releaseTextures(current ? GlNameRelease::Delete : GlNameRelease::Forget);
}

VideoFramePlanes::Layout GlVideoPixelSurface::yuvLayout() const {
    return carriesAlpha() ? VideoFramePlanes::Layout::YuvAlpha : VideoFramePlanes::Layout::Yuv;
}

bool GlVideoPixelSurface::allocate() {
    int32_t w = width(), h = height();
    if (!display_ || !display_->context() || w <= 0 || h <= 0 || !display_->makeCurrent())
        return false;
    VideoFramePlanes::Layout layout = rgba_ ? VideoFramePlanes::Layout::Rgba : yuvLayout();
    if (!planes_.resize(w, h, layout))
        return false;
    int32_t limit = display_->context()->maxTextureSize;
    // A limit of 0 or less counts as not known and lets any size through. If plane 0 is too large,
    // the next line's short circuit keeps textures from being made at all.
    bool ok = limit <= 0 || (planes_.planeWidth(0) <= limit && planes_.planeHeight(0) <= limit);
    ok = ok && planes_.prepareTextures(display_->player(), 0);
    if (ok) {
        glBindTexture(GL_TEXTURE_2D, 0);
        return true;
    }
    // A surface whose textures cannot be made keeps no planes either.
    planes_.releaseTextures(GlNameRelease::Delete);
    planes_.clear();
    return false;
}

bool GlVideoPixelSurface::uploadYuvRows(const uint8_t* const planes[4], int32_t firstRow, int32_t rowCount,
                                        int32_t lumaStride, int32_t chromaStride, int32_t alphaStride) {
    // The luma plane and its stride are required here. The alpha plane is passed on only if the
    // surface carries alpha, whatever the caller supplied.
    if (!planes || !planes[0] || lumaStride == 0)
        return false;
    return planes_.uploadYuvRows(planes[0], planes[1], planes[2], carriesAlpha() ? planes[3] : nullptr, firstRow,
                                 rowCount, lumaStride, chromaStride, alphaStride);
}

bool GlVideoPixelSurface::uploadRgbRows(const uint8_t* source, int32_t stride, bool bgr24) {
    return planes_.uploadRgbRows(source, 0, planes_.frameHeight(), stride,
                                 bgr24 ? VideoFramePlanes::RgbSource::Bgr24 : VideoFramePlanes::RgbSource::Bgra32);
}

bool GlVideoPixelSurface::setRgbaLayout() {
    // The old textures go with the planes (the context is current).
    planes_.releaseTextures(GlNameRelease::Delete);
    planes_.clear();
    // Set before allocate, which picks the layout from it. It stays set even if allocation fails,
    // so a later allocate asks for RGBA again.
    rgba_ = true;
    return allocate();
}

bool GlVideoPixelSurface::bind(int32_t firstUnit, Smoothing smoothing) {
    if (!display_)
        return false;
    return planes_.bind(display_->player(), firstUnit, smoothing);
}

void GlVideoPixelSurface::unbind(int32_t firstUnit) { planes_.unbind(firstUnit); }

int32_t GlVideoPixelSurface::layoutCode() const {
    // No planes means nothing is allocated yet, or allocation failed. YUV with and without alpha
    // share one code; textureFlags tells them apart.
    if (planes_.planeCount() == 0)
        return kVideoLayoutUnknown;
    return planes_.layout() == VideoFramePlanes::Layout::Rgba ? kVideoLayoutRgba : kVideoLayoutLumaChromaPair;
}

uint32_t GlVideoPixelSurface::textureFlags() const {
    // The results are 0x45 for RGBA, 0x54 for YUV with alpha and 0x48 for opaque YUV. Before
    // planes exist, the YUV values are returned.
    constexpr uint32_t cornerOnly = 0x40, withAlpha = 0x14, opaqueYuv = 0x08, swizzledTranslucent = 0x05;
    if (planes_.planeCount() && planes_.layout() == VideoFramePlanes::Layout::Rgba)
        return cornerOnly | swizzledTranslucent;
    return cornerOnly | (carriesAlpha() ? withAlpha : opaqueYuv);
}

// Only the textures go; the planes keep their memory and layout.
void GlVideoPixelSurface::release() { planes_.releaseTextures(GlNameRelease::Delete); }

uint64_t GlVideoPixelSurface::size() const {
    if (!planes_.hasTextures())
        return 0;
    // Adds up the planes' bytes in memory, not what the driver uses for the textures.
    uint64_t bytes = 0;
    for (int32_t i = 0; i < planes_.planeCount(); ++i)
        bytes += planes_.planeBytes(i).size();
    return bytes;
}

}  // namespace tuvo
