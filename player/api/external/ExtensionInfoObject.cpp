/*
 * Gives script a read-only view of an extension's registry record: its id, its descriptor text and
 * a few flags. infoFor() first searches the infos that the class keeps in an Array, then
 * constructs a new one and attaches the record findExtension() answers. The getters read through
 * that record, and each copes with a null one, which marks an id the application does not list.
 */
#include "player/api/external/ExtensionInfoObject.h"

#include "PlayerClassNumbers.h"
#include "player/api/external/ExtensionRegistry.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

ExtensionInfoObject* infoOf(ScriptValue* argv) { return static_cast<ExtensionInfoObject*>(valuePointer(argv[0])); }

enum class Interning { Plain, Interned };

// Makes a script string from UTF-8 text, stopping at the first zero byte. With Interned the answer
// is the core's shared string for that text, which suits a short id asked for often; the long
// descriptor text is left out of that table.
ScriptValue utf8Value(MethodEnv* env, const std::string& s, Interning internMode) {
    const bool intern = internMode == Interning::Interned;
    String* made = env->core()->newStringFromUTF8CString(s.c_str());
    return stringToValue(intern ? env->core()->internString(made) : made);
}

}  // namespace

void* ExtensionInfoObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    // The collector's allocator provides memory sized by the traits, and the constructor runs in
    // place. The record stays null until infoFor() sets it.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ExtensionInfoObject(it, c->prototype());
}

void* ExtensionInfoClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ExtensionInfoClass(t);
}

ExtensionInfoClass::ExtensionInfoClass(DispatchTable* vt) : ClassClosure(vt, &ExtensionInfoObject::create) {
    createPrototype();
}

bool ExtensionInfoClass::gcTrace(GC* gc, size_t cursor) {
    // This mark keeps the Array, and through it the remembered infos, alive as long as the class,
    // even when script has dropped them.
    gc->markValue(infos_.word());
    return ClassClosure::gcTrace(gc, cursor);
}

ExtensionInfoObject* ExtensionInfoClass::infoFor(PlayerTopScope* scope, String* id, bool create) {
    std::string key = ZarvelString::fromRazString(id).c_str();
    // The Array is made on first need; until then infos is null and the loop below is skipped.
    auto* infos = isObjectValue(infos_.word()) ? static_cast<ArrayObject*>(valuePointer(infos_.word())) : nullptr;
    for (uint32_t i = 0; infos && i < infos->length(); ++i) {
        auto* info = static_cast<ExtensionInfoObject*>(valuePointer(infos->get(i)));
        // The id is compared with the one in the record, which is why an info without a record
        // could never be found again.
        if (info->record && info->record->entry.id == key)
            return info;
    }
    if (!create)
        return nullptr;
    ScriptValue args[1] = {toValue()};
    auto* info = static_cast<ExtensionInfoObject*>(valuePointer(construct(0, args)));
    // An unlisted id gives null and the info is not remembered: asking twice for it gives two
    // separate objects, while a listed id gives the same one.
    info->record = findExtension(static_cast<PlayerVMCore*>(scope->core())->player(), key);
    if (info->record) {
        if (!infos) {
            infos = ArrayClass::of(scope)->createArray(0);
            // Stored in the member before anything is pushed, so that the new Array is reachable
            // from the class from the start.
            infos_.set(this, objectToValue(infos));
        }
        infos->push(info->toValue());
    }
    return info;
}

void nativeClass_ExtensionInfoClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ExtensionInfoClass::createClass);
    // As for other native classes, the slots follow the native part directly, so size and offset
    // agree.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ExtensionInfoClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ExtensionInfoObject));
}

// ---- natives ----

ScriptValue native_ExtensionInfo_get_extensionID(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExtensionRecord* record = infoOf(argv)->record;
    // An info of an unlisted id answers null here, not the id that was asked for.
    return record ? utf8Value(env, record->entry.id, Interning::Interned) : kNullObject;
}

ScriptValue native_ExtensionInfo_get_isDynamic(MethodEnv*, int32_t, ScriptValue* argv) {
    ExtensionRecord* record = infoOf(argv)->record;
    return boolToValue(record && record->isDynamic);
}

ScriptValue native_ExtensionInfo_get_inAppDescriptor(MethodEnv*, int32_t, ScriptValue* argv) {
    ExtensionRecord* record = infoOf(argv)->record;
    return boolToValue(record && record->inDescriptor);
}

ScriptValue native_ExtensionInfo_get_isLoaded(MethodEnv*, int32_t, ScriptValue* argv) {
    // Tells whether the id has a record. The record's status plays no part, so this is true even
    // before a context has caused the library to be opened.
    return boolToValue(infoOf(argv)->record != nullptr);
}

ScriptValue native_ExtensionInfo_get_descriptorSource(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExtensionRecord* record = infoOf(argv)->record;
    // The text comes from the registry entry copied into the record, and a new string is made at
    // each read.
    return record ? utf8Value(env, record->entry.descriptorText, Interning::Plain) : kNullObject;
}

}  // namespace tuvo
