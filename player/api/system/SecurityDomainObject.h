// The native side of SecurityDomain: each security realm has at most one
// SecurityDomain object, which keeps the realm alive while scripts hold it
// and leaves the realm when it is collected.
#pragma once

#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class SecurityRealm;
struct NativeClassEntry;

class SecurityDomainObject : public ScriptObject {
public:
    // The creation step: only the construction the player armed on the
    // caller's realm (currentDomain) passes; any other raises ArgumentError
    // 2012.
    static void* create(void* classObject);
    SecurityDomainObject(DispatchTable* vt, ScriptObject* proto, SecurityRealm* realm);
    ~SecurityDomainObject() override;
    SecurityRealm* realm() const { return realm_; }

private:
    GCMember<SecurityRealm> realm_;
};

class SecurityDomainClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SecurityDomainClass(DispatchTable* vt);
};

void nativeClass_SecurityDomainClass(NativeClassEntry& e);

ScriptValue native_SecurityDomain_get_currentDomain(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SecurityDomain_get_domainID(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_SecurityDomain_ctor_impl(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
