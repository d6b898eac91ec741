// A render-to-texture target of the OpenGL ES device: a framebuffer and,
// when asked for, a packed depth-and-stencil renderbuffer of the target's
// size. The colour attachments are the render textures themselves,
// attached by the bind that draws into them; an anti-aliased target draws
// into a multisampled colour buffer instead, resolved into its texture
// when the texture is detached. Every call needs the device's GL context
// current.
#pragma once

#include "player/render/gl/GlHeaders.h"
#include "player/stage3d/gl/RenderTargetCache.h"

namespace tuvo {

class GLRenderTarget final : public RenderTargetStorage {
public:
    // `maxSamples`: the GPU's largest sample count (0 without
    // multisampled renderbuffers).
    explicit GLRenderTarget(int32_t maxSamples) : maxSamples_(maxSamples) {}
    GLRenderTarget(const GLRenderTarget&) = delete;
    GLRenderTarget& operator=(const GLRenderTarget&) = delete;
    ~GLRenderTarget() override { release(); }

    // Anti-alias level n asks for 2^n samples, at most 4 and the GPU's
    // most, for textures of 8-bit channels and of half floats (samples of
    // the same precision); a level the GPU cannot take draws without.
    bool configure(const RenderTargetKey& key) override;
    GLuint framebuffer() const { return framebuffer_; }
    void bindForDraw() const { glBindFramebuffer(GL_FRAMEBUFFER, framebuffer_); }
    int32_t samples() const { return samples_; }
    // Binds the framebuffer and makes `texture` (of the GL target `face`:
    // GL_TEXTURE_2D or a cube face) colour attachment `slot`, or takes the
    // attachment away (resolving the samples into it first).
    void attachColorTexture(int32_t slot, GLenum face, GLuint texture);
    // `flushCubeFaces`: a cube face drawn through attachment 0 is handed
    // to its texture by a copy of no pixels before it goes (drivers of the
    // PowerVR SGX 540 otherwise sample the face as it was before). The
    // copy binds the cube on unit 0 and leaves unit 0 without a texture.
    void detachColorTexture(int32_t slot, bool flushCubeFaces = false);
    // The GL context went with its names: nothing is deleted.
    void forget() { framebuffer_ = depthStencil_ = sampledColor_ = 0; }

private:
    void release();
    void resolve();

    int32_t maxSamples_;
    int32_t samples_ = 0, width_ = 0, height_ = 0;
    GLuint framebuffer_ = 0, depthStencil_ = 0, sampledColor_ = 0;
    // What the samples resolve into.
    GLenum resolveFace_ = GL_TEXTURE_2D;
    GLuint resolveTexture_ = 0;
    // What attachment 0 holds (a face of GL_TEXTURE_2D or of a cube).
    GLenum attachedFace_ = GL_TEXTURE_2D;
    GLuint attachedTexture_ = 0;
};

}  // namespace tuvo
