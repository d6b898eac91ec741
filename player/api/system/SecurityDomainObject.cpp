/*
 * Script gets at most one SecurityDomain object for each realm, made on demand. The currentDomain
 * getter returns the object the realm has recorded, or else arms the realm and constructs through
 * the class. That leads into the creation step, which uses up the permit and links object and
 * realm in both directions; the destructor undoes the realm's side. Arming must come directly
 * before construction, since create finds the realm again from the caller and is not handed it.
 */
#include "player/api/system/SecurityDomainObject.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

PlayerTopScope* scopeOf(Toplevel* toplevel) { return static_cast<PlayerTopScope*>(toplevel); }

}  // namespace

void* SecurityDomainObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    PlayerTopScope* scope = scopeOf(c->toplevel());
    SecurityContext* caller = scope->callerSecurityContext();
    SecurityRealm* realm = caller ? caller->effectiveRealm() : nullptr;
    // Taking the permit also clears it, so one arming lets one object through. A null realm is
    // refused before the permit is looked at.
    if (!realm || !realm->takeSecurityDomainConstruction()) {
        String* name = c->core()->newStringLatin1("SecurityDomain");
        // Has to throw and not return, as realm is used below without another null test.
        scope->throwErrorOf(kClassArgumentError, kErrorCannotInstantiate, name);
    }
    DispatchTable* it = c->instanceTable();
    auto* object = ::new (ScriptObject::allocate(gcOf(c), it->traits())) SecurityDomainObject(it, c->prototype(), realm);
    // Recorded before the script constructor runs, so a currentDomain read inside that constructor
    // finds this object and does not start a second one.
    realm->setSecurityDomainObject(object);
    return object;
}

SecurityDomainObject::SecurityDomainObject(DispatchTable* vt, ScriptObject* proto, SecurityRealm* realm)
    : ScriptObject(vt, proto) {
    // The member is set with its owner so that the collector learns of the reference that keeps
    // the realm alive.
    realm_.set(this, realm);
}

SecurityDomainObject::~SecurityDomainObject() {
    SecurityRealm* realm = realm_.get();
    // Clears the entry only if it still names this object; an entry for another object stays.
    if (realm && realm->securityDomainObject() == this)
        realm->setSecurityDomainObject(nullptr);
}

void* SecurityDomainClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SecurityDomainClass(t);
}

SecurityDomainClass::SecurityDomainClass(DispatchTable* vt) : ClassClosure(vt, &SecurityDomainObject::create) {
    createPrototype();
}

void nativeClass_SecurityDomainClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SecurityDomainClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SecurityDomainClass));
    // Unlike the class itself, instances carry a native field, realm_, so their script slots must
    // start after the full SecurityDomainObject.
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SecurityDomainObject));
}

// The realm's object, made on the first read: the player arms the one
// construction it allows and constructs through the class, so the script
// constructor runs as for any instance.
ScriptValue native_SecurityDomain_get_currentDomain(MethodEnv* env, int32_t, ScriptValue* argv) {
    SecurityContext* caller = scopeOf(env->toplevel())->callerSecurityContext();
    if (!caller)
        return kNullObject;
    SecurityRealm* realm = caller->effectiveRealm();
    if (!realm)
        return kNullObject;
    if (ScriptObject* existing = realm->securityDomainObject())
        return objectToValue(existing);
    // The getter is static, so the receiver is the class, and it is passed on as the receiver of a
    // construction with no arguments.
    auto* cls = static_cast<ClassClosure*>(valuePointer(argv[0]));
    realm->armSecurityDomainConstruction();
    ScriptValue args[1] = {argv[0]};
    ScriptValue made = cls->construct(0, args);
    // A construction that failed before the creation step leaves nothing
    // armed for a script's own attempt.
    realm->takeSecurityDomainConstruction();
    return made;
}

ScriptValue native_SecurityDomain_get_domainID(MethodEnv*, int32_t, ScriptValue*) { return kNullObject; }

ScriptValue native_SecurityDomain_ctor_impl(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

}  // namespace tuvo
