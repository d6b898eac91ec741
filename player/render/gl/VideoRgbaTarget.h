// An RGBA texture that a video frame is converted into on demand, for a
// consumer that samples one ordinary texture (a Stage3D video texture): the
// frame's planes are drawn through the blit programs (the luma and chroma
// pair with a colour matrix, or the B G R A swizzle) into a framebuffer
// object over the texture. The texture is padded to multiples of 32 pixels
// a side; the frame occupies width x height of it, its first row at the
// texture's last row (the blit programs' top-left pixel origin).
//
// A target of exact fit (a consumer that samples the whole texture, such as
// a Stage3D video texture) is the frame's own size instead, its first row
// at the texture's first row, as uploaded images are.
//
// Main thread, with the display's context current. The dirty flag may be
// raised from a decoder thread (a new frame arrived).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "player/render/gl/GlNameRelease.h"

namespace tuvo {

class BlitProgramSet;
class GlDisplaySurface;
class GpuPlayerLink;
struct BlitColorMatrix;

class VideoRgbaTarget {
public:
    enum class Fit : uint8_t { Padded, Exact };

    explicit VideoRgbaTarget(Fit fit = Fit::Padded);
    // The GL names must have been dropped (releaseGl) while the context was
    // current.
    virtual ~VideoRgbaTarget();
    VideoRgbaTarget(const VideoRgbaTarget&) = delete;
    VideoRgbaTarget& operator=(const VideoRgbaTarget&) = delete;

    void markDirty() { dirty_.store(true, std::memory_order_release); }
    bool dirty() const { return dirty_.load(std::memory_order_acquire); }

    // Converts the source (bindSource) when a new frame arrived since the
    // last conversion; true when there was nothing to do or the texture now
    // holds the frame. matrix: rows of (luma, Cb, Cr) coefficients for R, G
    // and B (unused by the swizzle); lumaOffset: 16 for video range, 0 for
    // full range; the inverse size is that of the source's texels (1 and 1
    // take the target's own). The display's cached GL state is marked stale.
    bool convert(GlDisplaySurface* display, const BlitColorMatrix* matrix, int32_t programType, float lumaOffset,
                 int32_t width, int32_t height, float inverseWidth, float inverseHeight);

    uint32_t texture() const { return texture_; }
    // GL_TEXTURE_2D.
    uint32_t textureTarget() const;
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t paddedWidth() const { return paddedWidth_; }
    int32_t paddedHeight() const { return paddedHeight_; }

    // Deletes the texture, the framebuffer and the programs (the context
    // is current), or forgets them (the context went away).
    virtual void releaseGl(GlNameRelease names);

protected:
    // The source's textures on units 0 and 1; false draws nothing.
    virtual bool bindSource(GpuPlayerLink* player) = 0;
    virtual void unbindSource() = 0;

private:
    bool prepareTexture(GpuPlayerLink* player, int32_t width, int32_t height);

    Fit fit_;
    std::unique_ptr<BlitProgramSet> programs_;
    uint32_t texture_ = 0;
    uint32_t framebuffer_ = 0;
    int32_t width_ = 0, height_ = 0;
    int32_t paddedWidth_ = 0, paddedHeight_ = 0;
    std::atomic<bool> dirty_{false};
};

}  // namespace tuvo
