/*
 * Works out paint fields on the CPU: matrix conversions, morph interpolation and the values
 * derived from them. A morph's setRatio() turns the ratio into a 16.16 fraction, blends start and
 * end values through scaledDelta() and stores the result in the fields a static paint uses, so
 * readers need not tell them apart. Setters also refresh what depends on their input, such as
 * translucent, hash and the 4 x 4 flags; writing the source fields directly leaves those stale.
 */
#include "player/render/gpu/GpuPaint.h"

#include <cmath>

#include "player/base/geom/FixedPoint.h"

namespace tuvo {

namespace {

// floor((t * delta + 32768) / 65536) with 64-bit intermediates.
int64_t scaledDelta(int64_t delta, int32_t t) {
    int64_t v = delta * t + 32768;
    // Integer division cuts toward zero, so the floor of a negative value is built by hand: delta
    // -1 at t = 65536 gives v = -32768, and -((32768 + 65535) / 65536) = -1.
    return v >= 0 ? v / 65536 : -((-v + 65535) / 65536);
}

// A morph ratio as a 16.16 fraction, truncated.
int32_t truncatedFraction(float ratio) { return truncToInt32Saturating(static_cast<double>(ratio) * 65536.0); }

}  // namespace

FixedMatrix toFixedMatrix(const SMATRIX& m) {
    if (m.isFloat())
        return {truncToInt32Saturating(m.af() * 65536.0), truncToInt32Saturating(m.bf() * 65536.0),
                truncToInt32Saturating(m.cf() * 65536.0), truncToInt32Saturating(m.df() * 65536.0), m.tx, m.ty};
    return {m.a, m.b, m.c, m.d, m.tx, m.ty};
}

FloatMatrix toFloatMatrix(const SMATRIX& m) {
    if (m.isFloat())
        return {m.af(), m.bf(), m.cf(), m.df(), static_cast<float>(m.tx), static_cast<float>(m.ty)};
    constexpr float k = 1.0f / 65536.0f;
    return {m.a * k, m.b * k, m.c * k, m.d * k, static_cast<float>(m.tx), static_cast<float>(m.ty)};
}

void invertFloatMatrix(FloatMatrix& m) {
    if (m.b != 0.0f || m.c != 0.0f) {
        float det = std::fma(m.a, m.d, -(m.b * m.c));
        if (det != 0.0f) {
            float a = m.d / det, b = -m.b / det, c = -m.c / det, d = m.a / det;
            // The new translation is the old one sent through the inverted coefficients and
            // negated; m is overwritten only afterwards because these lines still read it.
            float tx = -(a * m.tx + c * m.ty), ty = -(b * m.tx + d * m.ty);
            m = {a, b, c, d, tx, ty};
            return;
        }
    } else if (m.a != 0.0f && m.d != 0.0f) {
        // Scale 2 with tx 40 inverts to scale 0.5 with tx -20.
        m = {1.0f / m.a, 0.0f, 0.0f, 1.0f / m.d, -m.tx / m.a, -m.ty / m.d};
        return;
    }
    m = {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
}

uint32_t lerpArgb(uint32_t c0, uint32_t c1, int32_t t) {
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        int64_t a = (c0 >> shift) & 0xff, b = (c1 >> shift) & 0xff;
        // From 0 to 255 at t = 32768 this gives (255 * 32768 + 32768) / 65536 = 128. With t
        // outside 0 to 65536 the mask wraps and does not saturate.
        uint32_t channel = static_cast<uint32_t>(a + scaledDelta(b - a, t)) & 0xff;
        result |= channel << shift;
    }
    return result;
}

FixedMatrix lerpMatrix(const FixedMatrix& m0, const FixedMatrix& m1, int32_t t) {
    auto lerp = [t](int32_t p, int32_t q) {
        // The difference of two int32 values can need 33 bits, hence the widening before the
        // subtraction.
        return static_cast<int32_t>(static_cast<int64_t>(p) + scaledDelta(static_cast<int64_t>(q) - p, t));
    };
    return {lerp(m0.a, m1.a), lerp(m0.b, m1.b), lerp(m0.c, m1.c), lerp(m0.d, m1.d), lerp(m0.tx, m1.tx), lerp(m0.ty, m1.ty)};
}

void MorphSolidPaint::setRatio(float ratio) {
    int32_t t = rintToInt32(ratio * 65536.0f);
    setColor(lerpArgb(startColor, endColor, t));
}

void BitmapPaint::setMatrix(const FixedMatrix& m) {
    constexpr float k = 1.0f / 65536.0f;
    matrix = {m.a * k, m.b * k, m.c * k, m.d * k, static_cast<float>(m.tx), static_cast<float>(m.ty)};
    hasMatrix4x4 = matrix4x4Cached = 0;
}

void BitmapPaint::setFloatMatrix(const FloatMatrix& m) {
    matrix = m;
    hasMatrix4x4 = matrix4x4Cached = 0;
}

void BitmapPaint::setMatrix4x4(const float m[16]) {
    for (int i = 0; i < 16; ++i)
        matrix4x4[i] = m[i];
    hasMatrix4x4 = 1;
    matrix4x4Cached = 0;
}

// Shares its array with setMatrix4x4() but leaves hasMatrix4x4 alone; a later matrix setter drops
// the cached mark.
void BitmapPaint::cacheMatrix4x4(const float m[16]) {
    for (int i = 0; i < 16; ++i)
        matrix4x4[i] = m[i];
    matrix4x4Cached = 1;
}

void MorphBitmapPaint::setRatio(float ratio) { setMatrix(lerpMatrix(startMatrix, endMatrix, truncatedFraction(ratio))); }

void GradientPaint::setRecords(uint32_t n, const uint32_t* colorsIn, const uint8_t* ratiosIn) {
    count = n < kMaxRecords ? n : kMaxRecords;
    translucent = 0;
    for (uint32_t i = 0; i < count; ++i) {
        colors[i] = colorsIn[i];
        ratios[i] = ratiosIn[i];
        if ((colors[i] >> 24) < 255)
            translucent = 1;
    }
    rehash();
}

void GradientPaint::setSpread(uint32_t value) {
    spread = value;
    rehash();
}

void GradientPaint::setInterpolation(uint32_t value) {
    interpolation = value;
    rehash();
}

void GradientPaint::setFocalPoint(float value) {
    if (value > kFocalLimit)
        value = kFocalLimit;
    if (value < -kFocalLimit)
        value = -kFocalLimit;
    focalPoint = value;
}

// Covers type, interpolation, record count and colours, so equal hashes do not prove equal
// gradients.
void GradientPaint::rehash() {
    uint32_t h = (gradientType << 4) ^ (interpolation << 6) ^ count;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t c = colors[i];
        uint32_t r = i & 31;
        // Rotating each colour by its index makes the order count; index 0 is taken apart because
        // a shift by 32 is undefined.
        h ^= r ? (c >> r) | (c << (32 - r)) : c;
    }
    // Folds the upper bytes down so that the lowest byte depends on all four.
    h ^= h >> 16;
    h ^= (h >> 8) & 0xff;
    hash = h;
}

