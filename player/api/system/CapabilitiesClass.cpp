// The native half of Capabilities: the readers of the legacy
// System.capabilities object of the caller's realm, and the touch screen's
// kind. The class is static only.
#include <new>

#include "player/core/CorePlayer.h"
#include "player/core/DeviceFacts.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/security/SecurityContextTable.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

class CapabilitiesClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) CapabilitiesClass(t);
    }
    explicit CapabilitiesClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
        createPrototype();
    }
};

String* textOf(MethodEnv* env, const WideString* s) { return env->core()->newStringUTF16(s->chars(), s->length()); }

// Runs read with the legacy member named by argv[1] of System.capabilities,
// in the caller's realm (undefined when a link of the path is missing).
template <class Read>
ScriptValue readCapability(MethodEnv* env, ScriptValue* argv, Read read) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    SecurityContextScope context(player, scope->callerSecurityContext());
    Raz1Value system, capabilities, value;
    Raz1Object* global = player->raz1()->currentGlobalObject();
    String* name = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    ZarvelString text = name ? ZarvelString::fromRazString(name) : ZarvelString();
    if (!global || !name || !player->raz1()->getMemberByName(global, "System", &system, 0, nullptr) ||
        !system.isObject() ||
        !player->raz1()->getMemberByName(system.object(), "capabilities", &capabilities, 0, nullptr) ||
        !capabilities.isObject() ||
        !player->raz1()->getMemberByName(capabilities.object(), text.c_str(), &value, 0, nullptr))
        value = Raz1Value::undefined();
    return read(value);
}

}  // namespace

void nativeClass_CapabilitiesClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&CapabilitiesClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(CapabilitiesClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_Capabilities_getBooleanCapability(MethodEnv* env, int32_t, ScriptValue* argv) {
    return readCapability(env, argv, [](Raz1Value v) { return boolToValue(v.isBoolean() && v.booleanValue()); });
}

ScriptValue native_Capabilities_getStringCapability(MethodEnv* env, int32_t, ScriptValue* argv) {
    return readCapability(
        env, argv, [&](Raz1Value v) { return v.isString() ? stringToValue(textOf(env, v.string())) : kNullString; });
}

ScriptValue native_Capabilities_getNumberCapability(MethodEnv* env, int32_t, ScriptValue* argv) {
    return readCapability(
        env, argv, [&](Raz1Value v) { return doubleToValue(env->core()->gc(), v.isNumber() ? v.numberValue() : 0); });
}

// The strings of the legacy Array in order; other elements leave no hole.
ScriptValue native_Capabilities_getLanguagesCapability(MethodEnv* env, int32_t, ScriptValue* argv) {
    return readCapability(env, argv, [&](Raz1Value v) {
        if (!v.isObject())
            return kNullObject;
        Raz1Object* list = v.object();
        ArrayObject* out = ArrayClass::of(env->toplevel())->createArray(0);
        int32_t n = list->getLength();
        for (int32_t i = 0; i < n; ++i) {
            Raz1Value element;
            if (list->getElement(i, &element) && element.isString())
                out->push(stringToValue(textOf(env, element.string())));
        }
        return objectToValue(out);
    });
}

ScriptValue native_Capabilities_get_touchscreenType(MethodEnv* env, int32_t, ScriptValue*) {
    int32_t kind = static_cast<PlayerVMCore*>(env->core())->player()->platform().deviceFacts().touchscreenKind;
    const char* name = kind == kTouchscreenFinger ? "finger" : kind == kTouchscreenStylus ? "stylus" : "none";
    return stringToValue(env->core()->newStringLatin1(name));
}

}  // namespace tuvo
