// The affine matrix of the display list, in two number modes. A point maps as
// x' = a*x + c*y + tx, y' = b*x + d*y + ty. In fixed mode (kMatrixFixed) the
// words a to d are 16.16 fixed-point numbers (65536 = 1.0); in float mode
// (kMatrixFloat) they hold the bits of single-precision floats. tx and ty are
// integers (twips, or pixels) in both modes.
//
// Which mode a new matrix gets follows the player's rules: identities and
// translations are floats under SWF 8 rules and fixed otherwise; scales and
// rotations name their mode. Mixed-mode operations convert as each states,
// several of them an operand in place (the caller's record changes).
#pragma once

#include <cstdint>

#include "player/base/geom/FixedPoint.h"
#include "player/base/geom/PlayerRules.h"
#include "player/base/geom/SPOINT.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

// The mode word of a matrix. Operations test bit 0.
enum MatrixMode : int32_t {
    kMatrixFixed = 0,
    kMatrixFloat = 1,
};

struct SMATRIX {
    int32_t a;
    int32_t b;
    int32_t c;
    int32_t d;
    int32_t tx;
    int32_t ty;
    int32_t mode;

    bool isFloat() const { return (mode & 1) != 0; }

    // The coefficients read as floats (float mode only).
    float af() const { return floatOfBits(a); }
    float bf() const { return floatOfBits(b); }
    float cf() const { return floatOfBits(c); }
    float df() const { return floatOfBits(d); }
    void setFloats(float fa, float fb, float fc, float fd) {
        a = bitsOfFloat(fa);
        b = bitsOfFloat(fb);
        c = bitsOfFloat(fc);
        d = bitsOfFloat(fd);
    }

    // Constructors of the record.
    void setIdentity(PlayerRules rules);
    void setTranslation(int32_t x, int32_t y, PlayerRules rules);
    void setFixedScale(int32_t sx, int32_t sy);
    void setFloatScale(float sx, float sy);
    // Angle in 16.16 degrees, from the fixed sine table.
    void setRotationFixed(int32_t angle);
    // Angle in degrees; radians are angle * 0.017453292522222223 (the
    // constant is 3.141592654 / 180).
    void setRotationDegrees(float angle);
    // Float mode stores (float) of each coefficient; fixed mode the
    // coefficient * 65536 truncated toward zero, saturating.
    void setFromDoubles(int32_t x, int32_t y, double fa, double fb, double fc, double fd);

    // Coefficients as doubles, and set from doubles in the record's mode.
    double getA() const;
    double getB() const;
    double getC() const;
    double getD() const;
    void setA(double v);
    void setB(double v);
    void setC(double v);
    void setD(double v);

    // The six coefficients as floats, a, b, c, d, tx, ty: a float matrix's
    // as stored, a fixed one's divided by 65536; tx and ty as they are (in
    // the matrix's units).
    static void toFloatRecord(float out[6], const SMATRIX& m);

    // In-place mode changes. toFloat expects a fixed matrix and toFixed a
    // float one: neither looks at the current mode.
    void toFloat();
    void toFixed();

    // Transforms. The out records may be the in records.
    SPOINT transformPoint(SPOINT p) const;
    // As transformPoint with the given translation; 0 selects the matrix's
    // own tx or ty.
    SPOINT transformPointAt(int32_t x, int32_t y, SPOINT p) const;
    // Float in, float out, no rounding: expects a float-mode matrix.
    FloatPoint transformPointF(FloatPoint p) const;
    SPOINT transformVector(SPOINT v) const;
    SRECT transformRect(const SRECT& r) const;
    void transformRectCorners(const SRECT& r, SPOINT& p1, SPOINT& p2, SPOINT& p3) const;
    // Scales a line width: the diagonal (len, len) through the linear part,
    // its length times 1/sqrt(2); at least 1 for a positive length.
    int32_t transformWidth(int32_t length) const;

    // out maps a point through m1 first, then m2. When either is a float
    // matrix, the other is converted to float in place first.
    static void concat(SMATRIX& m1, SMATRIX& m2, SMATRIX& out);
    // Both read as floats without changing them; the translations rounded
    // half up (RoundHalfUp) or to even.
    enum class TranslationRounding : uint8_t { ToEven, HalfUp };
    static void concatFloat(const SMATRIX& m1, const SMATRIX& m2, SMATRIX& out, TranslationRounding rounding);

    // The inverse into out; false (and out the identity in the player's mode)
    // when the matrix is singular.
    bool invert(SMATRIX& out, PlayerRules rules) const;

    bool isIdentity() const;
    // A scale with positive factors and no (more than 2^-12) rotation or skew.
    bool isPositiveAxisScale() const;
    // The linear part within 2^-12 of the identity.
    bool isNearUnitLinear() const;
    // Off-diagonal terms and diagonal terms both present (a pure 90-degree
    // rotation answers false).
    bool hasRotation() const;

    // The six words compared as integers, whatever the modes.
    static bool equalsWithinRaw(const SMATRIX& m1, const SMATRIX& m2, int32_t tolerance);
    static bool equalsWithinFloat(const SMATRIX& m1, const SMATRIX& m2, float tolerance);
    // Tolerance in 16.16 units; m2 is converted to m1's mode in place.
    static bool equalsWithin(const SMATRIX& m1, SMATRIX& m2, int32_t tolerance);
    // The linear parts only; both records are converted to the rules' mode in
    // place.
    static bool linearEqualsWithin(SMATRIX& m1, SMATRIX& m2, int32_t tolerance, PlayerRules rules);

    // The matrix that maps `from` onto `to` (x anchored at xmin, y at ymax).
    void setRectToRect(const SRECT& from, const SRECT& to, PlayerRules rules);
    // The float matrix that maps triangle p onto triangle q.
    void setTriangleToTriangle(const SPOINT p[3], const SPOINT q[3]);

    // Column lengths (16.16), the angle of the first column (16.16 degrees)
    // and, when asked, whether the matrix is more than a rotation and a scale.
    void decompose(int32_t scales[2], int32_t* angle, uint8_t* skew, int swfVersion) const;
};

}  // namespace tuvo
