/*
 * Gives native code typed access to the request defaults that the script half of the class keeps
 * in its static slots, and supplies two of the initial values. The readers all go through
 * staticSlot, which looks a slot up by name at each call, so they see its present value.
 */
#include "player/net/url/URLRequestDefaultsClass.h"

#include <new>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/UserAgentString.h"
#include "player/security/PlayerSecurityState.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

void* URLRequestDefaultsClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) URLRequestDefaultsClass(t);
}

URLRequestDefaultsClass::URLRequestDefaultsClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createPlainInstance) {
    createPrototype();
}

ScriptValue URLRequestDefaultsClass::staticSlot(const char* name) {
    // The slots are private to the script half; their names are unique in
    // the class, so the name alone finds them.
    Binding b = traits()->bindings()->findBindingByName(core()->internStringLatin1(name));
    // Only variables and constants have a slot to read. A name that is missing or bound to
    // something else, such as a method, gives undefined, which booleanSlot turns into false and
    // numberSlot into NaN.
    if (bindingKind(b) != kBindVar && bindingKind(b) != kBindConst)
        return kUndefinedValue;
    return getSlotValue(bindingIndex(b));
}

bool URLRequestDefaultsClass::booleanSlot(const char* name) { return core()->valueToBoolean(staticSlot(name)); }

double URLRequestDefaultsClass::numberSlot(const char* name) { return core()->valueToNumber(staticSlot(name)); }

String* URLRequestDefaultsClass::userAgent() {
    ScriptValue ua = staticSlot("_userAgent");
    // Any value that is not a string, such as null or undefined, falls back to the default. An
    // empty string still counts as a string and is returned; null comes back only when neither
    // slot holds one.
    if (!isStringValue(ua))
        ua = staticSlot("_defaultUserAgent");
    return isStringValue(ua) ? stringOf(ua) : nullptr;
}

void nativeClass_URLRequestDefaultsClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&URLRequestDefaultsClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(URLRequestDefaultsClass));
    // Instances have no native fields of their own, so the size is that of a plain ScriptObject.
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_URLRequestDefaults_initLoginCredentials(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return objectToValue(player->security().loginCredentials(env->toplevel()));
}

ScriptValue native_URLRequestDefaults_initUA(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    // The temporary text lives until the end of this full expression, long enough for the script
    // string to be made from it.
    return stringToValue(env->core()->newStringFromUTF8CString(buildUserAgentString(player).c_str()));
}

}  // namespace tuvo
