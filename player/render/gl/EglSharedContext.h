// The player's EGL connection: one display, one OpenGL ES context and, when
// there is no window, a pbuffer or no surface at all (surfaceless). Every GL
// object of the player lives in this context; the GL layer makes it current
// before it touches GL. Where a shell opened a window for the stage, a
// window surface over it takes the pbuffer's place, on an EGL display of the
// window's own platform (X11 or Wayland).
#pragma once

#include <cstdint>

namespace tuvo {

enum class EglSurfaceKind : uint8_t {
    Surfaceless,  // no default framebuffer: frames are read back from the context's colour attachment
    Pbuffer,      // an off-screen default framebuffer that presents copy into
    Window,       // a shell's window: presents copy into its surface and swap it onto the screen
};

struct StageNativeWindow;

class EglSharedContext {
public:
    // Opens the display and creates the context (OpenGL ES 2 or later is
    // requested; Mesa answers with the newest it has unless
    // MESA_GLES_VERSION_OVERRIDE says otherwise). Surfaceless falls back to a
    // pbuffer when the platform lacks it. Null when EGL cannot give a context.
    static EglSharedContext* create(EglSurfaceKind kind, int32_t pbufferWidth = 16, int32_t pbufferHeight = 16);
    // A context whose default framebuffer is a window surface over the
    // window (which must outlive it); null when EGL cannot make one there.
    static EglSharedContext* createForWindow(StageNativeWindow* window);
    // A context in the share group of `owner` (its textures, buffers and
    // programs are this one's too), on the same display, without a surface
    // (a 1 x 1 pbuffer where EGL has no surfaceless contexts). It is made
    // current nowhere: a thread of its own makes it current there. Null
    // when EGL cannot make one.
    static EglSharedContext* createSharing(const EglSharedContext& owner);
    ~EglSharedContext();
    EglSharedContext(const EglSharedContext&) = delete;
    EglSharedContext& operator=(const EglSharedContext&) = delete;

    bool makeCurrent();
    bool isCurrent() const;
    // Makes no context current on this thread.
    void releaseCurrent();
    // Presents the default framebuffer (nothing to do without a surface).
    bool swapBuffers();
    EglSurfaceKind surfaceKind() const { return kind_; }
    bool hasDefaultFramebuffer() const { return surface_ != nullptr; }
    // The shell's window the surface is made over (Window kind only).
    StageNativeWindow* window() const { return window_; }
    // The default framebuffer's size; a window's follows the window.
    int32_t surfaceWidth() const;
    int32_t surfaceHeight() const;

    // Destroys the context and makes a new one on the same display and
    // surface: every GL name of the old one is gone (a context loss).
    bool recreate();
    // Whether EGL answered a call with a lost context since the last ask.
    bool takeContextLost();

private:
    EglSharedContext() = default;
    // With `shareWith` (EGL_NO_CONTEXT: none); `makeItCurrent` makes the
    // new context current on the calling thread.
    bool createContext(void* shareWith = nullptr, bool makeItCurrent = true);

    void* display_ = nullptr;  // EGLDisplay
    void* config_ = nullptr;   // EGLConfig (null when configless)
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface, null when surfaceless
    EglSurfaceKind kind_ = EglSurfaceKind::Surfaceless;
    int32_t surfaceWidth_ = 0;
    int32_t surfaceHeight_ = 0;
    bool contextLost_ = false;
    StageNativeWindow* window_ = nullptr;
};

}  // namespace tuvo
