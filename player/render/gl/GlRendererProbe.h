// What kind of OpenGL the machine offers: a GPU, or only a software
// rasterizer (Mesa's llvmpipe or softpipe), where drawing the stage through
// GL costs more per frame than the player's own software rasterizer and
// starting a context costs hundreds of milliseconds and tens of megabytes.
//
// The answer comes from EGL's device list (EGL_EXT_device_enumeration):
// Mesa marks its software device with EGL_MESA_device_software, so a list
// of nothing else means software-only GL, without opening a display or
// making a context. It is asked once and kept for the process; a context
// that turns out to draw in software (its GL_RENDERER) corrects it.
#pragma once

#include <cstdint>

namespace tuvo {

enum class GlRendererKind : uint8_t {
    Unknown,   // EGL lists no devices, or cannot list them
    Hardware,  // at least one device that is not a software rasterizer
    Software,  // only software rasterizers
};

// Classifies the extension strings of EGL's devices (one per device, null
// for a device that answered none).
GlRendererKind classifyEglDevices(const char* const* deviceExtensions, int32_t count);

// Asks EGL's device list now (no cache).
GlRendererKind probeEglDevices();

// Whether a GL_RENDERER string names a software rasterizer.
bool isSoftwareGlRenderer(const char* renderer);

// The machine's GL, probed on the first call and kept for the process.
GlRendererKind systemGlRenderer();

// A context's GL_RENDERER: a software rasterizer makes systemGlRenderer
// answer Software from then on (a device listed as hardware may still leave
// the display to llvmpipe, as when its driver is missing).
void noteGlRenderer(const char* renderer);

// The word for a kind in the player's messages ("hardware", "software",
// "unknown").
const char* glRendererKindName(GlRendererKind kind);

}  // namespace tuvo
