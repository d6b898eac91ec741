#include "player/render/gl/EglSharedContext.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <cstring>

namespace tuvo {

namespace {

bool hasExtension(const char* list, const char* name) {
    if (!list)
        return false;
    size_t n = std::strlen(name);
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name))
        if ((p == list || p[-1] == ' ') && (p[n] == ' ' || p[n] == '\0'))
            return true;
    return false;
}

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
    if (getPlatformDisplay && hasExtension(client, "EGL_MESA_platform_surfaceless"))
        display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (display == EGL_NO_DISPLAY)
        display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display == EGL_NO_DISPLAY || !eglInitialize(display, nullptr, nullptr))
        return EGL_NO_DISPLAY;
    return display;
}

}  // namespace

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

bool EglSharedContext::createContext() {
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    EGLContext context = eglCreateContext(display_, config_ ? static_cast<EGLConfig>(config_) : EGL_NO_CONFIG_KHR,
                                          EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT)
        return false;
    context_ = context;
    return makeCurrent();
}

EglSharedContext::~EglSharedContext() {
    if (!display_)
        return;
    if (context_ && eglGetCurrentContext() == context_)
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_)
        eglDestroyContext(display_, context_);
    if (surface_)
        eglDestroySurface(display_, surface_);
    // The display stays initialised: EGL shares it between every user of the
    // process, and terminating it would end their contexts too.
}

bool EglSharedContext::makeCurrent() {
    if (!context_)
        return false;
    if (eglGetCurrentContext() == context_)
        return true;
    EGLSurface surface = surface_ ? static_cast<EGLSurface>(surface_) : EGL_NO_SURFACE;
    if (eglMakeCurrent(display_, surface, surface, context_) == EGL_TRUE)
        return true;
    contextLost_ = contextLost_ || eglGetError() == EGL_CONTEXT_LOST;
    return false;
}

bool EglSharedContext::takeContextLost() {
    bool lost = contextLost_;
    contextLost_ = false;
    return lost;
}

bool EglSharedContext::isCurrent() const { return context_ && eglGetCurrentContext() == context_; }

void EglSharedContext::releaseCurrent() {
    if (isCurrent())
        eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

bool EglSharedContext::swapBuffers() {
    if (!surface_)
        return true;
    if (eglSwapBuffers(display_, surface_) == EGL_TRUE)
        return true;
    contextLost_ = contextLost_ || eglGetError() == EGL_CONTEXT_LOST;
    return false;
}

bool EglSharedContext::recreate() {
    contextLost_ = false;
    if (context_) {
        releaseCurrent();
        eglDestroyContext(display_, context_);
        context_ = nullptr;
    }
    return createContext();
}

}  // namespace tuvo
