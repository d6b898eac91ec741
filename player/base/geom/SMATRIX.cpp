/*
 * Builds, applies, combines, inverts and compares affine matrices whose four coefficient words
 * hold either 16.16 fixed point or float bits, as the mode tells, while the translation stays an
 * integer. A point maps to x' = a x + c y + tx and y' = b x + d y + ty. Transforms, products and
 * inversion branch on the mode, so it must match the words before any of them runs. concat and
 * some comparisons convert operands in place, which changes the caller's matrix. Products and
 * inverses are built in a local and stored last, so the output may also be an operand.
 */
#include "player/base/geom/SMATRIX.h"

#include <algorithm>
#include <cmath>

#include "player/base/geom/AffineF.h"
#include "player/base/geom/FixedAngle.h"
#include "player/base/geom/VectorMath.h"

namespace tuvo {

namespace {

// 3.141592654 / 180 as the double the rotation uses (not the exact pi/180).
constexpr double kDegreesToRadians = 0.017453292522222223;

float toF(int32_t v) { return static_cast<float>(v); }

// A coefficient read as a float whatever the mode.
float coefficientAsFloat(int32_t word, bool isFloat) { return isFloat ? floatOfBits(word) : fixedToFloat(word); }

// The difference is taken in 64 bits, so words of opposite sign far apart do not overflow.
int64_t absDifference(int32_t p, int32_t q) {
    int64_t d = static_cast<int64_t>(p) - q;
    return d < 0 ? -d : d;
}

// Scales a coefficient by 2^k (left for k >= 0, arithmetically right
// otherwise), the low 32 bits kept.
int32_t shiftCoefficient(int32_t v, int k) {
    if (k >= 0)
        return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(v) << k)));
    return v >> (-k);
}

// False for zero and for denormals, whose reciprocal could overflow to infinity; true for
// infinities and NaN.
bool exponentIsNonZero(float v) { return (bitsOfFloat(v) & 0x7f800000) != 0; }

}  // namespace

void SMATRIX::setIdentity(PlayerRules rules) {
    tx = ty = 0;
    if (rules == PlayerRules::Swf8) {
        setFloats(1.0f, 0.0f, 0.0f, 1.0f);
        mode = kMatrixFloat;
    } else {
        a = d = kFixedOne;
        b = c = 0;
        mode = kMatrixFixed;
    }
}

void SMATRIX::setTranslation(int32_t x, int32_t y, PlayerRules rules) {
    setIdentity(rules);
    tx = x;
    ty = y;
}

void SMATRIX::setFixedScale(int32_t sx, int32_t sy) {
    a = sx;
    d = sy;
    b = c = tx = ty = 0;
    mode = kMatrixFixed;
}

void SMATRIX::setFloatScale(float sx, float sy) {
    setFloats(sx, 0.0f, 0.0f, sy);
    tx = ty = 0;
    mode = kMatrixFloat;
}

// With c = -b and the point mapping used here, a positive angle turns the +x axis toward +y.
void SMATRIX::setRotationFixed(int32_t angle) {
    a = d = fixedCosDeg(angle);
    b = fixedSinDeg(angle);
    c = wrapNeg(b);
    tx = ty = 0;
    mode = kMatrixFixed;
}

void SMATRIX::setRotationDegrees(float angle) {
    double radians = static_cast<double>(angle) * kDegreesToRadians;
    // Sine and cosine are computed in double and narrowed once. An angle of 0 yields -sine = -0.0,
    // a word that is not 0, so tests on the raw word of c see it as set.
    float cosine = static_cast<float>(std::cos(radians));
    float sine = static_cast<float>(std::sin(radians));
    setFloats(cosine, sine, -sine, cosine);
    tx = ty = 0;
    mode = kMatrixFloat;
}

