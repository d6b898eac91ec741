// The 3D display properties (z, rotations about x, y and z, the z scale)
// and the 3D side of x, y, rotation and the scales: an object gets a 3D
// transform record when script sets a 3D property; from then on these
// properties read and write the record's matrix, decomposed into angles and
// scales when they are needed.
#include <cmath>

#include "BuiltinClassNumbers.h"
#include "player/api/display/DisplayGeometry3D.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/NodeGeometry.h"
#include "player/api/display/Transform3D.h"
#include "player/api/geom/Matrix3DObject.h"
#include "player/api/geom/PerspectiveProjectionObject.h"
#include "player/api/geom/ScriptGeometry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/TwipConversion.h"
#include "player/display/Transform3DRecord.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The smallest magnitude a 3D scale keeps (a zero scale would make the
// matrix singular and its angles unrecoverable).
constexpr double kSmallestScale = 1.175494351e-36;

DisplayNode* nodeOf(ScriptValue receiver) {
    return isObjectValue(receiver) ? static_cast<DisplayObject*>(valuePointer(receiver))->node() : nullptr;
}

double finiteOrZero(double v) { return v != v ? 0 : v; }

// The record's angles and scales, made valid: a matrix that cannot be
// decomposed starts over from no rotation and unit scales.
Transform3DRecord& withAngles(DisplayNode* n) {
    Transform3DRecord& r = ensureTransform3D(n, Mark3D::Dirty);
    if (!ensureAngles(r)) {
        for (int i = 0; i < 3; ++i) {
            r.rotation[i] = 0;
            r.scale[i] = 1;
        }
        r.anglesValid = true;
    }
    return r;
}

ScriptValue number(MethodEnv* env, double v) { return env->core()->doubleToValue(v); }

}  // namespace

bool get3DProperty(const DisplayNode* n, Property3D p, double& out) {
    Transform3DRecord* r = transform3DOf(n);
    if (!r)
        return false;
    int axis = static_cast<int>(p) % 3;
    switch (p) {
        case Property3D::X:
        case Property3D::Y:
        case Property3D::Z: out = r->matrix.m[12 + axis] / 20.0; break;
        case Property3D::RotationX:
        case Property3D::RotationY:
        case Property3D::RotationZ: out = ensureAngles(*r) ? r->rotation[axis] : 0; break;
        case Property3D::ScaleX:
        case Property3D::ScaleY:
        case Property3D::ScaleZ: out = ensureAngles(*r) ? r->scale[axis] : 1; break;
    }
    return true;
}

void set3DProperty(DisplayNode* n, Property3D p, double value) {
    int axis = static_cast<int>(p) % 3;
    switch (p) {
        case Property3D::X:
        case Property3D::Y:
        case Property3D::Z: {
            Transform3DRecord& r = ensureTransform3D(n, Mark3D::Dirty);
            r.matrix.m[12 + axis] = float(finiteOrZero(value) * 20.0);
            break;
        }
        case Property3D::RotationX:
        case Property3D::RotationY:
        case Property3D::RotationZ: {
            Transform3DRecord& r = withAngles(n);
            r.rotation[axis] = finiteOrZero(value);
            rebuildFromAngles(r);
            break;
        }
        case Property3D::ScaleX:
        case Property3D::ScaleY:
        case Property3D::ScaleZ: {
            double v = finiteOrZero(value);
            if (std::fabs(v) < kSmallestScale)
                v = kSmallestScale;
            Transform3DRecord& r = withAngles(n);
            r.scale[axis] = v;
            rebuildFromAngles(r);
            break;
        }
    }
    transform3DChanged(n);
}

namespace {

// A 2D object reads 0 for z and the rotations and 1 for the z scale.
ScriptValue get3D(MethodEnv* env, ScriptValue self, Property3D p, double twoD) {
    DisplayNode* n = nodeOf(self);
    double v = twoD;
    if (!n)
        return number(env, 0);
    get3DProperty(n, p, v);
    return number(env, v);
}

ScriptValue set3D(MethodEnv* env, ScriptValue self, Property3D p, ScriptValue value) {
    if (DisplayNode* n = nodeOf(self))
        set3DProperty(n, p, env->core()->valueToNumber(value));
    return kUndefinedValue;
}

}  // namespace

