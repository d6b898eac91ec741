/*
 * Owns an EGL context and its optional surface on a display, in three kinds: surfaceless, pbuffer
 * and window. The create functions open or borrow a display, pick a config, make a surface if one
 * is needed and finish in createContext; when a step fails they return null. Afterwards
 * makeCurrent and swapBuffers drive the frame and note a lost context in contextLost_, which
 * takeContextLost hands over once. recreate then replaces the context alone, keeping display,
 * config and surface. The destructor ends the display only for a window context.
 */
#include "player/render/gl/EglSharedContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <algorithm>
#include <cstring>

#include "player/render/gl/StageNativeWindow.h"

namespace tuvo {

namespace {

// Matches whole names in a space-separated list. Looking for EGL_KHR_image in "EGL_KHR_image_base
// EGL_KHR_image", the first hit is followed by an underscore and rejected, and the second ends the
// string and counts. A null list, which EGL returns when it has no client extensions to report,
// contains nothing.
bool hasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

// The flag goes in as a wish and comes out as the result: it stays true only if Mesa's surfaceless
// platform opened and initialised. Otherwise the caller gets a display to use with a pbuffer, or
// EGL_NO_DISPLAY.
EGLDisplay openDisplay(bool* surfaceless) {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (*surfaceless && getPlatformDisplay && hasExtension(client, "EGL_MESA_platform_surfaceless")) {
        EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (display != EGL_NO_DISPLAY && eglInitialize(display, nullptr, nullptr))
            return display;
    }
    *surfaceless = false;
    EGLDisplay display = EGL_NO_DISPLAY;
    // The surfaceless platform is preferred for pbuffers too, as it needs no window system; the
    // default display is used when that platform gives none.
    if (getPlatformDisplay && hasExtension(client, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return EGL_NO_DISPLAY;
    return display;
}

}  // namespace

// The kind asked for is a preference: without surfaceless support the result is a pbuffer context
// of the given size, and kind_ records what was really made. Any kind other than Surfaceless also
// leads to a pbuffer.
EglSharedContext* EglSharedContext::create(EglSurfaceKind kind, int32_t pbufferWidth, int32_t pbufferHeight) {
    EglSharedContext* shared = new EglSharedContext();
    bool surfaceless = kind == EglSurfaceKind::Surfaceless;
    EGLDisplay display = openDisplay(&surfaceless);
    if (display == EGL_NO_DISPLAY) {
        delete shared;
        return nullptr;
    }
    shared->display_ = display;
    if (surfaceless && !hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context"))
        surfaceless = false;
    shared->kind_ = surfaceless ? EglSurfaceKind::Surfaceless : EglSurfaceKind::Pbuffer;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                                       EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT,
                                       EGL_RED_SIZE,        8,
                                       EGL_GREEN_SIZE,      8,
                                       EGL_BLUE_SIZE,       8,
                                       EGL_ALPHA_SIZE,      8,
                                       EGL_NONE};
    EGLConfig config = nullptr;
    EGLint found = 0;
    // EGL reports success even when nothing matches, so the count is tested as well. A surfaceless
    // context goes on without a config, while a pbuffer cannot be made without one.
    if (!eglChooseConfig(display, configAttributes, &config, 1, &found) || found < 1)
        config = nullptr;
    if (!surfaceless) {
        if (!config) {
            delete shared;
            return nullptr;
        }
        const EGLint pbufferAttributes[] = {EGL_WIDTH, pbufferWidth, EGL_HEIGHT, pbufferHeight, EGL_NONE};
        EGLSurface surface = eglCreatePbufferSurface(display, config, pbufferAttributes);
        if (surface == EGL_NO_SURFACE) {
            delete shared;
            return nullptr;
        }
        shared->surface_ = surface;
        shared->surfaceWidth_ = pbufferWidth;
        shared->surfaceHeight_ = pbufferHeight;
    }
    shared->config_ = config;
    if (!shared->createContext()) {
        delete shared;
        return nullptr;
    }
    return shared;
}

// Makes a context that presents into the shell's window. The window is kept by pointer and written
// to again by the destructor, so it has to outlive the context.
EglSharedContext* EglSharedContext::createForWindow(StageNativeWindow* window) {
    if (!window || !window->display)
        return nullptr;
    bool x11 = window->platform == NativeWindowPlatform::X11;
    if (x11 ? window->x11Window == 0 : window->waylandWindow == nullptr)
        return nullptr;
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    auto createWindowSurface = reinterpret_cast<PFNEGLCREATEPLATFORMWINDOWSURFACEEXTPROC>(
        eglGetProcAddress("eglCreatePlatformWindowSurfaceEXT"));
    if (!getPlatformDisplay || !createWindowSurface ||
        !hasExtension(client, x11 ? "EGL_EXT_platform_x11" : "EGL_EXT_platform_wayland"))
        return nullptr;
    EGLDisplay display =
        getPlatformDisplay(x11 ? EGL_PLATFORM_X11_EXT : EGL_PLATFORM_WAYLAND_EXT, window->display, nullptr);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return nullptr;
    eglBindAPI(EGL_OPENGL_ES_API);
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_WINDOW_BIT,
                                       EGL_RED_SIZE,        8,                   EGL_GREEN_SIZE,   8,
                                       EGL_BLUE_SIZE,       8,                   EGL_NONE};
    EGLConfig configs[64];
    EGLint found = 0;
    if (!eglChooseConfig(display, configAttributes, configs, 64, &found) || found < 1) {
        // No object owns the display yet, so the failures up to the surface have to end it by
        // hand. Once window_ is set below, deleting the object does it.
        eglTerminate(display);
        return nullptr;
    }
    // A surface is refused when its config's visual does not match the
    // window's; windows mostly have no alpha, so those configs are tried
    // first, in EGL's order otherwise.
    std::stable_sort(configs, configs + found, [&](EGLConfig a, EGLConfig b) {
        EGLint alphaA = 0, alphaB = 0;
        eglGetConfigAttrib(display, a, EGL_ALPHA_SIZE, &alphaA);
        eglGetConfigAttrib(display, b, EGL_ALPHA_SIZE, &alphaB);
        return (alphaA == 0) > (alphaB == 0);
    });
    // eglCreatePlatformWindowSurfaceEXT takes a pointer to an X11 Window,
    // and a Wayland wl_egl_window itself.
    unsigned long xid = static_cast<unsigned long>(window->x11Window);
    void* native = x11 ? static_cast<void*>(&xid) : window->waylandWindow;
    EGLConfig chosen = nullptr;
    EGLSurface surface = EGL_NO_SURFACE;
    // Stops at the first config the window accepts, so chosen is the one the surface was made
    // with. The context is created with the same config, as EGL requires the two to be compatible.
    for (EGLint i = 0; i < found && surface == EGL_NO_SURFACE; ++i) {
        surface = createWindowSurface(display, configs[i], native, nullptr);
        chosen = configs[i];
    }
    if (surface == EGL_NO_SURFACE) {
        eglTerminate(display);
        return nullptr;
    }
    EglSharedContext* shared = new EglSharedContext();
    shared->display_ = display;
    shared->config_ = chosen;
    shared->surface_ = surface;
    shared->kind_ = EglSurfaceKind::Window;
    shared->window_ = window;
    if (!shared->createContext()) {
        delete shared;
        return nullptr;
    }
    // Swaps wait for the screen's refresh where the platform paces them.
    eglSwapInterval(display, 1);
    window->presenting = true;
    return shared;
}

// A window can be resized at any moment, so its size is asked of EGL on each call; other surfaces
// keep the size they were created with.
int32_t EglSharedContext::surfaceWidth() const {
    EGLint w = 0;
    if (kind_ == EglSurfaceKind::Window && eglQuerySurface(display_, surface_, EGL_WIDTH, &w))
        return w;
    return surfaceWidth_;
}

int32_t EglSharedContext::surfaceHeight() const {
    EGLint h = 0;
    if (kind_ == EglSurfaceKind::Window && eglQuerySurface(display_, surface_, EGL_HEIGHT, &h))
        return h;
    return surfaceHeight_;
}

bool EglSharedContext::createContext(void* shareWith, bool makeItCurrent) {
    // Version 2 is the minimum: EGL may return a later compatible version, which is why the GL
    // side checks majorVersion before using OpenGL ES 3 calls.
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display_, config_ ? static_cast<EGLConfig>(config_) : EGL_NO_CONFIG_KHR,
                                          shareWith ? static_cast<EGLContext>(shareWith) : EGL_NO_CONTEXT,
                                          contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return false;
    // Stored before the context is made current, so that if that step fails the destructor still
    // destroys it.
    context_ = context;
    return !makeItCurrent || makeCurrent();
}

// Makes a second context that shares GL objects with the owner's and does not make it current, so
// the caller's current context stays in place. It borrows the owner's display; a window owner ends
// that display when destroyed, so the sharing context has to go first.
EglSharedContext* EglSharedContext::createSharing(const EglSharedContext& owner) {
    if (!owner.display_ || !owner.context_)
        return nullptr;
    EGLDisplay display = static_cast<EGLDisplay>(owner.display_);
    eglBindAPI(EGL_OPENGL_ES_API);
    auto* shared = new EglSharedContext();
    shared->display_ = owner.display_;
    shared->config_ = owner.config_;
    shared->kind_ = EglSurfaceKind::Surfaceless;
    if (!hasExtension(eglQueryString(display, EGL_EXTENSIONS), "EGL_KHR_surfaceless_context")) {
        // A pbuffer needs a config that makes them.
        const EGLint attributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
                                     EGL_NONE};
        EGLConfig config = nullptr;
        EGLint found = 0;
        const EGLint size[] = {EGL_WIDTH, 1, EGL_HEIGHT, 1, EGL_NONE};
        EGLSurface surface = EGL_NO_SURFACE;
        // The owner's config is tried first, to keep the two contexts alike. A window's config may
        // not support pbuffers, and then another one is chosen and recorded for createContext.
        if (owner.config_)
            surface = eglCreatePbufferSurface(display, static_cast<EGLConfig>(owner.config_), size);
        if (surface == EGL_NO_SURFACE && eglChooseConfig(display, attributes, &config, 1, &found) && found > 0) {
            surface = eglCreatePbufferSurface(display, config, size);
            shared->config_ = config;
        }
        if (surface == EGL_NO_SURFACE) {
            // Nothing has been created on the display yet, and a null display makes the destructor
            // return at once.
            shared->display_ = nullptr;
            delete shared;
            return nullptr;
        }
        shared->surface_ = surface;
        shared->kind_ = EglSurfaceKind::Pbuffer;
        // One pixel is enough: the surface exists only because EGL needs one to make the context
        // current here.
        shared->surfaceWidth_ = shared->surfaceHeight_ = 1;
    }
    if (!shared->createContext(owner.context_, false)) {
        delete shared;
        return nullptr;
    }
    return shared;
}

EglSharedContext::~EglSharedContext() {
    if (!display_)
        return;
    // EGL puts off destroying a context that is still current, so it is released first. The
    // context and surface go before the display they belong to.
    if (context_ && eglGetCurrentContext() == context_)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_)
        eglDestroyContext(display_, context_);
    if (surface_)
        eglDestroySurface(display_, surface_);
    // The display of the default device stays initialised: EGL shares it
    // between every user of the process, and terminating it would end their
    // contexts too. A window's display is this context's alone, over a
    // connection the shell closes after it: it ends here.
    if (window_) {
        window_->presenting = false;
        eglTerminate(display_);
    }
}

