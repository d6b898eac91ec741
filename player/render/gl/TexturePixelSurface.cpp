/*
 * Gives a pixel surface its storage in a GL texture, with CPU memory that lives for one lock or,
 * in the shadowed variant, across locks. A lock goes through map, which points the surface's pixel
 * memory at a buffer, and unmap, which sends the locked rectangle through uploadRect into the
 * texture. Reading goes the other way, through a temporary framebuffer and a copy that flips the
 * rows. Creating, filling, reading and deleting make the display's context current first, while
 * bind and unbind expect it to be current already.
 */
#include "player/render/gl/TexturePixelSurface.h"

#include <cstring>

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlTextureSampling.h"
#include "player/render/gl/GpuPlayerLink.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// Pixel buffers of one surface stay below 2 GiB.
constexpr int64_t kMaxPixelBytes = int64_t(1) << 31;

constexpr GLenum kUnpackRowLength = 0x0CF2;  // GL_UNPACK_ROW_LENGTH (ES 3, or the unpack-subimage extension)

// Gives 128 for 100 and 1 for zero or less. The loop stops at 1 << 30, the largest power of two an
// int32_t holds.
int32_t roundUpToPowerOfTwo(int32_t v) {
    int32_t p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}

// Adding 31 and clearing the low five bits takes 33 to 64 and leaves 64 alone. Above 0x7fffffe0
// the addition would overflow.
int32_t roundUpTo32(int32_t v) { return v > 0x7fffffe0 ? v : (v + 31) & ~31; }

bool shuttingDown(GlDisplaySurface* display) {
    GpuPlayerLink* link = display ? display->player() : nullptr;
    return link && link->shuttingDown();
}

}  // namespace

void textureSizeFor(int32_t width, int32_t height, bool powerOfTwo, int32_t* textureWidth, int32_t* textureHeight) {
    // The power of two comes first; rounding to 32 then changes only powers below 32, so the
    // result is still a power of two. A side of 130 becomes 256 this way and 160 without it.
    if (powerOfTwo) {
        width = roundUpToPowerOfTwo(width);
        height = roundUpToPowerOfTwo(height);
    }
    *textureWidth = roundUpTo32(width);
    *textureHeight = roundUpTo32(height);
}

TexturePixelSurface::TexturePixelSurface(GlDisplaySurface* display, int32_t width, int32_t height, uint32_t flags)
    : PixelSurface(display ? display->stageHost() : nullptr, width, height, kPixels32Alpha, flags),
      GpuResource(display),
      display_(display) {}

TexturePixelSurface::~TexturePixelSurface() { deleteTexture(); }

uint64_t TexturePixelSurface::size() const {
    return static_cast<uint64_t>(textureWidth_) * static_cast<uint64_t>(textureHeight_) * 4;
}

bool TexturePixelSurface::createTexture() {
    if (width() == 0 || height() == 0)
        return true;
    GlContextBase* context = display_ ? display_->context() : nullptr;
    if (!context || !display_->makeCurrent())
        return false;
    if (width() > context->maxTextureSize || height() > context->maxTextureSize)
        return false;
    textureSizeFor(width(), height(), context->powerOfTwoTextures != 0, &textureWidth_, &textureHeight_);
    // Rounding can pass a limit that the surface itself fits: with a limit of 1000, a width of 995
    // becomes 1024. The sizes are zeroed again because textureSizeFor wrote straight into the
    // fields.
    if (textureWidth_ > context->maxTextureSize || textureHeight_ > context->maxTextureSize) {
        textureWidth_ = textureHeight_ = 0;
        return false;
    }
    textureFormat_ = context->textureFormatBgra8888 != kExtensionAbsent ? kBgraFormat : GL_RGBA;
    if (!texture_)
        glGenTextures(1, &texture_);
    if (!texture_)
        return false;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // ES 2 takes the external format as the internal one.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(textureFormat_), textureWidth_, textureHeight_, 0,
                 textureFormat_, GL_UNSIGNED_BYTE, nullptr);
    // filter_ outlives a deleted texture, so a new one starts with it; otherwise bind would find
    // its wanted filter already recorded and skip setting it.
    setClampedSampling(static_cast<GLint>(filter_));
    glBindTexture(GL_TEXTURE_2D, 0);
    if (drainGlErrors(display_->player()) != 0) {
        glDeleteTextures(1, &texture_);
        texture_ = 0;
        textureWidth_ = textureHeight_ = 0;
        return false;
    }
    return true;
}

