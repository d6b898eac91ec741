#include "vm/exec/CompiledInvokers.h"

#include <cstring>
#include <utility>

#include "vm/core/BuiltinType.h"
#include "vm/exec/CompiledCode.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TypedNativeCall.h"

namespace tuvo {

namespace {

// The native representation of a declared type in compiled code: the same
// rule the translator applies to the type's name (int, uint and Boolean as
// 32-bit integers, Number as a double, float as a single, String,
// Namespace and class types as pointers, Object, void and untyped as value
// words).
enum class Native : uint8_t { Int, Uint, Boolean, Number, Float, String, Namespace, Object, Value };

Native nativeOf(Traits* t) {
    if (!t)
        return Native::Value;
    switch (t->builtinType()) {
    case kBuiltinInt: return Native::Int;
    case kBuiltinUint: return Native::Uint;
    case kBuiltinBoolean: return Native::Boolean;
    case kBuiltinNumber: return Native::Number;
    case kBuiltinFloat: return Native::Float;
    case kBuiltinString: return Native::String;
    case kBuiltinNamespace: return Native::Namespace;
    case kBuiltinObject: case kBuiltinVoid: case kBuiltinAny: return Native::Value;
    default: return Native::Object;
    }
}

// The argument registers of the calling convention and the stack words
// after them: integer-class words fill the six integer registers, doubles
// and singles the eight vector registers, each in its own order; what does
// not fit goes to the stack in argument order, one 8-byte word each.
constexpr uint32_t kIntRegisters = 6;
constexpr uint32_t kVectorRegisters = 8;
constexpr uint32_t kMaxStackWords = 256;

struct RegisterImage {
    uintptr_t ints[kIntRegisters] = {};
    double vectors[kVectorRegisters] = {};
    uintptr_t stack[kMaxStackWords];
    uint32_t intCount = 0;
    uint32_t vectorCount = 0;
    uint32_t stackCount = 0;

