#include "vm/exec/NativeRecordTable.h"

#include <new>

#include "vm/gc/GCWeakRef.h"

namespace tuvo {

NativeRecordTable* NativeRecordTable::create(GC* gc) { return new (gc) NativeRecordTable(); }

bool NativeRecordTable::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    // The weak references themselves are kept; their targets are not.
    for (auto& [key, ref] : byRecord_)
        gc->markObject(ref);
    for (auto& [key, ref] : byId_)
        gc->markObject(ref);
    return false;
}

ScriptObject* NativeRecordTable::lookup(Map& map, uintptr_t key) {
    auto it = map.find(key);
    if (it == map.end())
        return nullptr;
    void* target = it->second->get();
    if (!target)
        map.erase(it);
    return static_cast<ScriptObject*>(target);
}

ScriptObject* NativeRecordTable::wrapIn(Map& map, uintptr_t key, ScriptObject* candidate) {
    if (ScriptObject* existing = lookup(map, key))
        return existing;
    if (!candidate)
        return nullptr;
    GC* gc = gcOf(this);
    GCWeakRef* ref = gc->getWeakRef(candidate);
    // The table may already be black in an incremental mark: grey it again
    // so the new reference is traced.
    gc->barrierOnContainer(this);
    map[key] = ref;
    if (map.size() >= purgeAt_) {
        purge(map);
        purgeAt_ = map.size() * 2 + 16;
    }
    return candidate;
}

void NativeRecordTable::purge(Map& map) {
    for (auto it = map.begin(); it != map.end();) {
        if (!it->second->peek())
            it = map.erase(it);
        else
            ++it;
    }
}

}  // namespace tuvo