void GradientPaint::setMatrix(const FixedMatrix& m) {
    // value * 64 / 256 (radial) and value * 128 / 256 (linear) of the 16.16
    // words: the real coefficient times 16384 or 32768.
    if (gradientType != kGradientLinear) {
        matrix = {static_cast<float>(m.a) * 0.25f, static_cast<float>(m.b) * 0.25f, static_cast<float>(m.c) * 0.25f,
                  static_cast<float>(m.d) * 0.25f, static_cast<float>(m.tx), static_cast<float>(m.ty)};
        return;
    }
    // The unit range starts at the corner of the square, not at its centre. For the identity (a =
    // d = 65536) the scale is 32768 and tx = -(65536 >> 2) = -16384, so 0 maps to -16384 and 1 to
    // 16384. The wrapping helpers avoid signed overflow.
    int32_t tx = wrapSub(m.tx, wrapAdd(m.a, m.c) >> 2);
    int32_t ty = wrapSub(m.ty, wrapAdd(m.b, m.d) >> 2);
    matrix = {static_cast<float>(m.a) * 0.5f, static_cast<float>(m.b) * 0.5f, static_cast<float>(m.c) * 0.5f,
              static_cast<float>(m.d) * 0.5f, static_cast<float>(tx), static_cast<float>(ty)};
}

void MorphGradientPaint::setRecords(uint32_t n, const uint32_t* startColorsIn, const uint8_t* startRatiosIn,
                                    const uint32_t* endColorsIn, const uint8_t* endRatiosIn) {
    morphCount = n < kMaxRecords ? n : kMaxRecords;
    for (uint32_t i = 0; i < morphCount; ++i) {
        startColors[i] = startColorsIn[i];
        startRatios[i] = startRatiosIn[i];
        endColors[i] = endColorsIn[i];
        endRatios[i] = endRatiosIn[i];
    }
}

void MorphGradientPaint::setRatio(float ratio) {
    // lastRatio starts at -1, so the first ratio from 0 to 1 is worked out. The same ratio again
    // returns before the records and matrices are looked at, so those have to be set first.
    if (ratio == lastRatio)
        return;
    int32_t t = truncatedFraction(ratio);
    translucent = 0;
    for (uint32_t i = 0; i < morphCount; ++i) {
        ratios[i] = static_cast<uint8_t>(startRatios[i] + scaledDelta(int64_t(endRatios[i]) - startRatios[i], t));
        colors[i] = lerpArgb(startColors[i], endColors[i], t);
        if ((colors[i] >> 24) < 255)
            translucent = 1;
    }
    count = morphCount;
    rehash();
    lastRatio = ratio;
    setMatrix(lerpMatrix(startMatrix, endMatrix, t));
}

GpuLineStyle::~GpuLineStyle() { delete fill; }

void GpuLineStyle::setFill(GpuPaint* paint) {
    // Setting the paint already held must not delete it; null drops the old one and leaves no
    // fill.
    if (paint != fill)
        delete fill;
    fill = paint;
}

void MorphLineStyle::setRatio(float ratio) {
    int32_t t = truncatedFraction(ratio);
    // Widths 20 and 40 at ratio 0.5 give 20 + 10 = 30.
    int64_t w = startWidth + scaledDelta(int64_t(endWidth) - startWidth, t);
    width = static_cast<float>(static_cast<uint16_t>(w & 0xffff));
    if (fill)
        fill->setRatio(ratio);
}

}  // namespace tuvo
