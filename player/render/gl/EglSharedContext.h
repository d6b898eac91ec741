// The player's EGL connection: one display, one OpenGL ES context and, when
// there is no window, a pbuffer or no surface at all (surfaceless). Every GL
// object of the player lives in this context; the GL layer makes it current
// before it touches GL. On devices the window's surface takes the pbuffer's
// place.
#pragma once

#include <cstdint>

namespace tuvo {

enum class EglSurfaceKind : uint8_t {
    Surfaceless,  // no default framebuffer: frames are read back from the context's colour attachment
    Pbuffer,      // an off-screen default framebuffer that presents copy into
};

class EglSharedContext {
public:
    // Opens the display and creates the context (OpenGL ES 2 or later is
    // requested; Mesa answers with the newest it has unless
    // MESA_GLES_VERSION_OVERRIDE says otherwise). Surfaceless falls back to a
    // pbuffer when the platform lacks it. Null when EGL cannot give a context.
    static EglSharedContext* create(EglSurfaceKind kind, int32_t pbufferWidth = 16, int32_t pbufferHeight = 16);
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
    int32_t surfaceWidth() const { return surfaceWidth_; }
    int32_t surfaceHeight() const { return surfaceHeight_; }

    // Destroys the context and makes a new one on the same display and
    // surface: every GL name of the old one is gone (a context loss).
    bool recreate();
    // Whether EGL answered a call with a lost context since the last ask.
    bool takeContextLost();

private:
    EglSharedContext() = default;
    bool createContext();

    void* display_ = nullptr;  // EGLDisplay
    void* config_ = nullptr;   // EGLConfig (null when configless)
    void* context_ = nullptr;  // EGLContext
    void* surface_ = nullptr;  // EGLSurface, null when surfaceless
    EglSurfaceKind kind_ = EglSurfaceKind::Surfaceless;
    int32_t surfaceWidth_ = 0;
    int32_t surfaceHeight_ = 0;
    bool contextLost_ = false;
};

}  // namespace tuvo
