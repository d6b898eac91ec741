/*
 * Keeps a video frame as CPU planes and mirrors them into GL textures: one plane for Rgba, or luma
 * and half-size interleaved chroma. resize lays the planes out, the upload methods copy rows into
 * them without touching GL, and bind, through prepareTextures, brings the textures up to date. Two
 * flags carry the work across: stale_ asks for old textures to be deleted, needsUpload_ for the
 * bytes to be sent. A recursive mutex guards this state, so a method can call another while
 * holding it; GL work needs the context current.
 */
#include "player/render/gl/VideoFramePlanes.h"

#include <algorithm>
#include <cstring>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlTextureSampling.h"
#include "player/render/gl/TexturePixelSurface.h"

namespace tuvo {

// Each getter returns a copy taken under the lock; two calls in a row can straddle a resize unless
// the caller has called hold.
#define TUVO_LOCKED_GETTER(type, name, expression)        \
    type VideoFramePlanes::name() const {                 \
        std::lock_guard<std::recursive_mutex> lock(mutex_); \
        return expression;                                \
    }
TUVO_LOCKED_GETTER(VideoFramePlanes::Layout, layout, layout_)
TUVO_LOCKED_GETTER(int32_t, frameWidth, frameWidth_)
TUVO_LOCKED_GETTER(int32_t, frameHeight, frameHeight_)
TUVO_LOCKED_GETTER(int32_t, planeCount, planeCount_)
TUVO_LOCKED_GETTER(bool, hasTextures, created_)
TUVO_LOCKED_GETTER(float, inverseWidth, inverseWidth_)
TUVO_LOCKED_GETTER(float, inverseHeight, inverseHeight_)
#undef TUVO_LOCKED_GETTER

uint32_t VideoFramePlanes::planeTexture(int32_t plane) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return plane >= 0 && plane < planeCount_ ? planes_[plane].name : 0;
}

int32_t VideoFramePlanes::planeWidth(int32_t plane) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return plane < planeCount_ ? planes_[plane].width : 0;
}

int32_t VideoFramePlanes::planeHeight(int32_t plane) const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return plane < planeCount_ ? planes_[plane].height : 0;
}

int32_t VideoFramePlanes::blitProgramType() const {
    return layout() == Layout::Rgba ? kBlitBgraSwizzle : kBlitLumaChromaPair;
}

// Keeps the mutex beyond the call so that several calls see one state. The same thread must call
// releaseHold, and may use the other methods meanwhile because the mutex is recursive.
void VideoFramePlanes::hold() {
    mutex_.lock();
    held_ = true;
}

void VideoFramePlanes::releaseHold() {
    held_ = false;
    mutex_.unlock();
}

bool VideoFramePlanes::resize(int32_t width, int32_t height, Layout layout) {
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An unchanged size and layout keep the bytes and textures as they are, so repeating the same
    // resize for each frame costs nothing.
    if (planeCount_ && width == frameWidth_ && height == frameHeight_ && layout == layout_)
        return true;
    // Textures of the old size go at the next bind, on the main thread.
    if (created_ || planes_[0].name)
        stale_ = true;
    created_ = false;
    layout_ = layout;
    frameWidth_ = width, frameHeight_ = height;
    // A 100 x 50 frame without power-of-two sides gets a 128 x 64 luma plane and a 64 x 32 chroma
    // plane; as YuvAlpha, at two bytes a texel, they take 16384 and 4096 bytes. The sides are
    // multiples of 32, so halving them is exact.
    int32_t w = 0, h = 0;
    textureSizeFor(width, height, sides_ == TextureSides::PowerOfTwo, &w, &h);
    Plane& luma = planes_[0];
    luma.width = w, luma.height = h;
    luma.bytesPerTexel = layout == Layout::Rgba ? 4 : layout == Layout::YuvAlpha ? 2 : 1;
    luma.format = layout == Layout::Rgba ? GL_RGBA : layout == Layout::YuvAlpha ? GL_LUMINANCE_ALPHA : GL_LUMINANCE;
    planeCount_ = layout == Layout::Rgba ? 1 : 2;
    if (planeCount_ == 2) {
        Plane& chroma = planes_[1];
        chroma.width = w / 2, chroma.height = h / 2;
        chroma.bytesPerTexel = 2;
        chroma.format = GL_LUMINANCE_ALPHA;
    } else {
        planes_[1].bytes.clear();
    }
    for (int32_t i = 0; i < planeCount_; ++i) {
        Plane& p = planes_[i];
        p.bytes.assign(size_t(p.width) * size_t(p.height) * size_t(p.bytesPerTexel), 127);
    }
    // These invert the padded plane, not the frame: with a plane 128 wide, frame column 100 lies
    // at 100 / 128.
    inverseWidth_ = 1.0f / static_cast<float>(w);
    inverseHeight_ = 1.0f / static_cast<float>(h);
    needsUpload_ = true;
    return true;
}

