#include "player/api/loading/ApplicationDomainObject.h"

#include <new>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/base/ZarvelString.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/core/MultinameHashtable.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Player message ids.
constexpr int32_t kSandboxViolationMessage = 2047;
constexpr int32_t kDefinitionNotFoundMessage = 2131;

ApplicationDomainObject* domainOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<ApplicationDomainObject*>(valuePointer(v)) : nullptr;
}

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

String* urlOf(PlayerVMCore* core, SecurityContext* c) {
    return core->newStringFromUTF8CString(c ? c->contentUrl().text() : "");
}

// The rule the definition and memory operations share: without a top level,
// a calling context or an owner they answer nothing; a caller that may not
// script the owner gets SecurityError 2047 naming the operation (refused is
// set instead when the operation answers rather than throws).
bool mayUse(MethodEnv* env, ApplicationDomainObject* d, const char* operation, bool* refused = nullptr) {
    PlayerTopScope* scope = scopeOf(env);
    if (!d->toplevel() || !d->owner())
        return false;
    SecurityContext* caller = scope->callerSecurityContext();
    if (!caller)
        return false;
    if (SecurityContext::canAccess(caller, d->owner(), ViolationReport::Report))
        return true;
    if (refused) {
        *refused = true;
        return false;
    }
    PlayerVMCore* core = coreOf(env);
    core->raisePlayerError(scope->builtinClass(kClassSecurityError), kSandboxViolationMessage,
                           core->newStringFromUTF8CString(operation), urlOf(core, caller), urlOf(core, d->owner()));
}

// The base environment: the next one down the chain, or null.
ScriptDomainEnv* baseOf(ScriptDomainEnv* env) { return env && env->depth() > 1 ? env->chainAt(1) : nullptr; }

}  // namespace

void* ApplicationDomainObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ApplicationDomainObject(it, c->prototype());
}

ApplicationDomainObject* ApplicationDomainObject::make(PlayerTopScope* scope, ScriptDomainEnv* env,
                                                       Toplevel* toplevel, SecurityContext* owner,
                                                       SecurityRealm* realm) {
    auto* d = static_cast<ApplicationDomainObject*>(create(scope->playerClass(kPlayerApplicationDomain)));
    d->set(env, toplevel, owner, realm);
    return d;
}

void ApplicationDomainObject::set(ScriptDomainEnv* env, Toplevel* toplevel, SecurityContext* owner,
                                  SecurityRealm* realm) {
    domainEnv_.set(this, env);
    toplevel_.set(this, toplevel);
    owner_.set(this, owner);
    realm_.set(this, realm);
}

bool ApplicationDomainObject::denotesSameDomain(const ApplicationDomainObject* other) const {
    return other && realm_ == other->realm_ && domainEnv_ == other->domainEnv_ && toplevel_ == other->toplevel_;
}

bool ApplicationDomainObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(domainEnv_.get());
    gc->markObject(toplevel_.get());
    gc->markObject(owner_.get());
    gc->markObject(realm_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

void* ApplicationDomainClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ApplicationDomainClass(t);
}

ApplicationDomainClass::ApplicationDomainClass(DispatchTable* vt)
    : ClassClosure(vt, &ApplicationDomainObject::create) {
    createPrototype();
}

void nativeClass_ApplicationDomainClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ApplicationDomainClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ApplicationDomainClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ApplicationDomainObject));
}

// A new domain under the parent's environment; without a parent, under the
// own environment of a new top level for the running code's movie.
ScriptValue native_ApplicationDomain_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    ApplicationDomainObject* self = domainOf(argv[0]);
    ApplicationDomainObject* parent = domainOf(argv[1]);
    PlayerTopScope* scope = scopeOf(env);
    PlayerVMCore* core = coreOf(env);
    SecurityContext* caller = scope->callerSecurityContext();
    ScriptDomainEnv* base;
    Toplevel* toplevel;
    SecurityRealm* realm;
    if (parent) {
        base = parent->domainEnv();
        toplevel = parent->toplevel();
        realm = caller ? caller->exactRealm() : nullptr;
    } else {
        SwfMovie* movie = scope->callerRootObject();
        PlayerTopScope* fresh = core->createPlayerTopScope(movie);
        base = fresh->libraryDomainEnv();
        toplevel = fresh;
        SecurityContext* movieContext = caller;
        realm = movieContext ? movieContext->exactRealm() : nullptr;
    }
    if (!base)
        return kUndefinedValue;
    ScriptDomain* domain = ScriptDomain::create(core->loader(), base->domain());
    ScriptDomainEnv* made = ScriptDomainEnv::create(core->loader(), domain, base);
    made->setToplevel(toplevel);
    self->set(made, toplevel, nullptr, realm);
    return kUndefinedValue;
}

