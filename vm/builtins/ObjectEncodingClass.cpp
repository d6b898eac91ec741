/*
 * Maps alias strings to classes and back for one Toplevel, and holds its dynamic property writer.
 * Registering fills two maps: aliases_ leads from an alias to weakly held pairs of owner and
 * class, classAliases_ from a class's instance Traits to its last alias. Both treat strings as
 * bare pointers, so the natives that take an alias intern it before they call in. Lookups skip
 * dead registrations; a purge removes them once the number of registrations reaches a threshold.
 */
#include "vm/builtins/ObjectEncodingClass.h"

#include "BuiltinClassNumbers.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

void* ObjectEncodingClass::createClass(void* classTable) {
    auto* c = constructClassObject<ObjectEncodingClass>(classTable);
    c->createPrototype();
    return c;
}

ObjectEncodingClass::ObjectEncodingClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createPlainInstance) {}

ObjectEncodingClass::~ObjectEncodingClass() = default;

bool ObjectEncodingClass::gcTrace(GC* gc, size_t cursor) {
    // classAliases_ is not traced. Its strings are also keys of aliases_ and are marked there; its
    // Traits keys may outlive their class, which aliasOfClass allows for.
    gc->markObject(dynamicPropertyWriter_.get());
    // The weak references are kept, not their owners and classes.
    for (auto& [alias, list] : aliases_) {
        gc->markObject(alias);
        for (Registration& r : list) {
            gc->markObject(r.owner);
            gc->markObject(r.cls);
        }
    }
    return ClassClosure::gcTrace(gc, cursor);
}

ObjectEncodingClass* ObjectEncodingClass::of(Toplevel* toplevel) {
    return static_cast<ObjectEncodingClass*>(toplevel->builtinClass(kClassObjectEncoding));
}

ScriptValue ObjectEncodingClass::dynamicPropertyWriter() const {
    return dynamicPropertyWriter_ ? dynamicPropertyWriter_->toValue() : kNullObject;
}

void ObjectEncodingClass::setDynamicPropertyWriter(ScriptValue writer) {
    dynamicPropertyWriter_.set(this, asObject(writer));
}

ObjectEncodingClass::Registration* ObjectEncodingClass::registrationOf(Registrations& list, const void* owner) {
    for (Registration& r : list) {
        // A null owner matches only the Toplevel's entry. An entry whose owner died matches
        // nobody, since its weak reference no longer leads to an object.
        if (owner ? r.owner && r.owner->get() == owner : !r.owner)
            return &r;
    }
    return nullptr;
}

ClassClosure* ObjectEncodingClass::liveClass(const Registration* r) {
    // A missing registration and a collected class both come out as null, so callers pass the
    // result of registrationOf straight in.
    auto* o = r ? static_cast<ScriptObject*>(r->cls->get()) : nullptr;
    return o ? o->asClassClosure() : nullptr;
}

void ObjectEncodingClass::setRegistration(Registrations& list, const void* owner, ClassClosure* cls) {
    GC* gc = gcOf(this);
    GCWeakRef* clsRef = gc->getWeakRef(cls);
    if (Registration* r = registrationOf(list, owner))
        r->cls = clsRef;
    else
        list.push_back({owner ? gc->getWeakRef(owner) : nullptr, clsRef});
}

void ObjectEncodingClass::registerClassAlias(String* alias, ClassClosure* cls) {
    Toplevel* tl = toplevel();
    void* owner = tl->registrationOwner();
    GC* gc = gcOf(this);
    // This object may already be black in an incremental mark: grey it
    // again so the new references are traced.
    gc->barrierOnContainer(this);
    auto [entry, added] = aliases_.try_emplace(alias);
    // The key holds a count on the alias (a String is counted).
    if (added)
        alias->incrementRef();
    Registrations& list = entry->second;
    // The class this code registered under the alias before loses it.
    if (ClassClosure* previous = liveClass(registrationOf(list, owner))) {
        // Erased only if the previous class still maps to this alias. If class A was registered as
        // "x" and then as "y", giving "x" to B leaves A with "y".
        auto found = classAliases_.find(previous->instanceTraits());
        if (found != classAliases_.end() && found->second == alias)
            classAliases_.erase(found);
    }
    // The code's own entry comes first, then the shared one that lookups fall back to. With a null
    // owner both calls write the same entry, so the list gets no duplicate.
    setRegistration(list, owner, cls);
    setRegistration(list, nullptr, cls);
    if (Traits* it = cls->instanceTraits())
        classAliases_[it] = alias;
    // Registrations are counted over all aliases. A purge that starts at a count of 16 sets the
    // next threshold to 16 * 2 + 16 = 48, so the full walk becomes rarer as the table grows.
    size_t count = 0;
    for (auto& [key, l] : aliases_)
        count += l.size();
    if (count >= purgeAt_) {
        purge();
        purgeAt_ = count * 2 + 16;
    }
}