void SMATRIX::setFromDoubles(int32_t x, int32_t y, double fa, double fb, double fc, double fd) {
    // The matrix keeps the mode it already has, so that must be set before the call. The fixed
    // branch truncates toward zero and saturates, unlike setA to setD, which round: 0.00001 *
    // 65536 = 0.655 is stored as 0 here and as 1 there.
    if (isFloat()) {
        setFloats(static_cast<float>(fa), static_cast<float>(fb), static_cast<float>(fc), static_cast<float>(fd));
    } else {
        a = truncToInt32Saturating(fa * 65536.0);
        b = truncToInt32Saturating(fb * 65536.0);
        c = truncToInt32Saturating(fc * 65536.0);
        d = truncToInt32Saturating(fd * 65536.0);
    }
    tx = x;
    ty = y;
}

namespace {

double coefficientAsDouble(int32_t word, bool isFloat) {
    return isFloat ? static_cast<double>(floatOfBits(word)) : static_cast<double>(word) * (1.0 / 65536.0);
}

int32_t coefficientFromDouble(double v, bool isFloat) {
    if (isFloat)
        return bitsOfFloat(static_cast<float>(v));
    // The value is narrowed to float before scaling, so at most 24 significant bits reach the
    // fixed word.
    return rintToInt32(static_cast<float>(v) * 65536.0f);
}

}  // namespace

void SMATRIX::toFloatRecord(float out[6], const SMATRIX& m) {
    out[0] = static_cast<float>(m.getA());
    out[1] = static_cast<float>(m.getB());
    out[2] = static_cast<float>(m.getC());
    out[3] = static_cast<float>(m.getD());
    out[4] = static_cast<float>(m.tx);
    out[5] = static_cast<float>(m.ty);
}

double SMATRIX::getA() const { return coefficientAsDouble(a, isFloat()); }
double SMATRIX::getB() const { return coefficientAsDouble(b, isFloat()); }
double SMATRIX::getC() const { return coefficientAsDouble(c, isFloat()); }
double SMATRIX::getD() const { return coefficientAsDouble(d, isFloat()); }
void SMATRIX::setA(double v) { a = coefficientFromDouble(v, isFloat()); }
void SMATRIX::setB(double v) { b = coefficientFromDouble(v, isFloat()); }
void SMATRIX::setC(double v) { c = coefficientFromDouble(v, isFloat()); }
void SMATRIX::setD(double v) { d = coefficientFromDouble(v, isFloat()); }

// Converts without looking at the mode: the words must be 16.16 on entry, since float bits would
// be read as huge fixed values. Callers test isFloat() first.
void SMATRIX::toFloat() {
    setFloats(fixedToFloat(a), fixedToFloat(b), fixedToFloat(c), fixedToFloat(d));
    mode = kMatrixFloat;
}

void SMATRIX::toFixed() {
    // All four are read before the first word is overwritten, and they are read as floats, so the
    // matrix must be in float mode on entry. Coefficients finer than 1/65536 are rounded away.
    float fa = af(), fb = bf(), fc = cf(), fd = df();
    a = rintToInt32(fa * 65536.0f);
    b = rintToInt32(fb * 65536.0f);
    c = rintToInt32(fc * 65536.0f);
    d = rintToInt32(fd * 65536.0f);
    mode = kMatrixFixed;
}

SPOINT SMATRIX::transformPoint(SPOINT p) const { return transformPointAt(0, 0, p); }

SPOINT SMATRIX::transformPointAt(int32_t x, int32_t y, SPOINT p) const {
    // An origin coordinate of 0 selects the matrix's own translation, for each axis separately;
    // transformPoint relies on this by passing 0, 0. With x = 50 and y = 0 the result uses 50 and
    // ty.
    int32_t ox = x != 0 ? x : tx;
    int32_t oy = y != 0 ? y : ty;
    if (!isFloat()) {
        if (b == 0 && c == 0)
            return {wrapAdd(ox, fixedMul(a, p.x)), wrapAdd(oy, fixedMul(d, p.y))};
        return {wrapAdd(wrapAdd(ox, fixedMul(a, p.x)), fixedMul(c, p.y)),
                wrapAdd(wrapAdd(oy, fixedMul(d, p.y)), fixedMul(b, p.x))};
    }
    float px = toF(p.x);
    float py = toF(p.y);
    // The test is on the stored words, so a float -0.0 takes the full form below, which gives the
    // same result.
    if (b == 0 && c == 0)
        return {wrapAdd(ox, rintToInt32(af() * px)), wrapAdd(oy, rintToInt32(df() * py))};
    // The linear part is rounded to an integer before the translation is added, so a translation
    // beyond 2^24 keeps its low bits, which a float sum would lose.
    return {wrapAdd(ox, rintToInt32(std::fma(cf(), py, af() * px))),
            wrapAdd(oy, rintToInt32(std::fma(bf(), px, df() * py)))};
}

