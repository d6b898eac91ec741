// What the natives of zarvel.globalization share: the object base with its
// status word, the class objects that make the objects, the status strings,
// the locale argument of the constructors and the list of available
// locales.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "player/core/locale/ParsedLocale.h"
#include "player/core/locale/ServiceLocale.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"

namespace tuvo {

class MethodEnv;
class PlayerVMCore;
class VectorObject;

// The native object of a globalization class: a script object with the
// status of its last operation.
class GlobalizationObject : public ScriptObject {
public:
    GlobalizationObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    int32_t status = 0;
};

template <class Instance>
void* createGlobalizationInstance(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) Instance(it, c->prototype());
}

// The class object of a globalization class whose instances are Instance.
template <class Instance>
class GlobalizationClass final : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) GlobalizationClass(t);
    }
    explicit GlobalizationClass(DispatchTable* vt) : ClassClosure(vt, &createGlobalizationInstance<Instance>) {
        createPrototype();
    }
};

template <class Instance>
void fillGlobalizationClassEntry(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&GlobalizationClass<Instance>::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(GlobalizationClass<Instance>));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(Instance));
}

// The LastOperationStatus string of a status code ("errorCodeUnknown" for
// a code without one): the player's interned constant.
ScriptValue statusValue(MethodEnv* env, int32_t status);

// The UTF-16 units of a string (up to its end), and a new string of units.
std::u16string unitsOf(String* s);
ScriptValue stringValueOf(MethodEnv* env, const std::u16string& units);
ScriptValue stringValueOf(MethodEnv* env, std::string_view ascii);

// A string argument that must not be null (TypeError 2007 naming it).
String* requiredString(MethodEnv* env, ScriptValue v, const char* name);
// A locale name argument parsed (TypeError 2007 naming it for null).
std::unique_ptr<ParsedLocale> parsedLocaleArgument(MethodEnv* env, ScriptValue v, const char* name);
// TypeError 2007 naming "Constructor Failed".
[[noreturn]] void raiseConstructorFailed(MethodEnv* env);
// ArgumentError 2008 naming what.
[[noreturn]] void raiseNotAccepted(MethodEnv* env, const char* what);
// Whether a string is the interned constant the player holds for index.
bool isPlayerConstant(MethodEnv* env, String* s, uint32_t index);

// A new Vector.<String> of length 0.
VectorObject* newStringVector(MethodEnv* env);
void pushString(MethodEnv* env, VectorObject* vector, ScriptValue s);

// The names of the available locales of a service, as a new
// Vector.<String>.
ScriptValue availableLocaleNamesValue(MethodEnv* env, const char* service);

}  // namespace tuvo
