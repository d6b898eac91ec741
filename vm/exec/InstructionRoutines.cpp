/*
 * Carries out property calls, construction, coercion and native method calls on tagged values.
 * Property routines find a binding in the receiver's traits and act on its kind: a method goes
 * through the dispatch table, a slot or getter yields an object to call or construct, and a name
 * with no binding falls back to a lookup on the object or its prototype. Failures are raised
 * through the Toplevel. In the argument arrays argv[0] is the receiver and argc counts only the
 * values after it, so an array holds argc + 1 values.
 */
#include "vm/exec/InstructionRoutines.h"

#include <optional>

#include "BuiltinClassNumbers.h"
#include "vm/core/EventJitter.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

Binding lookupBinding(Toplevel* toplevel, Traits* t, const Multiname& name) { return toplevel->findBinding(t, name); }

namespace {

[[noreturn]] void notAFunction(Toplevel* toplevel) {
    toplevel->raiseTypeError(kErrorCallOfNonFunction, toplevel->core()->constant(VMCore::kStrValue));
}

// Also serves functions found on a prototype, not just getter results. argv passes through
// untouched, so the callee sees whatever receiver the caller left in argv[0].
ScriptValue callGetterResult(Toplevel* toplevel, ScriptValue f, int32_t argc, ScriptValue* argv) {
    if (!isObjectValue(f))
        notAFunction(toplevel);
    return objectOf(f)->call(argc, argv);
}

// The getter gets an array of its own, so the arguments waiting for the call that follows are not
// disturbed.
ScriptValue callGetter(ScriptValue receiver, DispatchTable* table, Binding b) {
    ScriptValue args[1] = {receiver};
    return table->methodEnv(bindingIndex(b))->invoke(0, args);
}

}  // namespace

// table must be the receiver's dispatch table and b a binding found in that table's traits, as
// callProperty arranges; the binding's index means nothing in another table.
ScriptValue callPropertyByBinding(Toplevel* toplevel, ScriptValue receiver, const Multiname& name, int32_t argc,
                                  ScriptValue* argv, DispatchTable* table, Binding b) {
    switch (bindingKind(b)) {
    case kBindMethod:
        argv[0] = receiver;
        return table->methodEnv(bindingIndex(b))->invoke(argc, argv);
    case kBindVar:
    case kBindConst: {
        // A function held in a slot is called with argv[0] as the caller set it; only the method
        // case above and the prototype case below write the receiver there.
        ScriptObject* f = objectOf(receiver)->getSlotObject(bindingIndex(b));
        if (!f)
            notAFunction(toplevel);
        return f->call(argc, argv);
    }
    case kBindGetter:
    case kBindGetSet:
        // Two calls happen here: the getter runs with no arguments, then its result is called with
        // the script's arguments.
        return callGetterResult(toplevel, callGetter(receiver, table, b), argc, argv);
    case kBindSetter:
        toplevel->raiseReferenceErrorOn(kErrorReadOfWriteOnly, name, table->traits());
    default:
        break;
    }
    // No fixed binding: an object looks the name up itself.
    if (isObjectValue(receiver))
        return objectOf(receiver)->callProperty(name, argc, argv);
    // A primitive has no properties of its own, so the function comes from its prototype, but
    // argv[0] becomes the primitive itself, not the prototype.
    ScriptObject* proto = toplevel->toPrototype(receiver);
    ScriptValue f = proto->getNamedProperty(name);
    argv[0] = receiver;
    return callGetterResult(toplevel, f, argc, argv);
}

ScriptValue callProperty(Toplevel* toplevel, ScriptValue receiver, const Multiname& name, int32_t argc,
                         ScriptValue* argv) {
    DispatchTable* table = toplevel->toDispatchTable(receiver);
    Binding b = toplevel->findBinding(table->traits(), name);
    return callPropertyByBinding(toplevel, receiver, name, argc, argv, table, b);
}