void TexturePixelSurface::deleteTexture() {
    // During shutdown, or when the context can't be made current, the name is only forgotten.
    // texture_ is non-zero only after createTexture found a display, so display_ is not null at
    // makeCurrent.
    if (texture_ && !shuttingDown(display_) && display_->makeCurrent())
        glDeleteTextures(1, &texture_);
    texture_ = 0;
    textureWidth_ = textureHeight_ = 0;
    // With no size left, createTexture reports success without making anything until the surface
    // is given a size again.
    setSize(0, 0);
}

bool TexturePixelSurface::bind(int32_t unit, Smoothing smoothing) {
    if (!texture_)
        return false;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, texture_);
    uint32_t wanted = smoothing == Smoothing::Linear ? GL_LINEAR : GL_NEAREST;
    if (wanted != filter_) {
        filter_ = wanted;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(wanted));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(wanted));
    }
    return true;
}

void TexturePixelSurface::unbind(int32_t unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
}

int32_t TexturePixelSurface::textureLayout() const {
    return textureWidth_ == width() && textureHeight_ == height() ? kTextureExact : kTexturePadded;
}

// The buffer starts as zeros, not as the texture's pixels, and unmap uploads all of it. Whoever
// holds the lock must write each pixel of the rectangle, or the unwritten ones become transparent
// black.
bool TexturePixelSurface::map(const SRECT& rect) {
    if (rect.isEmpty() || rect.xmin >= rect.xmax || rect.ymin >= rect.ymax)
        return false;
    int64_t rowBytes = 4 * static_cast<int64_t>(rect.xmax - rect.xmin);
    int64_t bytes = rowBytes * (rect.ymax - rect.ymin);
    if (bytes >= kMaxPixelBytes)
        return false;
    // For a rectangle from (10, 5) to (20, 8) a row takes 40 bytes and the buffer 120. The base
    // lies 40 + 200 bytes before the buffer, so pixel (10, 5), at 5 * 40 + 10 * 4 = 240, is its
    // first byte.
    mapped_.assign(static_cast<size_t>(bytes), 0);
    // Pixel (x, y) of the surface addresses the buffer.
    setPixelMemory(mapped_.data() - 4 * static_cast<int64_t>(rect.xmin) - rowBytes * rect.ymin,
                   static_cast<int32_t>(rowBytes));
    return true;
}

void TexturePixelSurface::unmap(uint32_t flags) {
    SRECT r = lockedRect();
    if (!mapped_.empty() && !(flags & kUnlockNoUpload))
        uploadRect(r, mapped_.data(), 4 * (r.xmax - r.xmin));
    mapped_.clear();
    mapped_.shrink_to_fit();
    setPixelMemory(nullptr, 0);
}

