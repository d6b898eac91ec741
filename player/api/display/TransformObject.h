// The native half of Transform: the display object whose matrices and
// colour transforms it reads and writes.
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

// Keeps no matrix or colour transform of its own: the one field it adds is the reference to the
// display object.
class TransformObject : public ScriptObject {
public:
    static void* create(void* classObject);
    // Passes both arguments to the base and leaves displayObject default-constructed, so the
    // reference has to be assigned after construction.
    TransformObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    RCMember<DisplayObject> displayObject;
};

class TransformClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TransformClass(DispatchTable* vt);
};

void nativeClass_TransformClass(NativeClassEntry& e);

// Pastes the name into a full declaration: get_matrix becomes native_Transform_get_matrix(env,
// argc, argv). The semicolon is part of the macro, so the uses below carry none.
#define TUVO_TRANSFORM_NATIVE(name) ScriptValue native_Transform_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
// concatenatedMatrix, concatenatedColorTransform and pixelBounds get no set_ entry here, unlike
// the other properties, which come in pairs.
TUVO_TRANSFORM_NATIVE(ctor)
TUVO_TRANSFORM_NATIVE(get_matrix)
TUVO_TRANSFORM_NATIVE(set_matrix)
TUVO_TRANSFORM_NATIVE(get_colorTransform)
TUVO_TRANSFORM_NATIVE(set_colorTransform)
TUVO_TRANSFORM_NATIVE(get_concatenatedMatrix)
TUVO_TRANSFORM_NATIVE(get_concatenatedColorTransform)
TUVO_TRANSFORM_NATIVE(get_pixelBounds)
TUVO_TRANSFORM_NATIVE(get_matrix3D)
TUVO_TRANSFORM_NATIVE(set_matrix3D)
TUVO_TRANSFORM_NATIVE(get_perspectiveProjection)
TUVO_TRANSFORM_NATIVE(set_perspectiveProjection)
#undef TUVO_TRANSFORM_NATIVE

}  // namespace tuvo
