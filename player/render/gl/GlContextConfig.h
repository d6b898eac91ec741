// The configuration the player hands its GL context: where to draw, how big,
// and which buffers it wants. Filled by the context's owner, compared and
// copied whole (byte for byte: always clear a record before filling it).
#pragma once

#include <cstdint>
#include <cstring>

namespace tuvo {

struct GlContextConfig {
    uint64_t display;  // native display handle, 0 when headless
    void* view;        // the native window the stage shows in, null when headless
    int32_t width;     // drawable size in pixels
    int32_t height;
    uint8_t valid;     // 1 when filled: the view can be drawn
    uint8_t hostFlag;  // selects the pixel-format list
    int32_t redBits;
    int32_t greenBits;
    int32_t blueBits;
    int32_t alphaBits;
    uint8_t depthAndStencil;  // the descriptor's choice (render mode direct only)
    uint8_t force;            // the next updateConfig reports a change
    uint8_t gpuFlagA;         // 1 in the gpu render mode
    uint8_t gpuFlagB;
    uint8_t gpuFlagC;
};

inline void clearGlContextConfig(GlContextConfig* config) { std::memset(config, 0, sizeof *config); }

// Change flags of GlContextBase::updateConfig.
enum GlConfigChange : uint32_t {
    kConfigDisplayChanged = 0x01,
    kConfigViewChanged = 0x02,   // or the force byte was set
    kConfigValidChanged = 0x04,
    kConfigFormatChanged = 0x08,  // bit depths, depth and stencil, gpu flags
    kConfigHostChanged = 0x10,
    kConfigSizeChanged = 0x20,
    kConfigUnusable = 0x80,  // not configured yet, or the owner could not answer
};

}  // namespace tuvo
