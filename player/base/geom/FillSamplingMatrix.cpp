#include "player/base/geom/FillSamplingMatrix.h"

#include <cmath>
#include <cstdlib>

#include "player/base/geom/FixedPoint.h"

namespace tuvo {

namespace {

// A 2x3 affine map in doubles: x' = a x + c y + tx, y' = b x + d y + ty.
struct Affine {
    double a, b, c, d, tx, ty;

    static Affine of(const SMATRIX& m) {
        return {m.getA(), m.getB(), m.getC(), m.getD(), static_cast<double>(m.tx), static_cast<double>(m.ty)};
    }
    // This map first, then next.
    Affine then(const Affine& n) const {
        return {a * n.a + b * n.c,         a * n.b + b * n.d,         c * n.a + d * n.c,
                c * n.b + d * n.d,         tx * n.a + ty * n.c + n.tx, tx * n.b + ty * n.d + n.ty};
    }
    bool inverse(Affine& out) const {
        double det = a * d - b * c;
        if (det == 0 || !std::isfinite(det))
            return false;
        out.a = d / det;
        out.b = -b / det;
        out.c = -c / det;
        out.d = a / det;
        out.tx = -(out.a * tx + out.c * ty);
        out.ty = -(out.b * tx + out.d * ty);
        return std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.c) && std::isfinite(out.d) &&
               std::isfinite(out.tx) && std::isfinite(out.ty);
    }
    // Stored in 16.16 fixed, the translation scaled first; saturating.
    SMATRIX toFixed(double translationScale) const {
        return {rintToInt32(a * 65536.0), rintToInt32(b * 65536.0), rintToInt32(c * 65536.0),
                rintToInt32(d * 65536.0), rintToInt32(tx * translationScale), rintToInt32(ty * translationScale),
                kMatrixFixed};
    }
};

bool fitsShift(const SMATRIX& m, int32_t limit) {
    return std::llabs(m.tx) < limit && std::llabs(m.ty) < limit;
}

SMATRIX pixelScaling(const FillMatrixSetup& setup) {
    SMATRIX p{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    int32_t factor = setup.antiAliasFactor > 0 ? setup.antiAliasFactor : 1;
    if (setup.rules == PlayerRules::Swf8)
        p.setFloatScale(1.0f / static_cast<float>(factor), 1.0f / static_cast<float>(factor));
    else
        p.setFixedScale(0x10000 / factor, 0x10000 / factor);
    return p;
}

// The shape matrix: the render matrix, followed before SWF 7 by the pixel
// scaling (from SWF 7 the scaling comes after the fill is combined).
SMATRIX shapeMatrix(const FillMatrixSetup& setup) {
    SMATRIX s = setup.render;
    if (setup.swfVersion < 7) {
        SMATRIX p = pixelScaling(setup);
        SMATRIX::concat(s, p, s);
    }
    return s;
}

SMATRIX scaledTranslation(SMATRIX m, int32_t factor) {
    m.tx *= factor;
    m.ty *= factor;
    return m;
}

// The whole combination in double precision: fill space to pixels, then
// inverted.
bool combineInDouble(const SMATRIX& fill, const FillMatrixSetup& setup, double outScale, SMATRIX& out) {
    Affine m = Affine::of(fill);
    if (setup.extra && setup.extraOrder == ExtraMatrixOrder::Before)
        m = Affine::of(*setup.extra).then(m);
    m = m.then(Affine::of(setup.render));
    if (setup.extra && setup.extraOrder == ExtraMatrixOrder::After)
        m = m.then(Affine::of(*setup.extra));
    double scale = 1.0 / (setup.antiAliasFactor > 0 ? setup.antiAliasFactor : 1);
    m = m.then({scale, 0, 0, scale, 0, 0});
    Affine inverse;
    if (!m.inverse(inverse))
        return false;
    out = inverse.toFixed(outScale);
    return true;
}

bool invertToFixed(SMATRIX& m, const FillMatrixSetup& setup, SMATRIX& out) {
    if (setup.swfVersion >= 7) {
        SMATRIX p = pixelScaling(setup);
        SMATRIX::concat(m, p, m);
    }
    if (!m.invert(out, setup.rules))
        return false;
    if (out.isFloat())
        out.toFixed();
    return true;
}

}  // namespace

bool computeBitmapSamplingMatrix(const SMATRIX& fillMatrix, const FillMatrixSetup& setup, SMATRIX& out) {
    SMATRIX fill = fillMatrix;
    if (setup.extra && setup.extraOrder == ExtraMatrixOrder::Before) {
        SMATRIX extra = *setup.extra;
        SMATRIX::concat(extra, fill, fill);
    }
    SMATRIX shape = shapeMatrix(setup);
    bool extraAfter = setup.extra && setup.extraOrder == ExtraMatrixOrder::After;
    // The translations get 16 fractional bits by a shift, which holds only
    // translations below 2^15 in magnitude; everything else (and, from SWF 9,
    // an extra matrix after the fill) is combined in double precision.
    bool fixedPath = fitsShift(fill, kFixedShiftTranslationLimit) && fitsShift(shape, kFixedShiftTranslationLimit) &&
                     !(extraAfter && (setup.swfVersion >= 9 || !fitsShift(*setup.extra, kFixedShiftTranslationLimit)));
    if (!fixedPath) {
        SMATRIX plain = fillMatrix;
        return combineInDouble(plain, setup, 65536.0, out);
    }
    SMATRIX f = scaledTranslation(fill, 0x10000);
    SMATRIX s = scaledTranslation(shape, 0x10000);
    SMATRIX m;
    SMATRIX::concat(f, s, m);
    if (extraAfter) {
        SMATRIX e = scaledTranslation(*setup.extra, 0x10000);
        SMATRIX::concat(m, e, m);
    }
    return invertToFixed(m, setup, out);
}

bool gradientSamplingMatrix(const SMATRIX& fillMatrix, const FillMatrixSetup& setup, SMATRIX& out) {
    // Every translation gets the 8 fractional bits of the gradient's 256ths
    // of a pixel, whatever the spread: the colour of a pixel depends only on
    // where it lies in the gradient square.
    SMATRIX fill = fillMatrix;
    if (setup.extra && setup.extraOrder == ExtraMatrixOrder::Before) {
        SMATRIX extra = *setup.extra;
        SMATRIX::concat(extra, fill, fill);
    }
    SMATRIX shape = shapeMatrix(setup);
    bool extraAfter = setup.extra && setup.extraOrder == ExtraMatrixOrder::After;
    constexpr int32_t kLimit = 1 << 23;  // the 8-bit scaling of a 32-bit translation
    bool fixedPath = fitsShift(fill, kLimit) && fitsShift(shape, kLimit) &&
                     !(extraAfter && (setup.swfVersion >= 9 || !fitsShift(*setup.extra, kLimit)));
    if (!fixedPath) {
        SMATRIX plain = fillMatrix;
        return combineInDouble(plain, setup, 256.0, out);
    }
    SMATRIX g = scaledTranslation(fill, 256);
    SMATRIX s = scaledTranslation(shape, 256);
    SMATRIX m;
    SMATRIX::concat(g, s, m);
    if (extraAfter) {
        SMATRIX e = scaledTranslation(*setup.extra, 256);
        SMATRIX::concat(m, e, m);
    }
    return invertToFixed(m, setup, out);
}

}  // namespace tuvo