bool TexturePixelSurface::uploadRect(const SRECT& rect, const uint8_t* first, int32_t rowBytes) {
    if (!texture_ || rect.isEmpty() || !display_->makeCurrent())
        return false;
    int32_t w = rect.xmax - rect.xmin, h = rect.ymax - rect.ymin;
    glBindTexture(GL_TEXTURE_2D, texture_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    GlContextBase* context = display_->context();
    if (rowBytes == 4 * w) {
        glTexSubImage2D(GL_TEXTURE_2D, 0, rect.xmin, rect.ymin, w, h, textureFormat_, GL_UNSIGNED_BYTE, first);
    } else if (context && context->unpackSubimage != kExtensionAbsent) {
        // The row length counts pixels, hence the division by four: rowBytes 400 gives 100. It is
        // set back to 0 because it would otherwise stay in force for later uploads in this
        // context.
        glPixelStorei(kUnpackRowLength, rowBytes / 4);
        glTexSubImage2D(GL_TEXTURE_2D, 0, rect.xmin, rect.ymin, w, h, textureFormat_, GL_UNSIGNED_BYTE, first);
        glPixelStorei(kUnpackRowLength, 0);
    } else {
        // Row by row where the rows are not tight (ES 2 has no row length).
        for (int32_t y = 0; y < h; ++y)
            glTexSubImage2D(GL_TEXTURE_2D, 0, rect.xmin, rect.ymin + y, w, 1, textureFormat_, GL_UNSIGNED_BYTE,
                            first + static_cast<int64_t>(y) * rowBytes);
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    return drainGlErrors(display_->player()) == 0;
}

bool TexturePixelSurface::readPixels(uint8_t* destination, int32_t stride, int32_t x, int32_t y, int32_t width,
                                     int32_t height) {
    // With the BGRA format GL knows the true colours and returns them as R G B A, which need a
    // swap; with GL_RGBA the CPU's bytes were stored unconverted and come back in their own order.
    return readTexturePixels(texture_, holdsSwizzledBytes() ? ReadBytes::AsUploaded : ReadBytes::Rgba, destination,
                             stride, x, y, width, height);
}

// Attaches the texture to a temporary framebuffer, since ES 2 can't read a texture directly. The
// rows land in a local buffer first, so the destination is untouched when a step fails.
bool TexturePixelSurface::readTexturePixels(uint32_t texture, ReadBytes bytes, uint8_t* destination, int32_t stride,
                                            int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!texture || width <= 0 || height <= 0 || !display_->makeCurrent())
        return false;
    GLint previous = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    if (ok) {
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    }
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    glDeleteFramebuffers(1, &framebuffer);
    display_->markStateStale(kStateFramebuffer);
    ok = ok && drainGlErrors(display_->player()) == 0;
    if (!ok)
        return false;
    // A texture that holds the CPU's bytes as they were reads back as them;
    // one that stores true colours reads back R G B A.
    copyReadRows(rgba.data(), bytes, destination, stride, width, height);
    return true;
}

void TexturePixelSurface::copyReadRows(const uint8_t* rgba, ReadBytes bytes, uint8_t* destination, int32_t stride,
                                       int32_t width, int32_t height) {
    // With height 3, GL row 0 goes to destination row 2 and row 2 to row 0. Bytes past width * 4
    // in a destination row are left alone.
    for (int32_t row = 0; row < height; ++row) {
        const uint8_t* from = rgba + static_cast<size_t>(row) * static_cast<size_t>(width) * 4;
        uint8_t* to = destination + static_cast<int64_t>(height - 1 - row) * stride;
        std::memcpy(to, from, static_cast<size_t>(width) * 4);
        if (bytes == ReadBytes::Rgba)
            for (int32_t i = 0; i < width; ++i)
                std::swap(to[4 * i], to[4 * i + 2]);
    }
}

bool ShadowedTexturePixelSurface::restore() {
    if (!createTexture())
        return false;
    if (shadow_.empty() && width() > 0 && height() > 0) {
        int64_t bytes = static_cast<int64_t>(width()) * height() * 4;
        if (bytes >= kMaxPixelBytes)
            return false;
        shadow_.assign(static_cast<size_t>(bytes), 0);
    }
    return true;
}

void ShadowedTexturePixelSurface::release() {
    shadow_.clear();
    shadow_.shrink_to_fit();
    deleteTexture();
}

uint64_t ShadowedTexturePixelSurface::size() const {
    return TexturePixelSurface::size() + shadow_.size();
}

bool ShadowedTexturePixelSurface::map(const SRECT& rect) {
    TelemetrySpan span(".rend.gl.lock", display_ ? display_->telemetry() : nullptr);
    if (shadow_.empty())
        return false;
    // The copy holds the whole surface, so pixel (0, 0) is its first byte and the rectangle needs
    // no offset; pixels outside it keep their values between locks.
    setPixelMemory(shadow_.data(), 4 * width());
    return true;
}

void ShadowedTexturePixelSurface::unmap(uint32_t flags) {
    TelemetrySpan span(".rend.gl.unlock", display_ ? display_->telemetry() : nullptr);
    SRECT r = lockedRect();
    // On a surface 100 wide, a rectangle starting at (10, 5) begins at byte (5 * 100 + 10) * 4 =
    // 2040, with rows 400 bytes apart.
    if (!(flags & kUnlockNoUpload) && !shadow_.empty() && !r.isEmpty() && r.xmin < r.xmax && r.ymin < r.ymax)
        uploadRect(r, shadow_.data() + (static_cast<int64_t>(r.ymin) * width() + r.xmin) * 4, 4 * width());
    setPixelMemory(nullptr, 0);
}

}  // namespace tuvo
