// The native side of Dictionary: a dynamic object whose keys may be objects,
// compared by identity. Its dynamic properties live in a separate table
// object (the instance Traits carry kTraitsOutOfLineTable), strong or with
// weak object keys, chosen when the script constructor runs init. Keys that
// are not objects take the ordinary dynamic-property path and land in the
// same table, never weakly.
#pragma once

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;
class ValueTable;

class DictionaryObject : public ScriptObject {
public:
    static void* create(void* classObject);
    using ScriptObject::ScriptObject;

    // Replaces the table by an empty one with room for 2 entries.
    void init(bool weakKeys);
    // The entry table, made (strong) when no init ran.
    ValueTable* entries() { return outOfLineTable(); }

    ScriptValue getKeyProperty(ScriptValue key) override;
    void setKeyProperty(ScriptValue key, ScriptValue value) override;
    bool deleteKeyProperty(ScriptValue key) override;
    bool hasKeyProperty(ScriptValue key) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;
    int32_t nextNameIndex(int32_t index) override;
};

class DictionaryClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit DictionaryClass(DispatchTable* vt);
};

void nativeClass_DictionaryClass(NativeClassEntry& e);

// private init(weakKeys:Boolean): (dictionary, weakKeys).
ScriptValue native_Dictionary_init(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
