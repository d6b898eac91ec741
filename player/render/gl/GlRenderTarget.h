// The GPU drawing destination of a GL display (the screen, or an off-screen
// surface) and of the renderer's own intermediate targets. It hides how the
// drawn image reaches its destination: a short chain of framebuffers, the
// renderbuffers and textures attached to them, and an ordered list of
// resolve steps (multisample resolve, blit, copy into a texture, or a
// textured draw through a fixed program) that run when drawing is finished.
// The chain is rebuilt lazily whenever a setter changed something. The
// target is a GL resource of its display, which releases it on context loss.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"
#include "player/render/gl/GpuResource.h"

namespace tuvo {

class GlContextBase;
class GlDisplaySurface;

// Renderbuffer roles.
enum RenderbufferRole : int32_t {
    kRoleColor = 0,
    kRoleDrawable = 1,  // the screen's drawable, attached from outside
    kRoleDepth = 2,
    kRoleStencil = 3,
    kRolePackedDepthStencil = 4,
    kRoleCoverage = 5,
    kRoleExternalColor = 6,  // stands in for an external texture that cannot be drawn into
    kRenderbufferRoles = 7,
};

// Resolve step kinds.
enum ResolveStepKind : int32_t {
    kStepBlit = 0,
    kStepResolve = 1,
    kStepCopy = 2,
    kStepTexturedDraw = 3,
};

class GlRenderTarget : public GpuResource {
public:
    enum class AttachMode : uint8_t { IfChanged, Force };
    enum class RebuildFlag : uint8_t { Clean, Dirty };
    enum class FilterMode : uint8_t { Nearest, Linear };
    enum class ViewportMode : uint8_t { Keep, Set };

    explicit GlRenderTarget(GlDisplaySurface* surface);
    ~GlRenderTarget() override;

    // GpuResource: the GL objects go; the next use rebuilds them.
    void release() override { releaseGlObjects(); }
    bool restore() override { return true; }

    void setScreenSize(int32_t width, int32_t height);
    void setOffscreenSize(int32_t width, int32_t height);
    void setTextureTarget(uint32_t texture, int32_t width, int32_t height, uint8_t flag);
    void setQualityLevel(int32_t level);
    void setDepthOnRequest(uint8_t value);
    void setDepthStencil(uint8_t value);
    // A rectangle of the screen (top-left origin) to copy into texture 0 at
    // the next bind.
    void setCopyRect(const SRECT& rect);

    bool bindForDrawing(ViewportMode viewport);
    void detachTexture();
    // Runs the resolve steps over rect (the whole requested size when null).
    bool resolve(const SRECT* rect);
    bool bindResultTexture(int32_t unit, FilterMode mode);
    void markForRebuild(RebuildFlag flag);
    void setSampleCountForScreen(int32_t count);
    bool attachColorRenderbuffer(uint32_t name, AttachMode mode);
    void releaseGlObjects();

    bool isDirty() const { return dirty_ != 0; }
    bool isScreen() const { return isScreen_ != 0; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t drawWidth() const { return drawWidth_; }
    int32_t drawHeight() const { return drawHeight_; }
    float scale() const { return scale_; }
    int32_t requestedLevel() const { return requestedLevel_; }
    uint8_t depthOnRequest() const { return depthOnRequest_; }
    int32_t framebufferCount() const { return framebufferCount_; }
    int32_t textureCount() const { return textureCount_; }
    int32_t stepCount() const { return stepCount_; }
    const int32_t* step(int32_t i) const { return steps_[i]; }
    uint32_t renderbuffer(int32_t role) const { return renderbuffers_[role].name; }
    int32_t renderbufferSamples(int32_t role) const { return renderbuffers_[role].colorSamples; }
    int32_t renderbufferWidth(int32_t role) const { return renderbuffers_[role].width; }
    int32_t renderbufferHeight(int32_t role) const { return renderbuffers_[role].height; }
    uint32_t texture(int32_t i) const { return textures_[i].name; }
    int32_t textureWidth(int32_t i) const { return textures_[i].width; }
    int32_t textureHeight(int32_t i) const { return textures_[i].height; }
    uint32_t framebuffer(int32_t i) const { return framebuffers_[i]; }
    // The size of the final image: the last texture's, or the first
    // renderbuffer's.
    int32_t resultWidth() const { return resultWidth_; }
    int32_t resultHeight() const { return resultHeight_; }

private:
    struct Renderbuffer {
        uint32_t name;
        int32_t width;
        int32_t height;
        int32_t colorSamples;
        int32_t coverageSamples;
    };
    struct Texture {
        uint32_t name;
        int32_t width;
        int32_t height;
    };

    bool rebuild();
    bool rebuildChain();
    bool allocateRenderbuffer(int32_t role, int32_t width, int32_t height, int32_t colorSamples,
                              int32_t coverageSamples, bool exact);
    bool allocateTexture(int32_t index, int32_t width, int32_t height, bool exact);
    void bindChainFramebuffer(int32_t index, uint32_t target);
    bool holdsDrawable() const;
    void drawTextured(const SRECT& rect, int32_t textureIndex);
    void discardAfterStep(uint32_t target);

    GlDisplaySurface* surface_;
    GlContextBase* context_;
    uint8_t dirty_ = 1;
    uint8_t isScreen_ = 0;
    uint8_t externalTextureFlag_ = 0;
    uint32_t externalTexture_ = 0;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t drawWidth_ = 0;
    int32_t drawHeight_ = 0;
    float scale_ = 1.0f;
    int32_t requestedLevel_ = 0;
    int32_t builtLevel_ = 0;
    uint8_t depthOnRequest_ = 1;
    uint8_t builtDepthOnRequest_ = 1;
    uint8_t depthStencil_ = 0;
    uint8_t builtDepthStencil_ = 0;
    uint8_t copyPending_ = 0;
    SRECT copyRect_ = {0, 0, 0, 0};
    int32_t framebufferCount_ = 0;
    int32_t textureCount_ = 0;
    int32_t framebufferTexture_[3] = {-1, -1, -1};
    uint32_t framebuffers_[3] = {0, 0, 0};
    Texture textures_[3] = {};
    Renderbuffer renderbuffers_[kRenderbufferRoles] = {};
    int32_t stepCount_ = 0;
    int32_t steps_[4][4] = {};
    uint32_t attachedColor_ = 0;
    uint8_t rebuildForAttach_ = 0;
    uint8_t sampleChangePending_ = 0;
    uint32_t textureFilter_ = 0;
    int32_t resultWidth_ = 0;
    int32_t resultHeight_ = 0;
    // Which roles the current chain wants.
    bool wanted_[kRenderbufferRoles] = {};
    // The fixed copy program of the textured-draw step.
    uint32_t copyProgram_ = 0;
    uint32_t copyVertexShader_ = 0;
    uint32_t copyFragmentShader_ = 0;
    int32_t positionLocation_ = 0;
    int32_t texCoordLocation_ = 0;
    int32_t imageLocation_ = 0;
};

}  // namespace tuvo