FloatPoint SMATRIX::transformPointF(FloatPoint p) const {
    float ftx = toF(tx);
    float fty = toF(ty);
    if (b == 0 && c == 0)
        return {std::fma(af(), p.x, ftx), std::fma(df(), p.y, fty)};
    // Here the translation joins in float and nothing is rounded to an integer, so results keep
    // their fractions.
    return {std::fma(cf(), p.y, af() * p.x) + ftx, std::fma(bf(), p.x, df() * p.y) + fty};
}

SPOINT SMATRIX::transformVector(SPOINT v) const {
    if (!isFloat()) {
        if (b == 0 && c == 0)
            return {fixedMul(a, v.x), fixedMul(d, v.y)};
        return {wrapAdd(fixedMul(a, v.x), fixedMul(c, v.y)), wrapAdd(fixedMul(d, v.y), fixedMul(b, v.x))};
    }
    float vx = toF(v.x);
    float vy = toF(v.y);
    SPOINT r;
    // The fused operand is the other product than in transformPointAt, so the last float bit, and
    // with it a rounded coordinate, can differ between a vector and a point. Zero is tested by
    // value, so -0.0 counts as zero.
    r.x = cf() == 0.0f ? rintToInt32(af() * vx) : rintToInt32(std::fma(af(), vx, cf() * vy));
    r.y = bf() == 0.0f ? rintToInt32(df() * vy) : rintToInt32(std::fma(bf(), vx, df() * vy));
    return r;
}

SRECT SMATRIX::transformRect(const SRECT& r) const {
    if (r.isEmpty())
        return SRECT::empty();
    // Under rotation or skew the corners no longer keep their order, so all four are mapped and
    // the result is the box around them, which can be larger than the mapped shape.
    if (b != 0 || c != 0) {
        SRECT bounds = SRECT::empty();
        for (int i = 0; i < 4; ++i)
            bounds.includePoint(transformPoint(r.anchorPoint(i)));
        return bounds;
    }
    int32_t x1, x2, y1, y2;
    if (isFloat()) {
        x1 = rintToInt32(af() * toF(r.xmin));
        x2 = rintToInt32(af() * toF(r.xmax));
        y1 = rintToInt32(df() * toF(r.ymin));
        y2 = rintToInt32(df() * toF(r.ymax));
    } else {
        x1 = fixedMul(a, r.xmin);
        x2 = fixedMul(a, r.xmax);
        y1 = fixedMul(d, r.ymin);
        y2 = fixedMul(d, r.ymax);
    }
    // A negative scale swaps the edges, hence min and max: with a = -1.0 and tx = 100, the range
    // 10..30 maps to -10 and -30 and becomes 70..90.
    return {wrapAdd(std::min(x1, x2), tx), wrapAdd(std::max(x1, x2), tx), wrapAdd(std::min(y1, y2), ty),
            wrapAdd(std::max(y1, y2), ty)};
}

void SMATRIX::transformRectCorners(const SRECT& r, SPOINT& p1, SPOINT& p2, SPOINT& p3) const {
    // The rectangle is copied first, so storing p1 or p2 cannot alter the corners still to be read
    // if they share its memory.
    SRECT s = r;
    p1 = transformPoint({s.xmin, s.ymin});
    p2 = transformPoint({s.xmax, s.ymin});
    p3 = transformPoint({s.xmin, s.ymax});
}

