// The class object of zarvel.net.ObjectEncoding (it has no instances). It
// keeps what the object coders of its Toplevel share: the static
// dynamicPropertyWriter, and the class aliases of registerClassAlias.
//
// Aliases: the table maps an alias to the class registered last under it,
// held weakly (a class nothing else refers to is dropped, and its alias is
// then unregistered); each class keeps the alias it was registered under
// last. A class's alias counts only while the alias still names that class,
// so re-registering the alias for another class leaves the first without.
#pragma once

#include <unordered_map>

#include "vm/exec/ClassClosure.h"

namespace tuvo {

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
    RCMember<ScriptObject> dynamicPropertyWriter_;
    // A Dictionary from alias to a weak-key Dictionary whose one key is the
    // class.
    RCMember<ScriptObject> aliases_;
    // Instance Traits to the alias (kept alive as a key of aliases_).
    std::unordered_map<Traits*, String*> classAliases_;
};

void nativeClass_ObjectEncodingClass(NativeClassEntry& e);

}  // namespace tuvo
