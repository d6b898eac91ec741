/*
 * Manages one GL texture from allocation through pixel upload, sampling and drawing into it.
 * allocate fixes the stored format and two sizes: the requested one, which upload's coordinates
 * use, and the allocated one, which the renderer's size limit may change. upload needs the name
 * allocate made, maps its region from the first size to the second, and converts rows that cannot
 * go up as given. fillRect and drawTexture share drawInto, which borrows an off-screen target,
 * points it at the texture and hands it back. After release the object is unallocated and allocate
 * can start it again.
 */
#include "player/render/gpu/GpuTexture.h"

#include <memory>
#include <vector>

#include "vm/gc/HeapInstance.h"

#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/OffscreenTarget.h"
#include "player/render/gpu/PixelRowCodec.h"

namespace tuvo {

namespace {

// The unpack alignment for the low three bits of (address | row bytes).
const GLint kAlignments[8] = {8, 1, 2, 1, 4, 1, 2, 1};

}  // namespace

void GpuTexture::release(GpuRenderer* renderer, GlNameRelease names) {
    // Forgetting makes no GL call: a name from a lost context may already belong to an unrelated
    // texture in the new one. A second release finds name_ zero and deletes nothing.
    if (name_ && names == GlNameRelease::Delete) {
        if (renderer)
            renderer->ensureContext();
        glDeleteTextures(1, &name_);
    }
    name_ = 0;
    format_ = kTexelNone;
    allocatedWidth_ = allocatedHeight_ = width_ = height_ = 0;
    filter_ = GL_NEAREST;
}

bool GpuTexture::bind(GpuRenderer* renderer, int32_t unit, int32_t mode) {
    renderer->ensureContext();
    if (!name_)
        return false;
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, name_);
    uint32_t filter = mode == kFilterLinear ? GL_LINEAR : GL_NEAREST;
    // GL keeps the filter in the texture object, not in the unit, so filter_ mirrors it and the
    // two parameter calls are needed only when the mode changes.
    if (filter != filter_) {
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter));
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter));
        filter_ = filter;
    }
    bound_ = 1;
    return true;
}

bool GpuTexture::canRenderInto(GpuRenderer* renderer) const {
    GlContextBase* context = renderer && renderer->surface() ? renderer->surface()->context() : nullptr;
    return context && context->renderToTexture != 0;
}

template <typename Draw>
bool GpuTexture::drawInto(GpuRenderer* renderer, Draw draw) {
    // The copy target gets the allocated size and the GL name, so allocate must have succeeded
    // before anything can be drawn into the texture.
    if (!renderer || !name_ || !canRenderInto(renderer))
        return false;
    renderer->ensureContext();
    OffscreenTarget* target = renderer->acquireOffscreenTarget(kOffscreenCopy, allocatedWidth_, allocatedHeight_);
    if (!target)
        return false;
    target->renderTarget().setTextureTarget(name_, allocatedWidth_, allocatedHeight_, 0);
    target->begin(renderer, 1);
    bool ok = renderer->pushTarget(target);
    if (ok) {
        draw();
        renderer->popTarget();
    }
    // end is called first in the expression so that it runs even when the push failed; a begun
    // target is ended on both paths. The result covers the target only, so a draw that can fail
    // reports through a variable it captures, as drawTexture does.
    ok = target->end() && ok;
    target->renderTarget().detachTexture();
    // The target forgets this texture before it goes back to its pool (an
    // off-screen size makes it draw into textures of its own again).
    target->renderTarget().setOffscreenSize(allocatedWidth_, allocatedHeight_);
    renderer->returnOffscreenTarget(kOffscreenCopy, target);
    return ok;
}

bool GpuTexture::fillRect(GpuRenderer* renderer, const SRECT& rect, uint32_t argb) {
    // Rows of a texture the bytes of which go up with red and blue
    // exchanged hold the colour the same way.
    if (renderer && renderer->formatNeedsSwizzle(format_))
        argb = (argb & 0xff00ff00u) | ((argb >> 16) & 0xff) | ((argb & 0xff) << 16);
    // The clear's scissor goes through the renderer's view like any draw:
    // rows are the renderer's.
    return drawInto(renderer, [&] { renderer->clear(&rect, argb); });
}

bool GpuTexture::drawTexture(GpuRenderer* renderer, GpuTextureSource* source, const SRECT& sourceRect,
                             const SRECT& destinationRect, int32_t blendMode) {
    if (!source)
        return false;
    bool drawn = false;
    bool ok = drawInto(renderer, [&] {
        // The clip opens the whole allocated area, given as x range then y range, and is popped
        // whether or not the quad was drawn, which keeps the target's clip stack balanced.
        renderer->pushScissor(SRECT{0, allocatedWidth_, 0, allocatedHeight_}, GpuRenderer::ForceScissor::Yes);
        drawn = renderer->beginTexturedQuad(source, sourceRect, destinationRect, nullptr, blendMode) &&
                renderer->drawUnitQuad();
        renderer->popClipRect();
    });
    return ok && drawn;
}

