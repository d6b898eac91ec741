/*
 * Answers which kind of GL the process can expect from one cached value. systemGlRenderer reads
 * the cache and, while it is still -1, runs probeEglDevices, which hands the devices' extension
 * strings to classifyEglDevices. noteGlRenderer writes Software into the same cache when a
 * context's renderer string shows it, and that answer wins over a probe still in progress.
 */
#include "player/render/gl/GlRendererProbe.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>

#include <atomic>
#include <cstring>

#include "player/render/gl/GlContextBase.h"

namespace tuvo {

namespace {

// Unknown until probed; the probe's answer, or Software once a context
// showed it.
std::atomic<int> probedKind{-1};

}  // namespace

GlRendererKind probeEglDevices() {
    const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!GlContextBase::hasGlExtension(client, "EGL_EXT_device_enumeration") &&
        !GlContextBase::hasGlExtension(client, "EGL_EXT_device_base"))
        return GlRendererKind::Unknown;
    auto queryDevices = reinterpret_cast<PFNEGLQUERYDEVICESEXTPROC>(eglGetProcAddress("eglQueryDevicesEXT"));
    auto queryDeviceString =
        reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(eglGetProcAddress("eglQueryDeviceStringEXT"));
    if (!queryDevices || !queryDeviceString)
        return GlRendererKind::Unknown;
    constexpr EGLint kMaxDevices = 32;
    EGLDeviceEXT devices[kMaxDevices];
    EGLint count = 0;
    // At most kMaxDevices entries are written to the array, so count also bounds the loop that
    // fills extensions.
    if (!queryDevices(kMaxDevices, devices, &count) || count <= 0)
        return GlRendererKind::Unknown;
    const char* extensions[kMaxDevices];
    for (EGLint i = 0; i < count; ++i)
        extensions[i] = queryDeviceString(devices[i], EGL_EXTENSIONS);
    return classifyEglDevices(extensions, count);
}

GlRendererKind classifyEglDevices(const char* const* deviceExtensions, int32_t count) {
    bool software = false;
    for (int32_t i = 0; i < count; ++i) {
        // One unmarked device settles it: for a software device followed by a GPU, the first pass
        // sets software and the second returns Hardware. A count of 0 skips the loop and gives
        // Unknown.
        if (!GlContextBase::hasGlExtension(deviceExtensions[i], "EGL_MESA_device_software"))
            return GlRendererKind::Hardware;
        software = true;
    }
    return software ? GlRendererKind::Software : GlRendererKind::Unknown;
}

bool isSoftwareGlRenderer(const char* renderer) {
    if (!renderer)
        return false;
    for (const char* name : {"llvmpipe", "softpipe", "SwiftShader", "Software Rasterizer"})
        if (std::strstr(renderer, name))
            return true;
    return false;
}

GlRendererKind systemGlRenderer() {
    int kind = probedKind.load(std::memory_order_acquire);
    // Only -1 triggers a probe. Unknown is stored as 0, so a probe that found nothing is not
    // repeated.
    if (kind < 0) {
        int probed = static_cast<int>(probeEglDevices());
        // A context's answer that came in meanwhile stands.
        probedKind.compare_exchange_strong(kind, probed, std::memory_order_acq_rel);
        // Reloaded because the exchange stores nothing if another thread had already set the
        // value.
        kind = probedKind.load(std::memory_order_acquire);
    }
    return static_cast<GlRendererKind>(kind);
}

void noteGlRenderer(const char* renderer) {
    if (isSoftwareGlRenderer(renderer))
        probedKind.store(static_cast<int>(GlRendererKind::Software), std::memory_order_release);
}

const char* glRendererKindName(GlRendererKind kind) {
    switch (kind) {
    case GlRendererKind::Hardware: return "hardware";
    case GlRendererKind::Software: return "software";
    case GlRendererKind::Unknown: break;
    }
    return "unknown";
}

}  // namespace tuvo
