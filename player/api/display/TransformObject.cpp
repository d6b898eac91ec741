// Transform's natives over the display object's node. A matrix read while
// the object has a 3D transform is null (its matrix3D holds the transform);
// writing a 2D matrix takes the object back to 2D.
#include "player/api/display/TransformObject.h"

#include <cmath>
#include <new>

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/NodeGeometry.h"
#include "player/api/display/Transform3D.h"
#include "player/api/geom/Matrix3DObject.h"
#include "player/api/geom/PerspectiveProjectionObject.h"
#include "player/api/geom/ScriptGeometry.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/Transform3DRecord.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

TransformObject* self(ScriptValue* argv) { return static_cast<TransformObject*>(valuePointer(argv[0])); }

DisplayNode* nodeOf(ScriptValue* argv) {
    DisplayObject* o = self(argv)->displayObject;
    return o ? o->node() : nullptr;
}

void requireNonNull(MethodEnv* env, ScriptValue v, const char* name) {
    if (isNullOrUndefined(v))
        env->toplevel()->raiseNullArgumentError(name);
}

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

}  // namespace

void* TransformObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) TransformObject(it, c->prototype());
}

bool TransformObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(displayObject.get());
    return ScriptObject::gcTrace(gc, cursor);
}

void* TransformClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TransformClass(t);
}

TransformClass::TransformClass(DispatchTable* vt) : ClassClosure(vt, &TransformObject::create) { createPrototype(); }

void nativeClass_TransformClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TransformClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TransformClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(TransformObject));
}

ScriptValue native_Transform_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "displayObject");
    TransformObject* t = self(argv);
    t->displayObject.set(t, static_cast<DisplayObject*>(valuePointer(argv[1])));
    return kUndefinedValue;
}

ScriptValue native_Transform_get_matrix(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    if (!n || transform3DOf(n))
        return kNullObject;
    return newMatrixFromSMATRIX(env, n->matrix);
}

ScriptValue native_Transform_set_matrix(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "value");
    DisplayNode* n = nodeOf(argv);
    if (!n)
        return kUndefinedValue;
    SMATRIX m = matrixFromScript(env, argv[1]);
    if (transform3DOf(n))
        dropTransform3D(n);
    n->setMatrixFromScript(m);
    n->flags |= DisplayNode::kScriptControlled;
    return kUndefinedValue;
}

ScriptValue native_Transform_get_colorTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    return n ? scriptColorTransform(env, n->colorTransform()) : kNullObject;
}

ScriptValue native_Transform_set_colorTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    requireNonNull(env, argv[1], "colorTransform");
    DisplayNode* n = nodeOf(argv);
    if (!n)
        return kUndefinedValue;
    n->setColorTransform(colorTransformFromScript(env, argv[1]));
    n->markDirty(DisplayNode::kDirty);
    n->flags |= DisplayNode::kScriptControlled;
    return kUndefinedValue;
}

// The matrix from the object's space to the stage's, its own included.
ScriptValue native_Transform_get_concatenatedMatrix(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    return n ? newMatrixFromSMATRIX(env, nodeToStageMatrix(n)) : kNullObject;
}

// The object's colour transform after each ancestor's, the root's included.
ScriptValue native_Transform_get_concatenatedColorTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    if (!n)
        return kNullObject;
    SCXFORM cx = n->colorTransform();
    for (DisplayNode* p = n->parent; p; p = p->parent)
        SCXFORM::concat(cx, p->colorTransform(), cx);
    return scriptColorTransform(env, cx);
}

