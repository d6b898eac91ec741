// The legacy transform cache of a display node (scales in percent, rotation
// in degrees, the directions of the two matrix axes in 16.16 degrees) and
// the matrix it stands for, kept in step both ways, and the mask link
// between two nodes.
#include <cmath>

#include "player/base/geom/FixedAngle.h"
#include "player/base/geom/VectorMath.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

namespace {

constexpr double kOne = 65536.0;

// A double in 16.16, rounded, saturated (NaN to 0).
int32_t toFixed16(double v) {
    // nearbyint follows the current rounding mode, by default halves to even; 1.5 becomes 98304.
    // The range tests come before the cast because converting a double outside int32 is undefined.
    double scaled = std::nearbyint(v * kOne);
    if (!(scaled == scaled))
        return 0;
    if (scaled >= 2147483647.0)
        return INT32_MAX;
    if (scaled <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(scaled);
}

// Truncation to int32 with the same saturation.
int32_t truncated(double v) {
    // Nothing is scaled here: the argument is already multiplied by kOne. The fraction is dropped
    // toward zero, so 65535.9 gives 65535.
    if (!(v == v))
        return 0;
    if (v >= 2147483647.0)
        return INT32_MAX;
    if (v <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

double finiteOrZero(double v) { return v == v ? v : 0.0; }

// Product of two 16.16 numbers; adding half a unit before the shift rounds to nearest. 0.5 times 2
// is 32768 * 131072, which shifts down to 65536, or 1.0. The 64-bit operands keep the product from
// overflowing.
int32_t roundedProduct(int64_t a, int64_t b) { return static_cast<int32_t>((a * b + 0x8000) >> 16); }

double pixels(int32_t twips) { return twips / 20.0; }

}  // namespace

// The nearest node with a timeline, starting at this one, decides; the walk stops there even if
// that timeline has no player, and the older rules then apply.
PlayerRules DisplayNode::rules() const {
    for (const DisplayNode* n = this; n; n = n->parent) {
        if (Timeline* t = n->timeline)
            return t->player && t->player->raz1()->usesSwf8Rules() ? PlayerRules::Swf8 : PlayerRules::BeforeSwf8;
    }
    return PlayerRules::BeforeSwf8;
}

// Reads the matrix into the cache, first converting the matrix in place to the number form its
// rules compute with. Both scales come out non-negative, so a mirror shows only in the axis
// angles: a = 1, d = -1 gives scales of 100 and axes 180 degrees apart.
double DisplayNode::updateTransformCache() {
    if (rules() == PlayerRules::Swf8) {
        if (!matrix.isFloat())
            matrix.toFloat();
        double a = matrix.af(), b = matrix.bf(), c = matrix.cf(), d = matrix.df();
        xScalePercent = std::sqrt(a * a + b * b) * 100.0;
        yScalePercent = std::sqrt(c * c + d * d) * 100.0;
        xAxisAngle = fixedAtan2Deg(toFixed16(b), toFixed16(a));
        yAxisAngle = fixedAtan2Deg(toFixed16(-c), toFixed16(d));
    } else {
        if (matrix.isFloat())
            matrix.toFixed();
        xScalePercent = approxVectorLength(matrix.a, matrix.b) * 100.0 / kOne;
        yScalePercent = approxVectorLength(matrix.c, matrix.d) * 100.0 / kOne;
        xAxisAngle = fixedAtan2Deg(matrix.b, matrix.a);
        // Negated in 64 bits, since negating INT32_MIN in 32 bits would overflow.
        yAxisAngle = fixedAtan2Deg(static_cast<int32_t>(-static_cast<int64_t>(matrix.c)), matrix.d);
    }
    rotationDegrees = xAxisAngle / kOne;
    return rotationDegrees;
}

namespace {

// The matrix of the cache: rotation, the skew between the axes, and the
// scales; translation kept.
void rebuildMatrix(DisplayNode* node, PlayerRules rules) {
    int32_t theta = truncated(node->rotationDegrees * kOne);
    // The y axis turns with the rotation and keeps its skew. With cached axes at 10 and 30 degrees
    // and the rotation set to 50, phi is 70.
    int32_t phi = static_cast<int32_t>(static_cast<int64_t>(theta) + node->yAxisAngle - node->xAxisAngle);
    int64_t fx = truncated(node->xScalePercent / 100.0 * kOne);
    int64_t fy = truncated(node->yScalePercent / 100.0 * kOne);
    int32_t a = roundedProduct(fixedCosDeg(theta), fx);
    int32_t b = roundedProduct(fx, fixedSinDeg(theta));
    // The signs match the atan2(-c, d) of updateTransformCache, so reading the matrix back yields
    // phi again. A rotation of 90 at full scale gives a = 0, b = 1, c = -1, d = 0.
    int32_t c = -roundedProduct(fixedSinDeg(phi), fy);
    int32_t d = roundedProduct(fy, fixedCosDeg(phi));
    SMATRIX& m = node->matrix;
    if (rules == PlayerRules::Swf8) {
        // The entries are computed in 16.16 under both rules; here they are only converted to
        // floats afterwards.
        m.setFloats(static_cast<float>(a / kOne), static_cast<float>(b / kOne), static_cast<float>(c / kOne),
                    static_cast<float>(d / kOne));
        m.mode = kMatrixFloat;
    } else {
        m.a = a;
        m.b = b;
        m.c = c;
        m.d = d;
        m.mode = kMatrixFixed;
    }
}

bool sameMatrix(const SMATRIX& x, const SMATRIX& y) {
    // The mode takes part, so the same transform in fixed and in float form counts as different.
    return x.a == y.a && x.b == y.b && x.c == y.c && x.d == y.d && x.tx == y.tx && x.ty == y.ty && x.mode == y.mode;
}

int32_t sizeAlong(const SRECT& r, int32_t property) {
    if (r.isEmpty())
        return 0;
    return property == DisplayNode::kPropWidth ? r.xmax - r.xmin : r.ymax - r.ymin;
}

}  // namespace

// Changes one cached value and rebuilds the matrix from the whole cache, so scales and axis angles
// must already describe the current matrix; nothing here refreshes them.
void DisplayNode::setTransformProperty(int32_t property, double value) {
    PlayerRules r = rules();
    SMATRIX before = matrix;
    switch (property) {
        case kPropXScale: xScalePercent = value; break;
        case kPropYScale: yScalePercent = value; break;
        case kPropRotation: rotationDegrees = value; break;
        default: break;
    }
    bool size = property == kPropWidth || property == kPropHeight;
    int32_t sizeBefore = 0;
    if (size) {
        // A new width must leave the height as it is, and the reverse, so both sizes are measured
        // before the scales are touched.
        SRECT current = boundsInParent(this, StrokeBounds::Include);
        sizeBefore = sizeAlong(current, property);
        double W = pixels(sizeAlong(current, kPropWidth));
        double H = pixels(sizeAlong(current, kPropHeight));
        // The bounds at scale 1 with the rotation and skew kept.
        xScalePercent = yScalePercent = 100.0;
        rebuildMatrix(this, r);
        SRECT unit = boundsInParent(this, StrokeBounds::Include);
        double w = pixels(sizeAlong(unit, kPropWidth));
        double h = pixels(sizeAlong(unit, kPropHeight));
        // An object without extent at scale 1 gets 0 percent instead of a division by zero. With
        // 100 x 50 pixels now and 40 x 25 at scale 1, a width of 200 gives an x scale of 500 and a
        // y scale of 200.
        auto percent = [](double target, double unitSize) { return unitSize == 0 ? 0.0 : target / unitSize * 100.0; };
        if (property == kPropWidth) {
            xScalePercent = percent(value, w);
            yScalePercent = percent(H, h);
        } else {
            xScalePercent = percent(W, w);
            yScalePercent = percent(value, h);
        }
    }
    // Only NaN is replaced here; infinities pass and are saturated when rebuildMatrix truncates
    // them.
    xScalePercent = finiteOrZero(xScalePercent);
    yScalePercent = finiteOrZero(yScalePercent);
    rotationDegrees = finiteOrZero(rotationDegrees);
    rebuildMatrix(this, r);
    if (size) {
        if (sizeAlong(boundsInParent(this, StrokeBounds::Include), property) != sizeBefore)
            markDirty(kDirty);
    } else if (!sameMatrix(before, matrix)) {
        markDirty(kDirty);
    }
}

void DisplayNode::setMatrixFromScript(const SMATRIX& m) {
    // Compared before the conversion below, which would change the mode and so make equal matrices
    // look different.
    bool changed = !sameMatrix(matrix, m);
    matrix = m;
    if (changed)
        markDirty(kDirty);
    // A node with a timeline of its own from SWF 8 or earlier, or without a root, gets the matrix
    // but keeps its old cache. A node without a timeline goes on.
    if (Timeline* t = timeline) {
        if (!t->root || t->root->swfVersion() <= 8)
            return;
    }
    if (!matrix.isFloat())
        matrix.toFloat();
    rotationDegrees = 0;
    xAxisAngle = yAxisAngle = 0;
    xScalePercent = yScalePercent = 100.0;
    double a = matrix.af(), b = matrix.bf(), c = matrix.cf(), d = matrix.df();
    if (b == 0 && c == 0) {
        // Plain scales stay exact.
        if (d == 1) {
            // With a = -1 this gives an x scale of -100 and no rotation, where the general way
            // below would give a y scale of -100 and a rotation of 180.
            xScalePercent = a * 100.0;
            return;
        }
        if (a == 1) {
            yScalePercent = d * 100.0;
            return;
        }
    }
    xScalePercent = std::sqrt(a * a + b * b) * 100.0;
    yScalePercent = std::sqrt(c * c + d * d) * 100.0;
    // A negative determinant means a mirrored matrix. The mirror is put into the y scale and the y
    // axis is turned round before its angle is taken: a = 2, d = -3 gives scales of 200 and -300
    // with both angles 0.
    if (a * d - b * c < 0) {
        yScalePercent = -yScalePercent;
        c = -c;
        d = -d;
    }
    rotationDegrees = std::atan2(b, a) * 180.0 / 3.141592653589793;
    xAxisAngle = fixedAtan2Deg(toFixed16(b), toFixed16(a));
    yAxisAngle = fixedAtan2Deg(toFixed16(-c), toFixed16(d));
}

// Links two nodes both ways, with kIsMask set on the mask alone. Null just releases the present
// partner; a node cannot mask itself.
bool DisplayNode::assignMask(DisplayNode* newMask) {
    if (newMask == this)
        return false;
    constexpr uint32_t kMaskDirty = kMaskChanged | kDirty;
    auto unlink = [](DisplayNode* n) {
        n->setMaskLink(nullptr);
        n->flags &= ~static_cast<uint32_t>(kIsMask);
    };
    // This node's old partner (its mask, or what it masked) is released.
    if (DisplayNode* old = mask()) {
        // If the old partner is also the new mask, it is released here and linked afresh below.
        unlink(old);
        old->markDirty(kMaskDirty);
    }
    unlink(this);
    setClipDepth(0);
    if (newMask) {
        // The new mask's old partner loses it.
        if (DisplayNode* q = newMask->mask()) {
            // A mask serves one node at a time: if A masks B and is now given to C, B is left
            // without a mask and marked for redrawing.
            unlink(q);
            q->markDirty(kMaskDirty);
        }
        newMask->setMaskLink(this);
        newMask->flags |= kIsMask;
        newMask->setClipDepth(0);
        newMask->markDirty(kMaskDirty);
    }
    setMaskLink(newMask);
    flags &= ~static_cast<uint32_t>(kIsMask);
    setClipDepth(0);
    markDirty(kMaskDirty);
    return true;
}

}  // namespace tuvo
