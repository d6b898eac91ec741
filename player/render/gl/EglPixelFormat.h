// A framebuffer configuration of the context's pixel-format table, chosen by
// the GL display surface per anti-alias level.
#pragma once

#include <cstdint>

namespace tuvo {

struct EglPixelFormat {
    int32_t redBits;
    int32_t greenBits;
    int32_t blueBits;
    int32_t alphaBits;
    int32_t bitsPerPixel;
    int32_t depthBits;
    int32_t stencilBits;
    int32_t samples;          // multisample count
    int32_t coverageSamples;  // 0 in every format of this platform
    int32_t retainedBacking;
    int32_t id;
};

}  // namespace tuvo