// Frees the CPU bytes but makes no GL call, so texture names stay held until a later resize marks
// them stale or releaseTextures is called. Until that resize, prepareTextures fails and
// planeTexture gives 0.
void VideoFramePlanes::clear() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (Plane& p : planes_) {
        std::vector<uint8_t>().swap(p.bytes);
        p.width = p.height = 0;
    }
    planeCount_ = 0;
    frameWidth_ = frameHeight_ = 0;
    inverseWidth_ = inverseHeight_ = 1.0f;
    needsUpload_ = true;
}

// One frame row into the luma plane, its last sample repeated into the
// padding (a frame as wide as the plane has none).
void VideoFramePlanes::copyLumaRow(int32_t row, const uint8_t* luma, const uint8_t* alpha) {
    Plane& p = planes_[0];
    uint8_t* out = &p.bytes[size_t(row) * size_t(p.width) * size_t(p.bytesPerTexel)];
    if (p.bytesPerTexel == 1) {
        std::memcpy(out, luma, size_t(frameWidth_));
        // In a 128-wide plane, a frame 100 wide has sample 99 copied to column 100. One column is
        // enough, since linear filtering at the edge reaches only the next texel.
        if (frameWidth_ < p.width)
            out[frameWidth_] = luma[frameWidth_ - 1];
        return;
    }
    for (int32_t x = 0; x < frameWidth_; ++x) {
        out[2 * x] = luma[x];
        out[2 * x + 1] = alpha ? alpha[x] : 255;
    }
    if (frameWidth_ < p.width) {
        out[2 * frameWidth_] = out[2 * frameWidth_ - 2];
        out[2 * frameWidth_ + 1] = out[2 * frameWidth_ - 1];
    }
}

void VideoFramePlanes::copyChromaRow(int32_t row, const uint8_t* cb, const uint8_t* cr) {
    Plane& p = planes_[1];
    // An odd width rounds up, so 101 luma columns use 51 chroma columns and the last one covers a
    // single luma column.
    int32_t columns = (frameWidth_ + 1) / 2;
    uint8_t* out = &p.bytes[size_t(row) * size_t(p.width) * 2];
    for (int32_t x = 0; x < columns; ++x) {
        out[2 * x] = cb[x];
        out[2 * x + 1] = cr[x];
    }
    if (columns < p.width) {
        out[2 * columns] = cb[columns - 1];
        out[2 * columns + 1] = cr[columns - 1];
    }
}

bool VideoFramePlanes::uploadYuvRows(const uint8_t* luma, const uint8_t* cb, const uint8_t* cr, const uint8_t* alpha,
                                     int32_t firstRow, int32_t rowCount, int32_t lumaStride, int32_t chromaStride,
                                     int32_t alphaStride) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!luma || !cb || !cr || lumaStride <= 0 || chromaStride <= 0 || layout_ == Layout::Rgba || planeCount_ != 2)
        return false;
    // Rows outside the frame are cut off: firstRow -2 with 10 rows leaves rows 0 to 7. The source
    // pointers stand for row 0 of the frame, not for firstRow, because each row is addressed by
    // its frame number.
    int32_t first = std::max(firstRow, 0), end = std::min(firstRow + rowCount, frameHeight_);
    if (first >= end)
        return false;
    const uint8_t* a = layout_ == Layout::YuvAlpha ? alpha : nullptr;
    for (int32_t y = first; y < end; ++y)
        copyLumaRow(y, luma + size_t(y) * size_t(lumaStride), a ? a + size_t(y) * size_t(alphaStride) : nullptr);
    Plane& lumaPlane = planes_[0];
    size_t lumaRow = size_t(lumaPlane.width) * size_t(lumaPlane.bytesPerTexel);
    // The row below the frame is padding that filtering can reach, so it is refreshed whenever the
    // last frame row is written.
    if (end == frameHeight_ && frameHeight_ < lumaPlane.height)
        std::memcpy(&lumaPlane.bytes[size_t(frameHeight_) * lumaRow], &lumaPlane.bytes[size_t(frameHeight_ - 1) * lumaRow],
                    lumaRow);
    int32_t chromaRows = (frameHeight_ + 1) / 2;
    // Luma rows 3 to 5 (first 3, end 6) touch chroma rows 1 and 2. Row 1 also serves luma row 2,
    // so a strip that starts on an odd row copies a shared chroma row again.
    int32_t chromaFirst = first / 2, chromaEnd = std::max(chromaFirst + 1, std::min((end + 1) / 2, chromaRows));
    for (int32_t y = chromaFirst; y < chromaEnd; ++y)
        copyChromaRow(y, cb + size_t(y) * size_t(chromaStride), cr + size_t(y) * size_t(chromaStride));
    Plane& chroma = planes_[1];
    size_t chromaRow = size_t(chroma.width) * 2;
    if (chromaEnd == chromaRows && chromaRows < chroma.height)
        std::memcpy(&chroma.bytes[size_t(chromaRows) * chromaRow], &chroma.bytes[size_t(chromaRows - 1) * chromaRow],
                    chromaRow);
    needsUpload_ = true;
    return true;
}