    void word(uintptr_t w) {
        if (intCount < kIntRegisters)
            ints[intCount++] = w;
        else
            stack[stackCount++] = w;
    }
    void real(double d) {
        if (vectorCount < kVectorRegisters) {
            vectors[vectorCount++] = d;
        } else {
            uintptr_t w = 0;
            std::memcpy(&w, &d, sizeof d);
            stack[stackCount++] = w;
        }
    }
    // A single travels in the low four bytes of its register or word.
    void single(float f) {
        double d = 0;
        std::memcpy(&d, &f, sizeof f);
        real(d);
    }
};

template <size_t>
using StackWord = uintptr_t;

// Calls code with the image. The callee's own parameter list is shorter:
// surplus registers are ignored and surplus stack words lie above its
// arguments, which the caller removes again. R: uintptr_t for a result in
// the integer register, double for one in the vector register.
template <class R, size_t... S>
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
R callWithImage(uintptr_t code, const RegisterImage& r, std::index_sequence<S...>) {
    using Body = R (*)(uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, uintptr_t, double, double, double, double,
                       double, double, double, double, StackWord<S>...);
    return reinterpret_cast<Body>(code)(r.ints[0], r.ints[1], r.ints[2], r.ints[3], r.ints[4], r.ints[5], r.vectors[0],
                                        r.vectors[1], r.vectors[2], r.vectors[3], r.vectors[4], r.vectors[5],
                                        r.vectors[6], r.vectors[7], r.stack[S]...);
}

template <class R>
R callBody(uintptr_t code, RegisterImage& r) {
    // The surplus words passed are zero, never stale stack contents.
    uint32_t words = r.stackCount <= 8 ? 8 : r.stackCount <= 32 ? 32 : kMaxStackWords;
    std::memset(r.stack + r.stackCount, 0, (words - r.stackCount) * sizeof(uintptr_t));
    if (r.stackCount <= 8)
        return callWithImage<R>(code, r, std::make_index_sequence<8>());
    if (r.stackCount <= 32)
        return callWithImage<R>(code, r, std::make_index_sequence<32>());
    return callWithImage<R>(code, r, std::make_index_sequence<kMaxStackWords>());
}

// Checks the count and converts the arguments into the image in the order
// a compiled invoker does: receiver, parameters (defaults filled), the
// rest/arguments pointer and count, the environment.
MethodShape* marshal(MethodEnv* env, int32_t argc, ScriptValue* argv, RegisterImage& r) {
    MethodShape* s = aotEnterInvoker(env, argc);
    uint32_t params = s->paramCount;
    // Each parameter takes at most one stack word, besides the receiver,
    // the extra arguments' two words and the environment.
    if (params + 4 > kMaxStackWords)
        env->toplevel()->raiseError(kErrorOutOfMemory);
    r.word(uintptr_t(argv[0]));
    for (uint32_t i = 1; i <= params; ++i) {
        switch (nativeOf(s->paramType(i))) {
        case Native::Int: r.word(uintptr_t(uint32_t(aotArgInt(env, s, argc, argv, i)))); break;
        case Native::Uint: r.word(uintptr_t(aotArgUint(env, s, argc, argv, i))); break;
        case Native::Boolean: r.word(uintptr_t(uint32_t(aotArgBoolean(env, s, argc, argv, i)))); break;
        case Native::Number: r.real(aotArgNumber(env, s, argc, argv, i)); break;
        case Native::Float: r.single(aotArgFloat(env, s, argc, argv, i)); break;
        case Native::String: r.word(reinterpret_cast<uintptr_t>(aotArgString(env, s, argc, argv, i))); break;
        case Native::Namespace: r.word(reinterpret_cast<uintptr_t>(aotArgNamespace(env, s, argc, argv, i))); break;
        case Native::Object: r.word(reinterpret_cast<uintptr_t>(aotArgObject(env, s, argc, argv, i))); break;
        case Native::Value: r.word(uintptr_t(aotArgValue(env, s, argc, argv, i))); break;
        }
    }
    if (env->method()->flags() & (kMethodNeedsRest | kMethodNeedsArguments)) {
        r.word(reinterpret_cast<uintptr_t>(argv + params + 1));
        r.word(uintptr_t(int64_t(argc) - int64_t(params)));
    }
    r.word(reinterpret_cast<uintptr_t>(env));
    return s;
}

}  // namespace

ScriptValue compiledGeneralInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    RegisterImage r;
    MethodShape* s = marshal(env, argc, argv, r);
    uintptr_t code = aotBodyOf(env);
    Native result = nativeOf(s->returnType);
    if (result == Native::Number)
        return aotBoxDouble(env, callBody<double>(code, r));
    if (result == Native::Float) {
        double d = callBody<double>(code, r);
        float f;
        std::memcpy(&f, &d, sizeof f);
        return aotBoxFloat(env, f);
    }
    uintptr_t w = callBody<uintptr_t>(code, r);
    switch (result) {
    case Native::Int: return aotBoxInt(int32_t(uint32_t(w)));
    case Native::Uint: return aotBoxUint(uint32_t(w));
    case Native::Boolean: return aotBoxBoolean(int32_t(uint32_t(w)));
    case Native::String: return aotBoxString(reinterpret_cast<String*>(w));
    case Native::Namespace: return aotBoxNamespace(reinterpret_cast<Namespace*>(w));
    case Native::Object: return aotBoxObject(reinterpret_cast<ScriptObject*>(w));
    default: return ScriptValue(w);
    }
}

ScriptValue compiledNumberInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    RegisterImage r;
    marshal(env, argc, argv, r);
    return aotBoxDouble(env, callBody<double>(aotBodyOf(env), r));
}

char representationLetter(Traits* t) {
    static constexpr char kLetters[] = "IUBDFSNOA";
    static_assert(sizeof kLetters == size_t(Native::Value) + 2);
    return kLetters[size_t(nativeOf(t))];
}

uintptr_t typedNativeEntry(Toplevel* toplevel, MethodEnv* callee, int32_t argc, const char* kinds) {
    MethodInfo* m = callee->method();
    const uintptr_t* entries = m->typedEntries();
    if (!entries || !m->isNative() || m->hasCompiledBody() || argc < 0)
        return 0;
    if (!m->shape())
        m->resolveSignature(toplevel);
    MethodShape* s = m->shape();
    uint32_t required = s->paramCount - s->optionalCount;
    if (uint32_t(argc) < required || uint32_t(argc) > s->paramCount || s->paramCount > kTypedEntryArguments ||
        (kinds && std::strlen(kinds) != size_t(argc)))
        return 0;
    for (uint32_t i = 0; kinds && i < uint32_t(argc); ++i)
        if (representationLetter(s->paramType(i + 1)) != kinds[i])
            return 0;
    return entries[uint32_t(argc) - required];
}

ScriptValue coercedNativeHandlerThunk(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return coercedNativeHandlerCall(env, argc, argv);
}

ScriptValue aotCallNativeTyped(MethodEnv* env, int32_t passed, ScriptValue* argv) {
    MethodShape* s = fillNativeDefaults(env, passed, argv);
    return callNativeInFrame(env, int32_t(s->paramCount), argv, reinterpret_cast<MethodThunk>(env->method()->handler()));
}

}  // namespace tuvo
