// The native halves of the shader classes. Shader data keeps no kernel
// program (this system has no shader interpreter), so every job stops at
// the program check with ArgumentError 2171 after the argument checks.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class ShaderObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ShaderObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    uint8_t precision = 0;  // 0 full, 1 fast
};

class ShaderJobObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    ShaderJobObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    uint8_t canceled = 0;
    uint8_t runningOrFinished = 0;
    int32_t jobHeight = 0;
    int32_t rowsDone = 0;
};

class ShaderClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ShaderClass(DispatchTable* vt);
};
class ShaderDataClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ShaderDataClass(DispatchTable* vt);
};
class ShaderInputClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ShaderInputClass(DispatchTable* vt);
};
class ShaderJobClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ShaderJobClass(DispatchTable* vt);
};

void nativeClass_ShaderClass(NativeClassEntry& e);
void nativeClass_ShaderDataClass(NativeClassEntry& e);
void nativeClass_ShaderInputClass(NativeClassEntry& e);
void nativeClass_ShaderJobClass(NativeClassEntry& e);

ScriptValue native_Shader_get_precisionHint(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Shader_set_precisionHint(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ShaderData__setByteCode(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ShaderInput__checkInput(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ShaderJob__progress(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ShaderJob__start(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ShaderJob_cancel(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
