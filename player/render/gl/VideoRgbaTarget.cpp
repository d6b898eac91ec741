/*
 * Redraws a video frame's planes into one RGBA texture, at most once for each time the dirty flag
 * is raised. The convert method takes the flag, has prepareTexture provide the texture and leave
 * its framebuffer bound, gets the planes through the subclass's bindSource and draws one quad. A
 * failure after the size check raises the flag again, so the next call retries. GL state is
 * changed directly, so the earlier framebuffer binding is put back and the display is told that
 * its cached state is stale.
 */
#include "player/render/gl/VideoRgbaTarget.h"

#include <cstring>

#include "player/render/gl/BlitProgramSet.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gl/GlHeaders.h"
#include "player/render/gl/GlTextureSampling.h"

namespace tuvo {

namespace {

// Rounds up by integer division: 1 gives 32, 32 stays 32, 33 gives 64 and 1080 gives 1088.
int32_t paddedSide(int32_t v) { return (v + 31) / 32 * 32; }

}  // namespace

VideoRgbaTarget::VideoRgbaTarget(Fit fit) : fit_(fit) {}

VideoRgbaTarget::~VideoRgbaTarget() = default;

uint32_t VideoRgbaTarget::textureTarget() const { return GL_TEXTURE_2D; }

void VideoRgbaTarget::releaseGl(GlNameRelease names) {
    if (names == GlNameRelease::Delete) {
        if (texture_)
            glDeleteTextures(1, &texture_);
        if (framebuffer_)
            glDeleteFramebuffers(1, &framebuffer_);
        if (programs_)
            programs_->release();
    } else if (programs_) {
        // No glDelete call may be made on this path: the names belonged to the lost context, and
        // the same numbers could name other objects in a new one.
        programs_->restore();  // forgets the lost names
    }
    // Zero names and sizes make prepareTexture build the texture and the framebuffer from nothing.
    texture_ = 0;
    framebuffer_ = 0;
    width_ = height_ = paddedWidth_ = paddedHeight_ = 0;
    // What the texture held is gone: the next conversion draws again.
    markDirty();
}

// The texture of the padded size, and the framebuffer over it.
bool VideoRgbaTarget::prepareTexture(GpuPlayerLink* player, int32_t width, int32_t height) {
    // The comparison uses the frame's size, not the padded one: going from 1080 to 1088 rows makes
    // a new texture although both pad to 1088.
    if (!texture_ || width != width_ || height != height_) {
        if (texture_)
            glDeleteTextures(1, &texture_);
        texture_ = 0;
        width_ = width, height_ = height;
        paddedWidth_ = fit_ == Fit::Exact ? width : paddedSide(width);
        paddedHeight_ = fit_ == Fit::Exact ? height : paddedSide(height);
        glGenTextures(1, &texture_);
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, texture_);
        setClampedSampling(GL_LINEAR);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, paddedWidth_, paddedHeight_, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        glBindTexture(GL_TEXTURE_2D, 0);
        // A failed allocation shows only in GL's error state. Dropping the name here makes the
        // next call allocate again instead of drawing into a texture without storage.
        if (drainGlErrors(player) != 0) {
            glDeleteTextures(1, &texture_);
            texture_ = 0;
            width_ = height_ = 0;
            return false;
        }
        // A framebuffer made for the old texture follows the new one.
        if (framebuffer_) {
            glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
        }
    }
    if (!framebuffer_) {
        glGenFramebuffers(1, &framebuffer_);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    } else {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    }
    // On success the framebuffer stays bound for the caller to draw into; convert restores the
    // previous binding on success and failure alike.
    return glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

bool VideoRgbaTarget::convert(GlDisplaySurface* display, const BlitColorMatrix* matrix, int32_t programType,
                              float lumaOffset, int32_t width, int32_t height, float inverseWidth,
                              float inverseHeight) {
    // The flag is taken before the work, not after it: a frame that arrives during the conversion
    // raises it again and is converted by the next call.
    if (!dirty_.exchange(false, std::memory_order_acq_rel))
        return true;
    if (width <= 0 || height <= 0)
        return false;
    GpuPlayerLink* player = display ? display->player() : nullptr;
    GLint remembered = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &remembered);
    bool ok = prepareTexture(player, width, height);
    if (ok && !programs_)
        programs_ = std::make_unique<BlitProgramSet>();
    if (ok)
        ok = programs_->program(programType) != 0;
    if (ok) {
        // State left by other drawing would alter the result: the scissor test clips glClear as
        // well as the quad, and blending would mix the frame with the cleared colour.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_BLEND);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_STENCIL_TEST);
        glDisable(GL_CULL_FACE);
        glBindBuffer(GL_ARRAY_BUFFER, 0);
        glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
        glViewport(0, 0, paddedWidth_, paddedHeight_);
        // Video frames are opaque: the blit programs compute colour only
        // (their alpha comes out 0), so alpha is cleared to 1 and kept.
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
        ok = bindSource(player);
    }
    if (ok) {
        // Only when both inverses are 1 is the target's padded size used. Otherwise the source's
        // texel size counts: 1080 rows in a plane of 1088 end at v = 1080/1088, about 0.993, so
        // the padding is not drawn.
        float u = inverseWidth == 1.0f && inverseHeight == 1.0f ? 1.0f / static_cast<float>(paddedWidth_) : inverseWidth;
        float v = inverseWidth == 1.0f && inverseHeight == 1.0f ? 1.0f / static_cast<float>(paddedHeight_) : inverseHeight;
        float w = static_cast<float>(width), h = static_cast<float>(height);
        // Padded: frame row 0 at the top of the framebuffer (its last row);
        // exact: at its first row.
        float flip = fit_ == Fit::Exact ? -1.0f : 1.0f;
        // Scale x, scale y, offset x, offset y. With 1088 padded rows, frame row 0 maps to y = 1
        // and row 1080 to 1 - 2160/1088, about -0.985. With an exact fit the signs turn: row 0
        // maps to -1 and the last edge to 1.
        const float proj[4] = {2.0f / static_cast<float>(paddedWidth_),
                               -2.0f * flip / static_cast<float>(paddedHeight_), -1.0f, flip};
        const BlitVertex quad[4] = {{0, 0, 0, 0}, {w, 0, w * u, 0}, {0, h, 0, h * v}, {w, h, w * u, h * v}};
        BlitColorMatrix pairMatrix{};
        const BlitColorMatrix* used = matrix;
        if (matrix && programType == kBlitLumaChromaPair) {
            // The converted matrix is a local declared outside this block because the pointer to
            // it must stay valid until drawQuad; the caller's matrix is not changed.
            pairMatrix = lumaChromaPairMatrix(*matrix);
            used = &pairMatrix;
        }
        programs_->drawQuad(proj, quad, used, 0, programType, lumaOffset);
        unbindSource();
        ok = drainGlErrors(player) == 0;
    }
    // Runs on failure too: an alpha write mask left off would affect whatever is drawn next.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(remembered));
    if (display)
        display->markStateStale(kStateAll);
    if (!ok)
        markDirty();  // tried again with the next conversion
    return ok;
}

}  // namespace tuvo