int32_t SMATRIX::transformWidth(int32_t length) const {
    // The diagonal (length, length) is mapped and its length divided by the square root of 2,
    // which returns the scale whatever the rotation: a turn by 45 degrees sends (20, 20) to about
    // (0, 28), and 28 * 0.7071 is about 20.
    SPOINT v = transformVector({length, length});
    int32_t n = fixedMul(approxVectorLength(v), 46341);  // 65536 / sqrt(2)
    // A positive width never falls below 1, so a thin line survives a strong reduction; zero stays
    // outside this rule.
    if (length > 0 && n < 1)
        return 1;
    return n;
}

void SMATRIX::concat(SMATRIX& m1, SMATRIX& m2, SMATRIX& out) {
    SMATRIX r;
    // One float operand makes the whole product float, and the fixed operand is converted in the
    // caller's object. m1 is applied first, then m2.
    if (m1.isFloat() || m2.isFloat()) {
        if (m1.mode != kMatrixFloat)
            m1.toFloat();
        if (m2.mode != kMatrixFloat)
            m2.toFloat();
        float t1x = toF(m1.tx), t1y = toF(m1.ty);
        r.mode = kMatrixFloat;
        if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
            r.setFloats(m1.af() * m2.af(), 0.0f, 0.0f, m1.df() * m2.df());
            // The first translation passes through m2 and the second is added: m1.tx = 100 under a
            // scale of 2.0 with m2.tx = 30 gives 230.
            r.tx = wrapAdd(m2.tx, rintToInt32(m2.af() * t1x));
            r.ty = wrapAdd(m2.ty, rintToInt32(m2.df() * t1y));
        } else {
            r.setFloats(std::fma(m1.af(), m2.af(), m1.bf() * m2.cf()), std::fma(m1.af(), m2.bf(), m1.bf() * m2.df()),
                        std::fma(m1.cf(), m2.af(), m1.df() * m2.cf()), std::fma(m1.cf(), m2.bf(), m1.df() * m2.df()));
            r.tx = wrapAdd(m2.tx, rintToInt32(std::fma(t1x, m2.af(), m2.cf() * t1y)));
            r.ty = wrapAdd(m2.ty, rintToInt32(std::fma(t1y, m2.df(), m2.bf() * t1x)));
        }
        out = r;
        return;
    }
    r.mode = kMatrixFixed;
    if (m1.b == 0 && m1.c == 0 && m2.b == 0 && m2.c == 0) {
        r.a = fixedMul(m2.a, m1.a);
        r.b = r.c = 0;
        r.d = fixedMul(m2.d, m1.d);
        r.tx = wrapAdd(m2.tx, fixedMul(m2.a, m1.tx));
        r.ty = wrapAdd(m2.ty, fixedMul(m2.d, m1.ty));
    } else {
        // Each product is rounded to 16.16 on its own before the wrapping sum, so regrouping the
        // terms can change the last bit.
        r.a = wrapAdd(fixedMul(m1.a, m2.a), fixedMul(m1.b, m2.c));
        r.b = wrapAdd(fixedMul(m1.a, m2.b), fixedMul(m1.b, m2.d));
        r.c = wrapAdd(fixedMul(m1.c, m2.a), fixedMul(m1.d, m2.c));
        r.d = wrapAdd(fixedMul(m1.c, m2.b), fixedMul(m1.d, m2.d));
        r.tx = wrapAdd(wrapAdd(m2.tx, fixedMul(m1.tx, m2.a)), fixedMul(m2.c, m1.ty));
        r.ty = wrapAdd(wrapAdd(m2.ty, fixedMul(m1.ty, m2.d)), fixedMul(m2.b, m1.tx));
    }
    out = r;
}

