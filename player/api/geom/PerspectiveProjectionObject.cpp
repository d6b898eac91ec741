/*
 * Implements the script natives that keep a perspective projection's record and that project or
 * orient 3D data through matrices. Both projection setters go through setFieldOfView, which stores
 * one angle in radians and then refreshes the record, while the getters convert the stored values
 * back to script units. The Utils3D functions keep no state: they read their arguments from argv,
 * starting at index 1, and write into a caller's object or a new one. Points, vectors and
 * directions are read by property name, whereas matrices and number vectors are cast straight to
 * their native types.
 */
#include "player/api/geom/PerspectiveProjectionObject.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/geom/Matrix3DObject.h"
#include "player/api/geom/ScriptGeometry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Raised by setFieldOfView for degrees outside the open range 0 to 180.
constexpr int32_t kErrorFieldOfView = 2182;
// Raised by the focal length setter for zero, negative, NaN and infinite values.
constexpr int32_t kErrorFocalLength = 2186;

// The receiver is in argv[0]. The cast is unchecked, so this is only for natives bound to
// PerspectiveProjection instances.
PerspectiveProjectionObject* self(ScriptValue* argv) {
    return static_cast<PerspectiveProjectionObject*>(valuePointer(argv[0]));
}

double number(MethodEnv* env, ScriptValue v) { return env->core()->valueToNumber(v); }

// Reads one coordinate through an ordinary public property lookup and number conversion, so the
// object need not be of a particular native type. The lookup can run script code.
double component(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name)));
}

// Treats null and undefined alike. The name is the parameter name reported in the error.
void requireNonNull(MethodEnv* env, ScriptValue v, const char* name) {
    if (isNullOrUndefined(v))
        env->toplevel()->raiseNullArgumentError(name);
}

// A free projection's area: 10000 x 10000 twips (500 x 500 pixels).
constexpr double kFreeAreaTwips = 10000;

// The condition is written as a negated range so that NaN, which fails both comparisons, is
// rejected too. The limits themselves are excluded: 0 and 180 both raise. Nothing after the raise
// tests the value again, so the code counts on the raise not returning.
void setFieldOfView(MethodEnv* env, PerspectiveProjectionObject* p, double degrees) {
    if (!(degrees > 0 && degrees < 180))
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kErrorFieldOfView);
    p->record.fieldOfView = degrees * kPi / 180;
    // The refresh must follow the store, since it brings the rest of the record in line with the
    // new angle.
    p->record.refresh(kFreeAreaTwips, kFreeAreaTwips);
}

// Shared instance factory. The memory is sized from the instance traits and the object is built in
// place, with the class's current prototype as its proto.
template <class Object>
void* createOf(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) Object(it, c->prototype());
}

}  // namespace

void* PerspectiveProjectionObject::create(void* classObject) {
    return createOf<PerspectiveProjectionObject>(classObject);
}

void* PerspectiveProjectionClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) PerspectiveProjectionClass(t);
}

PerspectiveProjectionClass::PerspectiveProjectionClass(DispatchTable* vt)
    : ClassClosure(vt, &PerspectiveProjectionObject::create) {
    // Needed before the first instance is made, because createOf hands this prototype to each one.
    createPrototype();
}

void* Utils3DClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) Utils3DClass(t);
}

// Instances have no native fields of their own, so the plain ScriptObject factory is enough.
Utils3DClass::Utils3DClass(DispatchTable* vt) : ClassClosure(vt, &createOf<ScriptObject>) { createPrototype(); }

// Reports the native layout to the VM. Size and slot offset are both the sizeof of the C++ type,
// so they follow when a field is added, but they must fit in 16 bits.
void nativeClass_PerspectiveProjectionClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&PerspectiveProjectionClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(PerspectiveProjectionClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(PerspectiveProjectionObject));
}

void nativeClass_Utils3DClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&Utils3DClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Utils3DClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_PerspectiveProjection_ctor(MethodEnv*, int32_t, ScriptValue* argv) {
    // Assigning a fresh record drops earlier settings. The refresh then computes the values that
    // depend on the area.
    self(argv)->record = PerspectiveProjectionRecord();
    self(argv)->record.refresh(kFreeAreaTwips, kFreeAreaTwips);
    return kUndefinedValue;
}

ScriptValue native_PerspectiveProjection_get_fieldOfView(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Undoes the conversion in setFieldOfView: 90 degrees is held as about 1.5708 and read back as
    // 90.
    return env->core()->doubleToValue(self(argv)->record.fieldOfView * 180 / kPi);
}

ScriptValue native_PerspectiveProjection_set_fieldOfView(MethodEnv* env, int32_t, ScriptValue* argv) {
    setFieldOfView(env, self(argv), number(env, argv[1]));
    return kUndefinedValue;
}

