/*
 * Builds the framebuffer for a render target, and moves colour textures on and off it. configure()
 * sets up the buffers and settles the sample count, and that count decides the path for slot 0.
 * Without samples the texture itself is attached and drawn into directly. With samples, attaching
 * only records the texture, and the pixels reach it when detaching runs resolve(). Other slots
 * take the direct path.
 */
#include "player/stage3d/gl/GLRenderTarget.h"

#include <algorithm>

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {

void GLRenderTarget::release() {
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    if (depthStencil_)
        glDeleteRenderbuffers(1, &depthStencil_);
    if (sampledColor_)
        glDeleteRenderbuffers(1, &sampledColor_);
    // Zeroed names let release() run again, as it does from configure() and then the destructor,
    // without deleting twice.
    framebuffer_ = depthStencil_ = sampledColor_ = 0;
    samples_ = 0;
    resolveTexture_ = 0;
}

bool GLRenderTarget::configure(const RenderTargetKey& key) {
    release();
    // Errors left by earlier GL calls are drained, or the checks below would take them for
    // failures of this setup.
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, &framebuffer_);
    if (!framebuffer_)
        return false;
    width_ = key.width, height_ = key.height;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    // The samples are kept in the precision of the texture they resolve
    // into: bytes for the 8-bit formats, half floats for "rgbaHalfFloat"
    // (values above 1.0 survive the resolve).
    int32_t stored = storedTextureFormat(key.format);
    GLenum sampledFormat = stored == kFormatBgra ? GL_RGBA8 : stored == kFormatRgbaHalfFloat ? GL_RGBA16F : GL_NONE;
    // Level 1 asks for 2 samples; level 2 or more asks for 4, then 2 if 4 is refused. When
    // maxSamples_ is 2, the loop starts at 2.
    if (key.antiAlias > 0 && maxSamples_ > 1 && sampledFormat != GL_NONE) {
        glGenRenderbuffers(1, &sampledColor_);
        glBindRenderbuffer(GL_RENDERBUFFER, sampledColor_);
        // Fewer samples while the GPU refuses them.
        for (int32_t n = std::min({1 << std::min(key.antiAlias, 2), maxSamples_, 4}); n >= 2 && !samples_; n /= 2) {
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, n, sampledFormat, key.width, key.height);
            // Reading the error also clears it, so a refused count does not make the final check
            // fail.
            if (glGetError() == GL_NO_ERROR)
                samples_ = n;
        }
        if (samples_) {
            glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sampledColor_);
        } else {
            glDeleteRenderbuffers(1, &sampledColor_);
            sampledColor_ = 0;
        }
    }
    if (key.depthAndStencil) {
        glGenRenderbuffers(1, &depthStencil_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
        // Uses the count the colour buffer was granted, since a framebuffer's renderbuffers must
        // agree in samples to be complete.
        if (samples_)
            glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples_, GL_DEPTH24_STENCIL8, key.width, key.height);
        else
            glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, key.width, key.height);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    }
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    return glGetError() == GL_NO_ERROR;
}

void GLRenderTarget::attachColorTexture(int32_t slot, GLenum face, GLuint texture) {
    bindForDraw();
    if (slot == 0) {
        attachedFace_ = face;
        attachedTexture_ = texture;
    }
    if (samples_ && slot == 0) {
        resolveFace_ = face;
        resolveTexture_ = texture;
        return;
    }
    glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + slot), face, texture, 0);
}

void GLRenderTarget::detachColorTexture(int32_t slot, bool flushCubeFaces) {
    if (samples_ && slot == 0) {
        // Must come before the texture is cleared, because resolve() does nothing without one.
        resolve();
        resolveTexture_ = 0;
        attachedTexture_ = 0;
        return;
    }
    if (slot == 0 && flushCubeFaces && attachedTexture_ && attachedFace_ != GL_TEXTURE_2D) {
        // The copy reads from the bound framebuffer, so this one has to be current.
        bindForDraw();
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, attachedTexture_);
        glCopyTexSubImage2D(attachedFace_, 0, 0, 0, 0, 0, 0, 0);
        glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    }
    attachColorTexture(slot, GL_TEXTURE_2D, 0);
}

// The samples, averaged, into the texture, through a framebuffer of its
// own (the scissor test is off: the caller's state is sent again).
void GLRenderTarget::resolve() {
    if (!resolveTexture_)
        return;
    GLuint into = 0;
    glGenFramebuffers(1, &into);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, into);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, resolveFace_, resolveTexture_, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer_);
    // A blit is clipped by the scissor box, which would leave part of the texture unresolved.
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, width_, height_, 0, 0, width_, height_, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    // Rejoins the draw and read bindings on this target.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    glDeleteFramebuffers(1, &into);
}

}  // namespace tuvo
