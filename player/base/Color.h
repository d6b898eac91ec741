// Colour records shared by the movie reader, the display list and the
// rasterizer: the 32-bit colour of a display object and the 16-bit-per-
// channel colour that shape styles and rasterizer spans work in.
#pragma once

#include <cstdint>

namespace tuvo {

// A 32-bit colour in memory order blue, green, red, alpha, so that the
// record read as a little-endian word is 0xAARRGGBB.
struct SRGB {
    uint8_t blue = 0;
    uint8_t green = 0;
    uint8_t red = 0;
    uint8_t alpha = 0;

    static SRGB fromArgb(uint32_t argb) {
        SRGB c;
        c.blue = static_cast<uint8_t>(argb);
        c.green = static_cast<uint8_t>(argb >> 8);
        c.red = static_cast<uint8_t>(argb >> 16);
        c.alpha = static_cast<uint8_t>(argb >> 24);
        return c;
    }
    uint32_t argb() const {
        return static_cast<uint32_t>(alpha) << 24 | static_cast<uint32_t>(red) << 16 |
               static_cast<uint32_t>(green) << 8 | blue;
    }
    bool operator==(const SRGB&) const = default;
};
static_assert(sizeof(SRGB) == 4);

// Four unsigned 16-bit channels in memory order blue, green, red, alpha,
// each holding a byte value 0..255 (the headroom lets arithmetic on a
// channel run before it is clamped). Shape styles keep their colours in this
// form; the rasterizer's span pixels have the same layout.
struct Color16 {
    uint16_t blue = 0;
    uint16_t green = 0;
    uint16_t red = 0;
    uint16_t alpha = 0;

    static Color16 fromArgb(uint32_t argb) {
        Color16 c;
        c.blue = argb & 0xff;
        c.green = (argb >> 8) & 0xff;
        c.red = (argb >> 16) & 0xff;
        c.alpha = (argb >> 24) & 0xff;
        return c;
    }
    uint32_t argb() const {
        return static_cast<uint32_t>(alpha & 0xff) << 24 | static_cast<uint32_t>(red & 0xff) << 16 |
               static_cast<uint32_t>(green & 0xff) << 8 | (blue & 0xff);
    }
    // Premultiplies the colour channels by alpha when alpha is below 255:
    // c = (alpha + 1) * c >> 8.
    void premultiply() {
        if (alpha >= 255)
            return;
        uint32_t a = alpha + 1u;
        blue = static_cast<uint16_t>(a * blue >> 8);
        green = static_cast<uint16_t>(a * green >> 8);
        red = static_cast<uint16_t>(a * red >> 8);
    }
    bool operator==(const Color16&) const = default;
};
static_assert(sizeof(Color16) == 8);

}  // namespace tuvo