ScriptValue native_PerspectiveProjection_get_focalLength(MethodEnv* env, int32_t, ScriptValue* argv) {
    const PerspectiveProjectionRecord& r = self(argv)->record;
    // The record holds the focal length multiplied by k, so the division returns it in script
    // units.
    return env->core()->doubleToValue(r.focalLength / r.k);
}

ScriptValue native_PerspectiveProjection_set_focalLength(MethodEnv* env, int32_t, ScriptValue* argv) {
    double value = number(env, argv[1]);
    // The negated comparison also catches NaN. Infinity needs its own test because it is greater
    // than 0.
    if (!(value > 0) || std::isinf(value)) {
        ExecCore* core = env->core();
        static_cast<PlayerVMCore*>(core)->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError),
                                                           kErrorFocalLength, core->valueToString(argv[1]));
    }
    PerspectiveProjectionObject* p = self(argv);
    // Half the width is brought to the same units as the focal length by dividing by k.
    double f = float(value), a = p->record.halfWidth / p->record.k;
    double length = std::sqrt(a * a + f * f);
    // The focal length and the half width are the legs of a right triangle, and half the field of
    // view is the angle opposite the half width. Dividing both legs by length leaves the angle
    // unchanged. With f equal to a, atan2 gives 45 degrees and the field is 2 * (90 - 45) = 90.
    double degrees = 2 * (90 - std::atan2(f / length, a / length) * 180 / kPi);
    setFieldOfView(env, p, degrees);
    return kUndefinedValue;
}

ScriptValue native_PerspectiveProjection_get_projectionCenter(MethodEnv* env, int32_t, ScriptValue* argv) {
    const PerspectiveProjectionRecord& r = self(argv)->record;
    return static_cast<PlayerTopScope*>(env->toplevel())->newPoint(r.centerX, r.centerY);
}

ScriptValue native_PerspectiveProjection_set_projectionCenter(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "point");
    PerspectiveProjectionRecord& r = self(argv)->record;
    r.centerX = float(component(env, argv[1], "x"));
    r.centerY = float(component(env, argv[1], "y"));
    // The centre is an input of the record, so the record is refreshed once both coordinates are
    // in.
    r.refresh(kFreeAreaTwips, kFreeAreaTwips);
    return kUndefinedValue;
}

ScriptValue native_PerspectiveProjection_toMatrix3DToOutput(MethodEnv* env, int32_t, ScriptValue* argv) {
    const PerspectiveProjectionRecord& r = self(argv)->record;
    Matrix3DValues values;
    for (int i = 0; i < 16; ++i)
        values.m[i] = r.matrix[i];
    // Takes the factor k out of x and y and leaves z alone. With k = 2 the scale would be 0.5,
    // 0.5, 1.
    values.append(Matrix3DValues::scale(float(1 / r.k), float(1 / r.k), 1));
    if (isNullOrUndefined(argv[1]))
        return objectToValue(Matrix3DObject::make(env, values));
    // A given output matrix is overwritten in place and returned, so the caller gets the same
    // object back.
    static_cast<Matrix3DObject*>(valuePointer(argv[1]))->values = values;
    return argv[1];
}

ScriptValue native_Utils3D_projectVectorToOutput(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "matrix");
    requireNonNull(env, argv[2], "vector");
    const float* m = static_cast<Matrix3DObject*>(valuePointer(argv[1]))->values.m;
    // All coordinates are read before anything is written, so the output may be the input vector
    // itself.
    double x = component(env, argv[2], "x"), y = component(env, argv[2], "y"), z = component(env, argv[2], "z");
    double out[4];
    // Multiplies the column-major matrix by (x, y, z, 1); row r is at m[r], m[4 + r], m[8 + r] and
    // m[12 + r]. Take an identity matrix changed to m[11] = 1 and m[15] = 0: the point (10, 20, 2)
    // gets w = 2 and projects to (5, 10, 1).
    for (int r = 0; r < 4; ++r)
        out[r] = double(m[r]) * x + double(m[4 + r]) * y + double(m[8 + r]) * z + m[12 + r];
    double w = out[3];
    if (isNullOrUndefined(argv[3]))
        return newScriptVector3D(env, out[0] / w, out[1] / w, out[2] / w, w);
    ExecCore* core = env->core();
    static const char* const kNames[] = {"x", "y", "z"};
    for (int i = 0; i < 3; ++i)
        env->toplevel()->setPublicProperty(argv[3], core->internStringLatin1(kNames[i]), core->doubleToValue(out[i] / w));
    // The divisor is stored undivided, so a caller can recover the values from before the
    // division. A w of 0 makes the other three infinite or NaN.
    env->toplevel()->setPublicProperty(argv[3], core->internStringLatin1("w"), core->doubleToValue(w));
    return argv[3];
}

