#include "vm/exec/Interpreter.h"

#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <new>
#include <utility>

#include "BuiltinClassNumbers.h"
#include "bytecode/OpcodeTable.h"
#include "vm/core/BuiltinType.h"
#include "vm/core/CallStackEntry.h"
#include "vm/exec/VMDebugger.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/FrameLink.h"
#include "vm/core/MathUtils.h"
#include "vm/core/Namespace.h"
#include "vm/core/StackPositionTracker.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/VerboseSwitch.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledInvokers.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/EagerVerification.h"
#include "vm/core/ExceptionHandlerTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/InterpreterSupport.h"
#include "vm/exec/LoopHandlers.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/TypedNativeCall.h"
#include "vm/exec/XmlHooks.h"

namespace tuvo {

using namespace interp;

namespace {

// The handler of the method's table that covers the failing instruction
// and accepts the exception, or null.
const ExceptionHandler* findHandler(LoopState& s, ScriptException* e) {
    ExceptionHandlerTable* table = s.env->method()->exceptionHandlers();
    if (!table || (e->flags & ScriptException::kUncatchable))
        return nullptr;
    for (uint32_t i = 0; i < table->count(); ++i) {
        const ExceptionHandler& h = table->at(i);
        if (h.from <= s.savedPc && s.savedPc < h.to && (!h.type || s.core->isType(e->value(), h.type)))
            return &h;
    }
    return nullptr;
}

void backwardBranch(LoopState& s, const uint8_t* target, InterpretedFrameEnvironment* fenv) {
    s.savedPc = target - s.codeStart;
    // Every loop serves a waiting interrupt, library code's too: a loop of
    // the builtin block runs as long as the script's data makes it (an
    // Array of length 2^32 - 1 joined), and the script timeout must end it
    // like a loop of the script's own.
    if (s.core->interruptReason() != 0)
        s.core->handleInterrupt(fenv->toplevel(), VMCore::InterruptDelivery::Deliver);
}

// A branch to a position outside the code: the block is damaged (the
// verifier refuses such branches; this keeps the loop's fetch inside the
// decoded code whatever reaches it).
[[noreturn]] void raiseBranchOutside(LoopState& s, const uint8_t* pc) {
    s.savedPc = pc - s.codeStart;
    s.toplevel->raiseVerifyError(kErrorCorruptAbc);
}

void writeInstructionText(TextWriter& w, const OpcodeDescriptor* table, const DecodedInstruction& ins) {
    w.writeCString(table[ins.opcode].name);
    if (ins.opcode == OP_pushbyte) {
        w.writeCString(" ").writeInt32(int8_t(ins.imm8));
    } else if (ins.operandCount > 0) {
        if (isBranchOpcode(ins.opcode))
            w.writeCString(" ").writeInt32(int32_t(ins.operand1));
        else
            w.writeCString(" ").writeUInt32(ins.operand1);
        if (ins.operandCount > 1)
            w.writeCString(" ").writeUInt32(ins.operand2);
    }
}

void traceState(LoopState& s, const uint8_t* pc, const DecodedInstruction& ins) {
    const OpcodeDescriptor* table = opcodeTableForVersion(s.pool ? s.pool->version() : 0);
    TextWriter& w = s.core->console();
    w.writeCString("                          [");
    for (int32_t i = 0; i < s.shape->localCount; ++i) {
        if (i)
            w.writeChar(' ');
        w.writeValue(s.registers[i]);
    }
    w.writeCString("] {");
    for (int32_t i = 0; i < s.scopeDepth; ++i) {
        if (i)
            w.writeChar(' ');
        w.writeValue(s.scopeBase[i]);
    }
    w.writeCString("} (");
    int32_t count = int32_t(s.sp - s.stackBase + 1);
    int32_t first = 0;
    if (count > 21) {
        first = count - 21;
        w.writeCString("...").writeInt32(first).writeCString(": ");
    }
    for (int32_t i = first; i < count; ++i) {
        if (i > first)
            w.writeChar(' ');
        w.writeValue(s.stackBase[i]);
    }
    w.writeCString(")\n  ").writeInt32(int32_t(pc - s.codeStart)).writeChar(':');
    writeInstructionText(w, table, ins);
    w.writeChar('\n');
}

ScriptValue runLoop(LoopState& s, InterpretedFrameEnvironment* fenv);

}  // namespace

// ---------------------------------------------------------------------------
// Shared pieces

namespace {
bool isXmlValue(ExecCore* core, ScriptValue v) {
    return core->isObjectOfBuiltinType(v, kBuiltinXML) || core->isObjectOfBuiltinType(v, kBuiltinXMLList);
}
}  // namespace

ScriptValue addValues(ExecCore* core, ScriptValue a, ScriptValue b) {
    if (isStringValue(a)) {
        if (isStringValue(b))
            return stringToValue(core->concatStrings(stringOf(a), stringOf(b)));
        // Text followed by an integer (building keys and lines): the digits
        // go straight behind the text.
        if (isIntegerValue(b))
            return stringToValue(String::appendInteger(core, stringOf(a), integerPayload(b)));
    }
    if (isNumberValue(a) && isNumberValue(b))
        return core->doubleToValue(numberOf(a) + numberOf(b));
    // A Date on either side joins as its text (its valueOf is a number).
    Traits* date = core->builtinTraits(kBuiltinDate);
    if ((isObjectValue(a) && objectOf(a)->traits() == date) || (isObjectValue(b) && objectOf(b)->traits() == date))
        return stringToValue(core->concatStrings(core->valueToString(a), core->valueToString(b)));
    // XML and XMLList values on both sides join into a new list.
    if (core->xmlHooks() && isXmlValue(core, a) && isXmlValue(core, b))
        return core->xmlHooks()->concatenate(a, b);
    ScriptValue pa = core->toPrimitive(a);
    ScriptValue pb = core->toPrimitive(b);
    if (isStringValue(pa) || isStringValue(pb))
        return stringToValue(core->concatStrings(core->valueToString(pa), core->valueToString(pb)));
    if (isFloatValue(pa) && isFloatValue(pb))
        return floatToValue(core->gc(), floatOf(pa) + floatOf(pb));
    return core->doubleToValue(core->valueToNumber(pa) + core->valueToNumber(pb));
}

ScriptValue* resolveRuntimeMultiname(MethodEnv* env, Multiname* copy, ScriptValue* top) {
    ScriptValue* p = top;
    ExecCore* core = env->core();
    if (copy->isRuntimeName()) {
        ScriptValue v = *p;
        if (isObjectValue(v) && core->builtinTraits(kBuiltinQName) &&
            objectOf(v)->traits() == core->builtinTraits(kBuiltinQName)) {
            bool attribute = copy->isAttribute();
            bool runtimeNs = copy->isRuntimeNamespace();
            String* uri = core->qnameUri(v);
            String* local = core->qnameLocalName(v);
            copy->name = local;
            copy->ns = uri ? core->newNamespaceForUri(uri, 0) : nullptr;
            copy->flags = Multiname::kQualified | (attribute ? Multiname::kAttribute : 0);
            return p - (runtimeNs ? 2 : 1);
        }
        copy->name = core->valueToInternedString(v);
        copy->flags &= ~Multiname::kRuntimeName;
        --p;
    }
    if (copy->isRuntimeNamespace()) {
        ScriptValue v = *p;
        if (!isNamespaceValue(v))
            env->toplevel()->raiseTypeError(kErrorIllegalNamespace);
        copy->ns = namespaceOf(v);
        copy->flags &= ~(Multiname::kRuntimeNamespace | Multiname::kNamespaceSet);
        copy->flags |= Multiname::kQualified;
        --p;
    }
    return p;
}

Traits* lookupCoercionType(uint32_t multinameIndex, AbcPool* pool, Toplevel* toplevel) {
    return pool->resolveTypeName(multinameIndex, toplevel);
}

// ---------------------------------------------------------------------------
// Entry

namespace {

// The first call of a byte-code method: verifies it and decodes it.
[[gnu::noinline]] InterpretedCode* prepareFirstCall(MethodEnv* env) {
    MethodInfo* m = env->method();
    Toplevel* tl = env->toplevel();
    if (!(m->flags() & kMethodVerified))
        verifyMethod(m, tl, env->abcEnv(), nullptr);
    if (InterpretedCode* code = m->interpretedCode())
        return code;
    return makeInterpretedCode(m, tl, env->core());
}

[[gnu::noinline]] void fillInitialSlots(Traits* t, Toplevel* tl, ScriptObject* self) {
    t->forEachSlotInitialValue(tl, [self](ScriptValue v, uint32_t slot, Traits*) { self->setSlotValue(slot, v); });
}

// An initializer gives the slots of its Traits their declared values before
// its code runs (a new object's memory holds zeros, so Traits whose values
// are all zeros need nothing: the test stays inline).
[[gnu::always_inline]] inline void initializeSlots(InterpretedCode* code, Toplevel* tl, ScriptValue receiver) {
    Traits* t = code->initializedTraits();
    if (t && isObjectValue(receiver) && !(t->flags() & kTraitsZeroInitialSlots)) [[unlikely]]
        fillInitialSlots(t, tl, objectOf(receiver));
}

}  // namespace

namespace {

// Whether coercing v to t (not null) leaves it as it is, by t's quick test
// first: false only means that the coercion must run.
[[gnu::always_inline]] inline bool keptByCheck(InterpretedCode::ValueCheck check, ScriptValue v, Traits* t) {
    using Check = InterpretedCode::ValueCheck;
    switch (check) {
    case Check::Int:
        if (isIntegerValue(v) && uint64_t(integerPayload(v) - INT32_MIN) <= UINT32_MAX)
            return true;
        break;
    case Check::Number:
        if (isNumberValue(v))
            return true;
        break;
    case Check::ExactClass:
        if (v == kNullObject || (isObjectValue(v) && objectOf(v)->dispatchTable()->traits() == t))
            return true;
        break;
    default: break;
    }
    return keptByCoercion(v, t);
}

// An object of a frame made only on the paths that need one, destroyed
// with the frame (an empty std::optional would clear its storage at every
// frame's start).
template <typename T>
class DeferredObject {
public:
    DeferredObject() = default;
    DeferredObject(const DeferredObject&) = delete;
    DeferredObject& operator=(const DeferredObject&) = delete;
    ~DeferredObject() {
        if (object_)
            object_->~T();
    }
    template <typename... Args>
    T* make(Args&&... args) {
        object_ = new (storage_) T(std::forward<Args>(args)...);
        return object_;
    }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
    T* object_ = nullptr;
};

// code: the method's decoded code, or null when the caller has not made
// sure of it. numbers: when given, the two arguments of a (Number,
// Number):Number method, which take the place of argv[1] and argv[2];
// numberOut then receives a number the method returns (see
// LoopState::numberOut).
ScriptValue interpretFrame(MethodEnv* env, InterpretedCode* code, int32_t argc, ScriptValue* argv,
                           const double* numbers = nullptr, double* numberOut = nullptr);

// The stack check and interrupt poll of a call, inline: one compare of the
// frame's address with the chain's entry limit, which is the stack limit
// unless an interrupt waits or a debugger or sampler keeps call stacks
// (then the core's check sorts them out, as for compiled entries).
[[gnu::always_inline]] inline void checkEntry(MethodEnv* env) {
    FrameChain* chain = env->frameChain();
    uintptr_t limit = __atomic_load_n(&chain->entryLimit, __ATOMIC_RELAXED);
    if (reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit) [[unlikely]]
        chain->core->entryLimitHit(env->frameEnvironment());
}

// The frame's link on the core's chain, made current and unlinked inline.
class InterpretedFrameLink : public FrameLink {
public:
    [[gnu::always_inline]] InterpretedFrameLink(FrameChain* chain, FrameEnvironment* env)
        : FrameLink(chain->top, env), chain_(chain) {
        chain->top = this;
    }
    [[gnu::always_inline]] ~InterpretedFrameLink() {
        // A catch may already have cut the chain below this link.
        if (chain_->top == this)
            chain_->top = previous();
    }

private:
    FrameChain* chain_;
};

// Whether a call of m may run without a frame where its code allows:
// nobody traces or keeps call stacks, and no rest array or arguments
// object is made.
inline bool mayRunWithoutFrame(ExecCore* core, MethodInfo* m) {
    return !core->verboseSwitches() && !core->callStackWanted() &&
           !(m->flags() & (kMethodNeedsRest | kMethodNeedsArguments));
}

// The result of a body that ends in returnvoid: undefined as the declared
// result type makes it.
inline ScriptValue voidResult(MethodShape* shape, Toplevel* tl) {
    ScriptValue v = kUndefinedValue;
    if (Traits* t = shape->returnType)
        if (!keptByCoercion(v, t))
            v = coerceToType(tl, v, t);
    return v;
}

// The room below the frame that a constructor run without a frame keeps
// from the stack limit: the depth its own frame and its base constructor's
// would take, so that neither could have hit the limit.
constexpr uintptr_t kFieldStoreStackMargin = 16 * 1024;

// ToInt32 of a number word (an integer's low 32 bits, a double's
// truncation): what an int or uint slot keeps of it (a uint slot the same
// bits as ToUint32).
inline int32_t slotInt32Of(ScriptValue v) { return isIntegerValue(v) ? low32(v) : aotDoubleToInt32(numberOf(v)); }

// Whether storing v into the slot a setproperty site found for the
// receiver (its table's) takes no conversion that could run script code
// or throw: the value is stored as it is, or a number as its slotInt32Of.
inline bool storedAsItIs(const CompiledSite& site, ScriptObject* receiver, ScriptValue v) {
    switch (site.tag) {
    case kSlotValue: return true;
    case kSlotNumber:
    case kSlotInt:
    case kSlotUint: return isNumberValue(v);
    case kSlotBoolean: return isBooleanValue(v);
    case kSlotString: return isStringValue(v) || isNullOrUndefined(v);
    case kSlotNamespace: return isNamespaceValue(v) || isNullOrUndefined(v);
    case kSlotObject: {
        if (isNullOrUndefined(v))
            return true;
        Traits* type = receiver->dispatchTable()->traits()->bindings()->slot(site.slot).type;
        return isObjectValue(v) && (!type || objectOf(v)->dispatchTable()->traits() == type);
    }
    default: return false;
    }
}

// A constructor that only stores parameters (InterpretedCode::fieldStores),
// run without a frame where nothing it does could throw, run script code or
// be seen by anyone: the new object is exactly of the class, the base class
// has no constructor or one that only returns, no interrupt waits and the
// stack is far from its limit, and every store's site holds the object's
// table and takes its value as it is. Then it does what its code would: the
// class's slot values, the base constructor's, and the stores, in order.
// False: nothing was done, and the frame runs.
bool storeFieldsWithoutFrame(MethodEnv* env, InterpretedCode* code, uint32_t passed, ScriptValue* argv) {
    ScriptValue receiver = argv[0];
    if (!isObjectValue(receiver))
        return false;
    uintptr_t limit = __atomic_load_n(&env->frameChain()->entryLimit, __ATOMIC_RELAXED);
    uintptr_t here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    if (here < limit || here - limit < kFieldStoreStackMargin)
        return false;
    DispatchTable* table = env->scope()->dispatchTable();
    if (Traits* t = table->traits(); t && !keptByCoercion(receiver, t))
        return false;
    MethodEnv* baseEnv = table->base() ? table->base()->initEnv() : nullptr;
    InterpretedCode* baseCode = nullptr;
    if (baseEnv) {
        MethodInfo* bm = baseEnv->method();
        baseCode = bm->interpretedCode();
        if (baseEnv->entry() != &interpretedEntry || !(bm->flags() & kMethodVerified) || !baseCode ||
            !baseCode->returnsAtOnce() || !mayRunWithoutFrame(env->core(), bm))
            return false;
        MethodShape* bs = bm->shape();
        if (!bs || bs->paramCount != bs->optionalCount || bs->returnType)
            return false;
    }
    ScriptObject* object = objectOf(receiver);
    const InterpretedCode::FieldStore* stores = code->fieldStores();
    uint32_t count = code->fieldStoreCount();
    for (uint32_t i = 0; i < count; ++i) {
        const CompiledSite& site = *code->site(stores[i].site);
        if (stores[i].reg > passed || !aotSiteHit(site, receiver) || !storedAsItIs(site, object, argv[stores[i].reg]))
            return false;
    }
    Toplevel* tl = env->toplevel();
    if (code->initializedTraits())
        initializeSlots(code, tl, receiver);
    if (baseCode && baseCode->initializedTraits())
        initializeSlots(baseCode, baseEnv->toplevel(), receiver);
    // As the loop's setproperty stores through a site that holds the
    // receiver's table.
    for (uint32_t i = 0; i < count; ++i) {
        const CompiledSite& site = *code->site(stores[i].site);
        ScriptValue v = argv[stores[i].reg];
        if (site.tag == kSlotNumber)
            aotSiteWrite(site, receiver, numberOf(v));
        else if (site.tag == kSlotInt || site.tag == kSlotUint)
            aotSiteWrite(site, receiver, slotInt32Of(v));
        else if (site.tag == kSlotObject)
            aotSiteWriteObject(nullptr, site, receiver, v);
        else
            object->setSlotValue(site.slot, v);
    }
    return true;
}

// The coercions of the n arguments passed, each after its parameter's
// quick test (the tests were made from this shape's types).
inline void coerceCheckedArguments(InterpretedCode* code, MethodShape* shape, Toplevel* tl, uint32_t n,
                                   ScriptValue* argv) {
    for (uint32_t i = 1; i <= n; ++i) {
        InterpretedCode::ValueCheck check = code->parameterCheck(i);
        if (check == InterpretedCode::ValueCheck::Any)
            continue;
        Traits* t = shape->paramType(i);
        if (!keptByCheck(check, argv[i], t))
            argv[i] = coerceToType(tl, argv[i], t);
    }
}

}  // namespace

ScriptValue interpretedEntry(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodInfo*) {
    MethodInfo* m = env->method();
    // Decoded code exists only for a verified method with its layout.
    InterpretedCode* code = m->interpretedCode();
    if (!code) [[unlikely]]
        code = prepareFirstCall(env);
    const InterpretedCode::FrameLayout& layout = code->layout();
    if (uint32_t(argc) - layout.requiredArgs > layout.extraArgRange) [[unlikely]]
        env->argumentCountError(argc);
    Toplevel* tl = env->toplevel();
    MethodShape* shape = layout.shape;
    uint32_t params = layout.params;
    uint32_t n = uint32_t(argc) < params ? uint32_t(argc) : params;
    if (code->hasParameterChecks()) {
        if (!code->parametersUntyped())
            coerceCheckedArguments(code, shape, tl, n, argv);
    } else {
        for (uint32_t i = 1; i <= n; ++i)
            if (Traits* t = shape->paramType(i))
                if (!keptByCoercion(argv[i], t))
                    argv[i] = coerceToType(tl, argv[i], t);
    }
    if (code->returnsAtOnce() && !isNullOrUndefined(argv[0]) && mayRunWithoutFrame(env->core(), m)) {
        // What running the code would do: the call's interrupt and stack
        // check, the initializer's slot values, and the return.
        checkEntry(env);
        if (code->initializedTraits())
            initializeSlots(code, tl, argv[0]);
        return voidResult(shape, tl);
    }
    if (code->fieldStoreCount() && mayRunWithoutFrame(env->core(), m) && storeFieldsWithoutFrame(env, code, n, argv))
        return voidResult(shape, tl);
    return interpretFrame(env, code, argc, argv);
}

namespace {

// NumberPairCall's body for a byte-code method: the two numbers go into the
// frame as its own numbers would (no collected box), and a number returned
// comes back as it is. The method was verified when the call was prepared;
// its parameters and result are declared Number, so the invocation entry's
// coercions would change nothing.
double interpretNumberPair(ScriptValue receiver, double a, double b, MethodEnv* env) {
    ScriptValue argv[3] = {receiver, kUndefinedValue, kUndefinedValue};
    const double numbers[2] = {a, b};
    double result = 0;
    ScriptValue r = interpretFrame(env, nullptr, 2, argv, numbers, &result);
    // Every other return was coerced to Number: an int or a double word.
    return r == kUndefinedValue ? result : numberOf(r);
}

}  // namespace

double (*interpretedNumberPairBody(MethodEnv* env))(ScriptValue, double, double, MethodEnv*) {
    MethodInfo* m = env->method();
    // Where the first call would verify it: before its arguments convert.
    if (!(m->flags() & kMethodVerified))
        verifyMethod(m, env->toplevel(), env->abcEnv(), nullptr);
    return &interpretNumberPair;
}

namespace {

// The uncommon parts of a frame's making, out of line so that the common
// path keeps its values in registers.
[[gnu::noinline, gnu::cold]] void traceEntry(ExecCore* core, MethodInfo* method) {
    core->console().writeCString("interp ");
    core->writeMethod(core->console(), method);
    core->console().writeChar('\n');
}

// The registers of optional parameters not passed (their default values)
// and of the rest array or arguments object.
[[gnu::noinline]] void fillExtraParameters(MethodEnv* env, MethodShape* shape, ScriptValue* registers, int32_t argc,
                                           ScriptValue* argv) {
    MethodInfo* method = env->method();
    uint32_t params = shape->paramCount;
    if ((method->flags() & kMethodHasOptional) && uint32_t(argc) < params) {
        uint32_t firstOptional = params - shape->optionalCount;
        for (uint32_t r = uint32_t(argc) + 1; r <= params; ++r)
            registers[r] = shape->defaultValue(r - firstOptional - 1);
    }
    if (method->flags() & kMethodNeedsRest)
        registers[params + 1] = env->createRest(argv, argc)->toValue();
    else if (method->flags() & kMethodNeedsArguments)
        registers[params + 1] = env->createArguments(argv, argc)->toValue();
}

// The loop run under the method's exception handlers: a caught exception
// that a handler accepts resumes the loop at the handler with the scope
// stack emptied and the exception alone on the operand stack.
[[gnu::noinline]] ScriptValue runCatching(LoopState& s, InterpretedFrameEnvironment* fenv,
                                          CallStackEntry* debuggerEntry) {
    ExecCore* core = s.core;
    for (;;) {
        CatchFrame frame(core);
        frame.catchAction = kCatchByHandlers;
        try {
            return runLoop(s, fenv);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            ScriptException* e = frame.exception();
            const ExceptionHandler* h = findHandler(s, e);
            if (!h)
                core->throwException(e);
            if (debuggerEntry)
                core->setCallStack(debuggerEntry);
            for (int32_t i = 0; i < s.shape->scopeDepth; ++i)
                s.scopeBase[i] = kNullValue;
            s.scopeDepth = 0;
            s.withBase = -1;
            ScopeChain* chain = s.env->scope();
            s.globalScope = chain && chain->count() ? chain->scope(0) : kNullValue;
            s.pc = s.codeStart + h->target;
            s.sp = s.stackBase;
            *s.sp = e->value();
        }
    }
}

// The frame of one interpretation, built in its caller's frame (the
// invocation entry's), so that a call pays for one native frame less. The
// layout decided the frame's sizes with the method's first frame; a frame
// that nobody traces or watches takes it as it is, one that is traced or
// whose words a debugger or sampler reads keeps no numbers of its own.
[[gnu::always_inline]] inline ScriptValue interpretFrame(MethodEnv* env, InterpretedCode* code, int32_t argc,
                                                         ScriptValue* argv, const double* numbers, double* numberOut) {
    ExecCore* core = env->core();
    MethodInfo* method = env->method();
    Toplevel* tl = env->toplevel();
    if (!code) {
        code = method->interpretedCode();
        if (!code) [[unlikely]]
            code = makeInterpretedCode(method, tl, core);
    }
    const InterpretedCode::FrameLayout& layout = code->layout();
    bool trace = core->verboseSwitches() && core->isVerbose(kVerboseInterp, method);
    if (trace) [[unlikely]]
        traceEntry(core, method);
    // What the core asks of the frame: the environment's own (it keeps no
    // state of a call).
    InterpretedFrameEnvironment& fenv = *static_cast<InterpretedFrameEnvironment*>(env->frameEnvironment());
    checkEntry(env);

    size_t bytes = layout.registerBytes;
    size_t nativeBytes = layout.nativeBytes;
    bool frameNumbers = layout.keepsNumbers;
    bool watched = core->callStackWanted();
    if ((trace || watched) && frameNumbers) [[unlikely]] {
        // The register file alone, which fits where it did with its numbers.
        frameNumbers = false;
        nativeBytes /= 2;
    }
    DeferredObject<ScratchScope> scratch;
    ScriptValue* registers;
    if (nativeBytes)
        registers = static_cast<ScriptValue*>(__builtin_alloca(nativeBytes));
    else
        registers = static_cast<ScriptValue*>(scratch.make(core->gc(), bytes)->memory());
    size_t boxBytes = frameNumbers ? bytes : 0;

    InterpretedFrameLink link(env->frameChain(), &fenv);

    uint32_t params = layout.params;
    uint32_t passed = uint32_t(argc) < params ? uint32_t(argc) : params;
    for (uint32_t i = 0; i <= passed; ++i)
        registers[i] = argv[i];
    for (int32_t r = int32_t(params) + 1; r < layout.localCount; ++r)
        registers[r] = kUndefinedValue;
    if (layout.extraParameters) [[unlikely]]
        fillExtraParameters(env, layout.shape, registers, argc, argv);

    if (code->initializedTraits())
        initializeSlots(code, tl, argv[0]);

    LoopState s;
    s.env = env;
    s.core = core;
    s.toplevel = tl;
    s.pool = method->pool();
    s.shape = layout.shape;
    s.link = &link;
    s.code = code;
    s.codeStart = code->codeStart();
    s.sites = {env, code->siteTable()};
    s.site = nullptr;
    s.boxBase = reinterpret_cast<const char*>(registers) + bytes;
    s.boxBytes = boxBytes;
    s.boxDelta = ptrdiff_t(bytes);
    s.registers = registers;
    s.scopeBase = registers + layout.localCount;
    s.stackBase = s.scopeBase + layout.scopeDepth;
    // Both fills are a few words: plain stores, not a library call.
    for (int32_t i = 0; i < layout.scopeDepth; ++i) {
        s.scopeBase[i] = kNullValue;
        __asm__ volatile("" ::: "memory");
    }
    for (int32_t i = 0; i < layout.maxStack; ++i)
        s.stackBase[i] = kUndefinedValue;
    s.sp = s.stackBase - 1;
    s.pc = s.codeStart;
    s.scopeDepth = 0;
    s.withBase = -1;
    ScopeChain* chain = env->scope();
    s.globalScope = chain && chain->count() ? chain->scope(0) : kNullValue;
    s.savedPc = 0;
    s.floatPool = code->poolHasFloats();
    s.trace = trace;
    s.numberOut = numberOut;
    // `getlocal0; pushscope` done here: on a receiver that is not null or
    // undefined they cannot throw, and while nobody traces or keeps call
    // stacks nobody sees them run. The state is the one they leave (the
    // position of the push kept as the last one that could throw).
    if (layout.pushesReceiver && frameNumbers && !isNullOrUndefined(registers[0])) {
        const PredecodedInstruction* first = code->firstEntry();
        ScriptValue receiver = registers[0];
        if (s.globalScope < 5)
            s.globalScope = receiver;
        s.scopeBase[0] = receiver;
        s.scopeDepth = 1;
        s.savedPc = intptr_t(first[0].next);
        s.pc = s.codeStart + first[1].next;
    }
    if (numbers) {
        registers[1] = frameNumberAt(s, &registers[1], numbers[0]);
        registers[2] = frameNumberAt(s, &registers[2], numbers[1]);
    }

    // Made only while a debugger or the sampler wants call-stack entries.
    DeferredObject<CallStackEntry> debugger;
    CallStackEntry* debuggerEntry = nullptr;
    if (watched) [[unlikely]] {
        debuggerEntry = debugger.make(core, &fenv, method, registers, nullptr, &s.savedPc);
        env->noteCall();
    }
    auto leave = [&](ScriptValue result) {
        if (debuggerEntry)
            env->endCall(debuggerEntry);
        return result;
    };

    // A method without handlers (the verifier gives every method a table,
    // most of them empty) lets a throw pass to its caller's frame.
    if (!layout.catches)
        return leave(runLoop(s, &fenv));
    return leave(runCatching(s, &fenv, debuggerEntry));
}

}  // namespace

// ---------------------------------------------------------------------------
// The dispatch loop

namespace {

[[gnu::noinline]] void traceExit(LoopState& s) {
    s.core->console().writeCString("exit ");
    s.core->writeMethod(s.core->console(), s.env->method());
    s.core->console().writeChar('\n');
}

inline ScriptValue doReturn(LoopState& s, ScriptValue v, const uint8_t* pc) {
    s.savedPc = pc - s.codeStart;
    if (Traits* t = s.shape->returnType)
        if (!keptByCheck(s.code->resultCheck(), v, t)) [[unlikely]]
            v = coerceToType(s.toplevel, v, t);
    if (s.trace) [[unlikely]]
        traceExit(s);
    return v;
}

// Loose equality where one side is null or undefined, told without the
// general rule: true against null and undefined, false against any other
// value but XML and XMLList objects (an XML of simple content compares as
// text, a list by its contents), which get the general rule (-1).
inline int nullishEquals(ScriptValue a, ScriptValue b) {
    ScriptValue other = isNullOrUndefined(a) ? b : a;
    if (isNullOrUndefined(other))
        return 1;
    if (!isObjectValue(other))
        return 0;
    uint32_t type = objectOf(other)->traits()->builtinType();
    return type == kBuiltinXML || type == kBuiltinXMLList ? -1 : 0;
}

// The opcodes of the general handlers that only read their operands and
// make a result of another kind (a boolean, an int, a string of type
// names...): numbers of the frame may reach them as they are.
constexpr bool readsOperandsOnly(uint8_t opcode) {
    switch (opcode) {
    case OP_lessthan: case OP_lessequals: case OP_greaterthan: case OP_greaterequals:
    case OP_equals: case OP_strictequals: case OP_not: case OP_typeof:
    case OP_convert_i: case OP_convert_u: case OP_coerce_i: case OP_coerce_u:
    case OP_convert_b: case OP_coerce_b:
    case OP_bitand: case OP_bitor: case OP_bitxor: case OP_bitnot:
    case OP_lshift: case OP_rshift: case OP_urshift:
    case OP_add_i: case OP_subtract_i: case OP_multiply_i: case OP_negate_i:
    case OP_increment_i: case OP_decrement_i: case OP_istype: case OP_istypelate:
        return true;
    default:
        return false;
    }
}

struct OperandUse {
    bool readOnly[256];
};
constexpr OperandUse makeOperandUse() {
    OperandUse u{};
    for (int i = 0; i < 256; ++i)
        u.readOnly[i] = readsOperandsOnly(uint8_t(i));
    return u;
}
constexpr OperandUse kOperandUse = makeOperandUse();

// Gives every number of the frame on the operand stack a collected box.
void materializeStack(LoopState& s) {
    for (ScriptValue* p = s.stackBase; p <= s.sp; ++p)
        if (isFrameNumber(s, *p))
            *p = boxDouble(s.core->gc(), numberOf(*p));
}

// Gives every number of the frame among the top `operands` words of the
// operand stack (the whole stack for kAllOperands) a collected box.
// sp: the top of the stack.
inline void materializeOperands(LoopState& s, ScriptValue* sp, uint32_t operands) {
    ScriptValue* p = s.stackBase;
    if (operands != PredecodedInstruction::kAllOperands && sp - s.stackBase >= ptrdiff_t(operands))
        p = sp - operands + 1;
    for (; p <= sp; ++p)
        if (isFrameNumber(s, *p))
            *p = boxDouble(s.core->gc(), numberOf(*p));
}

// The value of a slot the site found for this receiver's table; Number
// slots give a number of the frame word `word`.
inline ScriptValue readSiteSlot(LoopState& s, const CompiledSite& site, ScriptValue receiver, ScriptValue* word) {
    const char* p = aotSiteObject(receiver) + site.offset;
    switch (site.tag) {
    case kSlotValue: return *reinterpret_cast<const ScriptValue*>(p);
    case kSlotNumber: return frameNumberAt(s, word, *reinterpret_cast<const double*>(p));
    case kSlotInt: return intToValue(*reinterpret_cast<const int32_t*>(p));
    case kSlotObject: return objectToValue(*reinterpret_cast<void* const*>(p));
    default: return objectOf(receiver)->getSlotValue(site.slot);
    }
}

ScriptValue runLoop(LoopState& s, InterpretedFrameEnvironment* fenv) {
    ExecCore* core = s.core;
    Toplevel* tl = s.toplevel;
    ScriptValue* regs = s.registers;
    const uint8_t* const codeStart = s.codeStart;
    const uint8_t* pc = s.pc;
    // The operand stack's top lives in a register; s.sp has it whenever
    // code outside the loop may read it (the general handlers, tracing).
    ScriptValue* sp = s.sp;

#define SP sp
#define PUSH(v) (*++sp = (v))
#define POP() (*sp--)
#define THROWS() (s.savedPc = pc - codeStart)
// Fetches the entry of the instruction at pc and runs its handler.
#define FETCH_AT_PC()                                                     \
    do {                                                                  \
        decoded = code->fetch(uint32_t(pc - codeStart));                  \
        next = codeStart + decoded->next;                                 \
        goto *handlers[decoded->handler];                                 \
    } while (0)
// A branch keeps pc inside the code (or at its end), where every offset
// has an entry to fetch; the verifier already holds branches to that.
#define GO_TO(target)                                                     \
    do {                                                                  \
        if (uint32_t((target) - codeStart) > code->length()) [[unlikely]] \
            raiseBranchOutside(s, pc);                                    \
        pc = (target);                                                    \
        FETCH_AT_PC();                                                    \
    } while (0)
#define BRANCH_IF(cond)                                                   \
    do {                                                                  \
        if (cond) {                                                       \
            const uint8_t* target = next + int32_t(decoded->ins.operand1);       \
            if (int32_t(decoded->ins.operand1) < 0)                              \
                backwardBranch(s, target, fenv);                          \
            GO_TO(target);                                                \
        }                                                                 \
    } while (0)

    InterpretedCode* code = s.code;
    const uint8_t* next;
    // The entry of the instruction running. At an offset the decoding did
    // not reach, the loop decodes the instruction into undecoded[0], whose
    // follower undecoded[1] sends the next fetch back to the fetch below.
    const PredecodedInstruction* decoded;
    PredecodedInstruction undecoded[2];
    // Threaded dispatch: every handler ends by fetching the next instruction
    // and jumping to its handler itself, so that each handler's jump is
    // predicted from the instructions that follow that handler, rather than
    // every instruction sharing one jump that follows them all. The fetch
    // has no branch of its own, so that the compiler copies it into every
    // handler instead of sharing it.
    static const void* const kHandlers[] = {
        &&general_handler,
#define TUVO_HANDLER_ADDRESS(op) &&op##_handler,
        TUVO_LOOP_OPCODES(TUVO_HANDLER_ADDRESS)
#undef TUVO_HANDLER_ADDRESS
        &&fetch,
        &&object_handler,
    };
    // While tracing, every instruction goes through the fetch below.
    static const void* const kTraceHandlers[] = {
        &&fetch,
#define TUVO_TRACE_ADDRESS(op) &&fetch,
        TUVO_LOOP_OPCODES(TUVO_TRACE_ADDRESS)
#undef TUVO_TRACE_ADDRESS
        &&fetch,
        &&fetch,
    };
    static_assert(std::size(kHandlers) == size_t(kObjectOpHandler) + 1);
    static_assert(std::size(kTraceHandlers) == std::size(kHandlers));
    const void* const* handlers = s.trace ? kTraceHandlers : kHandlers;
// The instruction after this one: decoded entries lie in code order, so a
// decoded instruction's follower is the next entry (the code's undecoded
// entry where the decoding stopped, as the follower's offset has).
#define NEXT()                                                            \
    do {                                                                  \
        pc = next;                                                        \
        ++decoded;                                                        \
        next = codeStart + decoded->next;                                 \
        goto *handlers[decoded->handler];                                 \
    } while (0)

    if (uint32_t(pc - codeStart) > code->length())
        raiseBranchOutside(s, pc);
    // A call starts at the first entry (the code's undecoded entry when
    // nothing decoded); a caught exception's handler is looked up.
    decoded = pc == codeStart ? code->firstEntry() : code->fetch(uint32_t(pc - codeStart));
    next = codeStart + decoded->next;
    if (decoded->handler != kUndecodedHandler && !s.trace)
        goto *kHandlers[decoded->handler];
fetch:
    // The uncommon fetches: an offset the decoding did not reach as an
    // instruction start, or tracing.
    {
        decoded = code->fetch(uint32_t(pc - codeStart));
        next = codeStart + decoded->next;
        uint8_t handler = decoded->handler;
        if (handler == kUndecodedHandler) {
            next = decodeInstruction(pc, code->codeEnd(), undecoded[0].ins);
            if (!next) {
                THROWS();
                tl->raiseVerifyError(kErrorCorruptAbc);
            }
            handler = kLoopHandlerIndex[undecoded[0].ins.opcode];
            undecoded[0].handler = handler;
            undecoded[0].site = InterpretedCode::kNoSite;
            undecoded[1].handler = kUndecodedHandler;
            undecoded[1].next = 0;
            decoded = &undecoded[0];
        }
        if (s.trace) {
            s.pc = pc;
            s.sp = sp;
            traceState(s, pc, decoded->ins);
        }
        goto *kHandlers[handler];
    }

    {
        // ---- constants and stack ----
        OP_nop_handler:
        OP_label_handler:
        OP_bkpt_handler:
        OP_timestamp_handler:
        OP_coerce_a_handler:
        OP_debug_handler:
        OP_bkptline_handler:
            NEXT();
        OP_pushnull_handler: PUSH(kNullObject); NEXT();
        OP_pushundefined_handler: PUSH(kUndefinedValue); NEXT();
        OP_pushtrue_handler: PUSH(kTrueValue); NEXT();
        OP_pushfalse_handler: PUSH(kFalseValue); NEXT();
        OP_pushnan_handler: PUSH(s.pool->doubleAt(0)); NEXT();
        OP_pushbyte_handler: PUSH(intToValue(int8_t(decoded->ins.imm8))); NEXT();
        OP_pushshort_handler: PUSH(intToValue(int16_t(uint16_t(decoded->ins.operand1)))); NEXT();
        OP_pushint_handler: PUSH(intToValue(s.pool->ints[decoded->ins.operand1])); NEXT();
        OP_pushuint_handler:
            ++SP;
            *SP = frameNumberAt(s, SP, double(s.pool->uints[decoded->ins.operand1]));
            NEXT();
        OP_pushdouble_handler: PUSH(s.pool->doubleAt(decoded->ins.operand1)); NEXT();
        OP_pushfloat_handler: PUSH(s.pool->floatAt(decoded->ins.operand1)); NEXT();
        OP_pushstring_handler: {
            // The decoded code keeps each constant once made; an offset the
            // decoding did not reach (no index) asks the pool each time.
            uint32_t i = decoded->site;
            String* text = i != InterpretedCode::kNoSite ? code->constantString(i) : nullptr;
            if (!text) [[unlikely]]
                text = i != InterpretedCode::kNoSite ? code->makeConstantString(i, s.pool, decoded->ins.operand1)
                                                     : s.pool->stringAt(decoded->ins.operand1);
            PUSH(stringToValue(text));
            NEXT();
        }
        OP_pushnamespace_handler: PUSH(namespaceToValue(s.pool->namespaceAt(decoded->ins.operand1))); NEXT();
        OP_pop_handler: --SP; NEXT();
        OP_dup_handler: SP[1] = rehomed(s, SP + 1, SP[0]); ++SP; NEXT();
        OP_swap_handler: {
            ScriptValue top = SP[0], below = SP[-1];
            SP[0] = rehomed(s, SP, below);
            SP[-1] = rehomed(s, SP - 1, top);
            NEXT();
        }

        // ---- registers ----
        OP_getlocal_handler: ++SP; *SP = rehomed(s, SP, regs[decoded->ins.operand1]); NEXT();
        OP_setlocal_handler: regs[decoded->ins.operand1] = rehomed(s, &regs[decoded->ins.operand1], *SP); --SP; NEXT();
        OP_getlocal0_handler: OP_getlocal1_handler: OP_getlocal2_handler: OP_getlocal3_handler:
            ++SP;
            *SP = rehomed(s, SP, regs[decoded->ins.opcode - OP_getlocal0]);
            NEXT();
        OP_setlocal0_handler: OP_setlocal1_handler: OP_setlocal2_handler: OP_setlocal3_handler: {
            ScriptValue* r = &regs[decoded->ins.opcode - OP_setlocal0];
            *r = rehomed(s, r, *SP);
            --SP;
            NEXT();
        }
        OP_kill_handler: regs[decoded->ins.operand1] = kUndefinedValue; NEXT();

        // ---- numbers (the general cases go to executeValueOp) ----
        OP_add_handler:
        OP_subtract_handler:
        OP_multiply_handler:
        OP_divide_handler:
        OP_modulo_handler: {
            ScriptValue b = SP[0], a = SP[-1];
            if (!isNumberValue(a) || !isNumberValue(b)) {
                // Text joined with text or an int (building keys and
                // lines): the join itself, without the general handlers'
                // dispatch.
                if (decoded->ins.opcode == OP_add && isStringValue(a) && (isStringValue(b) || isIntegerValue(b))) {
                    THROWS();
                    s.pc = pc;
                    s.sp = SP;
                    ScriptValue r = addValues(core, a, b);
                    --SP;
                    *SP = r;
                    NEXT();
                }
                goto general_handler;
            }
            if (isIntegerValue(a) && isIntegerValue(b)) {
                uint8_t op = decoded->ins.opcode;
                if (op <= OP_subtract) {
                    int64_t r = op == OP_add ? integerPayload(a) + integerPayload(b) : integerPayload(a) - integerPayload(b);
                    if (!fitsIntegerPayload(r))
                        goto general_handler;
                    --SP;
                    *SP = integerToValue(r);
                    NEXT();
                }
                // A product of integers that a double holds exactly (below
                // 2^53 in magnitude), but for -0 (a zero with a negative
                // factor), which only a double is.
                if (op == OP_multiply) {
                    int64_t x = integerPayload(a), y = integerPayload(b), r;
                    if (!__builtin_mul_overflow(x, y, &r) && fitsIntegerPayload(r) && (r != 0 || (x >= 0 && y >= 0))) {
                        --SP;
                        *SP = integerToValue(r);
                        NEXT();
                    }
                }
                // A remainder of ints: the dividend's sign, so a zero from
                // a negative dividend is -0 (a double).
                if (op == OP_modulo && integerPayload(b) != 0) {
                    int64_t x = integerPayload(a), r = x % integerPayload(b);
                    --SP;
                    *SP = r == 0 && x < 0 ? frameNumberAt(s, SP, -0.0) : integerToValue(r);
                    NEXT();
                }
            }
            double x = numberOf(a), y = numberOf(b), r;
            switch (decoded->ins.opcode) {
            case OP_add: r = x + y; break;
            case OP_subtract: r = x - y; break;
            case OP_multiply: r = x * y; break;
            case OP_divide: r = x / y; break;
            default: r = numberModulo(x, y); break;
            }
            --SP;
            *SP = frameNumberAt(s, SP, r);
            NEXT();
        }
        OP_negate_handler: {
            ScriptValue v = *SP;
            if (!isNumberValue(v) || (isIntegerValue(v) && integerPayload(v) != 0 && integerPayload(v) != kMinIntegerPayload))
                goto general_handler;
            *SP = frameNumberAt(s, SP, -numberOf(v));
            NEXT();
        }
        OP_increment_handler:
        OP_decrement_handler: {
            int32_t delta = decoded->ins.opcode == OP_increment ? 1 : -1;
            if (isIntegerValue(*SP) && fitsIntegerPayload(integerPayload(*SP) + delta)) {
                *SP = integerToValue(integerPayload(*SP) + delta);
                NEXT();
            }
            if (!isDoubleValue(*SP))
                goto general_handler;
            *SP = frameNumberAt(s, SP, numberOf(*SP) + delta);
            NEXT();
        }
        OP_inclocal_handler:
        OP_declocal_handler: {
            ScriptValue* r = &regs[decoded->ins.operand1];
            int32_t delta = decoded->ins.opcode == OP_inclocal ? 1 : -1;
            if (isIntegerValue(*r) && fitsIntegerPayload(integerPayload(*r) + delta)) {
                *r = integerToValue(integerPayload(*r) + delta);
                NEXT();
            }
            if (!isDoubleValue(*r))
                goto general_handler;
            *r = frameNumberAt(s, r, numberOf(*r) + delta);
            NEXT();
        }
        // Conversions of a value already of the type (a String to String,
        // an int word of the range to int or uint) leave it as it is; the
        // others take the general handlers.
        OP_convert_s_handler:
        OP_coerce_s_handler:
            if (isStringValue(*SP))
                NEXT();
            goto general_handler;
        OP_convert_i_handler:
        OP_coerce_i_handler:
            if (isIntegerValue(*SP) && uint64_t(integerPayload(*SP) - INT32_MIN) <= UINT32_MAX)
                NEXT();
            goto general_handler;
        OP_convert_u_handler:
        OP_coerce_u_handler:
            if (isIntegerValue(*SP) && uint64_t(integerPayload(*SP)) <= UINT32_MAX)
                NEXT();
            goto general_handler;
        OP_convert_d_handler:
        OP_coerce_d_handler:
            if (!isNumberValue(*SP))
                goto general_handler;
            NEXT();

        OP_coerce_handler:
            if (decoded->site != InterpretedCode::kNoSite) {
                CompiledSite* site = code->site(decoded->site);
                if (!aotSiteHit(*site, *SP)) {
                    THROWS();
                    *SP = siteCoerce(s.sites, s.pool, materialized(s, *SP), decoded->ins.operand1, site);
                }
                NEXT();
            }
            goto general_handler;

        // ---- slots found by the instruction's inline cache ----
        OP_getproperty_handler:
            if (decoded->site != InterpretedCode::kNoSite) {
                const CompiledSite& site = *code->site(decoded->site);
                if (aotSiteHit(site, *SP)) {
                    *SP = readSiteSlot(s, site, *SP, SP);
                    NEXT();
                }
            }
            goto general_handler;
        OP_setproperty_handler:
            if (decoded->site != InterpretedCode::kNoSite) {
                const CompiledSite& site = *code->site(decoded->site);
                ScriptValue object = SP[-1], value = SP[0];
                if (aotSiteHit(site, object)) {
                    // Numeric slots take a number as it is (an int or uint
                    // slot its ToInt32, a number of the frame included,
                    // which needs no box), object slots an object of their
                    // type or null through the barrier compiled code stores
                    // with; the rest go through the object's slot store.
                    if (site.tag == kSlotNumber && isNumberValue(value)) {
                        aotSiteWrite(site, object, numberOf(value));
                    } else if ((site.tag == kSlotInt || site.tag == kSlotUint) && isNumberValue(value)) {
                        aotSiteWrite(site, object, slotInt32Of(value));
                    } else if (site.tag == kSlotObject && storedAsItIs(site, objectOf(object), value)) {
                        aotSiteWriteObject(nullptr, site, object, value);
                    } else {
                        THROWS();
                        objectOf(object)->setSlotValue(site.slot, materialized(s, value));
                    }
                    SP -= 2;
                    NEXT();
                }
            }
            goto general_handler;

        // ---- scope lookups and calls that their inline caches serve ----
        OP_findproperty_handler:
        OP_findpropstrict_handler:
            if (decoded->site != InterpretedCode::kNoSite) {
                ScriptValue found;
                if (findSiteHit(s, code->site(decoded->site), findSiteKey(s), &found)) {
                    PUSH(found);
                    NEXT();
                }
            }
            goto object_handler;
        OP_getlex_handler:
            // The read's entry first, then the find's.
            if (decoded->site != InterpretedCode::kNoSite) {
                const CompiledSite& get = *code->site(decoded->site);
                ScriptValue found;
                if (findSiteHit(s, code->site(decoded->site + 1), findSiteKey(s), &found) && aotSiteHit(get, found)) {
                    ++SP;
                    *SP = readSiteSlot(s, get, found, SP);
                    NEXT();
                }
            }
            goto object_handler;
        OP_callproperty_handler:
        OP_callpropvoid_handler:
            // A method of the receiver's table, or of String's for a String
            // from this caller: called through its environment, as the
            // site's late path does. A String native with typed entries for
            // this count is called as its entries call it (the site's body
            // says so, looked for once per filling as compiled sites do).
            if (decoded->site != InterpretedCode::kNoSite) {
                CompiledSite& site = *code->site(decoded->site);
                int32_t argc = int32_t(decoded->ins.operand2);
                ScriptValue* receiver = SP - argc;
                MethodEnv* callee = nullptr;
                bool typed = false;
                if (isObjectValue(*receiver)) {
                    if (objectOf(*receiver)->dispatchTable() == site.lateTable)
                        callee = site.env;
                } else if (const DispatchTable* strings = siteStringTable(&site, *receiver, s.env)) {
                    callee = strings->methodEnv(site.slot);
                    if (!site.offset) {
                        site.body = typedNativeEntry(tl, callee, argc, nullptr);
                        site.offset = 1;
                    }
                    typed = site.body != 0;
                }
                if (callee) {
                    THROWS();
                    s.pc = pc;
                    if (s.boxBytes)
                        materializeOperands(s, SP, decoded->operands);
                    ScriptValue result = typed ? callTypedNative(callee, argc, receiver) : callee->invoke(argc, receiver);
                    if (decoded->ins.opcode == OP_callpropvoid) {
                        SP = receiver - 1;
                    } else {
                        *receiver = result;
                        SP = receiver;
                    }
                    NEXT();
                }
            }
            goto object_handler;

        OP_constructprop_handler:
            // A plain class that the site found in a slot of the receiver:
            // a new instance and its initializer's environment called on
            // it, as the class's construction does.
            if (decoded->site != InterpretedCode::kNoSite) {
                CompiledSite* site = code->site(decoded->site);
                int32_t argc = int32_t(decoded->ins.operand2);
                ScriptValue* slice = SP - argc;
                THROWS();
                s.pc = pc;
                MethodEnv* init = nullptr;
                ScriptValue made = 0;
                if (siteHoldsClass(site, *slice)) {
                    init = site->env;
                    made = aotCreateInstanceOf(site->table);
                } else {
                    made = siteNewInstance(s.sites, slice, site, &init);
                }
                if (made) {
                    if (s.boxBytes)
                        materializeOperands(s, SP, decoded->operands);
                    *slice = made;
                    init->invoke(argc, slice);
                    *slice = made;
                    SP = slice;
                    NEXT();
                }
            }
            goto object_handler;

        // ---- scopes ----
        OP_pushscope_handler:
        OP_pushwith_handler: {
            THROWS();
            ScriptValue v = materialized(s, POP());
            nullCheck(tl, v);
            if (s.scopeDepth == 0 && s.globalScope < 5)
                s.globalScope = v;
            if (decoded->ins.opcode == OP_pushwith && s.withBase < 0)
                s.withBase = s.scopeDepth;
            s.scopeBase[s.scopeDepth++] = v;
            NEXT();
        }
        OP_popscope_handler: {
            --s.scopeDepth;
            ScopeChain* chain = s.env->scope();
            if (s.scopeDepth == 0 && !(chain && chain->count()))
                s.globalScope = kNullValue;
            s.scopeBase[s.scopeDepth] = kNullValue;
            if (s.withBase >= s.scopeDepth)
                s.withBase = -1;
            NEXT();
        }
        OP_getscopeobject_handler: PUSH(s.scopeBase[decoded->ins.imm8]); NEXT();
        OP_getouterscope_handler: PUSH(s.env->scope()->scope(decoded->ins.operand1)); NEXT();
        OP_getglobalscope_handler: PUSH(s.globalScope); NEXT();

        // ---- branches ----
        OP_jump_handler: BRANCH_IF(true); NEXT();
        OP_iftrue_handler: { ScriptValue v = POP(); BRANCH_IF(truthOf(core, v)); NEXT(); }
        OP_iffalse_handler: { ScriptValue v = POP(); BRANCH_IF(!truthOf(core, v)); NEXT(); }
        OP_ifeq_handler:
        OP_ifne_handler: {
            THROWS();
            ScriptValue b = POP(), a = POP();
            int nullish;
            bool eq;
            if (isIntegerValue(a) && isIntegerValue(b))
                eq = a == b;
            else if ((isNullOrUndefined(a) || isNullOrUndefined(b)) && (nullish = nullishEquals(a, b)) >= 0)
                eq = nullish == 1;
            else
                eq = core->equals(a, b) == kTrueValue;
            BRANCH_IF(decoded->ins.opcode == OP_ifeq ? eq : !eq);
            NEXT();
        }
        OP_ifstricteq_handler:
        OP_ifstrictne_handler: {
            THROWS();
            ScriptValue b = POP(), a = POP();
            bool eq = a == b ? !isDoubleValue(a) || !std::isnan(numberOf(a)) : core->strictEquals(a, b) == kTrueValue;
            BRANCH_IF(decoded->ins.opcode == OP_ifstricteq ? eq : !eq);
            NEXT();
        }
        OP_iflt_handler: { THROWS(); ScriptValue b = POP(), a = POP(); BRANCH_IF(compareLess(s, a, b) == 1); NEXT(); }
        OP_ifle_handler: { THROWS(); ScriptValue b = POP(), a = POP(); BRANCH_IF(compareLess(s, b, a) == 0); NEXT(); }
        OP_ifgt_handler: { THROWS(); ScriptValue b = POP(), a = POP(); BRANCH_IF(compareLess(s, b, a) == 1); NEXT(); }
        OP_ifge_handler: { THROWS(); ScriptValue b = POP(), a = POP(); BRANCH_IF(compareLess(s, a, b) == 0); NEXT(); }
        OP_ifnlt_handler: { THROWS(); ScriptValue b = POP(), a = POP(); BRANCH_IF(compareLess(s, a, b) != 1); NEXT(); }
        OP_ifnle_handler: { THROWS(); ScriptValue b = POP(), a = POP(); BRANCH_IF(compareLess(s, b, a) != 0); NEXT(); }
        OP_ifngt_handler: { THROWS(); ScriptValue b = POP(), a = POP(); BRANCH_IF(compareLess(s, b, a) != 1); NEXT(); }
        OP_ifnge_handler: { THROWS(); ScriptValue b = POP(), a = POP(); BRANCH_IF(compareLess(s, a, b) != 0); NEXT(); }
        OP_lookupswitch_handler: {
            ScriptValue v = POP();
            int32_t index = isIntegerValue(v) ? low32(v) : isDoubleValue(v) ? saturatedInt32(numberOf(v)) : -1;
            uint32_t count = decoded->ins.operand2;
            int32_t offset = int32_t(decoded->ins.operand1);
            if (uint32_t(index) <= count) {
                // Case offsets follow the case count: s24 each.
                const uint8_t* p = pc + 1;
                p += 3;
                readVarU30(p);
                p += 3 * size_t(uint32_t(index));
                uint32_t raw = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
                offset = int32_t(raw << 8) >> 8;
            }
            const uint8_t* target = pc + offset;
            if (offset <= 0)
                backwardBranch(s, target, fenv);
            GO_TO(target);
        }

        // ---- iteration ----
        OP_hasnext_handler: {
            THROWS();
            ScriptValue index = POP();
            ScriptValue object = *SP = materialized(s, *SP);
            *SP = intToValue(enumerationNextIndex(tl, object, indexOperand(index)));
            NEXT();
        }
        OP_nextname_handler:
        OP_nextvalue_handler: {
            THROWS();
            ScriptValue index = POP();
            ScriptValue object = *SP = materialized(s, *SP);
            *SP = enumerationEntry(tl, object, indexOperand(index),
                                   decoded->ins.opcode == OP_nextvalue ? EnumerationPart::Value : EnumerationPart::Name);
            NEXT();
        }
        OP_hasnext2_handler: {
            THROWS();
            ScriptValue object = materialized(s, regs[decoded->ins.operand1]);
            int32_t index = toInt32(core, regs[decoded->ins.operand2]);
            bool more = s.env->hasNext2(&object, &index);
            regs[decoded->ins.operand1] = object;
            regs[decoded->ins.operand2] = intToValue(index);
            PUSH(boolToValue(more));
            NEXT();
        }

        // ---- exceptions, default XML namespace, debugging ----
        OP_throw_handler:
            THROWS();
            core->throwValue(materialized(s, POP()));
        OP_dxns_handler:
            THROWS();
            core->setDefaultXmlNamespace(s.link, s.pool->stringAt(decoded->ins.operand1));
            NEXT();
        OP_dxnslate_handler:
            THROWS();
            core->setDefaultXmlNamespaceValue(s.link, materialized(s, POP()));
            NEXT();
        OP_debugline_handler:
            THROWS();
            if (StackPositionTracker* t = core->positionTracker())
                t->setLine(int32_t(decoded->ins.operand1));
            if (VMDebugger* d = core->vmDebugger())
                d->debugLine(int32_t(decoded->ins.operand1));
            NEXT();
        OP_debugfile_handler:
            THROWS();
            if (StackPositionTracker* t = core->positionTracker())
                t->setFile(s.pool->stringAt(decoded->ins.operand1));
            if (VMDebugger* d = core->vmDebugger())
                d->debugFile(s.pool->stringAt(decoded->ins.operand1));
            NEXT();

        // ---- returns ----
        OP_returnvoid_handler:
            s.pc = pc;
            s.sp = sp;
            if (s.trace)
                traceState(s, pc, decoded->ins);
            return doReturn(s, kUndefinedValue, pc);
        OP_returnvalue_handler:
            s.pc = pc;
            s.sp = sp;
            if (s.trace)
                traceState(s, pc, decoded->ins);
            if (s.numberOut && isNumberValue(*SP)) {
                // A caller that takes the number itself: no box.
                *s.numberOut = numberOf(*SP);
                doReturn(s, intToValue(0), pc);
                return kUndefinedValue;
            }
            return doReturn(s, materialized(s, *SP), pc);

        general_handler:
            s.sp = sp;
            if (s.boxBytes && !kOperandUse.readOnly[decoded->ins.opcode])
                materializeStack(s);
            s.pc = pc;
            s.site = decoded->site != InterpretedCode::kNoSite ? code->site(decoded->site) : nullptr;
            if (!executeValueOp(s, pc, decoded->ins))
                executeObjectOp(s, pc, decoded->ins);
            sp = s.sp;
            NEXT();
        object_handler:
            s.sp = sp;
            // No object operation only reads its operands: every one may
            // keep a value it is given (and sees no other word of the stack).
            if (s.boxBytes)
                materializeOperands(s, sp, decoded->operands);
            s.pc = pc;
            s.site = decoded->site != InterpretedCode::kNoSite ? code->site(decoded->site) : nullptr;
            executeObjectOp(s, pc, decoded->ins);
            sp = s.sp;
            NEXT();
    }
#undef NEXT
#undef FETCH_AT_PC
#undef SP
#undef PUSH
#undef POP
#undef THROWS
#undef BRANCH_IF
#undef GO_TO
}

}  // namespace

}  // namespace tuvo
