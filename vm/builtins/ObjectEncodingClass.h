// The class object of zarvel.net.ObjectEncoding (it has no instances). It
// keeps what the object coders of its Toplevel share: the static
// dynamicPropertyWriter, and the class aliases of registerClassAlias.
//
// Aliases: each alias has a list of registrations, one per owner (the code
// that registered it, Toplevel::registrationOwner) and one for the
// Toplevel itself that the latest registration of any code sets. Owners
// and classes are held weakly (a class nothing else refers to is dropped,
// and its alias is then unregistered). A lookup takes the calling code's
// registration and falls back to the Toplevel's. Each class keeps the
// alias it was registered under last; re-registering an alias from the same
// code for another class leaves the first class without one.
#pragma once

#include <unordered_map>
#include <vector>

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class GCWeakRef;
struct NativeClassEntry;

class ObjectEncodingClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ObjectEncodingClass(DispatchTable* vt);
    ~ObjectEncodingClass() override;
    bool gcTrace(GC* gc, size_t cursor) override;
    static ObjectEncodingClass* of(Toplevel* toplevel);

    // Null or an object implementing IDynamicPropertyWriter.
    ScriptValue dynamicPropertyWriter() const;
    void setDynamicPropertyWriter(ScriptValue writer);

    // alias must be interned and not empty.
    void registerClassAlias(String* alias, ClassClosure* cls);
    // The class registered under alias, or null.
    ClassClosure* lookupAlias(String* alias);
    // The class for an alias read from a stream: the Object class when the
    // alias is empty or names none.
    ClassClosure* classOfAlias(String* alias);
    // The alias of the class whose instances have Traits t; the empty
    // string when it has none.
    String* aliasOfClass(Traits* t);

private:
    struct Registration {
        GCWeakRef* owner;  // null: the Toplevel's own entry
        GCWeakRef* cls;
    };
    using Registrations = std::vector<Registration>;
    // The registration of owner (null: the Toplevel's), or null.
    static Registration* registrationOf(Registrations& list, const void* owner);
    static ClassClosure* liveClass(const Registration* r);
    void setRegistration(Registrations& list, const void* owner, ClassClosure* cls);
    // Drops the registrations whose owner or class died.
    void purge();

    RCMember<ScriptObject> dynamicPropertyWriter_;
    // Interned alias to its registrations (aliases are marked from here).
    std::unordered_map<String*, Registrations> aliases_;
    // Instance Traits to the alias.
    std::unordered_map<Traits*, String*> classAliases_;
    size_t purgeAt_ = 16;
};

void nativeClass_ObjectEncodingClass(NativeClassEntry& e);

}  // namespace tuvo