void SMATRIX::concatFloat(const SMATRIX& m1, const SMATRIX& m2, SMATRIX& out, TranslationRounding rounding) {
    // Each operand is read by its own mode and left as it was, unlike concat; the result is float
    // even for two fixed operands.
    bool f1 = m1.isFloat(), f2 = m2.isFloat();
    float a1 = coefficientAsFloat(m1.a, f1), b1 = coefficientAsFloat(m1.b, f1);
    float c1 = coefficientAsFloat(m1.c, f1), d1 = coefficientAsFloat(m1.d, f1);
    float a2 = coefficientAsFloat(m2.a, f2), b2 = coefficientAsFloat(m2.b, f2);
    float c2 = coefficientAsFloat(m2.c, f2), d2 = coefficientAsFloat(m2.d, f2);
    float t1x = toF(m1.tx), t1y = toF(m1.ty);
    // The whole translation is summed in float, m2's part included, and rounded once at the end,
    // so large translations can differ from those of concat.
    float vx = toF(m2.tx) + t1x * a2 + t1y * c2;
    float vy = toF(m2.ty) + t1y * d2 + t1x * b2;
    SMATRIX r;
    r.setFloats(std::fma(a1, a2, b1 * c2), std::fma(a1, b2, b1 * d2), std::fma(c1, a2, d1 * c2),
                std::fma(c1, b2, d1 * d2));
    if (rounding == TranslationRounding::HalfUp) {
        // The two roundings part at ties: 2.5 becomes 3 here and 2 with rounding to nearest even.
        r.tx = rintToInt32(std::floor(vx + 0.5f));
        r.ty = rintToInt32(std::floor(vy + 0.5f));
    } else {
        r.tx = rintToInt32(vx);
        r.ty = rintToInt32(vy);
    }
    r.mode = kMatrixFloat;
    out = r;
}

bool SMATRIX::invert(SMATRIX& out, PlayerRules rules) const {
    SMATRIX r;
    if (isFloat()) {
        r.mode = kMatrixFloat;
        float fa = af(), fb = bf(), fc = cf(), fd = df();
        float ftx = toF(tx), fty = toF(ty);
        if (fb == 0.0f && fc == 0.0f) {
            // Testing the exponent rejects denormal scales along with zero. On failure out becomes
            // the identity in the mode of rules, whereas a successful inverse keeps this matrix's
            // mode.
            if (!exponentIsNonZero(fa) || !exponentIsNonZero(fd)) {
                out.setIdentity(rules);
                return false;
            }
            float ia = 1.0f / fa;
            float id = 1.0f / fd;
            r.setFloats(ia, 0.0f, 0.0f, id);
            r.tx = wrapNeg(rintToInt32(ia * ftx));
            r.ty = wrapNeg(rintToInt32(id * fty));
            out = r;
            return true;
        }
        float det = std::fma(fa, fd, -(fb * fc));
        if (det == 0.0f) {
            out.setIdentity(rules);
            return false;
        }
        float na = fd / det, nb = -fb / det, nc = -fc / det, nd = fa / det;
        r.setFloats(na, nb, nc, nd);
        // The new translation is the old one passed through the inverted linear part and negated,
        // so that the original followed by its inverse brings a point back.
        r.tx = wrapNeg(rintToInt32(std::fma(nc, fty, na * ftx)));
        r.ty = wrapNeg(rintToInt32(std::fma(nb, ftx, nd * fty)));
        out = r;
        return true;
    }
    r.mode = kMatrixFixed;
    if (b == 0 && c == 0) {
        if (a == 0 || d == 0) {
            out.setIdentity(rules);
            return false;
        }
        // 65536 / a in 16.16: q = 2^33 / a.
        r.a = fixedDivWide(kFixedOne, a);
        r.d = fixedDivWide(kFixedOne, d);
        r.b = r.c = 0;
        r.tx = wrapNeg(fixedMul(tx, r.a));
        r.ty = wrapNeg(fixedMul(ty, r.d));
        out = r;
        return true;
    }
    // General case: the determinant is formed at a precision normalised to
    // the largest coefficient, so that small matrices keep their bits and
    // large ones do not overflow.
    auto absolute = [](int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); };
    // The OR of the magnitudes has the same top bit as the largest one, which is all the scaling
    // needs. Negating in unsigned arithmetic also covers the lowest 32-bit value.
    uint64_t e = absolute(a) | absolute(b) | absolute(c) | absolute(d);
    if (e == 0) {
        out.setIdentity(rules);
        return false;
    }
    // f becomes the left shift that brings the top bit of e to bit 29, in steps of 6 and then of
    // 1; it stays 0 when e is already that large. For a largest coefficient of 1.0 (2^16) the
    // steps give 6, 12, then 13.
    int f = 0;
    if (e < (uint64_t(1) << 24)) {
        uint64_t before;
        do {
            before = e;
            f += 6;
            e <<= 6;
        } while (before < (uint64_t(1) << 18));
    }
    while (e < (uint64_t(1) << 29)) {
        e <<= 1;
        f += 1;
    }
    // s and k are paired so that the powers of two cancel in the division. With a = d = 1.0, b =
    // 0.5, c = 0: f = 13, s = 6, k = 10, det = 2^26, and the new b is -(2^25 / 2^26) = -0.5.
    // Changing one without the other scales the inverse.
    int s = 32 - 2 * f;
    int64_t det;
    int k;
    if (s > 0) {
        int64_t half = int64_t(1) << (s - 1);
        det = ((static_cast<int64_t>(a) * d + half) >> s) - ((static_cast<int64_t>(b) * c + half) >> s);
        k = 2 * f - 16;
    } else {
        // Here f is at least 16, so the coefficients lie below 2^14 (0.25) and both products fit
        // in 32 bits without a shift.
        det = wrapSub(wrapMul(a, d), wrapMul(b, c));
        k = 16;
    }
    // Rounding in the shift above can also bring a nearly singular determinant to 0, which is
    // reported as not invertible.
    if (det == 0) {
        out.setIdentity(rules);
        return false;
    }
    auto divided = [det](int32_t scaled) { return scaled == 0 ? 0 : fixedDivWide(scaled, det); };
    // k is negative when the largest coefficient is 64.0 or more, and the shift then drops low
    // bits of the numerators.
    r.a = divided(shiftCoefficient(d, k));
    r.b = wrapNeg(divided(shiftCoefficient(b, k)));
    r.c = wrapNeg(divided(shiftCoefficient(c, k)));
    r.d = divided(shiftCoefficient(a, k));
    r.tx = r.ty = 0;
    // transformVector uses only r's mode and linear part, so both must be complete before this
    // call.
    SPOINT t = r.transformVector({tx, ty});
    r.tx = wrapNeg(t.x);
    r.ty = wrapNeg(t.y);
    out = r;
    return true;
}

