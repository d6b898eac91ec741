// The native half of ExtensionInfo: the record of its extension (null for
// an id the application does not list). The class remembers every info it
// handed out, so an id's info is the same object each time.
#pragma once

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class PlayerTopScope;
class String;
struct ExtensionRecord;
struct NativeClassEntry;

class ExtensionInfoObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ExtensionInfoObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}

    ExtensionRecord* record = nullptr;
};

class ExtensionInfoClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ExtensionInfoClass(DispatchTable* vt);
    bool gcTrace(GC* gc, size_t cursor) override;

    // The info of the id handed out before; else, with create, a new one
    // of the id's record (remembered only when the id is registered: an
    // info without a record answers no id to find it by).
    ExtensionInfoObject* infoFor(PlayerTopScope* scope, String* id, bool create);

private:
    ValueMember infos_;  // an Array of the infos handed out
};

void nativeClass_ExtensionInfoClass(NativeClassEntry& e);

}  // namespace tuvo
