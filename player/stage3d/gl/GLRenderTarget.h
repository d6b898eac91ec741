// A render-to-texture target of the OpenGL ES device: a framebuffer and,
// when asked for, a packed depth-and-stencil renderbuffer of the target's
// size. The colour attachments are the render textures themselves,
// attached by the bind that draws into them. Every call needs the
// device's GL context current.
#pragma once

#include "player/render/gl/GlHeaders.h"
#include "player/stage3d/gl/RenderTargetCache.h"

namespace tuvo {

class GLRenderTarget final : public RenderTargetStorage {
public:
    GLRenderTarget() = default;
    GLRenderTarget(const GLRenderTarget&) = delete;
    GLRenderTarget& operator=(const GLRenderTarget&) = delete;
    ~GLRenderTarget() override { release(); }

    bool configure(const RenderTargetKey& key) override;
    GLuint framebuffer() const { return framebuffer_; }
    void bindForDraw() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }
    // Binds the framebuffer and makes `texture` (of the GL target `face`:
    // GL_TEXTURE_2D or a cube face) colour attachment `slot`, or takes the
    // attachment away.
    void attachColorTexture(int32_t slot, GLenum face, GLuint texture);
    void detachColorTexture(int32_t slot);
    // The GL context went with its names: nothing is deleted.
    void forget() { framebuffer_ = depthStencil_ = 0; }

private:
    void release();

    GLuint framebuffer_ = 0, depthStencil_ = 0;
};

}  // namespace tuvo