bool SMATRIX::isIdentity() const {
    if (tx != 0 || ty != 0)
        return false;
    if (isFloat())
        return af() == 1.0f && df() == 1.0f && bf() == 0.0f && cf() == 0.0f;
    return a == kFixedOne && d == kFixedOne && b == 0 && c == 0;
}

bool SMATRIX::isPositiveAxisScale() const {
    if (isFloat()) {
        // The limit equals 16 / 65536, so both modes accept the same deviation. The scales only
        // have to be positive, and the translation is not looked at.
        constexpr float limit = 0.000244140625f;  // 2^-12
        return std::fabs(bf()) <= limit && std::fabs(cf()) <= limit && af() > 0.0f && df() > 0.0f;
    }
    return absDifference(b, 0) <= 16 && absDifference(c, 0) <= 16 && a > 0 && d > 0;
}

bool SMATRIX::isNearUnitLinear() const {
    if (isFloat()) {
        constexpr float limit = 0.000244140625f;
        return std::fabs(af() - 1.0f) <= limit && std::fabs(bf()) <= limit && std::fabs(cf()) <= limit &&
               std::fabs(df() - 1.0f) <= limit;
    }
    // A coefficient a of 65552 still passes and 65553 does not.
    return absDifference(a, kFixedOne) <= 16 && absDifference(b, 0) <= 16 && absDifference(c, 0) <= 16 &&
           absDifference(d, kFixedOne) <= 16;
}

bool SMATRIX::hasRotation() const {
    // A matrix with a and d both exactly 0 is reported as false. setRotationDegrees(90) is still
    // true, because its cosine comes out as about -2e-10, not 0.
    if (isFloat())
        return (bf() != 0.0f || cf() != 0.0f) && (af() != 0.0f || df() != 0.0f);
    return (b != 0 || c != 0) && (a != 0 || d != 0);
}

