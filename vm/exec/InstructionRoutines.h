// The routines behind the property, call, construct and coercion
// instructions, shared by the interpreter, compiled code and natives. They
// work on values and a Toplevel and raise through its raisers.
#pragma once

#include <cstdint>
#include <cstring>

#include "vm/core/ScriptValue.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

class ScriptObject;

class DispatchTable;
class MethodEnv;
class Multiname;
class Toplevel;
class Traits;

// 0 for a null Traits, attribute or run-time names and incomplete names;
// TypeError 1008 for an ambiguous name.
Binding lookupBinding(Toplevel* toplevel, Traits* t, const Multiname& name);

// argv[0] is the receiver (set by the routine where the rules say so).
ScriptValue callPropertyByBinding(Toplevel* toplevel, ScriptValue receiver, const Multiname& name, int32_t argc,
                                  ScriptValue* argv, DispatchTable* table, Binding b);
// Looks the binding up in the receiver's table first.
ScriptValue callProperty(Toplevel* toplevel, ScriptValue receiver, const Multiname& name, int32_t argc,
                         ScriptValue* argv);
ScriptValue constructPropertyByBinding(Toplevel* toplevel, const Multiname& name, int32_t argc, ScriptValue* argv,
                                       DispatchTable* table);
// TypeError 1006 naming "value" for a value that is no object.
ScriptValue callValue(Toplevel* toplevel, ScriptValue function, int32_t argc, ScriptValue* argv);
ScriptValue constructValue(Toplevel* toplevel, ScriptValue ctor, int32_t argc, ScriptValue* argv);

// Calls into script code made for native code (listeners, callbacks,
// notifications). Each first waits a random part of the core's event
// budget (nothing when it is 0), so the moment a callback runs does not
// give script code a finer clock. argv[0] is the receiver.
// TypeError 1006 naming "value" for a value that is no object.
ScriptValue callAtomWithJitter(Toplevel* toplevel, ScriptValue function, int32_t argc, ScriptValue* argv);
ScriptValue callFunctionWithJitter(ScriptObject* function, int32_t argc, ScriptValue* argv);
// With a null receiver and no arguments.
ScriptValue callFunctionNoArgsWithJitter(ScriptObject* function);

// The code contexts of callable objects (the player finds the security
// context of a callback by them): whether an object is a Function; the
// context of the block a Function's code came from (null for anything
// else); and the context of the block an object's class came from (null
// for null, for Functions, and for catch scopes and activations, whose
// classes are made by the VM).
bool isOriginContextFunction(ScriptObject* object);
void* originContextOfSpecialFunction(ScriptObject* object);
void* originContextOfFunction(ScriptObject* object);

// Domain memory at a raw address inside it (the caller checked the
// bounds), in the processor's byte order (the hosts are little-endian):
// unsigned 8 and 16 bits, 32 bits, a float widened to double, a double;
// stores keep the low bits of the value or narrow it to a float.
inline int32_t domainMemoryLoad8(const uint8_t* p) { return *p; }
inline int32_t domainMemoryLoad16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline int32_t domainMemoryLoad32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline double domainMemoryLoadFloat(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return double(v);
}
inline double domainMemoryLoadDouble(const uint8_t* p) {
    double v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
inline void domainMemoryStore8(uint8_t* p, int32_t v) { *p = uint8_t(v); }
inline void domainMemoryStore16(uint8_t* p, int32_t v) {
    uint16_t low = uint16_t(v);
    std::memcpy(p, &low, sizeof low);
}
inline void domainMemoryStore32(uint8_t* p, int32_t v) { std::memcpy(p, &v, sizeof v); }
inline void domainMemoryStoreFloat(uint8_t* p, double v) {
    float f = float(v);
    std::memcpy(p, &f, sizeof f);
}
inline void domainMemoryStoreDouble(uint8_t* p, double v) { std::memcpy(p, &v, sizeof v); }

// applytype: argv[0] the factory, argc type arguments after it. Only an
// object can apply types: any other value (null and undefined too) raises
// TypeError 1127.
ScriptValue applyTypeOf(Toplevel* toplevel, int32_t argc, ScriptValue* argv);
// getdescendants: an object's descendants operation; any other value
// raises TypeError 1016 naming its type ("null" and "void" for null and
// undefined).
ScriptValue descendantsOf(Toplevel* toplevel, ScriptValue v, const Multiname& name);

ScriptValue coerceToType(Toplevel* toplevel, ScriptValue v, Traits* t);
// A check only: null, undefined and instances of t or its subtypes pass.
void coerceToClass(Toplevel* toplevel, ScriptValue v, Traits* t);
[[noreturn]] void throwCoercionError(Toplevel* toplevel, ScriptValue v, Traits* t);

// The global object that defines multiname `index` of the method's pool,
// through the definition cache of its ABC environment: a filled cell
// answers at once; an empty one is filled by the lookup (which runs the
// defining script first). A failed lookup leaves the cell empty.
ScriptObject* finddefCached(MethodEnv* env, uint32_t index);
// The lookup that fills the cell, always made.
ScriptObject* resolveGlobalDefinition(MethodEnv* env, uint32_t index);

// The most arguments one call may pass: beyond it a call raises Error 1000
// (a size a script controls, not an exhausted heap).
constexpr uint32_t kMaxCallArguments = 1u << 24;

// Calls the method with argv[0] the receiver after checking the argument
// count and coercing the arguments to the declared types; defaults fill
// missing optional arguments. The trampoline of every native handler (the
// handler gets the coerced arguments) until compiled invokers replace it.
ScriptValue invokeNativeGeneric(MethodEnv* env, int32_t argc, ScriptValue* argv);
// The handler of a native method the runtime does not define yet: Error
// 1001 naming the method.
ScriptValue nativeNotImplemented(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