ScriptValue native_ApplicationDomain_get_currentDomain(MethodEnv* env, int32_t, ScriptValue*) {
    PlayerTopScope* scope = scopeOf(env);
    ScriptDomainEnv* current = scope->callerDomainEnv();
    SecurityContext* caller = scope->callerSecurityContext();
    return objectToValue(ApplicationDomainObject::make(scope, current, scope, caller,
                                                       caller ? caller->exactRealm() : nullptr));
}

ScriptValue native_ApplicationDomain_get_MIN_DOMAIN_MEMORY_LENGTH(MethodEnv*, int32_t, ScriptValue*) {
    return uintToValue(uint32_t(ScriptDomainEnv::kScratchSize));
}

// Null for the running code's own domain and for a domain directly under the
// top level's system domain; otherwise a handle of the base (no realm).
ScriptValue native_ApplicationDomain_get_parentDomain(MethodEnv* env, int32_t, ScriptValue* argv) {
    ApplicationDomainObject* self = domainOf(argv[0]);
    PlayerTopScope* scope = scopeOf(env);
    if (!self->toplevel() || self->domainEnv() == scope->callerDomainEnv())
        return kNullObject;
    ScriptDomainEnv* base = baseOf(self->domainEnv());
    if (!base || !baseOf(base))
        return kNullObject;
    return objectToValue(ApplicationDomainObject::make(scope, base, self->toplevel(), self->owner(), nullptr));
}

ScriptValue native_ApplicationDomain_getDefinition(MethodEnv* env, int32_t, ScriptValue* argv) {
    ApplicationDomainObject* self = domainOf(argv[0]);
    if (!mayUse(env, self, "getDefinition"))
        return kNullObject;
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("definitionName");
    auto* definer = static_cast<PlayerTopScope*>(self->toplevel());
    String* name = stringOf(argv[1]);
    if (!definer->hasDefinition(self->domainEnv(), name))
        coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassReferenceError), kDefinitionNotFoundMessage,
                                      name);
    return definer->resolveDefinition(self->domainEnv(), name);
}

ScriptValue native_ApplicationDomain_hasDefinition(MethodEnv* env, int32_t, ScriptValue* argv) {
    ApplicationDomainObject* self = domainOf(argv[0]);
    bool refused = false;
    if (!mayUse(env, self, "hasDefinition", &refused) || !isStringValue(argv[1]))
        return kFalseValue;
    auto* definer = static_cast<PlayerTopScope*>(self->toplevel());
    return boolToValue(definer->hasDefinition(self->domainEnv(), stringOf(argv[1])));
}

// The names this domain defines itself (not its bases), in table order:
// "uri::name", or the bare name in the public namespace.
ScriptValue native_ApplicationDomain__definitionNames(MethodEnv* env, int32_t, ScriptValue* argv) {
    ApplicationDomainObject* self = domainOf(argv[0]);
    PlayerVMCore* core = coreOf(env);
    std::vector<ScriptValue> names;
    if (!mayUse(env, self, "getQualifiedDefinitionNames"))
        return kNullObject;
    if (self->domainEnv() != self->toplevel()->abcEnv()->domainEnv()) {
        MultinameObjectTable* table = self->domainEnv()->domain()->scripts();
        for (uint32_t i = 0; table && i < table->capacity(); ++i) {
            const MultinameHashtable::Entry& e = table->entryAt(i);
            if (!e.name)
                continue;
            std::string text;
            String* uri = e.ns ? e.ns->uri() : nullptr;
            if (uri && uri->length() > 0)
                text = std::string(ZarvelString::fromRazString(uri).c_str()) + "::";
            text += ZarvelString::fromRazString(e.name).c_str();
            names.push_back(stringToValue(core->newStringFromUTF8CString(text.c_str())));
        }
    }
    ClassClosure* arrayClass = env->toplevel()->builtinClass(kClassArray);
    return objectToValue(arrayClass->newArrayFromValues(names.data(), uint32_t(names.size())));
}

ScriptValue native_ApplicationDomain_get_domainMemory(MethodEnv* env, int32_t, ScriptValue* argv) {
    ApplicationDomainObject* self = domainOf(argv[0]);
    if (!mayUse(env, self, "globalMemory"))
        return kNullObject;
    ScriptObject* memory = self->domainEnv()->memoryObject();
    return memory ? objectToValue(memory) : kNullObject;
}

// Fewer than 1024 bytes are refused with Error 1504 and nothing changes;
// null returns to the scratch memory.
ScriptValue native_ApplicationDomain_set_domainMemory(MethodEnv* env, int32_t, ScriptValue* argv) {
    ApplicationDomainObject* self = domainOf(argv[0]);
    if (!mayUse(env, self, "globalMemory"))
        return kUndefinedValue;
    ScriptObject* memory = isObjectValue(argv[1]) ? static_cast<ScriptObject*>(valuePointer(argv[1])) : nullptr;
    if (!self->domainEnv()->setMemoryObject(memory))
        env->toplevel()->raiseError(kErrorFileEndOfFile);
    return kUndefinedValue;
}

}  // namespace tuvo