bool SMATRIX::equalsWithinRaw(const SMATRIX& m1, const SMATRIX& m2, int32_t tolerance) {
    // Words are compared as they are, so both matrices must be in the same mode for the tolerance
    // to mean anything. It applies to the translation too, in whole units.
    return absDifference(m1.a, m2.a) <= tolerance && absDifference(m1.b, m2.b) <= tolerance &&
           absDifference(m1.c, m2.c) <= tolerance && absDifference(m1.d, m2.d) <= tolerance &&
           absDifference(m1.tx, m2.tx) <= tolerance && absDifference(m1.ty, m2.ty) <= tolerance;
}

bool SMATRIX::equalsWithinFloat(const SMATRIX& m1, const SMATRIX& m2, float tolerance) {
    auto near = [tolerance](float p, float q) {
        return std::fabs(static_cast<double>(p) - static_cast<double>(q)) <= tolerance;
    };
    auto nearInt = [tolerance](int32_t p, int32_t q) {
        return std::fabs(static_cast<float>(static_cast<int64_t>(p) - q)) <= tolerance;
    };
    return near(m1.af(), m2.af()) && near(m1.bf(), m2.bf()) && near(m1.cf(), m2.cf()) && near(m1.df(), m2.df()) &&
           nearInt(m1.tx, m2.tx) && nearInt(m1.ty, m2.ty);
}

bool SMATRIX::equalsWithin(const SMATRIX& m1, SMATRIX& m2, int32_t tolerance) {
    if (m1.isFloat()) {
        if (!m2.isFloat())
            m2.toFloat();
        // The tolerance is rescaled from 16.16 steps, so 16 becomes 2^-12. The translation is held
        // to that same value and must then match exactly, while the raw comparison below lets it
        // differ by 16.
        return equalsWithinFloat(m1, m2, static_cast<float>(tolerance) * (1.0f / 65536.0f));
    }
    if (m2.isFloat())
        m2.toFixed();
    return equalsWithinRaw(m1, m2, tolerance);
}

bool SMATRIX::linearEqualsWithin(SMATRIX& m1, SMATRIX& m2, int32_t tolerance, PlayerRules rules) {
    // The rules, not the operands, choose the mode, and either matrix may be converted in the
    // caller's object. The translation is left out of the comparison.
    if (rules == PlayerRules::Swf8) {
        if (!m1.isFloat())
            m1.toFloat();
        if (!m2.isFloat())
            m2.toFloat();
        float t = static_cast<float>(tolerance);
        return std::fabs(m1.af() - m2.af()) <= t && std::fabs(m1.bf() - m2.bf()) <= t &&
               std::fabs(m1.cf() - m2.cf()) <= t && std::fabs(m1.df() - m2.df()) <= t;
    }
    if (m1.isFloat())
        m1.toFixed();
    if (m2.isFloat())
        m2.toFixed();
    return absDifference(m1.a, m2.a) <= tolerance && absDifference(m1.b, m2.b) <= tolerance &&
           absDifference(m1.c, m2.c) <= tolerance && absDifference(m1.d, m2.d) <= tolerance;
}

void SMATRIX::setRectToRect(const SRECT& from, const SRECT& to, PlayerRules rules) {
    int32_t sourceWidth = wrapSub(from.xmax, from.xmin);
    int32_t sourceHeight = wrapSub(from.ymax, from.ymin);
    // Source sizes of 0, 1 or less all count as 1, which keeps the divisions below from dividing
    // by zero and stops an inverted source from mirroring.
    if (sourceWidth < 2)
        sourceWidth = 1;
    if (sourceHeight < 2)
        sourceHeight = 1;
    int32_t toWidth = wrapSub(to.xmax, to.xmin);
    int32_t toHeight = wrapSub(to.ymax, to.ymin);
    b = c = 0;
    if (rules == PlayerRules::Swf8) {
        float fa = toF(toWidth) / toF(sourceWidth);
        float fd = toF(toHeight) / toF(sourceHeight);
        setFloats(fa, 0.0f, 0.0f, fd);
        // x is anchored at the xmin edges and y at the ymax edges, so rounding error in the scale
        // shows at the opposite edges. Mapping x 10..110 to 20..220 gives a = 2.0 and tx = 20 - 10
        // * 2 = 0.
        tx = rintToInt32(std::fma(-toF(from.xmin), fa, toF(to.xmin)));
        ty = rintToInt32(std::fma(-toF(from.ymax), fd, toF(to.ymax)));
        mode = kMatrixFloat;
        return;
    }
    a = fixedDiv(toWidth, sourceWidth);
    d = fixedDiv(toHeight, sourceHeight);
    tx = wrapSub(to.xmin, fixedMul(from.xmin, a));
    ty = wrapSub(to.ymax, fixedMul(from.ymax, d));
    mode = kMatrixFixed;
}

