/*
 * Keeps three views of a node's 3D transform in step: the record, the node's 2D matrix and the
 * bound Matrix3D. A caller gets the record from ensureTransform3D, changes it, then calls
 * transform3DChanged to carry the change to the other two. The record's angles and scales are a
 * cache beside its matrix: ensureAngles fills them from the matrix, and rebuildFromAngles goes the
 * other way.
 */
#include "player/api/display/Transform3D.h"

#include <cmath>

#include "player/api/geom/Matrix3DObject.h"
#include "player/display/DisplayNode.h"
#include "player/display/Node3D.h"
#include "player/display/Transform3DRecord.h"

namespace tuvo {

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kRadiansPerDegree = 0.017453292519943295;

void follow2D(DisplayNode* node, const Transform3DRecord& r) {
    SMATRIX m{0, 0, 0, 0, 0, 0, kMatrixFloat};
    m.setFloats(r.matrix.m[0], r.matrix.m[1], r.matrix.m[4], r.matrix.m[5]);
    // Rounds to whole twips and clamps before the cast, because converting an out-of-range double
    // to int32_t is undefined. NaN becomes 0.
    auto twips = [](float v) {
        double t = std::nearbyint(double(v));
        return t != t ? 0 : int32_t(std::fmax(-2147483648.0, std::fmin(2147483647.0, t)));
    };
    m.tx = twips(r.matrix.m[12]);
    m.ty = twips(r.matrix.m[13]);
    node->matrix = m;
    node->markDirty(DisplayNode::kDirty);
}


}  // namespace

Transform3DRecord* transform3DOf(const DisplayNode* node) { return node->extras().transform3D; }

Transform3DRecord& ensureTransform3D(DisplayNode* node, Mark3D mark) {
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    if (!extras.transform3D) {
        auto* r = new Transform3DRecord();
        SMATRIX m = node->matrix;
        r->matrix.m[0] = float(m.getA());
        r->matrix.m[1] = float(m.getB());
        r->matrix.m[4] = float(m.getC());
        r->matrix.m[5] = float(m.getD());
        r->matrix.m[12] = float(m.tx);
        r->matrix.m[13] = float(m.ty);
        // The extras hold the record by raw pointer until dropTransform3D deletes it, so a
        // reference returned from here must not be kept across that call.
        extras.transform3D = r;
        node->flags |= DisplayNode::kScriptControlled;
        onBecame3D(node);
    }
    if (mark == Mark3D::Dirty) {
        node->markDirty(DisplayNode::kDirty);
        node->flags |= DisplayNode::kScriptControlled;
    }
    return *extras.transform3D;
}

void dropTransform3D(DisplayNode* node) {
    if (!node->hasOwnExtras())
        return;
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    // The link is cut on both sides; the Matrix3D keeps its values but no longer has an owner.
    if (Matrix3DObject* bound = boundMatrix3D(node))
        bound->owner.set(bound, nullptr);
    extras.boundMatrix3D.set(&extras, nullptr);
    delete extras.transform3D;
    extras.transform3D = nullptr;
    node->markDirty(DisplayNode::kDirty);
}

// Leaves anglesValid alone, so code that writes the matrix directly must clear it itself, as
// setRecordFromPixels does.
void transform3DChanged(DisplayNode* node, const Matrix3DObject* source) {
    Transform3DRecord* r = transform3DOf(node);
    if (!r)
        return;
    follow2D(node, *r);
    node->flags |= DisplayNode::kScriptControlled;
    Matrix3DObject* bound = boundMatrix3D(node);
    if (bound && bound != source)
        bound->values = pixelsOfRecord(*r);
}

bool ensureAngles(Transform3DRecord& r) {
    if (r.anglesValid)
        return true;
    Matrix3DComponents c;
    // On failure the record is untouched and still marked stale, so the next call tries again.
    if (!decomposeMatrix3D(r.matrix, Orientation3D::EulerAngles, c))
        return false;
    for (int i = 0; i < 3; ++i) {
        r.rotation[i] = c.rotation[i] * kDegreesPerRadian;
        r.scale[i] = c.scale[i];
    }
    r.anglesValid = true;
    return true;
}

// Does not check anglesValid: call ensureAngles first and go on only if it succeeds, or stale
// angles overwrite the matrix's rotation and scale.
void rebuildFromAngles(Transform3DRecord& r) {
    Matrix3DComponents c;
    for (int i = 0; i < 3; ++i) {
        c.translation[i] = r.matrix.m[12 + i];
        c.rotation[i] = r.rotation[i] * kRadiansPerDegree;
        c.scale[i] = r.scale[i];
    }
    recomposeMatrix3D(c, Orientation3D::EulerAngles, r.matrix);
}

void setRecordFromPixels(Transform3DRecord& r, const Matrix3DValues& pixels) {
    r.matrix = pixels;
    // Elements 12 to 14 are the x, y and z translation; 10 pixels become 200 twips.
    for (int i = 12; i < 15; ++i)
        r.matrix.m[i] = pixels.m[i] * 20.0f;
    r.anglesValid = false;
}

Matrix3DObject* boundMatrix3D(const DisplayNode* node) {
    return static_cast<Matrix3DObject*>(static_cast<RefCountedObject*>(node->extras().boundMatrix3D));
}

// Keeps the link one to one, with the matrix's owner and the node's boundMatrix3D naming each
// other. A null matrix only unbinds. The record's values are not touched.
void bindMatrix3D(DisplayNode* node, Matrix3DObject* matrix) {
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    if (Matrix3DObject* old = boundMatrix3D(node); old && old != matrix)
        old->owner.set(old, nullptr);
    if (matrix) {
        if (DisplayNode* other = matrix->owner; other && other != node)
            other->ensureOwnExtras().boundMatrix3D.set(&other->ensureOwnExtras(), nullptr);
        matrix->owner.set(matrix, node);
    }
    extras.boundMatrix3D.set(&extras, matrix);
}

}  // namespace tuvo
