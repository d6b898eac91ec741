/*
 * Implements script's Matrix3D: sixteen floats stored column by column, so row r of column c is
 * m[4 * c + r] and the translation is m[12] to m[14]. The native functions find the receiver in
 * argv[0] and the arguments from argv[1] on; the helpers at the top convert and check them and
 * raise script errors. A matrix can be tied to a display node, its owner, and pushToOwner then
 * carries changed values into that node's 3D record. Numbers are computed in double where script
 * values come in and narrowed to float when they are stored.
 */
#include "player/api/geom/Matrix3DObject.h"

#include <cmath>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/Transform3D.h"
#include "player/api/geom/ScriptGeometry.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/display/Transform3DRecord.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// The cast is unchecked, so argv[0] has to be a Matrix3D already.
Matrix3DObject* self(ScriptValue* argv) { return static_cast<Matrix3DObject*>(valuePointer(argv[0])); }
// Null for anything that is not an object. The callers rule out null first, since they use the
// result without looking at it again.
Matrix3DObject* matrixOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<Matrix3DObject*>(valuePointer(v)) : nullptr;
}

// Callers use the value right after this check, so they count on the raise not coming back.
void requireNonNull(MethodEnv* env, ScriptValue v, const char* name) {
    if (isNullOrUndefined(v))
        env->toplevel()->raiseNullArgumentError(name);
}

[[noreturn]] void raiseInvalidParameter(MethodEnv* env) {
    env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
}

// The core is taken to be a PlayerVMCore, which has the player's own error texts. Being noreturn
// lets a function such as orientationOf end in this call without a return value.
[[noreturn]] void raisePlayer(MethodEnv* env, uint32_t errorClass, int32_t id, String* a1 = nullptr) {
    static_cast<PlayerVMCore*>(env->core())->raisePlayerError(env->toplevel()->builtinClass(errorClass), id, a1);
}

double number(MethodEnv* env, ScriptValue v) { return env->core()->valueToNumber(v); }

// Components are read as public properties by name and then converted to numbers, not taken from
// fields of a C++ object.
double component(MethodEnv* env, ScriptValue object, const char* name) {
    ExecCore* core = env->core();
    return core->valueToNumber(env->toplevel()->getPublicProperty(object, core->internStringLatin1(name)));
}

void setComponent(MethodEnv* env, ScriptValue object, const char* name, double value) {
    ExecCore* core = env->core();
    env->toplevel()->setPublicProperty(object, core->internStringLatin1(name), core->doubleToValue(value));
}

// x, y, z, w of a Vector3D.
void vector4Of(MethodEnv* env, ScriptValue v, double out[4]) {
    static const char* const kNames[] = {"x", "y", "z", "w"};
    for (int i = 0; i < 4; ++i)
        out[i] = component(env, v, kNames[i]);
}

void setVector4(MethodEnv* env, ScriptValue v, const double in[4]) {
    static const char* const kNames[] = {"x", "y", "z", "w"};
    for (int i = 0; i < 4; ++i)
        setComponent(env, v, kNames[i], in[i]);
}

ScriptValue newVector3D(MethodEnv* env, const double v[4]) { return newScriptVector3D(env, v[0], v[1], v[2], v[3]); }

// The result written into output, or a new Vector3D.
ScriptValue vectorResult(MethodEnv* env, ScriptValue output, const double v[4]) {
    // When script gives an output object, all four of its components are overwritten, w included,
    // and that same object is the result.
    if (isNullOrUndefined(output))
        return newVector3D(env, v);
    setVector4(env, output, v);
    return output;
}

// Unchecked as well: null has to be dealt with before the call.
DoubleVectorObject* numbersOf(ScriptValue v) { return static_cast<DoubleVectorObject*>(valuePointer(v)); }

Orientation3D orientationOf(MethodEnv* env, ScriptValue v) {
    requireNonNull(env, v, "orientationStyle");
    ExecCore* core = env->core();
    // The string is interned, so comparing pointers with the player's own interned strings is
    // enough to compare the text.
    String* s = core->valueToInternedString(v);
    if (s == playerString(core, kPlayerStrEulerAngles))
        return Orientation3D::EulerAngles;
    if (s == playerString(core, kPlayerStrAxisAngle))
        return Orientation3D::AxisAngle;
    if (s == playerString(core, kPlayerStrQuaternion))
        return Orientation3D::Quaternion;
    raisePlayer(env, kClassError, 2187, s);
}

