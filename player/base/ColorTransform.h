// The colour transform of a display object, a placement and a render state:
// per channel an 8.8 multiplier (256 = 1.0) and an offset, applied as
// offset + channel * multiplier / 256 and clamped to 0..255 only when a
// transform meets a colour.
#pragma once

#include <cstdint>

#include "player/base/Color.h"

namespace tuvo {

struct SCXFORM {
    // What the transform does, recomputed by updateFlags.
    enum Flags : int32_t {
        kIdentity = 0,
        kMultipliers = 1,  // some multiplier differs from 256
        kOffsets = 2,      // some offset is non-zero
    };

    int32_t flags = kIdentity;
    int16_t alphaMultiplier = 256;
    int16_t alphaOffset = 0;
    int16_t redMultiplier = 256;
    int16_t redOffset = 0;
    int16_t greenMultiplier = 256;
    int16_t greenOffset = 0;
    int16_t blueMultiplier = 256;
    int16_t blueOffset = 0;

    bool isIdentity() const { return flags == kIdentity; }
    void setIdentity() { *this = SCXFORM(); }

    // Flags 1 when any multiplier differs from 256, 2 when any offset is
    // non-zero, 3 when both, 0 otherwise.
    void updateFlags() {
        int32_t f = kIdentity;
        if (alphaMultiplier != 256 || redMultiplier != 256 || greenMultiplier != 256 || blueMultiplier != 256)
            f |= kMultipliers;
        if (alphaOffset || redOffset || greenOffset || blueOffset)
            f |= kOffsets;
        flags = f;
    }

    // The transform that applies `child` first and `parent` second. Per
    // channel: multiplier = parent * child >> 8, offset = parent offset +
    // (parent multiplier * child offset >> 8), both kept as 16-bit values
    // without clamping. `out` may be either operand.
    static void concat(SCXFORM& out, const SCXFORM& parent, const SCXFORM& child) {
        if (child.isIdentity()) {
            out = parent;
            return;
        }
        if (parent.isIdentity()) {
            out = child;
            return;
        }
        SCXFORM r;
        combine(r.alphaMultiplier, r.alphaOffset, parent.alphaMultiplier, parent.alphaOffset, child.alphaMultiplier,
                child.alphaOffset);
        combine(r.redMultiplier, r.redOffset, parent.redMultiplier, parent.redOffset, child.redMultiplier,
                child.redOffset);
        combine(r.greenMultiplier, r.greenOffset, parent.greenMultiplier, parent.greenOffset, child.greenMultiplier,
                child.greenOffset);
        combine(r.blueMultiplier, r.blueOffset, parent.blueMultiplier, parent.blueOffset, child.blueMultiplier,
                child.blueOffset);
        r.updateFlags();
        out = r;
    }
    // this := this after `other` (other applied first).
    void concat(const SCXFORM& other) { concat(*this, *this, other); }

    // True when only alpha is scaled down (or kept): the colour multipliers
    // are 256, every offset is 0 and the alpha multiplier, read as an
    // unsigned 16-bit value, is at most 256.
    bool isAlphaFadeOnly() const {
        return redMultiplier == 256 && greenMultiplier == 256 && blueMultiplier == 256 && alphaOffset == 0 &&
               redOffset == 0 && greenOffset == 0 && blueOffset == 0 &&
               static_cast<uint16_t>(alphaMultiplier) <= 256;
    }
    bool isAlphaOnly() const { return isAlphaFadeOnly(); }

    // An 0xAARRGGBB colour with each channel clamp(offset + multiplier *
    // channel / 256) to 0..255; unchanged under the identity.
    uint32_t applyToArgb(uint32_t argb) const {
        if (isIdentity())
            return argb;
        uint32_t a = clamp(argbChannel(argb >> 24 & 0xff, alphaMultiplier, alphaOffset));
        uint32_t r = clamp(argbChannel(argb >> 16 & 0xff, redMultiplier, redOffset));
        uint32_t g = clamp(argbChannel(argb >> 8 & 0xff, greenMultiplier, greenOffset));
        uint32_t b = clamp(argbChannel(argb & 0xff, blueMultiplier, blueOffset));
        return a << 24 | r << 16 | g << 8 | b;
    }

    // Transforms colours of 16-bit channels in place. With the multiplier
    // flag each channel becomes offset + (channel * multiplier >> 8), taken
    // as a signed 16-bit value; otherwise offset + channel; then clamped to
    // 0..255. Nothing under the identity.
    void applyToSpan(Color16* span, int32_t count) const {
        if (isIdentity())
            return;
        for (int32_t i = 0; i < count; ++i) {
            Color16& c = span[i];
            c.alpha = static_cast<uint16_t>(clamp(spanChannel(c.alpha, alphaMultiplier, alphaOffset)));
            c.red = static_cast<uint16_t>(clamp(spanChannel(c.red, redMultiplier, redOffset)));
            c.green = static_cast<uint16_t>(clamp(spanChannel(c.green, greenMultiplier, greenOffset)));
            c.blue = static_cast<uint16_t>(clamp(spanChannel(c.blue, blueMultiplier, blueOffset)));
        }
    }

    bool operator==(const SCXFORM&) const = default;

private:
    static void combine(int16_t& mulOut, int16_t& addOut, int32_t pm, int32_t pa, int32_t cm, int32_t ca) {
        mulOut = static_cast<int16_t>((pm * cm) >> 8);
        addOut = static_cast<int16_t>(pa + ((pm * ca) >> 8));
    }
    static int32_t argbChannel(uint32_t v, int32_t multiplier, int32_t offset) {
        return offset + ((static_cast<int32_t>(v) * multiplier) >> 8);
    }
    int32_t spanChannel(uint32_t v, int32_t multiplier, int32_t offset) const {
        if (flags & kMultipliers)
            return static_cast<int16_t>(offset + ((static_cast<int32_t>(v) * multiplier) >> 8));
        return offset + static_cast<int32_t>(v);
    }
    static uint32_t clamp(int32_t x) { return x < 0 ? 0u : x > 255 ? 255u : static_cast<uint32_t>(x); }
};

}  // namespace tuvo
