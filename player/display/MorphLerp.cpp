/*
 * Blends rectangles, matrices, 16-bit quadruples and packed colours one component at a time; only
 * lerpRgba bounds the ratio, so the others extrapolate when it leaves 0 .. 0x10000.
 */
#include "player/display/MorphLerp.h"

namespace tuvo {

void lerpRect(const SRECT& a, const SRECT& b, int32_t ratio, SRECT& out) {
    out = {lerpValue(a.xmin, b.xmin, ratio), lerpValue(a.xmax, b.xmax, ratio), lerpValue(a.ymin, b.ymin, ratio),
           lerpValue(a.ymax, b.ymax, ratio)};
}

void lerpMatrix(const SMATRIX& a, const SMATRIX& b, int32_t ratio, SMATRIX& out, PlayerRules rules) {
    // The two ends may differ in mode, so both are brought to one mode before blending. The result
    // is built in r, which lets out be the same object as a or b.
    SMATRIX p = a, q = b;
    SMATRIX r;
    if (rules == PlayerRules::Swf8) {
        if (!p.isFloat())
            p.toFloat();
        if (!q.isFloat())
            q.toFloat();
        float t = static_cast<float>(ratio) / 65536.0f;
        r.setFloats(p.af() + (q.af() - p.af()) * t, p.bf() + (q.bf() - p.bf()) * t, p.cf() + (q.cf() - p.cf()) * t,
                    p.df() + (q.df() - p.df()) * t);
        r.mode = kMatrixFloat;
    } else {
        if (p.isFloat())
            p.toFixed();
        if (q.isFloat())
            q.toFixed();
        r.a = lerpValue(p.a, q.a, ratio);
        r.b = lerpValue(p.b, q.b, ratio);
        r.c = lerpValue(p.c, q.c, ratio);
        r.d = lerpValue(p.d, q.d, ratio);
        r.mode = kMatrixFixed;
    }
    r.tx = lerpValue(a.tx, b.tx, ratio);
    r.ty = lerpValue(a.ty, b.ty, ratio);
    out = r;
}

void lerpU16x4(const uint16_t a[4], const uint16_t b[4], int32_t ratio, uint16_t out[4]) {
    // The cast keeps the low 16 bits: 0 to 65535 at ratio 0x20000 gives 131070, stored as 65534.
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<uint16_t>(lerpValue(a[i], b[i], ratio));
}

uint32_t lerpRgba(uint32_t a, uint32_t b, int32_t ratio) {
    if (ratio <= 0)
        return a;
    if (ratio >= 0x10000)
        return b;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        // Bytes are split out so no carry crosses channels: 0 to 255 at 0x8000 gives 128.
        int32_t ca = (a >> shift) & 0xff, cb = (b >> shift) & 0xff;
        out |= static_cast<uint32_t>(lerpValue(ca, cb, ratio) & 0xff) << shift;
    }
    return out;
}

}  // namespace tuvo
