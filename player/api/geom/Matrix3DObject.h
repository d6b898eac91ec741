// The native half of Matrix3D: sixteen floats, column-major, and the
// display node whose 3D transform the matrix is (null for a free matrix;
// the display core's transform natives bind it).
#pragma once

#include <cstdint>

#include "player/base/geom/Matrix3DMath.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayNode;
class MethodEnv;
struct NativeClassEntry;

class Matrix3DObject : public ScriptObject {
public:
    static void* create(void* classObject);
    Matrix3DObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {
        values = Matrix3DValues::identity();
    }

    bool gcTrace(GC* gc, size_t cursor) override;

    Matrix3DValues values;
    // Copies the values into the owner node's 3D transform (nothing for a
    // free matrix; a node that went back to 2D releases the matrix).
    void pushToOwner();
    // The node whose 3D transform this matrix is (the display object's
    // transform binds it), or null.
    GCMember<DisplayNode> owner;

    // A new unbound Matrix3D with these values.
    static Matrix3DObject* make(MethodEnv* env, const Matrix3DValues& values);
};

class Matrix3DClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit Matrix3DClass(DispatchTable* vt);
};

void nativeClass_Matrix3DClass(NativeClassEntry& e);

#define TUVO_MATRIX3D_NATIVE(name) ScriptValue native_Matrix3D_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_MATRIX3D_NATIVE(ctor)
TUVO_MATRIX3D_NATIVE(clone)
TUVO_MATRIX3D_NATIVE(copyToMatrix3D)
TUVO_MATRIX3D_NATIVE(copyFrom)
TUVO_MATRIX3D_NATIVE(copyRawDataFrom)
TUVO_MATRIX3D_NATIVE(copyRawDataTo)
TUVO_MATRIX3D_NATIVE(copyRowTo)
TUVO_MATRIX3D_NATIVE(copyColumnTo)
TUVO_MATRIX3D_NATIVE(copyRowFrom)
TUVO_MATRIX3D_NATIVE(copyColumnFrom)
TUVO_MATRIX3D_NATIVE(get_rawData)
TUVO_MATRIX3D_NATIVE(set_rawData)
TUVO_MATRIX3D_NATIVE(append)
TUVO_MATRIX3D_NATIVE(prepend)
TUVO_MATRIX3D_NATIVE(invert)
TUVO_MATRIX3D_NATIVE(identity)
TUVO_MATRIX3D_NATIVE(decomposeToOutput)
TUVO_MATRIX3D_NATIVE(recompose)
TUVO_MATRIX3D_NATIVE(get_position)
TUVO_MATRIX3D_NATIVE(set_position)
TUVO_MATRIX3D_NATIVE(appendTranslation)
TUVO_MATRIX3D_NATIVE(prependTranslation)
TUVO_MATRIX3D_NATIVE(appendRotation)
TUVO_MATRIX3D_NATIVE(prependRotation)
TUVO_MATRIX3D_NATIVE(appendScale)
TUVO_MATRIX3D_NATIVE(prependScale)
TUVO_MATRIX3D_NATIVE(transformVectorToOutput)
TUVO_MATRIX3D_NATIVE(deltaTransformVectorToOutput)
TUVO_MATRIX3D_NATIVE(transformVectors)
TUVO_MATRIX3D_NATIVE(get_determinant)
TUVO_MATRIX3D_NATIVE(transpose)
TUVO_MATRIX3D_NATIVE(pointAt)
TUVO_MATRIX3D_NATIVE(interpolateTo)
TUVO_MATRIX3D_NATIVE(interpolateToOutput)
#undef TUVO_MATRIX3D_NATIVE

}  // namespace tuvo
