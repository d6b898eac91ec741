// The GL context of a player on Linux: EGL with OpenGL ES 2 or 3 from Mesa
// (a real GPU where there is one, llvmpipe everywhere else). The stage draws
// into a colour renderbuffer of the drawable's size, which stands in for the
// window's storage; presenting copies it to the default framebuffer (a
// window or a pbuffer) and swaps. Surfaceless, the frame stays in the
// renderbuffer, where the headless shell reads it back.
//
// The screen is always drawn through the display's screen render target, so
// multisampling of the screen is the target's: a requested sample count
// becomes the screen quality table's level-0 count at the next present and
// the target rebuilds with multisampled buffers that it resolves into the
// drawable.
#pragma once

#include <cstdint>

#include "player/render/gl/GlContextBase.h"

namespace tuvo {

class EglSharedContext;

// The player side of the context: its configuration and its EGL connection.
class EglContextOwner : public GlContextOwner {
public:
    virtual EglSharedContext* sharedEglContext() = 0;
};

class EglGlContext final : public GlContextBase {
public:
    explicit EglGlContext(EglContextOwner* owner);
    ~EglGlContext() override;

    bool teardown() override { return false; }
    const EglPixelFormat* pixelFormats(int32_t listKind, int32_t* count) override;
    bool setPixelFormat(int32_t slot, int32_t id) override;
    bool createStorage() override;
    void releaseBuffers() override;
    bool makeCurrent() override;
    bool attachRenderTarget(GlRenderTarget* target) override;
    void requestSampleCount(int32_t count) override;
    bool present() override;
    bool drawableSize(int32_t* width, int32_t* height) override;
    // The framebuffer with the drawable attached: what a display binds as
    // its framebuffer 0, what presents copy out and the headless shell reads
    // back.
    uint32_t drawableFramebuffer() const override { return drawableFramebuffer_; }
    uint32_t presentedFramebuffer() const { return drawableFramebuffer_; }
    GlProc getProcAddress(const char* name) override;

    // The drawable stand-in and what presents read from it.
    uint32_t colorRenderbuffer() const { return colorRenderbuffer_; }
    int32_t samples() const { return samples_; }
    bool isRetainedBacking() const { return retainedBacking_; }
    bool isSixteenBit() const { return sixteenBit_; }
    uint8_t discardAfterResolve() const { return discardAfterResolve_; }
    EglSharedContext* shared() const { return egl_; }
    EglSharedContext* eglConnection() const override { return egl_; }

    // Forgets every GL name without deleting it: the EGL context that owned
    // them is gone (context loss).
    void forgetGlObjects();
    bool recreateContext() override;

protected:
    bool bindContext() override;
    bool applyPlatformQuirks() override;

private:
    bool allocateDrawableStorage();
    bool copyToDefaultFramebuffer();
    // A capturing window's copy of the frame about to be swapped.
    void captureWindow(int32_t width, int32_t height);

    EglContextOwner* eglOwner_;
    EglSharedContext* egl_ = nullptr;
    int32_t pixelFormatIds_[4] = {-1, -1, -1, -1};
    uint8_t storageDirty_ = 0;
    uint32_t colorRenderbuffer_ = 0;
    GlRenderTarget* screenTarget_ = nullptr;
    int32_t samples_ = 0;
    int32_t pendingSamples_ = 0;
    uint8_t pendingSamplesValid_ = 0;
    uint8_t storageChanged_ = 0;
    uint8_t discardAfterResolve_ = 0;
    // What setPixelFormat asked of the drawable.
    bool retainedBacking_ = false;
    bool sixteenBit_ = false;
    // A framebuffer with the drawable renderbuffer attached: the display's
    // framebuffer 0, and what presents read. On OpenGL ES 2 (no framebuffer
    // blit) a texture and a program copy it to the default framebuffer.
    uint32_t drawableFramebuffer_ = 0;
    uint32_t presentTexture_ = 0;
    int32_t presentTextureWidth_ = 0;
    int32_t presentTextureHeight_ = 0;
    uint32_t presentProgram_ = 0;
};

}  // namespace tuvo