// The vector is checked before the index, so a null vector is the error reported when both are
// bad. The conversion to unsigned lets one comparison cover both ends: -1 becomes 4294967295 and
// is refused like 4.
uint32_t rowOrColumn(MethodEnv* env, ScriptValue index, ScriptValue vector) {
    requireNonNull(env, vector, "vector3D");
    uint32_t i = uint32_t(env->core()->valueToInt32(index));
    if (i > 3)
        raiseInvalidParameter(env);
    return i;
}

// The rotation of appendRotation and prependRotation, about the pivot.
Matrix3DValues rotationArgs(MethodEnv* env, ScriptValue* argv) {
    requireNonNull(env, argv[2], "axis");
    double axis[4];
    vector4Of(env, argv[2], axis);
    Matrix3DValues r = Matrix3DValues::rotation(number(env, argv[1]), float(axis[0]), float(axis[1]), float(axis[2]));
    if (isNullOrUndefined(argv[3]))
        return r;
    double p[4];
    vector4Of(env, argv[3], p);
    // Moves the pivot to the origin, rotates, and moves it back, in that order, so the pivot
    // itself stays where it is. With pivot (1, 0, 0), that point goes to (0, 0, 0), is not changed
    // by the rotation, and returns to (1, 0, 0).
    Matrix3DValues about = Matrix3DValues::translation(float(-p[0]), float(-p[1]), float(-p[2]));
    about.append(r);
    about.append(Matrix3DValues::translation(float(p[0]), float(p[1]), float(p[2])));
    return about;
}

Matrix3DValues scaleArgs(MethodEnv* env, ScriptValue* argv) {
    double x = number(env, argv[1]), y = number(env, argv[2]), z = number(env, argv[3]);
    // A scale of zero on one axis would flatten the matrix and leave it without an inverse, so it
    // is refused before a matrix is built.
    if (x == 0 || y == 0 || z == 0)
        raisePlayer(env, kClassArgumentError, 2183);
    return Matrix3DValues::scale(float(x), float(y), float(z));
}

// Whether a vector transform applies the translation (a point) or drops it
// (a direction).
enum class Translation : uint8_t { Apply, Drop };

// Multiplies the matrix by the vector's x, y and z; the w it carries is not used. With a plain
// translation by (10, 20, 30), the vector (1, 2, 3) becomes (11, 22, 33) with w 1 when the
// translation applies, and stays (1, 2, 3) with w 0 when it is dropped.
ScriptValue transformed(MethodEnv* env, ScriptValue* argv, Translation translation) {
    requireNonNull(env, argv[1], "vector");
    double v[4];
    vector4Of(env, argv[1], v);
    const float* m = self(argv)->values.m;
    // The result is collected here and written out only at the end, so script may pass the same
    // Vector3D as input and output.
    double out[4];
    for (int r = 0; r < 4; ++r) {
        out[r] = double(m[r]) * v[0] + double(m[4 + r]) * v[1] + double(m[8 + r]) * v[2] + m[12 + r];
        if (translation == Translation::Drop)
            out[r] -= m[12 + r];
    }
    return vectorResult(env, argv[2], out);
}

}  // namespace

void* Matrix3DObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // The object is built in place in collector memory, whose size follows from the traits; the
    // sizes given in nativeClass_Matrix3DClass have to cover the C++ object.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) Matrix3DObject(it, c->prototype());
}

bool Matrix3DObject::gcTrace(GC* gc, size_t cursor) {
    // Marking the owner keeps the display node alive as long as the matrix can be reached.
    gc->markObject(owner.get());
    return ScriptObject::gcTrace(gc, cursor);
}

// Brings the owner in line with the values after a change; for a matrix without an owner it does
// nothing, so callers need not ask first.
void Matrix3DObject::pushToOwner() {
    DisplayNode* node = owner;
    if (!node)
        return;
    Transform3DRecord* record = transform3DOf(node);
    // The node has no 3D record any more, so the matrix lets go of it and from then on stands on
    // its own.
    if (!record) {
        owner.set(this, nullptr);
        return;
    }
    // The record is filled before the change is announced, so whoever handles the announcement
    // finds the new values.
    setRecordFromPixels(*record, values);
    transform3DChanged(node, this);
}