// Unlike callPropertyByBinding, this takes the receiver from argv[0] and finds the binding itself,
// so argv[0] must be set before the call and table must belong to it.
ScriptValue constructPropertyByBinding(Toplevel* toplevel, const Multiname& name, int32_t argc, ScriptValue* argv,
                                       DispatchTable* table) {
    ScriptValue receiver = argv[0];
    Binding b = toplevel->findBinding(table->traits(), name);
    ExecCore* core = toplevel->core();
    switch (bindingKind(b)) {
    case kBindMethod:
        toplevel->raiseTypeError(kErrorMethodNotConstructor,
                                 core->formatMethod(table->methodEnv(bindingIndex(b))->method()));
    case kBindVar:
    case kBindConst: {
        ScriptObject* o = objectOf(receiver)->getSlotObject(bindingIndex(b));
        Traits* cls = core->builtinTraits(kBuiltinClass);
        Traits* fn = core->builtinTraits(kBuiltinFunction);
        // Without the compatibility flag tested below, a slot's object is constructed only if its
        // type derives from Class or Function. A builtin type that is null is left out of the
        // test.
        if (o && ((cls && o->traits()->isSubtypeOf(cls)) || (fn && o->traits()->isSubtypeOf(fn))))
            return o->construct(argc, argv);
        // With the flag set, any non-null object may try its own construct; a null slot then
        // raises a different error from the one that names the property.
        CompatibilityFlags* flags = core->currentCompatibilityFlags();
        if (flags && flags->isSet(1)) {
            if (!o)
                toplevel->raiseTypeError(kErrorConstructOfNonConstructor);
            return o->construct(argc, argv);
        }
        toplevel->raiseTypeError(kErrorNotConstructor, toplevel->text(name));
    }
    case kBindGetter:
    case kBindGetSet: {
        ScriptValue f = callGetter(receiver, table, b);
        if (!isObjectValue(f))
            toplevel->raiseTypeError(kErrorConstructOfNonConstructor);
        return objectOf(f)->construct(argc, argv);
    }
    case kBindSetter:
        toplevel->raiseReferenceErrorOn(kErrorReadOfWriteOnly, name, table->traits());
    default:
        break;
    }
    // For a primitive the prototype also replaces argv[0], where callPropertyByBinding would keep
    // the primitive.
    ScriptObject* o = isObjectValue(receiver) ? objectOf(receiver) : toplevel->toPrototype(receiver);
    if (!isObjectValue(receiver))
        argv[0] = o->toValue();
    ScriptValue f = o->getNamedProperty(name);
    if (!isObjectValue(f))
        toplevel->raiseTypeError(kErrorConstructOfNonConstructor);
    return objectOf(f)->construct(argc, argv);
}

ScriptValue callValue(Toplevel* toplevel, ScriptValue function, int32_t argc, ScriptValue* argv) {
    if (!isObjectValue(function))
        notAFunction(toplevel);
    return objectOf(function)->call(argc, argv);
}

ScriptValue callAtomWithJitter(Toplevel* toplevel, ScriptValue function, int32_t argc, ScriptValue* argv) {
    waitEventJitter(toplevel->core()->eventJitterMicros);
    return callValue(toplevel, function, argc, argv);
}

// function must not be null: its core is read for the wait, before the call.
ScriptValue callFunctionWithJitter(ScriptObject* function, int32_t argc, ScriptValue* argv) {
    waitEventJitter(function->core()->eventJitterMicros);
    return function->call(argc, argv);
}

ScriptValue callFunctionNoArgsWithJitter(ScriptObject* function) {
    // Even a call with argc 0 needs a one-element array, because argv[0] is the receiver.
    ScriptValue receiver[1] = {kNullObject};
    return callFunctionWithJitter(function, 0, receiver);
}

// False for null, and for every object while the core has no Function type.
bool isOriginContextFunction(ScriptObject* object) {
    Traits* function = object ? object->core()->builtinTraits(kBuiltinFunction) : nullptr;
    return function && object->traits()->isSubtypeOf(function);
}

void* originContextOfSpecialFunction(ScriptObject* object) {
    return isOriginContextFunction(object) ? object->codeContext() : nullptr;
}

