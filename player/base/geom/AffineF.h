// A six-float affine matrix, mapped like SMATRIX (x' = a*x + c*y + tx,
// y' = b*x + d*y + ty); triangle mappings are computed in it.
#pragma once

namespace tuvo {

struct AffineF {
    float a;
    float b;
    float c;
    float d;
    float tx;
    float ty;

    // The inverse; a singular matrix gives the identity with no translation.
    static AffineF invert(const AffineF& m);
    // m1 applied first, then m2; no rounding beyond single precision.
    static AffineF concat(const AffineF& m1, const AffineF& m2);
};

}  // namespace tuvo
