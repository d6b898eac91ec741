#include "player/api/bitmap/ShaderObjects.h"

#include <limits>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/image/BitmapDataCore.h"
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

[[noreturn]] void raisePlayer(MethodEnv* env, uint32_t errorClass, int32_t id) {
    static_cast<PlayerVMCore*>(env->core())->raisePlayerError(env->toplevel()->builtinClass(errorClass), id);
}

constexpr int32_t kErrorNoByteCode = 2171;
constexpr int32_t kErrorJobStarted = 2172;

// Whether v is an instance of the class (or a subclass).
bool isInstanceOf(ScriptValue v, ClassClosure* c) {
    if (!isObjectValue(v) || !c)
        return false;
    Traits* t = static_cast<ScriptObject*>(valuePointer(v))->traits();
    return t && t->isSubtypeOf(c->instanceTable()->traits());
}

enum class TargetKind : uint8_t { None, Bitmap, Bytes, Numbers };

TargetKind kindOf(MethodEnv* env, ScriptValue v) {
    Toplevel* tl = env->toplevel();
    auto* scope = static_cast<PlayerTopScope*>(tl);
    if (isInstanceOf(v, scope->playerClass(kPlayerBitmapData)))
        return TargetKind::Bitmap;
    if (isInstanceOf(v, tl->builtinClass(kClassByteArray)))
        return TargetKind::Bytes;
    if (isInstanceOf(v, tl->builtinClass(kClassVector_double)))
        return TargetKind::Numbers;
    return TargetKind::None;
}

template <class Object>
void* createOf(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) Object(it, c->prototype());
}

void* createPlain(void* classObject) { return createOf<ScriptObject>(classObject); }

template <class Class>
void* createClassOf(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) Class(t);
}

template <class Class, class Object>
void fillEntry(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&createClassOf<Class>);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Class));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(Object));
}

}  // namespace

void* ShaderObject::create(void* classObject) { return createOf<ShaderObject>(classObject); }
void* ShaderJobObject::create(void* classObject) { return createOf<ShaderJobObject>(classObject); }

ShaderClass::ShaderClass(DispatchTable* vt) : ClassClosure(vt, &ShaderObject::create) { createPrototype(); }
ShaderDataClass::ShaderDataClass(DispatchTable* vt) : ClassClosure(vt, &createPlain) { createPrototype(); }
ShaderInputClass::ShaderInputClass(DispatchTable* vt) : ClassClosure(vt, &createPlain) { createPrototype(); }
ShaderJobClass::ShaderJobClass(DispatchTable* vt) : ClassClosure(vt, &ShaderJobObject::create) { createPrototype(); }

void* ShaderClass::createClass(void* t) { return createClassOf<ShaderClass>(t); }
void* ShaderDataClass::createClass(void* t) { return createClassOf<ShaderDataClass>(t); }
void* ShaderInputClass::createClass(void* t) { return createClassOf<ShaderInputClass>(t); }
void* ShaderJobClass::createClass(void* t) { return createClassOf<ShaderJobClass>(t); }

void nativeClass_ShaderClass(NativeClassEntry& e) { fillEntry<ShaderClass, ShaderObject>(e); }
void nativeClass_ShaderDataClass(NativeClassEntry& e) { fillEntry<ShaderDataClass, ScriptObject>(e); }
void nativeClass_ShaderInputClass(NativeClassEntry& e) { fillEntry<ShaderInputClass, ScriptObject>(e); }
void nativeClass_ShaderJobClass(NativeClassEntry& e) { fillEntry<ShaderJobClass, ShaderJobObject>(e); }

ScriptValue native_Shader_get_precisionHint(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* shader = static_cast<ShaderObject*>(valuePointer(argv[0]));
    return stringToValue(playerString(env->core(), shader->precision ? kPlayerStrFast : kPlayerStrFull));
}

ScriptValue native_Shader_set_precisionHint(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* shader = static_cast<ShaderObject*>(valuePointer(argv[0]));
    ExecCore* core = env->core();
    String* name = isNullOrUndefined(argv[1]) ? nullptr : core->valueToInternedString(argv[1]);
    if (name && name == playerString(core, kPlayerStrFull))
        shader->precision = 0;
    else if (name && name == playerString(core, kPlayerStrFast))
        shader->precision = 1;
    else
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return kUndefinedValue;
}

ScriptValue native_ShaderData__setByteCode(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The byte code is checked for presence only: no program is kept.
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("byteCode");
    return kUndefinedValue;
}

ScriptValue native_ShaderInput__checkInput(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (kindOf(env, argv[1]) == TargetKind::None)
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return kUndefinedValue;
}

ScriptValue native_ShaderJob__progress(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* job = static_cast<ShaderJobObject*>(valuePointer(argv[0]));
    if (job->jobHeight == 0)
        return env->core()->doubleToValue(std::numeric_limits<double>::quiet_NaN());
    return env->core()->doubleToValue(double(job->rowsDone) / job->jobHeight);
}

ScriptValue native_ShaderJob__start(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* job = static_cast<ShaderJobObject*>(valuePointer(argv[0]));
    ScriptValue shader = argv[1], target = argv[2];
    if (job->runningOrFinished)
        raisePlayer(env, kClassArgumentError, kErrorJobStarted);
    if (isNullOrUndefined(shader))
        env->toplevel()->raiseNullArgumentError("shader");
    ExecCore* core = env->core();
    ScriptValue data = env->toplevel()->getPublicProperty(shader, playerString(core, kPlayerStrData));
    if (isNullOrUndefined(data))
        raisePlayer(env, kClassArgumentError, kErrorNoByteCode);
    if (isNullOrUndefined(target))
        env->toplevel()->raiseNullArgumentError("target");
    int32_t width = core->valueToInt32(argv[3]), height = core->valueToInt32(argv[4]);
    switch (kindOf(env, target)) {
        case TargetKind::Bitmap: {
            BitmapDataCore* bitmap = bitmapDataOf(target)->core();
            if (!bitmap || !bitmap->isValid() || bitmap->rowBytes() == 0)
                env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
            break;
        }
        case TargetKind::Bytes:
        case TargetKind::Numbers:
            if (width <= 0 || height <= 0)
                env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
            break;
        case TargetKind::None:
            env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    }
    // Shader data never holds a kernel program here: nothing can run. The
    // job stays startable, so a later start meets the same checks.
    raisePlayer(env, kClassArgumentError, kErrorNoByteCode);
}

ScriptValue native_ShaderJob_cancel(MethodEnv*, int32_t, ScriptValue* argv) {
    static_cast<ShaderJobObject*>(valuePointer(argv[0]))->canceled = 1;
    return kUndefinedValue;
}

}  // namespace tuvo