// The object's drawn area on the stage in whole pixels: the bounds in stage
// twips widened to the pixels they touch.
ScriptValue native_Transform_get_pixelBounds(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    if (!n)
        return kNullObject;
    SMATRIX parent = n->parent ? nodeToStageMatrix(n->parent) : SMATRIX{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SRECT r = subtreeBounds(n, parent, StrokeBounds::Include);
    if (r.isEmpty())
        return scopeOf(env)->newRectangleFromInts(0, 0, 0, 0);
    auto floorPixel = [](int32_t twips) { return int32_t(std::floor(twips / 20.0)); };
    auto ceilPixel = [](int32_t twips) { return int32_t(std::ceil(twips / 20.0)); };
    int32_t x = floorPixel(r.xmin), y = floorPixel(r.ymin);
    return scopeOf(env)->newRectangleFromInts(x, y, ceilPixel(r.xmax) - x, ceilPixel(r.ymax) - y);
}

// The Matrix3D bound to the object's 3D transform (the same object on every
// read while the object stays 3D): changing it changes the object.
ScriptValue native_Transform_get_matrix3D(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    Transform3DRecord* r = n ? transform3DOf(n) : nullptr;
    if (!r)
        return kNullObject;
    Matrix3DObject* m = boundMatrix3D(n);
    if (!m) {
        m = Matrix3DObject::make(env, pixelsOfRecord(*r));
        bindMatrix3D(n, m);
    } else {
        m->values = pixelsOfRecord(*r);
    }
    return objectToValue(m);
}

// A Matrix3D gives the object a 3D transform with its values and binds it;
// null takes the object back to 2D. A matrix is the transform of one object
// at a time (ArgumentError 2189 for another's), and a singular one is
// refused (2188).
ScriptValue native_Transform_set_matrix3D(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    if (!n)
        return kUndefinedValue;
    if (isNullOrUndefined(argv[1])) {
        dropTransform3D(n);
        n->flags |= DisplayNode::kScriptControlled;
        return kUndefinedValue;
    }
    auto* m = static_cast<Matrix3DObject*>(valuePointer(argv[1]));
    if (m->owner == n)
        return kUndefinedValue;
    auto raise = [&](int32_t id) {
        static_cast<PlayerVMCore*>(env->core())->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), id);
    };
    if (m->owner)
        raise(kErrorMatrix3DShared);
    if (m->values.determinant() == 0)
        raise(kErrorMatrixNotInvertible);
    Transform3DRecord& r = ensureTransform3D(n, Mark3D::Dirty);
    setRecordFromPixels(r, m->values);
    bindMatrix3D(n, m);
    transform3DChanged(n, m);
    return kUndefinedValue;
}

// The node's own projection (null when it uses an ancestor's or the
// stage's): the same object on every read, so changing it changes the node.
ScriptValue native_Transform_get_perspectiveProjection(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    RefCountedObject* p = n ? static_cast<RefCountedObject*>(n->extras().projection) : nullptr;
    return p ? objectToValue(static_cast<PerspectiveProjectionObject*>(p)) : kNullObject;
}

// A copy of the given projection becomes the node's own; null removes it.
ScriptValue native_Transform_set_perspectiveProjection(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = nodeOf(argv);
    if (!n)
        return kUndefinedValue;
    DisplayNodeExtras& extras = n->ensureOwnExtras();
    if (isNullOrUndefined(argv[1])) {
        extras.projection.set(&extras, nullptr);
        extras.projectionRecord = nullptr;
    } else {
        ClassClosure* c = scopeOf(env)->playerClass(kPlayerPerspectiveProjection);
        ScriptValue args[1] = {c->toValue()};
        auto* own = static_cast<PerspectiveProjectionObject*>(valuePointer(c->construct(0, args)));
        own->record = static_cast<PerspectiveProjectionObject*>(valuePointer(argv[1]))->record;
        extras.projection.set(&extras, own);
        extras.projectionRecord = &own->record;
    }
    n->markDirty(DisplayNode::kDirty);
    n->flags |= DisplayNode::kScriptControlled;
    return kUndefinedValue;
}

// The object's 3D matrix relative to another object's space: null for an
// object that is not in 3D, and for a space that cannot be inverted.
ScriptValue native_Transform_getRelativeMatrix3DToOutput(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("relativeTo");
    DisplayNode* n = nodeOf(argv);
    DisplayObject* other = static_cast<DisplayObject*>(valuePointer(argv[1]));
    DisplayNode* relative = other ? other->node() : nullptr;
    if (!n || !transform3DOf(n) || !relative)
        return kNullObject;
    Matrix3DValues inverse = computeMatrix3DToRoot(relative);
    if (!inverse.invert())
        return kNullObject;
    Matrix3DValues result = Matrix3DValues::product(inverse, computeMatrix3DToRoot(n));
    if (isObjectValue(argv[2])) {
        auto* output = static_cast<Matrix3DObject*>(valuePointer(argv[2]));
        output->values = result;
        output->pushToOwner();
        return argv[2];
    }
    return objectToValue(Matrix3DObject::make(env, result));
}

}  // namespace tuvo