ScriptValue native_Utils3D_projectVectors(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "matrix");
    requireNonNull(env, argv[2], "vertices");
    requireNonNull(env, argv[3], "projectedVertices");
    requireNonNull(env, argv[4], "uvts");
    const float* m = static_cast<Matrix3DObject*>(valuePointer(argv[1]))->values.m;
    auto* vertices = static_cast<DoubleVectorObject*>(valuePointer(argv[2]));
    auto* projected = static_cast<DoubleVectorObject*>(valuePointer(argv[3]));
    auto* uvts = static_cast<DoubleVectorObject*>(valuePointer(argv[4]));
    // Leftover numbers are ignored: 7 entries give n = 2, which asks for 4 projected entries and 6
    // uvts. As n is at most a third of a 32-bit length, 3 * n cannot overflow.
    uint32_t n = vertices->length() / 3;
    // The outputs only ever grow; longer vectors keep their extra entries. checkFixed comes before
    // the resize so that a fixed-length vector is dealt with first.
    if (projected->length() < 2 * n) {
        projected->checkFixed();
        projected->resize(2 * n);
    }
    if (uvts->length() < 3 * n) {
        uvts->checkFixed();
        uvts->resize(3 * n);
    }
    // Each projected vertex needs its uvt triple (3n entries).
    if (vertices->length() < 3 || projected->length() < 2 * n || uvts->length() < 3 * n)
        return kUndefinedValue;
    // The z row of the matrix is skipped because the result is 2D. Projecting in place works:
    // vertex i writes entries 2i and 2i + 1, which lie before the next vertex's first entry at 3i
    // + 3.
    for (uint32_t i = 0; i < n; ++i) {
        double x = vertices->get(3 * i), y = vertices->get(3 * i + 1), z = vertices->get(3 * i + 2);
        double X = double(m[0]) * x + double(m[4]) * y + double(m[8]) * z + m[12];
        double Y = double(m[1]) * x + double(m[5]) * y + double(m[9]) * z + m[13];
        double W = double(m[3]) * x + double(m[7]) * y + double(m[11]) * z + m[15];
        projected->list().set(2 * i, X / W);
        projected->list().set(2 * i + 1, Y / W);
        // Only the third entry of each triple is written; the first two stay as the caller set
        // them.
        uvts->list().set(3 * i + 2, 1 / W);
    }
    return kUndefinedValue;
}

ScriptValue native_Utils3D_pointTowardsToOutput(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[2], "fromMat");
    requireNonNull(env, argv[3], "target");
    // Copied by value, so the output may be the same object as fromMat.
    const Matrix3DValues from = static_cast<Matrix3DObject*>(valuePointer(argv[2]))->values;
    double target[3] = {component(env, argv[3], "x"), component(env, argv[3], "y"), component(env, argv[3], "z")};
    // Defaults for the direction that is to face the target and for the up direction, used when
    // those arguments are null or undefined.
    double at[3] = {0, 1, 0}, up[3] = {0, 0, 1};
    if (!isNullOrUndefined(argv[4]))
        at[0] = component(env, argv[4], "x"), at[1] = component(env, argv[4], "y"), at[2] = component(env, argv[4], "z");
    if (!isNullOrUndefined(argv[5]))
        up[0] = component(env, argv[5], "x"), up[1] = component(env, argv[5], "y"), up[2] = component(env, argv[5], "z");
    Matrix3DObject* output = isNullOrUndefined(argv[6]) ? Matrix3DObject::make(env, from)
                                                        : static_cast<Matrix3DObject*>(valuePointer(argv[6]));
    // Set before the look-at steps so that a failure of either one returns the starting matrix
    // unchanged.
    output->values = from;
    Matrix3DValues p = Matrix3DValues::translation(from.m[12], from.m[13], from.m[14]);
    const double fixedUp[3] = {0, -1, 0};
    Matrix3DValues frame = Matrix3DValues::identity();
    const double fromAt[3] = {-at[0], -at[1], -at[2]};
    if (!lookAtMatrix3D(p, target, fixedUp) || !lookAtMatrix3D(frame, fromAt, up))
        return objectToValue(output);
    // For a pure rotation the transpose is the inverse, so prepending it makes up for the object's
    // own at and up axes before p turns it towards the target.
    frame.transpose();
    p.prepend(frame);
    // Puts the starting position back exactly, so only the orientation moves towards the target.
    p.m[12] = from.m[12];
    p.m[13] = from.m[13];
    p.m[14] = from.m[14];
    // The first script argument is the interpolation amount between the starting matrix and the
    // fully turned one.
    output->values = interpolateMatrix3D(from, p, number(env, argv[1]));
    return objectToValue(output);
}

}  // namespace tuvo
