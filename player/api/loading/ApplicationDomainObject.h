// The native half of ApplicationDomain: a handle of one domain environment
// with the top level whose classes its definitions see, the security
// context that owns it and the realm of the code that made it. Several
// handles may denote one environment; two denote the same domain when
// realm, environment and top level are equal.
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class PlayerTopScope;
class ScriptDomainEnv;
class SecurityContext;
class SecurityRealm;
class Toplevel;
struct NativeClassEntry;

class ApplicationDomainObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ApplicationDomainObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // A new handle (of the player class) without running the constructor.
    static ApplicationDomainObject* make(PlayerTopScope* scope, ScriptDomainEnv* env, Toplevel* toplevel,
                                         SecurityContext* owner, SecurityRealm* realm);

    ScriptDomainEnv* domainEnv() const { return domainEnv_; }
    Toplevel* toplevel() const { return toplevel_; }
    SecurityContext* owner() const { return owner_; }
    SecurityRealm* realm() const { return realm_; }
    // Content loaded into the domain owns it from then on.
    void setOwner(SecurityContext* c) { owner_.set(this, c); }
    void setToplevel(Toplevel* t) { toplevel_.set(this, t); }
    void set(ScriptDomainEnv* env, Toplevel* toplevel, SecurityContext* owner, SecurityRealm* realm);
    // The same realm, environment and top level.
    bool denotesSameDomain(const ApplicationDomainObject* other) const;

private:
    GCMember<ScriptDomainEnv> domainEnv_;
    GCMember<Toplevel> toplevel_;
    GCMember<SecurityContext> owner_;
    GCMember<SecurityRealm> realm_;
};

class ApplicationDomainClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ApplicationDomainClass(DispatchTable* vt);
};

void nativeClass_ApplicationDomainClass(NativeClassEntry& e);

ScriptValue native_ApplicationDomain_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ApplicationDomain_get_currentDomain(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ApplicationDomain_get_MIN_DOMAIN_MEMORY_LENGTH(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ApplicationDomain_get_parentDomain(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ApplicationDomain_getDefinition(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ApplicationDomain_hasDefinition(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ApplicationDomain__definitionNames(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ApplicationDomain_get_domainMemory(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_ApplicationDomain_set_domainMemory(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