bool VideoFramePlanes::uploadRgbRows(const uint8_t* pixels, int32_t firstRow, int32_t rowCount, int32_t stride,
                                     RgbSource source) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!pixels || stride <= 0 || layout_ != Layout::Rgba || planeCount_ != 1)
        return false;
    int32_t first = std::max(firstRow, 0), end = std::min(firstRow + rowCount, frameHeight_);
    Plane& p = planes_[0];
    for (int32_t y = first; y < end; ++y) {
        const uint8_t* in = pixels + size_t(y) * size_t(stride);
        uint8_t* out = &p.bytes[size_t(y) * size_t(p.width) * 4];
        if (source == RgbSource::Bgra32) {
            std::memcpy(out, in, size_t(frameWidth_) * 4);
            continue;
        }
        for (int32_t x = 0; x < frameWidth_; ++x, in += 3, out += 4) {
            out[0] = in[0], out[1] = in[1], out[2] = in[2];
            out[3] = 255;
        }
    }
    needsUpload_ = true;
    return first < end;
}

// Works for a partly made set too, since planes without a name are skipped. The caller holds the
// lock and has the context current.
void VideoFramePlanes::deleteTextures() {
    for (Plane& p : planes_) {
        if (p.name)
            glDeleteTextures(1, &p.name);
        p.name = 0;
    }
    created_ = false;
    stale_ = false;
}

bool VideoFramePlanes::createTextures(GpuPlayerLink* player, int32_t unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    for (int32_t i = 0; i < planeCount_; ++i) {
        Plane& p = planes_[i];
        glGenTextures(1, &p.name);
        glBindTexture(GL_TEXTURE_2D, p.name);
        setClampedSampling(GL_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(p.format), p.width, p.height, 0, p.format, GL_UNSIGNED_BYTE,
                     p.bytes.data());
        // One failing plane takes the others with it, so created_ becomes true only when each
        // plane in use has a texture. The CPU bytes stay, and the next prepareTextures tries
        // again.
        if (drainGlErrors(player) != 0) {
            glBindTexture(GL_TEXTURE_2D, 0);
            deleteTextures();
            return false;
        }
    }
    glBindTexture(GL_TEXTURE_2D, 0);
    created_ = true;
    needsUpload_ = false;
    return true;
}

bool VideoFramePlanes::prepareTextures(GpuPlayerLink* player, int32_t unit) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (planeCount_ == 0)
        return false;
    // Must come before createTextures, which writes new names over the old ones without deleting
    // them.
    if (stale_)
        deleteTextures();
    if (!created_) {
        if (!createTextures(player, unit))
            return false;
    } else if (needsUpload_) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        for (int32_t i = 0; i < planeCount_; ++i) {
            Plane& p = planes_[i];
            glBindTexture(GL_TEXTURE_2D, p.name);
            glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, p.width, p.height, p.format, GL_UNSIGNED_BYTE, p.bytes.data());
        }
        // After an error the flag stays set, and the next call sends the planes again.
        needsUpload_ = drainGlErrors(player) != 0;
        if (needsUpload_) {
            glBindTexture(GL_TEXTURE_2D, 0);
            return false;
        }
    }
    return true;
}

bool VideoFramePlanes::bind(GpuPlayerLink* player, int32_t unit, Sampling sampling) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!prepareTextures(player, unit))
        return false;
    GLint filter = sampling == Sampling::Linear ? GL_LINEAR : GL_NEAREST;
    // Counting down ends on the first plane: with two planes from unit 3, chroma goes to unit 4,
    // luma to unit 3, and unit 3 is left active.
    for (int32_t i = planeCount_; i-- > 0;) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit + i));
        glBindTexture(GL_TEXTURE_2D, planes_[i].name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    }
    return true;
}

void VideoFramePlanes::unbind(int32_t unit) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int32_t i = planeCount_; i-- > 0;) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit + i));
        glBindTexture(GL_TEXTURE_2D, 0);
    }
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
}

void VideoFramePlanes::releaseTextures(GlNameRelease names) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Without Delete the names are only forgotten, with no GL call, which suits a context that is
    // already gone. The CPU bytes are kept, so the next prepareTextures can make the textures anew
    // from them.
    if (names == GlNameRelease::Delete) {
        deleteTextures();
    } else {
        for (Plane& p : planes_)
            p.name = 0;
        created_ = false;
        stale_ = false;
    }
    needsUpload_ = true;
}

}  // namespace tuvo
