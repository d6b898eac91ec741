#include "player/stage3d/gl/GLRenderTarget.h"

namespace tuvo {

void GLRenderTarget::release() {
    if (framebuffer_)
        glDeleteFramebuffers(1, &framebuffer_);
    if (depthStencil_)
        glDeleteRenderbuffers(1, &depthStencil_);
    framebuffer_ = depthStencil_ = 0;
}

bool GLRenderTarget::configure(const RenderTargetKey& key) {
    release();
    while (glGetError() != GL_NO_ERROR) {
    }
    glGenFramebuffers(1, &framebuffer_);
    if (!framebuffer_)
        return false;
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_);
    if (key.depthAndStencil) {
        glGenRenderbuffers(1, &depthStencil_);
        glBindRenderbuffer(GL_RENDERBUFFER, depthStencil_);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8_OES, key.width, key.height);
        glBindRenderbuffer(GL_RENDERBUFFER, 0);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depthStencil_);
    }
    return glGetError() == GL_NO_ERROR;
}

void GLRenderTarget::attachColorTexture(int32_t slot, GLenum face, GLuint texture) {
    bindForDraw();
    glFramebufferTexture2D(GL_FRAMEBUFFER, GLenum(GL_COLOR_ATTACHMENT0 + slot), face, texture, 0);
}

void GLRenderTarget::detachColorTexture(int32_t slot) { attachColorTexture(slot, GL_TEXTURE_2D, 0); }

}  // namespace tuvo