void ObjectEncodingClass::purge() {
    for (auto it = aliases_.begin(); it != aliases_.end();) {
        Registrations& list = it->second;
        for (size_t i = 0; i < list.size();) {
            // A shared entry has no owner and dies only with its class; any other dies with either
            // of the two.
            bool dead = !list[i].cls->peek() || (list[i].owner && !list[i].owner->peek());
            if (dead)
                list.erase(list.begin() + ptrdiff_t(i));
            else
                ++i;
        }
        if (!list.empty()) {
            ++it;
            continue;
        }
        // classAliases_ holds bare pointers to the alias, so the entries that name it go before
        // the count taken in registerClassAlias is given back. The pointer is copied out because
        // erasing the map entry invalidates the iterator.
        String* alias = it->first;
        for (auto c = classAliases_.begin(); c != classAliases_.end();)
            c = c->second == alias ? classAliases_.erase(c) : std::next(c);
        it = aliases_.erase(it);
        alias->decrementRef();
    }
}

ClassClosure* ObjectEncodingClass::lookupAlias(String* alias) {
    if (!alias)
        return nullptr;
    auto found = aliases_.find(alias);
    if (found == aliases_.end())
        return nullptr;
    Registrations& list = found->second;
    // The caller's own registration wins while its class is alive. Otherwise the shared entry
    // answers, so code can get a class that other code registered.
    if (void* owner = toplevel()->aliasOwnerOfCaller()) {
        if (ClassClosure* c = liveClass(registrationOf(list, owner)))
            return c;
    }
    return liveClass(registrationOf(list, nullptr));
}

ClassClosure* ObjectEncodingClass::classOfAlias(String* alias) {
    ClassClosure* c = alias && alias->length() ? lookupAlias(alias) : nullptr;
    return c ? c : toplevel()->objectClass();
}

String* ObjectEncodingClass::aliasOfClass(Traits* t) {
    String* empty = core()->internStringLatin1("");
    auto found = classAliases_.find(t);
    if (found == classAliases_.end())
        return empty;
    // The alias counts only while a live registration of it names this
    // class (the class may have died and its Traits' memory been reused).
    auto list = aliases_.find(found->second);
    if (list != aliases_.end()) {
        // A live registration by any owner is enough, not just one by the caller.
        for (const Registration& r : list->second) {
            ClassClosure* c = liveClass(&r);
            if (c && c->instanceTraits() == t)
                return found->second;
        }
    }
    return empty;
}

void nativeClass_ObjectEncodingClass(NativeClassEntry& e) {
    describeNativeClass<ObjectEncodingClass, ScriptObject>(e, &ObjectEncodingClass::createClass);
}

// ---- natives ----

ScriptValue native_ObjectEncoding_get_dynamicPropertyWriter(MethodEnv* env, int32_t, ScriptValue*) {
    return ObjectEncodingClass::of(env->toplevel())->dynamicPropertyWriter();
}

ScriptValue native_ObjectEncoding_set_dynamicPropertyWriter(MethodEnv* env, int32_t, ScriptValue* argv) {
    ObjectEncodingClass::of(env->toplevel())->setDynamicPropertyWriter(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_global_registerClassAlias(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* tl = env->toplevel();
    ScriptObject* cls = asObject(argv[2]);
    if (!cls || !cls->asClassClosure())
        tl->raiseNullArgumentError("classObject");
    if (!isStringValue(argv[1]))
        tl->raiseNullArgumentError("aliasName");
    // Interned before the call because the alias map compares pointers, not text.
    String* alias = env->core()->internString(stringOf(argv[1]));
    if (alias->length() == 0)
        tl->raiseArgumentErrorNamed(kErrorEmptyStringParameter, "aliasName");
    ObjectEncodingClass::of(tl)->registerClassAlias(alias, cls->asClassClosure());
    return kUndefinedValue;
}

// The alias registered for the class of the value (for a class value, of
// its instances); null when there is none (zarvel.utils.describeType).
ScriptValue native_global_getAliasName(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptObject* object = asObject(argv[1]);
    if (!object)
        return kNullObject;
    // Aliases are filed under the Traits of instances, so a class value is switched from its own
    // Traits to those.
    Traits* traits = object->traits();
    if (ClassClosure* cls = object->asClassClosure())
        traits = cls->instanceTraits();
    String* alias = traits ? ObjectEncodingClass::of(env->toplevel())->aliasOfClass(traits) : nullptr;
    // aliasOfClass answers with an empty string when there is no alias; script code gets null
    // instead.
    return alias && alias->length() > 0 ? stringToValue(alias) : kNullObject;
}

ScriptValue native_global_getClassByAlias(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* tl = env->toplevel();
    if (!isStringValue(argv[1]))
        tl->raiseNullArgumentError("aliasName");
    String* alias = env->core()->internString(stringOf(argv[1]));
    if (alias->length() == 0)
        tl->raiseArgumentErrorNamed(kErrorEmptyStringParameter, "aliasName");
    // Unlike classOfAlias, which falls back to the Object class, an alias with no live class is an
    // error here.
    ClassClosure* c = ObjectEncodingClass::of(tl)->lookupAlias(alias);
    if (!c)
        tl->raiseReferenceErrorNamed(kErrorClassNotFound, alias);
    return c->toValue();
}

}  // namespace tuvo
