// The decoded code of a method and its frame's layout, made once, on the
// method's first interpretation: the tests of its parameters and result,
// and the sizes and needs of every call's frame.
#include "BuiltinClassNumbers.h"
#include "bytecode/OpcodeTable.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/exec/InterpreterSupport.h"
#include "vm/exec/Traits.h"

namespace tuvo {

using namespace interp;

namespace {

// Frames up to this size (register file and record) live on the native
// stack; larger ones take the collector's scratch memory.
constexpr size_t kNativeFrameBytes = 4000;

// The quick test for a value of declared type t (see
// InterpretedCode::ValueCheck); each holds only where keptByCoercion
// would hold.
InterpretedCode::ValueCheck valueCheckFor(Traits* t) {
    using Check = InterpretedCode::ValueCheck;
    if (!t)
        return Check::Any;
    uint32_t type = t->builtinType();
    if (type == kBuiltinInt)
        return Check::Int;
    if (type == kBuiltinNumber)
        return Check::Number;
    if (type == kBuiltinNone)
        return Check::ExactClass;
    return Check::General;
}

// The frame of every call of a method: the sizes and needs its signature,
// flags and handlers decide (see InterpretedCode::FrameLayout).
InterpretedCode::FrameLayout frameLayoutOf(MethodInfo* method, MethodShape* shape, InterpretedCode* code) {
    InterpretedCode::FrameLayout layout{};
    layout.shape = shape;
    layout.params = shape->paramCount;
    layout.requiredArgs = shape->paramCount - shape->optionalCount;
    layout.extraArgRange = shape->takesExtraArgs ? uint32_t(INT32_MAX) - layout.requiredArgs : shape->optionalCount;
    layout.localCount = shape->localCount;
    layout.scopeDepth = shape->scopeDepth;
    layout.maxStack = shape->maxStack;
    size_t bytes = size_t(shape->frameSize) * sizeof(ScriptValue);
    layout.registerBytes = uint32_t(bytes);
    // alloca of a frame without words still gets one word.
    size_t atLeastOneWord = bytes ? bytes : sizeof(ScriptValue);
    layout.keepsNumbers = 2 * bytes + sizeof(LoopState) <= kNativeFrameBytes;
    if (layout.keepsNumbers)
        layout.nativeBytes = uint32_t(2 * atLeastOneWord);
    else if (bytes + sizeof(LoopState) <= kNativeFrameBytes)
        layout.nativeBytes = uint32_t(atLeastOneWord);
    layout.extraParameters = method->flags() & (kMethodHasOptional | kMethodNeedsRest | kMethodNeedsArguments);
    ExceptionHandlerTable* handlers = method->exceptionHandlers();
    layout.catches = handlers && handlers->count() > 0;
    layout.pushesReceiver = code->pushesReceiverFirst() && shape->scopeDepth > 0;
    return layout;
}

}  // namespace

namespace interp {

// The decoded code of the method, made on its first interpretation (it is
// verified then, so its handler table is set), with the entry's tests of
// its parameters and its frame's layout.
InterpretedCode* makeInterpretedCode(MethodInfo* method, Toplevel* tl, ExecCore* core) {
    MethodShape* shape = method->shape();
    if (!shape) {
        method->resolveSignature(tl);
        shape = method->shape();
    }
    // The code follows the four frame sizes and the code length (the VM's
    // own initializers have a body but no shape code position).
    const uint8_t* b = method->body();
    for (int i = 0; i < 4; ++i)
        readVarU30(b);
    uint32_t length = readVarU30(b);
    InterpretedCode* code = InterpretedCode::create(core->gc(), method->pool(), b, b + length,
                                                    method->isInitializerOf() ? method->declaringTraits() : nullptr);
    if (shape->paramCount <= InterpretedCode::kMaxCheckedParameters) {
        InterpretedCode::ValueCheck checks[InterpretedCode::kMaxCheckedParameters];
        for (uint32_t i = 1; i <= shape->paramCount; ++i)
            checks[i - 1] = valueCheckFor(shape->paramType(i));
        code->setParameterChecks(checks, shape->paramCount);
    }
    code->setResultCheck(valueCheckFor(shape->returnType));
    AbcPool* pool = method->pool();
    code->setPoolHasFloats(pool && pool->version() > kLastVersionWithoutFloat);
    code->setLayout(frameLayoutOf(method, shape, code));
    method->setInterpretedCode(code);
    return code;
}

}  // namespace interp

}  // namespace tuvo
