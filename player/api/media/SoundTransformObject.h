// The native half of SoundTransform: five numbers (1 is the sound's own
// level), and their conversion to the mixer's whole percentages.
#pragma once

#include "player/sound/CoreSoundTransform.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

class MethodEnv;
class Toplevel;
struct NativeClassEntry;

class SoundTransformObject : public ScriptObject {
public:
    static void* create(void* classObject);
    SoundTransformObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}

    // Each number times 100, truncated toward zero (a number out of range,
    // or not a number, counts as the nearest end, or 0).
    CoreSoundTransform toCoreTransform() const;
    // Each percentage divided by 100.
    void setFromCoreTransform(const CoreSoundTransform& t);

    double volume = 1;
    double leftToLeft = 1;
    double leftToRight = 0;
    double rightToRight = 1;
    double rightToLeft = 0;
};

// A new SoundTransform of the percentages.
ScriptValue newSoundTransform(Toplevel* toplevel, const CoreSoundTransform& t);

class SoundTransformClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SoundTransformClass(DispatchTable* vt);
};

void nativeClass_SoundTransformClass(NativeClassEntry& e);

ScriptValue native_SoundTransform_get_volume(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_set_volume(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_get_leftToLeft(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_set_leftToLeft(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_get_leftToRight(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_set_leftToRight(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_get_rightToRight(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_set_rightToRight(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_get_rightToLeft(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SoundTransform_set_rightToLeft(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