void* originContextOfFunction(ScriptObject* object) {
    if (!object || isOriginContextFunction(object))
        return nullptr;
    TraitsKind kind = object->traits()->kind();
    if (kind == kTraitsCatch || kind == kTraitsActivation)
        return nullptr;
    // The path runs from the object's table to its initializer's environment, then to the ABC
    // block and its context; a missing initializer or block gives null.
    MethodEnv* init = object->dispatchTable()->initEnv();
    AbcEnvironment* abc = init ? init->abcEnv() : nullptr;
    return abc ? abc->codeContext() : nullptr;
}

ScriptValue constructValue(Toplevel* toplevel, ScriptValue ctor, int32_t argc, ScriptValue* argv) {
    if (!isObjectValue(ctor))
        toplevel->raiseTypeError(kErrorConstructOfNonConstructor);
    return objectOf(ctor)->construct(argc, argv);
}

void throwCoercionError(Toplevel* toplevel, ScriptValue v, Traits* t) {
    toplevel->raiseTypeError(kErrorTypeCoercion, toplevel->text(v), toplevel->text(t));
}

// The result is returned even when it cannot be cached, that is, when there is no cache or index
// lies past its end.
ScriptObject* resolveGlobalDefinition(MethodEnv* env, uint32_t index) {
    AbcEnvironment* abc = env->abcEnv();
    ScriptObject* found = env->findDefinition(abc->pool()->precomputedMultinames()->at(index));
    DefinitionCache* cache = abc->definitionCache();
    if (cache && index < cache->count())
        cache->setCell(index, found);
    return found;
}

// No environment block, no cache, an index out of its range and an empty cell all lead to the full
// lookup.
ScriptObject* finddefCached(MethodEnv* env, uint32_t index) {
    DefinitionCache* cache = env->abcEnv() ? env->abcEnv()->definitionCache() : nullptr;
    if (cache && index < cache->count())
        if (void* cell = cache->cell(index))
            return static_cast<ScriptObject*>(cell);
    return resolveGlobalDefinition(env, index);
}

ScriptValue applyTypeOf(Toplevel* toplevel, int32_t argc, ScriptValue* argv) {
    if (!isObjectValue(argv[0]))
        toplevel->raiseTypeError(kErrorTypeApplicationNotParameterized);
    return objectOf(argv[0])->applyType(argc, argv);
}

ScriptValue descendantsOf(Toplevel* toplevel, ScriptValue v, const Multiname& name) {
    if (isObjectValue(v))
        return objectOf(v)->getDescendants(name);
    ExecCore* core = toplevel->core();
    // undefined must be tested first, since isNullOrUndefined matches it too and would report it
    // as null.
    Traits* t = v == kUndefinedValue   ? core->builtinTraits(kBuiltinVoid)
                : isNullOrUndefined(v) ? core->builtinTraits(kBuiltinNull)
                                       : toplevel->traitsOfValue(v);
    toplevel->raiseTypeError(kErrorDescendantsNotSupported, toplevel->text(t));
}

// A null t means any type and changes nothing. Builtin types convert the value, while other types
// only check it: null and undefined become null, an instance of t or a subtype is returned as it
// is, and the rest raise a type error.
ScriptValue coerceToType(Toplevel* toplevel, ScriptValue v, Traits* t) {
    if (!t)
        return v;
    // The common case of typed code: an instance of exactly the type.
    if (isObjectValue(v) && objectOf(v)->dispatchTable()->traits() == t)
        return v;
    ExecCore* core = toplevel->core();
    switch (t->builtinType()) {
    case kBuiltinBoolean:
        return boolToValue(core->valueToBoolean(v));
    case kBuiltinInt:
        return intToValue(core->valueToInt32(v));
    case kBuiltinUint:
        // The 32 bits are reinterpreted as unsigned: -1 becomes 4294967295.
        return uintToValue(uint32_t(core->valueToInt32(v)));
    case kBuiltinNumber:
        return core->toNumberValue(v);
    case kBuiltinFloat:
        return isFloatValue(v) ? v : floatToValue(core->gc(), core->valueToFloat(v));
    case kBuiltinObject:
        return v == kUndefinedValue ? kNullObject : v;
    case kBuiltinString:
        // Null and undefined become the null string, not the texts "null" and "undefined".
        return isNullOrUndefined(v) ? kNullString : stringToValue(core->valueToString(v));
    case kBuiltinVoid:
        return kUndefinedValue;
    default:
        break;
    }
    if (isNullOrUndefined(v))
        return kNullObject;
    Traits* vt = toplevel->traitsOfValue(v);
    if (isIntegerValue(v) && core->builtinTraits(kBuiltinInt) == t)
        return v;
    if (vt == t || vt->isSubtypeOf(t))
        return v;
    throwCoercionError(toplevel, v, t);
}