ScriptValue native_DisplayObject_get_z(MethodEnv* env, int32_t, ScriptValue* argv) {
    return get3D(env, argv[0], Property3D::Z, 0);
}
ScriptValue native_DisplayObject_set_z(MethodEnv* env, int32_t, ScriptValue* argv) {
    return set3D(env, argv[0], Property3D::Z, argv[1]);
}
ScriptValue native_DisplayObject_get_rotationX(MethodEnv* env, int32_t, ScriptValue* argv) {
    return get3D(env, argv[0], Property3D::RotationX, 0);
}
ScriptValue native_DisplayObject_set_rotationX(MethodEnv* env, int32_t, ScriptValue* argv) {
    return set3D(env, argv[0], Property3D::RotationX, argv[1]);
}
ScriptValue native_DisplayObject_get_rotationY(MethodEnv* env, int32_t, ScriptValue* argv) {
    return get3D(env, argv[0], Property3D::RotationY, 0);
}
ScriptValue native_DisplayObject_set_rotationY(MethodEnv* env, int32_t, ScriptValue* argv) {
    return set3D(env, argv[0], Property3D::RotationY, argv[1]);
}
ScriptValue native_DisplayObject_get_rotationZ(MethodEnv* env, int32_t, ScriptValue* argv) {
    return get3D(env, argv[0], Property3D::RotationZ, 0);
}
ScriptValue native_DisplayObject_set_rotationZ(MethodEnv* env, int32_t, ScriptValue* argv) {
    return set3D(env, argv[0], Property3D::RotationZ, argv[1]);
}
ScriptValue native_DisplayObject_get_scaleZ(MethodEnv* env, int32_t, ScriptValue* argv) {
    return get3D(env, argv[0], Property3D::ScaleZ, 1);
}
ScriptValue native_DisplayObject_set_scaleZ(MethodEnv* env, int32_t, ScriptValue* argv) {
    return set3D(env, argv[0], Property3D::ScaleZ, argv[1]);
}

namespace {

constexpr int32_t kInvalidParameterMessage = 2004;

double numberProperty(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return finiteOrZero(core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name))));
}

}  // namespace

// A point of the object's 3D space as the stage shows it: through the 3D
// transforms up to the stage, then the perspective divide about the
// projection's centre (pixels). A 2D object answers (0, 0).
ScriptValue native_DisplayObject_local3DToGlobal(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("position");
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kNullObject;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    if (!transform3DOf(n))
        return scope->newPoint(0, 0);
    // The point in float precision, as the matrices hold it.
    float local[4] = {float(numberProperty(env, argv[1], "x")), float(numberProperty(env, argv[1], "y")),
                      float(numberProperty(env, argv[1], "z")), 1};
    Matrix3DValues m = computeMatrix3DToRoot(n);
    double p[4];
    for (int row = 0; row < 4; ++row) {
        double sum = 0;
        for (int col = 0; col < 4; ++col)
            sum += double(m.m[col * 4 + row]) * local[col];
        p[row] = sum;
    }
    PerspectiveProjectionRecord projection = findPerspectiveProjection(n);
    double focal = projection.focalPixels();
    double depth = focal + p[2];
    if (!(depth > 0) || !std::isfinite(depth))
        return scope->newPoint(0, 0);
    double scale = focal / depth;
    return scope->newPoint(projection.centerX + (p[0] - projection.centerX) * scale,
                           projection.centerY + (p[1] - projection.centerY) * scale);
}

// A stage point in the plane of a 3D object; ArgumentError 2004 for an
// object drawn in 2D.
ScriptValue native_DisplayObject_globalToLocal3D(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("point");
    DisplayNode* n = nodeOf(argv[0]);
    if (!n)
        return kNullObject;
    if (!transform3DOf(n))
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kInvalidParameterMessage);
    SPOINT stage = {pixelsToTwipsTruncated(numberProperty(env, argv[1], "x")),
                    pixelsToTwipsTruncated(numberProperty(env, argv[1], "y"))};
    SPOINT local = globalToLocal(n, stage);
    return newScriptVector3D(env, local.x / 20.0, local.y / 20.0, 0, 1);
}

}  // namespace tuvo
