#include "vm/builtins/DictionaryClass.h"

#include <new>

#include "vm/core/ValueHashtable.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

// ---------------------------------------------------------------------------
// DictionaryObject

void* DictionaryObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) DictionaryObject(it, c->prototype());
}

void DictionaryObject::init(bool weakKeys) {
    GC* gc = gcOf(this);
    ValueTable* table = weakKeys ? WeakKeyTable::create(gc, 2) : ValueTable::create(gc, 2);
    auto** slot = reinterpret_cast<ValueTable**>(reinterpret_cast<char*>(this) + traits()->tableOffset());
    writeBarrier(gc, this, slot, table);
}

// Object keys go to the table as they are (the table makes them weak when
// it holds weak keys); every other key is a property name, converted by the
// ordinary path into a string or an integer key of the same table.
ScriptValue DictionaryObject::getKeyProperty(ScriptValue key) {
    if (isObjectValue(key))
        return entries()->get(key);
    return ScriptObject::getKeyProperty(key);
}

void DictionaryObject::setKeyProperty(ScriptValue key, ScriptValue value) {
    if (isObjectValue(key)) {
        entries()->add(key, value, toplevel());
        return;
    }
    ScriptObject::setKeyProperty(key, value);
}

bool DictionaryObject::deleteKeyProperty(ScriptValue key) {
    if (isObjectValue(key)) {
        entries()->remove(key);
        return true;
    }
    return ScriptObject::deleteKeyProperty(key);
}

bool DictionaryObject::hasKeyProperty(ScriptValue key) {
    if (isObjectValue(key))
        return entries()->contains(key);
    return ScriptObject::hasKeyProperty(key);
}

// Keys come back as they were stored: objects as themselves, integers as
// integers. A weak key whose object died reads as undefined (enumeration
// normally skips such entries before it gets here).
ScriptValue DictionaryObject::nextName(int32_t index) {
    if (index <= 0)
        return kNullObject;
    ValueTable* t = entries();
    ScriptValue k = t->keyAt(uint32_t(index));
    if (k == kNullString || isNull(k))
        return kNullObject;
    if (k == kUndefinedValue && !t->weakKeys())
        return kNullObject;
    return k;
}

ScriptValue DictionaryObject::nextValue(int32_t index) {
    if (index <= 0)
        return kNullObject;
    ValueTable* t = entries();
    if (t->table.keyAt(uint32_t(index)) == kNullString)
        return kNullObject;
    return t->valueAt(uint32_t(index));
}

int32_t DictionaryObject::nextNameIndex(int32_t index) {
    if (index < 0)
        return 0;
    return int32_t(entries()->nextIndex(uint32_t(index)));
}

// ---------------------------------------------------------------------------
// DictionaryClass

void* DictionaryClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) DictionaryClass(t);
}

DictionaryClass::DictionaryClass(DispatchTable* vt) : ClassClosure(vt, &DictionaryObject::create) {
    // Instances (and those of subclasses, whose tables copy the flag) keep
    // their dynamic properties in a table object, so that object keys
    // reach it unconverted.
    instanceTraits()->setFlags(kTraitsOutOfLineTable);
    createPrototype();
}

void nativeClass_DictionaryClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&DictionaryClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(DictionaryClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(DictionaryObject));
}

ScriptValue native_Dictionary_init(MethodEnv* env, int32_t, ScriptValue* argv) {
    static_cast<DictionaryObject*>(objectOf(argv[0]))->init(env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

}  // namespace tuvo