// Nothing is converted, so a primitive fails whatever t is: the integer 5 raises even when t is
// int, where coerceToType would accept it.
void coerceToClass(Toplevel* toplevel, ScriptValue v, Traits* t) {
    if (isNullOrUndefined(v))
        return;
    if (isObjectValue(v)) {
        Traits* vt = objectOf(v)->traits();
        if (vt == t || vt->isSubtypeOf(t))
            return;
    }
    throwCoercionError(toplevel, v, t);
}

// Checks the count, builds a second array of coerced arguments and hands that to the handler; the
// caller's argv is only read.
ScriptValue invokeNativeGeneric(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    MethodInfo* m = env->method();
    MethodShape* shape = m->shape();
    // The signature is resolved on the first call, so the shape has to be fetched again
    // afterwards.
    if (!shape) {
        m->resolveSignature(env->toplevel());
        shape = m->shape();
    }
    auto handler = reinterpret_cast<MethodThunk>(m->handler());
    uint32_t params = shape->paramCount;
    // With 3 parameters of which 1 is optional, required is 2: counts 2 and 3 pass, and 4 passes
    // only if one of the three flags is set.
    uint32_t required = params - shape->optionalCount;
    bool extra = (m->flags() & (kMethodNeedsRest | kMethodNeedsArguments | kMethodIgnoresRest)) != 0;
    // The sign is tested first because the cast would turn -1 into 4294967295, which a method that
    // accepts extra arguments would let through.
    if (argc < 0 || uint32_t(argc) < required || (!extra && uint32_t(argc) > params))
        env->argumentCountError(argc);
    Toplevel* tl = env->toplevel();
    // A count that a script made up is refused before anything is sized by
    // it.
    if (uint32_t(argc) > kMaxCallArguments)
        tl->raiseError(kErrorOutOfMemory);
    // The larger of the two counts leaves room both for defaults and for extra arguments: 2 passed
    // to 3 parameters gives 3, and 5 passed gives 5.
    uint32_t total = uint32_t(argc) > params ? uint32_t(argc) : params;
    // Coerced arguments live where the collector scans: a few in this frame
    // on the native stack (as interpreted frames do), more in scratch memory.
    constexpr uint32_t kFrameArguments = 8;
    ScriptValue inFrame[kFrameArguments + 1];
    // Declared outside the block below so that the scratch memory lives until the handler has
    // returned.
    std::optional<ScratchScope> scratch;
    ScriptValue* args = inFrame;
    if (total > kFrameArguments) {
        scratch.emplace(env->core()->gc(), (size_t(total) + 1) * sizeof(ScriptValue));
        args = static_cast<ScriptValue*>(scratch->memory());
    }
    args[0] = argv[0];
    for (uint32_t i = 1; i <= total; ++i) {
        // Defaults are numbered from the first optional parameter: with required 2 and argc 2, i =
        // 3 reads default 3 - 1 - 2 = 0.
        ScriptValue v = i <= uint32_t(argc) ? argv[i] : shape->defaultValue(i - 1 - required);
        // Arguments beyond the declared parameters have no type and pass uncoerced.
        Traits* t = i <= params ? shape->paramType(i) : nullptr;
        args[i] = t && !keptByCoercion(v, t) ? coerceToType(tl, v, t) : v;
    }
    // The handler is told total, not the caller's argc, so it cannot tell a filled-in default from
    // a passed argument by the count.
    return handler(env, int32_t(total), args);
}

ScriptValue nativeNotImplemented(MethodEnv* env, int32_t, ScriptValue*) {
    env->toplevel()->raiseError(kErrorNotImplemented, env->core()->formatMethod(env->method()));
}

}  // namespace tuvo
