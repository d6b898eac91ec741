// The planes of one decoded video frame, in CPU buffers and in GL textures:
// planar YUV 4:2:0 (luma, optionally with alpha interleaved, and the two
// chroma planes interleaved Cb, Cr at half size) or one plane of B G R A
// bytes.
//
// Each plane is padded to a multiple of 32 texels a side (the texture size;
// the frame occupies its top-left corner, image pixels are texels), with
// the frame's last column and row repeated into the padding so that
// filtering at the edges repeats the edge. New planes read as neutral grey
// (127).
//
// Threads: a decoder thread fills the CPU buffers (hold, rows, release
// hold); the main thread, with the GL context current, makes and uploads
// the textures at the next bind. Every operation takes the object's
// recursive lock, so a bind waits for a frame being written. A resize on a
// decoder thread never touches GL: the old textures are deleted at the next
// bind on the main thread (EGL allows a context current on one thread
// only).
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "player/render/gl/GlNameRelease.h"

namespace tuvo {

class GpuPlayerLink;

class VideoFramePlanes {
public:
    enum class Sampling : uint8_t { Nearest, Linear };

    enum class Layout : uint8_t { Yuv, YuvAlpha, Rgba };
    // How the rows of an RGB upload are laid out: four bytes B G R A, or
    // three bytes B G R (widened with alpha 255).
    enum class RgbSource : uint8_t { Bgra32, Bgr24 };

    // Texture sides: any multiple of 32, or a power of two first (for a
    // context that needs power-of-two textures).
    enum class TextureSides : uint8_t { Any, PowerOfTwo };

    static constexpr int32_t kPadding = 32;
    static constexpr int32_t kMaxSide = 0x3fff;

    explicit VideoFramePlanes(TextureSides sides = TextureSides::Any) : sides_(sides) {}
    // The GL names must have been dropped (releaseTextures) while the
    // context was current; a destructor cannot know that it is.
    ~VideoFramePlanes() = default;
    VideoFramePlanes(const VideoFramePlanes&) = delete;
    VideoFramePlanes& operator=(const VideoFramePlanes&) = delete;

    // Planes for a frame of width x height (both 1 to kMaxSide), filled
    // with neutral grey; false (planes unchanged) for another size. The same
    // size and layout keeps the planes and their content.
    bool resize(int32_t width, int32_t height, Layout layout);
    // Rows [first, first + count) of the frame from its planes (luma, Cb,
    // Cr, and alpha with YuvAlpha; chroma rows are half as many, at least
    // one); false without luma or chroma, for a zero stride or another
    // layout.
    bool uploadYuvRows(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                       int32_t firstRow, int32_t rowCount, int32_t lumaStride, int32_t chromaStride,
                       int32_t alphaStride);
    // Rows of the Rgba layout.
    bool uploadRgbRows(const uint8_t* pixels, int32_t firstRow, int32_t rowCount, int32_t stride, RgbSource source);

    // Frees the CPU planes (no planes until the next resize); the textures
    // must have been released first.
    void clear();

    // The decoder takes the frame for writing (the lock stays held until
    // releaseHold, on the same thread).
    void hold();
    void releaseHold();
    bool held() const { return held_; }
    std::recursive_mutex& mutex() { return mutex_; }

    // Main thread, context current. Makes the textures when needed (again
    // after a resize or a loss), uploads changed planes and binds plane i
    // to unit + i (the last plane first) sampled linearly or nearest;
    // false when a texture could not be made or uploaded (nothing bound).
    bool bind(GpuPlayerLink* player, int32_t unit, Sampling sampling);
    // The textures made (again) and uploaded without binding them for
    // drawing (the given unit is used on the way); false as for bind.
    bool prepareTextures(GpuPlayerLink* player, int32_t unit);
    void unbind(int32_t unit);
    // Deletes the textures (the context is current) or only forgets them
    // (the context went away); the CPU planes stay, so the next bind makes
    // them again.
    void releaseTextures(GlNameRelease names);

    // The getters take the lock too: a decoder may resize the frame while
    // the main thread reads it.
    Layout layout() const;
    int32_t frameWidth() const;
    int32_t frameHeight() const;
    int32_t planeCount() const;
    int32_t planeWidth(int32_t plane) const;
    int32_t planeHeight(int32_t plane) const;
    const std::vector<uint8_t>& planeBytes(int32_t plane) const { return planes_[plane].bytes; }
    uint32_t planeTexture(int32_t plane) const;
    bool hasTextures() const;
    // 1/width and 1/height of the luma plane (texture coordinates of a
    // frame pixel); 1 and 1 without planes.
    float inverseWidth() const;
    float inverseHeight() const;
    // The blit program that turns the planes into colour: the B G R A
    // swizzle for Rgba, the luma and chroma pair otherwise.
    int32_t blitProgramType() const;

private:
    struct Plane {
        std::vector<uint8_t> bytes;
        int32_t width = 0, height = 0, bytesPerTexel = 0;
        uint32_t format = 0;  // GL format
        uint32_t name = 0;
    };
    bool createTextures(GpuPlayerLink* player, int32_t unit);
    void deleteTextures();
    void copyLumaRow(int32_t row, const uint8_t* luma, const uint8_t* alpha);
    void copyChromaRow(int32_t row, const uint8_t* cb, const uint8_t* cr);

    mutable std::recursive_mutex mutex_;
    TextureSides sides_;
    Layout layout_ = Layout::Yuv;
    int32_t frameWidth_ = 0, frameHeight_ = 0;
    Plane planes_[2];
    int32_t planeCount_ = 0;
    float inverseWidth_ = 1.0f, inverseHeight_ = 1.0f;
    bool held_ = false;
    bool created_ = false;
    bool needsUpload_ = true;
    // The names were made for planes of another size or layout.
    bool stale_ = false;
};

}  // namespace tuvo
