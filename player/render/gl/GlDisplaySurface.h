// The display of a stage that renders with OpenGL ES. It owns the stage's GL
// context, the framebuffer configuration, a small cache of GL state (bound
// framebuffer, viewport, scissor) so that the renderer can set them before
// every batch without reaching GL, the blit programs, a pool of off-screen
// render targets, and the list of GPU resources that follow the context.
// Abstract: the window display and the off-screen display (the software
// rasterizer's frames shown through GL) add the back buffer and the frame
// steps.
#pragma once

#include <cstdint>
#include <string>

#include "player/base/geom/SRECT.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/render/gl/EglPixelFormat.h"
#include "player/render/gl/GlContextConfig.h"
#include "player/render/gl/GpuResource.h"
#include "player/render/gl/RenderArray.h"

namespace tuvo {

class BlitProgramResource;
class GlContextBase;
class GlRenderTarget;
class GpuPlayerLink;
class Stage3DLayer;

// Dirty bits of the state cache.
enum GlStateCacheBits : uint32_t {
    kStateFramebuffer = 0x1,
    kStateViewportScale = 0x2,
    kStateViewportRect = 0x4,
    kStateScissor = 0x8,
    kStateAll = 0xf,
};

// The kinds of render target the pool keeps apart.
enum RenderTargetKind : int32_t {
    kRenderTargetLayer = 0,  // quality level applies; depth and stencil exist
    kRenderTargetCopy = 1,   // depth and stencil only on request
};

class GlDisplaySurface : public DisplaySurface, public GpuResourceHost {
public:
    enum class ApplyMode : uint8_t { Later, Now };
    enum class Reselect : uint8_t { Keep, Choose };
    enum class ReleaseFirst : uint8_t { No, Yes };
    enum class Reconfigure : uint8_t { No, Yes };
    enum class ViewportMode : uint8_t { Keep, Set };
    enum class StencilUse : uint8_t { Wanted, Excluded };

    // Takes the context from the stage host's platform window and initialises
    // it with the display's configuration; a context that cannot be
    // initialised is deleted and the display has none.
    GlDisplaySurface(GlStageHost* host, int32_t width, int32_t height);
    ~GlDisplaySurface() override;

    // DisplaySurface
    bool checkSize(int32_t width, int32_t height) override;
    void present() override;
    bool describeGpu(std::string* out) override;
    int32_t maxTextureSize() override;
    // Only creatable surfaces (kSurfaceCreatable): plain pixel memory the
    // platform's drawing can paint too; null when it cannot be made.
    PixelSurface* createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override;
    // The drawable read back (what the window shows): premultiplied
    // B G R A rows, the stage's top row first.
    PixelSurface* snapshot(const SRECT* rect) override;
    VideoSurfaceRing* createVideoSurface() override;
    // A GlVideoPixelSurface (both GL displays; the context is made current
    // first, so any thread that may use it can ask).
    PixelSurface* createVideoPixelSurface(int32_t width, int32_t height, uint32_t flags) override;

    GlContextBase* context() const { return context_; }
    const GlContextConfig& contextConfig() const { return contextConfig_; }
    GpuPlayerLink* player() const;

    // Clears the bound framebuffer with the stage colour.
    virtual void clear();
    // Level 0 for qualities below 2, 1 for 2, 2 above, clamped to the
    // context's limit; a change rebuilds the framebuffer when applied now.
    virtual bool setAntiAliasQuality(int32_t quality, ApplyMode apply);
    virtual void destroyGl();
    virtual bool createGl();
    virtual bool makeCurrent();
    // The subclass's frame steps, run by present.
    virtual void beginFrame() = 0;
    virtual void composeFrame() = 0;
    const float* projection() const { return projection_; }
    BlitProgramResource* blitResource() const { return blitResource_; }

    // The state cache.
    // Binds a framebuffer; 0 is the display's own (the window's, or the
    // context's drawable standing in for it).
    void bindFramebuffer(uint32_t name);
    uint32_t windowFramebuffer() const;
    void setViewport(const SRECT& rect, float scale);
    void setViewportSize(int32_t width, int32_t height, float scale);
    // Null switches the scissor test off; an empty rectangle draws nothing.
    void setScissor(const SRECT* rect);
    void invalidateState() { stateDirty_ |= kStateAll; }
    void markStateStale(uint32_t bits) { stateDirty_ |= bits; }
    void forgetFramebuffer(uint32_t name);
    void setScissorReference(int32_t width, int32_t height, bool scale);
    bool scissorEmpty() const { return scissorEnabled_ && scissorIsEmpty_; }
    uint32_t boundFramebuffer() const { return boundFramebuffer_; }
    uint32_t stateDirty() const { return stateDirty_; }

    enum BufferBits : uint32_t { kClearDepth = 1, kClearStencil = 2 };
    void clearBuffers(uint32_t bufferBits, int32_t stencilValue, float red, float green, float blue, float alpha,
                      float depth);
    // Puts the GL state back to the layer's defaults after another user
    // (Stage3D) may have changed it.
    void resetGlState();
    // Empties the state cache (every field zero) and marks all of it for
    // sending: the next bind, viewport and scissor reach GL whatever they
    // were before.
    void resetGlStateRecord();

    // A Stage3D device that draws on this display's context leaves its GL
    // state behind when its scope closes (sending it again for every
    // operation would cost more than the operation): the display's next use
    // of GL outside a Stage3D scope (makeCurrent, a renderer frame) puts the
    // layer's defaults back first and counts it, so that the device knows
    // to send its state again.
    void beginStage3DUse() { ++stage3DScopes_; }
    void endStage3DUse() {
        if (stage3DScopes_ > 0)
            --stage3DScopes_;
        stage3DStateOut_ = 1;
    }
    void restoreAfterStage3D();
    uint32_t stage3DRestores() const { return stage3DRestores_; }
    bool stage3DStateOut() const { return stage3DStateOut_ != 0; }

