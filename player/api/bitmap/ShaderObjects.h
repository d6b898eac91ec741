// The native halves of the shader classes. Shader data reads its byte code
// (ShaderByteCode.h) and keeps it when it is valid; the description of its
// parameters, inputs and metadata becomes the data's properties (Shader.as).
// Jobs and shader filters translate the byte code with the parameters'
// current values and the inputs' current pixels (prepareShaderKernel) and
// run it through the kernel interpreter; byte code that cannot run gives
// them no program. Jobs themselves are in ShaderJobs.cpp.
#pragma once

#include <cstdint>
#include <memory>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;
struct ShaderByteCode;
struct ShaderJobWork;
struct ShaderKernel;

class ShaderObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ShaderObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    uint8_t precision = 0;  // 0 full, 1 fast
};

class ShaderDataObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ShaderDataObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    // The byte code, when it was read without error; null otherwise.
    std::shared_ptr<const ShaderByteCode> code;
};

class ShaderJobObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    ShaderJobObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~ShaderJobObject() override;
    uint8_t canceled = 0;
    uint8_t runningOrFinished = 0;
    int32_t jobHeight = 0;
    int32_t rowsDone = 0;
    // The running job's kernel, output and thread, until it completes.
    std::shared_ptr<ShaderJobWork> work;
};

// What preparing a kernel from a Shader found.
enum class ShaderPrepare : uint8_t { Done, NoProgram, BadInput };
// Translates the byte code of the shader's data with the values of its
// parameters (each parameter's `value` array) and copies the pixels of its
// inputs (BitmapData, or floats of a ByteArray or Vector.<Number> of the
// input's width × height × channels) into the kernel; the inputs with an
// index below `suppliedInputs` are left out: the caller supplies them (a
// shader filter its source, a blend shader what lies under the object and
// the object).
ShaderPrepare prepareShaderKernel(MethodEnv* env, ScriptValue shader, int suppliedInputs, ShaderKernel& out);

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
// The kinds of object a shader input or a job's target may be.
enum class ShaderTargetKind : uint8_t { None, Bitmap, Bytes, Numbers };
ShaderTargetKind shaderTargetKind(MethodEnv* env, ScriptValue v);
ScriptValue native_ShaderJob_cancel(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