// Takes over the values only and sets no owner, so a clone of a display object's matrix can be
// changed without moving that object.
Matrix3DObject* Matrix3DObject::make(MethodEnv* env, const Matrix3DValues& values) {
    ClassClosure* c = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerMatrix3D);
    auto* o = static_cast<Matrix3DObject*>(create(c));
    o->values = values;
    return o;
}

void* Matrix3DClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) Matrix3DClass(t);
}

Matrix3DClass::Matrix3DClass(DispatchTable* vt) : ClassClosure(vt, &Matrix3DObject::create) { createPrototype(); }

void nativeClass_Matrix3DClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&Matrix3DClass::createClass);
    // The slot offset equals the size of the C++ class, so slots start right behind its fields.
    // Both come from sizeof and follow when a field is added, within the 16 bits they are stored
    // in.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Matrix3DClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(Matrix3DObject));
}

ScriptValue native_Matrix3D_ctor(MethodEnv*, int32_t, ScriptValue* argv) {
    Matrix3DObject* o = self(argv);
    o->values = Matrix3DValues::identity();
    if (!isNullOrUndefined(argv[1])) {
        DoubleVectorObject* v = numbersOf(argv[1]);
        // A vector of another length is passed over without an error, and the matrix stays the
        // identity set above.
        if (v->length() == 16)
            for (uint32_t i = 0; i < 16; ++i)
                o->values.m[i] = float(v->get(i));
    }
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_clone(MethodEnv* env, int32_t, ScriptValue* argv) {
    return objectToValue(Matrix3DObject::make(env, self(argv)->values));
}

ScriptValue native_Matrix3D_copyToMatrix3D(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "dest");
    Matrix3DObject* dest = matrixOf(argv[1]);
    // The receiver only gives its values; it is the destination that changes, so its owner is the
    // one told.
    dest->values = self(argv)->values;
    dest->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_copyFrom(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "source");
    self(argv)->values = matrixOf(argv[1])->values;
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_copyRawDataFrom(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "source");
    DoubleVectorObject* v = numbersOf(argv[1]);
    uint32_t index = uint32_t(env->core()->valueToInt32(argv[2]));
    // Sixteen numbers must remain from index on. The first test keeps the subtraction from
    // wrapping, and subtracting avoids an index + 16 that could overflow. With 20 numbers, index 4
    // leaves 16 and passes, and 5 leaves 15 and raises; a negative index turns into a huge one and
    // raises too.
    if (index >= v->length() || v->length() - index < 16)
        raiseInvalidParameter(env);
    Matrix3DObject* o = self(argv);
    for (uint32_t i = 0; i < 16; ++i)
        o->values.m[i] = float(v->get(index + i));
    // With the flag set, the sixteen numbers are taken as written row by row.
    if (booleanOf(argv[3]))
        o->values.transpose();
    o->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_copyRawDataTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "dest");
    DoubleVectorObject* v = numbersOf(argv[1]);
    uint32_t index = uint32_t(env->core()->valueToInt32(argv[2]));
    // Bounds the index so that index + 16 cannot overflow in the lines below; negative values,
    // huge once unsigned, are refused here as well.
    if (index > 268435455u)
        raiseInvalidParameter(env);
    // A vector that is too short is lengthened to just what is needed: index 2 in an empty vector
    // makes it 18 long. checkFixed comes before resize so that a vector of fixed length is dealt
    // with before its size is touched.
    if (v->length() < index + 16) {
        v->checkFixed();
        v->resize(index + 16);
    }
    // Transposing works on this copy, so the receiver keeps its own layout.
    Matrix3DValues m = self(argv)->values;
    if (booleanOf(argv[3]))
        m.transpose();
    for (uint32_t i = 0; i < 16; ++i)
        v->list().set(index + i, m.m[i]);
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_copyRowTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t row = rowOrColumn(env, argv[1], argv[2]);
    const float* m = self(argv)->values.m;
    // Neighbours in a row lie four apart: row 3 is m[3], m[7], m[11] and m[15].
    double v[4] = {m[row], m[row + 4], m[row + 8], m[row + 12]};
    setVector4(env, argv[2], v);
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_copyColumnTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t column = rowOrColumn(env, argv[1], argv[2]);
    // A column is four numbers in a run: column 3 starts at m[12] and holds the translation.
    const float* m = self(argv)->values.m + 4 * column;
    double v[4] = {m[0], m[1], m[2], m[3]};
    setVector4(env, argv[2], v);
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_copyRowFrom(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t row = rowOrColumn(env, argv[1], argv[2]);
    double v[4];
    // All four components are read before the matrix is touched, so an error while reading one
    // leaves the row as it was.
    vector4Of(env, argv[2], v);
    float* m = self(argv)->values.m;
    for (int i = 0; i < 4; ++i)
        m[row + 4 * i] = float(v[i]);
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_copyColumnFrom(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t column = rowOrColumn(env, argv[1], argv[2]);
    double v[4];
    vector4Of(env, argv[2], v);
    float* m = self(argv)->values.m + 4 * column;
    for (int i = 0; i < 4; ++i)
        m[i] = float(v[i]);
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_get_rawData(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* numbers = static_cast<TypedVectorClass*>(env->toplevel()->builtinClass(kClassVector_double));
    // A new vector on each read: script that changes an element of rawData changes its copy, and
    // has to assign the vector back to change the matrix.
    auto* v = static_cast<DoubleVectorObject*>(numbers->createVector(16, false));
    for (uint32_t i = 0; i < 16; ++i)
        v->list().set(i, self(argv)->values.m[i]);
    return objectToValue(v);
}

ScriptValue native_Matrix3D_set_rawData(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Null or a vector of another length is ignored without an error, unlike copyRawDataFrom,
    // which raises.
    if (isNullOrUndefined(argv[1]) || numbersOf(argv[1])->length() != 16)
        return kUndefinedValue;
    Matrix3DObject* o = self(argv);
    Matrix3DValues old = o->values;
    for (uint32_t i = 0; i < 16; ++i)
        o->values.m[i] = float(numbersOf(argv[1])->get(i));
    // Only a matrix that drives a display object must be invertible; a free one may hold any
    // sixteen numbers. The old values go back before the raise, because nothing after it runs, so
    // script that catches the error finds the matrix unchanged.
    if (o->owner) {
        if (o->values.determinant() == 0) {
            o->values = old;
            raisePlayer(env, kClassArgumentError, kErrorMatrixNotInvertible);
        }
        o->pushToOwner();
    }
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_append(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "lhs");
    self(argv)->values.append(matrixOf(argv[1])->values);
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_prepend(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "rhs");
    self(argv)->values.prepend(matrixOf(argv[1])->values);
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_invert(MethodEnv*, int32_t, ScriptValue* argv) {
    bool ok = self(argv)->values.invert();
    // A matrix that cannot be inverted answers false, and the owner is not touched.
    if (ok)
        self(argv)->pushToOwner();
    return boolToValue(ok);
}

ScriptValue native_Matrix3D_identity(MethodEnv*, int32_t, ScriptValue* argv) {
    self(argv)->values = Matrix3DValues::identity();
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_decomposeToOutput(MethodEnv* env, int32_t, ScriptValue* argv) {
    Orientation3D style = orientationOf(env, argv[1]);
    ScriptValue output = argv[2];
    ExecCore* core = env->core();
    Traits* vector3D = static_cast<PlayerTopScope*>(env->toplevel())->playerClassTraits(kPlayerVector3D);
    // The whole output is checked before anything is written, so a wrong third element cannot
    // leave the first two already changed. A null element fails the same test as one of another
    // class, and the error names the position, such as output[2].
    if (!isNullOrUndefined(output)) {
        auto* v = static_cast<VectorObject*>(valuePointer(output));
        if (v->length() != 3)
            env->toplevel()->raiseArgumentError(kErrorInvalidArgument, core->internStringLatin1("output (length != 3)"));
        static const char* const kNames[] = {"output[0]", "output[1]", "output[2]"};
        for (uint32_t i = 0; i < 3; ++i) {
            ScriptValue e = v->elementValue(i);
            if (!isObjectValue(e) || !static_cast<ScriptObject*>(valuePointer(e))->traits()->isSubtypeOf(vector3D))
                env->toplevel()->raiseArgumentError(kErrorInvalidArgument, core->internStringLatin1(kNames[i]));
        }
    }
    Matrix3DComponents c;
    decomposeMatrix3D(self(argv)->values, style, c);
    // The order is fixed: translation, then rotation, then scale. recompose reads its components
    // in the same order, so the result of one can be handed to the other.
    const double* parts[3] = {c.translation, c.rotation, c.scale};
    if (!isNullOrUndefined(output)) {
        auto* v = static_cast<VectorObject*>(valuePointer(output));
        for (uint32_t i = 0; i < 3; ++i)
            setVector4(env, v->elementValue(i), parts[i]);
        return output;
    }
    ClassClosure* vectorClass = static_cast<PlayerTopScope*>(env->toplevel())->playerClass(kPlayerVector3D);
    // Without an output, script gets a new Vector of Vector3D with three new elements.
    VectorObject* result = VectorClass::createVectorOf(env->toplevel(), vectorClass, 3);
    for (uint32_t i = 0; i < 3; ++i)
        result->storeElement(i, newVector3D(env, parts[i]));
    return objectToValue(result);
}

ScriptValue native_Matrix3D_recompose(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "components");
    Orientation3D style = orientationOf(env, argv[2]);
    auto* v = static_cast<VectorObject*>(valuePointer(argv[1]));
    // Too few elements or a null one answers false, while components that cannot be recomposed
    // raise an error below.
    if (v->length() < 3)
        return boolToValue(false);
    Matrix3DComponents c;
    double* parts[3] = {c.translation, c.rotation, c.scale};
    for (uint32_t i = 0; i < 3; ++i) {
        ScriptValue e = v->elementValue(i);
        if (isNullOrUndefined(e))
            return boolToValue(false);
        vector4Of(env, e, parts[i]);
    }
    // Built apart from the receiver, which takes the result only after success, so none of the
    // failures changes the matrix.
    Matrix3DValues result;
    if (!recomposeMatrix3D(c, style, result))
        raiseInvalidParameter(env);
    self(argv)->values = result;
    self(argv)->pushToOwner();
    return boolToValue(true);
}

ScriptValue native_Matrix3D_get_position(MethodEnv* env, int32_t, ScriptValue* argv) {
    const float* m = self(argv)->values.m;
    // The position is a new Vector3D with w 0; changing it does not move the matrix until it is
    // assigned back.
    double v[4] = {m[12], m[13], m[14], 0};
    return newVector3D(env, v);
}

ScriptValue native_Matrix3D_set_position(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Assigning null is ignored and raises no error; for a real vector, w is read but not used.
    if (isNullOrUndefined(argv[1]))
        return kUndefinedValue;
    double v[4];
    vector4Of(env, argv[1], v);
    float* m = self(argv)->values.m;
    m[12] = float(v[0]);
    m[13] = float(v[1]);
    m[14] = float(v[2]);
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_appendTranslation(MethodEnv* env, int32_t, ScriptValue* argv) {
    float* m = self(argv)->values.m;
    // Added to the translation directly, whatever the bottom row holds.
    m[12] = float(m[12] + number(env, argv[1]));
    m[13] = float(m[13] + number(env, argv[2]));
    m[14] = float(m[14] + number(env, argv[3]));
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_prependTranslation(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Goes through the full product, unlike appendTranslation, so the offset passes through the
    // matrix's own scale and rotation. On a matrix that scales by 2, prepending (1, 0, 0) moves
    // m[12] by 2, where appending it moves it by 1.
    self(argv)->values.prepend(Matrix3DValues::translation(float(number(env, argv[1])), float(number(env, argv[2])),
                                                           float(number(env, argv[3]))));
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_appendRotation(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The arguments are worked out before the append starts, so an error raised for a null axis
    // leaves the matrix unchanged.
    self(argv)->values.append(rotationArgs(env, argv));
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_prependRotation(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv)->values.prepend(rotationArgs(env, argv));
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_appendScale(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A zero factor raises inside scaleArgs, before the matrix is touched.
    self(argv)->values.append(scaleArgs(env, argv));
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_prependScale(MethodEnv* env, int32_t, ScriptValue* argv) {
    self(argv)->values.prepend(scaleArgs(env, argv));
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_transformVectorToOutput(MethodEnv* env, int32_t, ScriptValue* argv) {
    return transformed(env, argv, Translation::Apply);
}

ScriptValue native_Matrix3D_deltaTransformVectorToOutput(MethodEnv* env, int32_t, ScriptValue* argv) {
    return transformed(env, argv, Translation::Drop);
}

ScriptValue native_Matrix3D_transformVectors(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "vin");
    requireNonNull(env, argv[2], "vout");
    DoubleVectorObject* in = numbersOf(argv[1]);
    DoubleVectorObject* out = numbersOf(argv[2]);
    // Only whole triples count: 7 numbers make 2 points, the seventh is left out, and the output
    // needs 6.
    uint32_t n = in->length() / 3;
    // The output only ever grows here; when it is longer than needed, the numbers behind the last
    // point stay as they are.
    if (out->length() < 3 * n) {
        out->checkFixed();
        out->resize(3 * n);
    }
    if (in->length() < 3 || out->length() < 3 * n)
        return kUndefinedValue;
    const float* m = self(argv)->values.m;
    for (uint32_t i = 0; i < n; ++i) {
        // The triple is read in full before its place is written, so the same vector can serve as
        // input and output.
        double x = in->get(3 * i), y = in->get(3 * i + 1), z = in->get(3 * i + 2);
        // Only the three upper rows are computed; the bottom row is not used and nothing is
        // divided by w.
        for (int r = 0; r < 3; ++r)
            out->list().set(3 * i + r, double(m[r]) * x + double(m[4 + r]) * y + double(m[8 + r]) * z + m[12 + r]);
    }
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_get_determinant(MethodEnv* env, int32_t, ScriptValue* argv) {
    return env->core()->doubleToValue(self(argv)->values.determinant());
}

ScriptValue native_Matrix3D_transpose(MethodEnv*, int32_t, ScriptValue* argv) {
    self(argv)->values.transpose();
    self(argv)->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_pointAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "position");
    // What script leaves out takes these values: `at` is (0, 1, 0) and `up` is (0, 0, 1).
    double target[4], at[4] = {0, 1, 0, 0}, up[4] = {0, 0, 1, 0};
    vector4Of(env, argv[1], target);
    if (!isNullOrUndefined(argv[2]))
        vector4Of(env, argv[2], at);
    if (!isNullOrUndefined(argv[3]))
        vector4Of(env, argv[3], up);
    Matrix3DObject* o = self(argv);
    // The work is done on a copy, so both early returns leave the matrix and its owner as they
    // were, without an error to script.
    Matrix3DValues m = o->values;
    const double fixedUp[3] = {0, -1, 0};
    if (!lookAtMatrix3D(m, target, fixedUp))
        return kUndefinedValue;
    // The frame of `at` seen from the origin, with `up`.
    Matrix3DValues frame = Matrix3DValues::identity();
    const double fromAt[3] = {-at[0], -at[1], -at[2]};
    if (!lookAtMatrix3D(frame, fromAt, up))
        return kUndefinedValue;
    // The transpose of a rotation is its inverse. Prepended, it acts before the aim in m and
    // brings the direction `at` onto the axis that m has pointed at the target.
    frame.transpose();
    m.prepend(frame);
    o->values = m;
    o->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_interpolateTo(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "toMat");
    Matrix3DObject* o = self(argv);
    // The receiver is the starting matrix and is replaced by the result.
    o->values = interpolateMatrix3D(o->values, matrixOf(argv[1])->values, number(env, argv[2]));
    o->pushToOwner();
    return kUndefinedValue;
}

ScriptValue native_Matrix3D_interpolateToOutput(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "fromMat");
    requireNonNull(env, argv[2], "toMat");
    // Reads only its arguments, not the receiver. The result is complete before the output is
    // written, so the output may be one of the two source matrices.
    Matrix3DValues result = interpolateMatrix3D(matrixOf(argv[1])->values, matrixOf(argv[2])->values,
                                                number(env, argv[3]));
    if (isNullOrUndefined(argv[4]))
        return objectToValue(Matrix3DObject::make(env, result));
    matrixOf(argv[4])->values = result;
    return argv[4];
}

}  // namespace tuvo