    GlRenderTarget* acquireRenderTarget(int32_t kind, int32_t width, int32_t height);
    void releaseRenderTarget(GlRenderTarget* target);

    // Stage3D layers: one slot layer (index 0) and the device layer of the
    // stage's first Stage3D. Layers are drawn under the 2D frame.
    bool setStage3DLayer(Stage3DLayer* layer, int32_t index);
    Stage3DLayer* stage3DDeviceLayer(int32_t index) const { return index == 0 ? stage3DDeviceLayer_ : nullptr; }
    void registerStage3DDeviceLayer(Stage3DLayer* layer);
    void unregisterStage3DDeviceLayer(Stage3DLayer* layer);
    // The slot layer's present flag, or the device layer's when it is live.
    bool stage3DNeedsPresent() const;
    // Whether there are layers to draw under the 2D frame: a slot layer, or
    // a device layer while Stage3D does not own the screen.
    bool hasStage3DLayersToComposite() const;
    // Draws the slot layer, and the device layer unless it renders into the
    // window itself; true when anything counts as drawn.
    bool drawStage3DLayers();
    bool drawStage3DLayer(Stage3DLayer* layer);
    // Has the stage draw the Stage3D areas again (a GPU-rendered display
    // only): the slot layer's destination, and the live device layer's
    // viewport scaled by the stage's pixel scale.
    void invalidateStage3D();
    // The window display draws the layers through its renderer's state.
    virtual void compositeStage3D() {}
    void setStage3DOwnsScreen(bool owns) { stage3DOwnsScreen_ = owns ? 1 : 0; }
    bool stage3DOwnsScreen() const { return stage3DOwnsScreen_ != 0; }
    void setMultisampleRequested(bool requested) { multisampleRequested_ = requested ? 1 : 0; }
    bool multisampleRequested() const { return multisampleRequested_ != 0; }

    // Whether a GPU renderer draws this display (the window display).
    virtual bool hasGpuRenderer() const { return false; }
    // A texture of at least width x height that a surface copies what it
    // is drawn over into (it only grows): its name (0 when the display
    // keeps none or it cannot be made) and its size.
    struct ScratchTexture {
        uint32_t name = 0;
        int32_t width = 0;
        int32_t height = 0;
    };
    virtual ScratchTexture growScratch(int32_t /*width*/, int32_t /*height*/) { return {}; }

    // Lifecycle, configuration choice and present.
    bool rebuildFramebuffer(Reselect reselect, ReleaseFirst releaseFirst);
    bool chooseConfigurations();
    int32_t bestConfiguration(const EglPixelFormat* list, int32_t count, int32_t level, StencilUse stencil) const;
    bool applyConfiguration();
    bool bindScreen(Reconfigure reconfigure, const SRECT* rect, ViewportMode viewport);
    void updateSize();
    bool updateWindow(int32_t width, int32_t height);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    int32_t antiAliasLevel() const { return antiAliasLevel_; }
    int32_t levelInUse() const { return levelInUse_; }
    bool drawingThroughTarget() const { return drawingThroughTarget_ != 0; }
    bool multisampled() const { return multisampled_ != 0; }
    GlRenderTarget* screenTarget() const { return screenTarget_; }
    int32_t chosenConfiguration(int32_t level) const { return chosenIndex_[level]; }
    int32_t renderTargetConfiguration() const { return chosenIndex_[4]; }

protected:
    // The GPU renderer of a window display drops every GL object with the
    // display's (destroyGl).
    virtual void releaseRendererResources() {}

    int32_t wantedStencil(StencilUse stencil) const;

    GlContextBase* context_ = nullptr;
    GlContextConfig contextConfig_;
    GlRenderTarget* screenTarget_ = nullptr;
    uint8_t renderTargetCapable_ = 0;
    uint8_t drawingThroughTarget_ = 0;
    int32_t listKind_ = -1;
    int32_t chosenIndex_[5] = {-1, -1, -1, -1, -1};
    EglPixelFormat chosen_[5] = {};
    int32_t antiAliasLevel_ = 0;
    int32_t levelInUse_ = 0;
    uint8_t multisampled_ = 0;
    float projection_[4] = {0, 0, -1, 1};
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t referenceWidth_ = 0;
    int32_t referenceHeight_ = 0;
    uint8_t scaleScissor_ = 0;

    // The state cache.
    uint32_t stateDirty_ = kStateAll;
    uint32_t boundFramebuffer_ = 0;
    float viewportScale_ = 1.0f;
    SRECT viewport_ = {0, 0, 0, 0};
    SRECT scissor_ = {0, 0, 0, 0};
    uint8_t scissorEnabled_ = 0;
    uint8_t scissorIsEmpty_ = 0;

    RenderArray<GlRenderTarget*> renderTargetPool_;
    BlitProgramResource* blitResource_ = nullptr;
    Stage3DLayer* stage3DSlot_ = nullptr;
    int32_t stage3DSlotCount_ = 0;
    Stage3DLayer* stage3DDeviceLayer_ = nullptr;
    int32_t stage3DDeviceLayerCount_ = 0;
    uint8_t stage3DOwnsScreen_ = 0;
    uint8_t multisampleRequested_ = 0;
    int32_t maxTextureSize_ = 0;
    int32_t stage3DScopes_ = 0;
    uint8_t stage3DStateOut_ = 0;
    uint32_t stage3DRestores_ = 0;
};

}  // namespace tuvo
