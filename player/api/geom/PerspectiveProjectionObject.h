// The native halves of PerspectiveProjection (a projection record: field
// of view, scale factor, half size, centre, focal length and 4 x 4 matrix)
// and of Utils3D (static projection helpers).
#pragma once

#include <cstdint>

#include "player/display/PerspectiveProjectionRecord.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

// Declares the script object that carries a projection record, the class closures for it and for
// Utils3D, and the natives the VM calls on them. The nativeClass functions give the VM each
// class's factory and sizes, the class closure then creates instances, and the constructor native
// fills in the record.
class MethodEnv;
struct NativeClassEntry;

// The record is held by value, so it lives and dies with the script object and is never shared
// between two projections.
class PerspectiveProjectionObject : public ScriptObject {
public:
    static void* create(void* classObject);
    // Leaves the record at its defaults; the constructor native does the first refresh.
    PerspectiveProjectionObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    // Without an owner node the projection is of a 500 x 500 pixel area.
    PerspectiveProjectionRecord record;
};

class PerspectiveProjectionClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit PerspectiveProjectionClass(DispatchTable* vt);
};

// Its instances are plain script objects, since the helpers work on their arguments alone.
class Utils3DClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit Utils3DClass(DispatchTable* vt);
};

void nativeClass_PerspectiveProjectionClass(NativeClassEntry& e);
void nativeClass_Utils3DClass(NativeClassEntry& e);

// In these natives argv[0] is the receiver and script arguments start at argv[1]. The
// implementations ignore argc and read fixed positions, so the caller must supply every declared
// argument, optional ones included.
ScriptValue native_PerspectiveProjection_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_PerspectiveProjection_get_fieldOfView(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_PerspectiveProjection_set_fieldOfView(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_PerspectiveProjection_get_focalLength(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_PerspectiveProjection_set_focalLength(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_PerspectiveProjection_get_projectionCenter(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_PerspectiveProjection_set_projectionCenter(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_PerspectiveProjection_toMatrix3DToOutput(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Utils3D_projectVectorToOutput(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Utils3D_projectVectors(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Utils3D_pointTowardsToOutput(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