void SMATRIX::setTriangleToTriangle(const SPOINT p[3], const SPOINT q[3]) {
    // Gives the matrix that takes (0, 0), (1, 0), (0, 1) to the three points: the edges from t[0]
    // are its columns and t[0] its translation. The edges are formed in 64 bits to avoid overflow.
    auto unitToTriangle = [](const SPOINT t[3]) {
        return AffineF{static_cast<float>(static_cast<int64_t>(t[1].x) - t[0].x),
                       static_cast<float>(static_cast<int64_t>(t[1].y) - t[0].y),
                       static_cast<float>(static_cast<int64_t>(t[2].x) - t[0].x),
                       static_cast<float>(static_cast<int64_t>(t[2].y) - t[0].y), toF(t[0].x), toF(t[0].y)};
    };
    // Going back from p to the unit triangle and on to q sends each p[i] to q[i]. The points of p
    // must not lie on one line, since their matrix has to be inverted.
    AffineF m = AffineF::concat(AffineF::invert(unitToTriangle(p)), unitToTriangle(q));
    setFloats(m.a, m.b, m.c, m.d);
    tx = rintToInt32(m.tx);
    ty = rintToInt32(m.ty);
    mode = kMatrixFloat;
}

void SMATRIX::decompose(int32_t scales[2], int32_t* angle, uint8_t* skew, int swfVersion) const {
    auto fixedOf = [this](int32_t word) {
        return isFloat() ? rintToInt32(static_cast<double>(floatOfBits(word)) * 65536.0) : word;
    };
    // Working on 16.16 copies lets one path serve both modes and leaves this matrix unconverted.
    int32_t fa = fixedOf(a), fb = fixedOf(b), fc = fixedOf(c), fd = fixedOf(d);
    // The scales are the lengths of the images of the x and y axes and so carry no sign; the angle
    // is that of the x axis alone.
    scales[0] = approxVectorLength(fa, fb);
    scales[1] = approxVectorLength(fc, fd);
    *angle = fixedAtan2Deg(fb, fa);
    if (!skew)
        return;
    // Scale followed by rotation is rebuilt from the results and compared with the original, and a
    // difference is reported as skew. A mirror is too: a = 1.0, d = -1.0 gives scales 1.0 and 1.0
    // at angle 0, and the rebuilt d is 1.0.
    SMATRIX rotation, scale, rebuilt;
    rotation.setRotationFixed(*angle);
    scale.setFixedScale(scales[0], scales[1]);
    concat(scale, rotation, rebuilt);
    SMATRIX copy = *this;
    if (copy.isFloat())
        copy.toFixed();
    // The rebuilt matrix has no translation, so the copy's must be cleared or it would count as a
    // difference.
    copy.tx = copy.ty = 0;
    // The tolerance is 1/256 of the smaller scale but at least 16: a scale of 1.0 allows 256, and
    // scales below 0.0625 stay at 16.
    int32_t tolerance = std::max(16, std::min(scales[0], scales[1]) >> 8);
    bool same = swfVersion < 9 ? equalsWithinRaw(rebuilt, copy, tolerance) : equalsWithin(rebuilt, copy, tolerance);
    *skew = same ? 0 : 1;
}

}  // namespace tuvo