bool EglSharedContext::makeCurrent() {
    if (!context_)
        return false;
    // Skips the EGL call when this thread already has the context current, which makes repeated
    // calls cheap.
    if (eglGetCurrentContext() == context_)
        return true;
    EGLSurface surface = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    if (eglMakeCurrent(display_, surface, surface, context_) == EGL_TRUE)
        return true;
    // The error has to be read straight after the failing call, because the next EGL call replaces
    // it. A loss already noted stays noted until takeContextLost or recreate clears it.
    contextLost_ = contextLost_ || eglGetError() == EGL_CONTEXT_LOST;
    return false;
}

bool EglSharedContext::takeContextLost() {
    bool lost = contextLost_;
    contextLost_ = false;
    return lost;
}

bool EglSharedContext::isCurrent() const { return context_ && eglGetCurrentContext() == context_; }

// Does nothing when another context is current on this thread, so that one is not disturbed.
void EglSharedContext::releaseCurrent() {
    if (isCurrent())
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool EglSharedContext::swapBuffers() {
    // A surfaceless context has nothing to swap, and that counts as success.
    if (!surface_)
        return true;
    if (eglSwapBuffers(display_, surface_) == EGL_TRUE)
        return true;
    contextLost_ = contextLost_ || eglGetError() == EGL_CONTEXT_LOST;
    return false;
}

// Replaces the context and keeps the display, config and surface. The new context shares nothing
// with the old one, so the caller has to forget its GL names, as EglGlContext::recreateContext
// does.
bool EglSharedContext::recreate() {
    contextLost_ = false;
    if (context_) {
        releaseCurrent();
        eglDestroyContext(display_, context_);
        // Cleared so that if the new context cannot be created, makeCurrent returns false and the
        // destructor does not destroy the old one twice.
        context_ = nullptr;
    }
    return createContext();
}

}  // namespace tuvo