void GpuTexture::unbind(GpuRenderer* renderer, int32_t unit) {
    glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Makes storage for the format the renderer uploads as, not necessarily the one asked for. A size
// below 1 or a format past the table's last texel format also releases what the texture held. It
// binds on whichever unit is active and leaves that unit empty, so call it before binding textures
// for a draw.
bool GpuTexture::allocate(GpuRenderer* renderer, int32_t width, int32_t height, uint32_t format) {
    renderer->ensureContext();
    if (width < 1 || height < 1 || format > 15) {
        release(renderer, GlNameRelease::Delete);
        return false;
    }
    uint32_t u = renderer->pixelFormat(format).uploadAs;
    // Compares the converted format and the requested size, so asking again for a size that was
    // clamped still reuses the storage. The old pixels stay in that case.
    if (name_ && u == format_ && width == width_ && height == height_) {
        lost_ = 0;
        return true;
    }
    format_ = u;
    if (!name_) {
        glGenTextures(1, &name_);
        if (!name_)
            return false;
    }
    width_ = allocatedWidth_ = width;
    height_ = allocatedHeight_ = height;
    renderer->clampToMaxTextureSize(allocatedWidth_, allocatedHeight_);
    const PixelFormatEntry& row = renderer->pixelFormat(u);
    glBindTexture(GL_TEXTURE_2D, name_);
    if (storageHint_)
        glHint(0x84C1, 0);
    // A null pointer reserves storage without filling it; the texels are undefined until an upload
    // or a draw writes them.
    glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(row.internalFormat), allocatedWidth_, allocatedHeight_, 0,
                 row.format, row.type, nullptr);
    if (storageHint_)
        glHint(0x84C1, 1);
    // A new GL texture defaults to a minifying filter that needs mipmaps. Only level 0 exists
    // here, so without this the texture would be incomplete and could not be sampled properly.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(filter_));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(filter_));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glBindTexture(GL_TEXTURE_2D, 0);
    lost_ = 0;
    return true;
}

bool GpuTexture::upload(GpuRenderer* renderer, int32_t x, int32_t y, int32_t width, int32_t height,
                        const uint8_t* pixels, int32_t rowBytes, uint32_t sourceFormat, const uint32_t* palette) {
    if (!pixels || !name_)
        return false;
    renderer->ensureContext();
    // The region in the allocated size.
    auto scale = [](int64_t v, int64_t allocated, int64_t requested) {
        return requested == 0 ? 0 : static_cast<int32_t>(v * allocated / requested);
    };
    int32_t sx = scale(x, allocatedWidth_, width_), sw = scale(width, allocatedWidth_, width_);
    int32_t sy = scale(y, allocatedHeight_, height_), sh = scale(height, allocatedHeight_, height_);
    const PixelFormatEntry& row = renderer->pixelFormat(format_);
    int32_t bits = row.bitsPerPixel;
    bool scaled = sw != width || sh != height;
    // At 32 bits per pixel and a width of 10, rows of 40 bytes are tight and rows of 48 are
    // padded. Padded rows can go up directly only where GL accepts a row length; otherwise they
    // are repacked.
    bool tight = static_cast<int64_t>(rowBytes) * 8 == static_cast<int64_t>(sw) * bits;
    bool convert = scaled || (!tight && !renderer->hasUnpackRowLength());
    std::vector<uint8_t> buffer;
    bool setRowLength = false;
    if (sourceFormat != format_ || convert) {
        // A narrow region can scale down to nothing, for example width 1 at half size, and is
        // refused.
        if (sw <= 0 || sh <= 0)
            return false;
        size_t destinationRow = checkedSizeMultiply(static_cast<size_t>(sw), bits) / 8;
        size_t bytes = checkedSizeMultiply(destinationRow, static_cast<size_t>(sh));
        if (bytes > 0xfffffffeu)
            abortOnTooLargeAllocation();
        buffer.resize(bytes);
        std::unique_ptr<PixelRowCodec> from = pixelRowCodec(sourceFormat, pixels, rowBytes, width, height, palette);
        std::unique_ptr<PixelRowCodec> to =
            pixelRowCodec(format_, buffer.data(), static_cast<int32_t>(destinationRow), sw, sh, nullptr);
        if (!from || !to)
            return false;
        // The codecs change format and size in one pass. The buffer's rows are packed at the
        // destination width, so no row length is needed afterwards.
        copyScaledRows(*from, *to);
        pixels = buffer.data();
        rowBytes = static_cast<int32_t>(destinationRow);
    } else if (!tight) {
        setRowLength = true;
    }
    if (setRowLength)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, rowBytes * 8 / bits);
    // The alignment must divide both the address and the row size, or GL would assume padding
    // between rows. With an aligned address, 12-byte rows give 4 and 6-byte rows give 2.
    glPixelStorei(GL_UNPACK_ALIGNMENT, kAlignments[(reinterpret_cast<uintptr_t>(pixels) | static_cast<uint32_t>(rowBytes)) & 7]);
    glBindTexture(GL_TEXTURE_2D, name_);
    // A region covering the whole allocated size respecifies the level; a smaller one must leave
    // the texels around it alone.
    if (sx != 0 || sy != 0 || sw != allocatedWidth_ || sh != allocatedHeight_)
        glTexSubImage2D(GL_TEXTURE_2D, 0, sx, sy, sw, sh, row.format, row.type, pixels);
    else
        glTexImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(row.internalFormat), sw, sh, 0, row.format, row.type, pixels);
    bool ok = drainGlErrors(renderer->player()) == 0;
    // The row length is context state and would skew the rows of later uploads. The alignment
    // needs no reset here because each upload sets its own.
    if (setRowLength)
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glBindTexture(GL_TEXTURE_2D, 0);
    return ok;
}

}  // namespace tuvo
