// The native-record tables of a Toplevel: from a native record that several
// workers share (a worker's record, a mutex or condition state, a message
// channel, a shared byte buffer), or from a transfer identifier, to
// the one script object that stands for it in this Toplevel. Values are
// held weakly: an entry goes away with its object.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "vm/gc/GC.h"

namespace tuvo {

class GCWeakRef;
class ScriptObject;

class NativeRecordTable : public GCTraceableObject {
public:
    static NativeRecordTable* create(GC* gc);
    bool gcTrace(GC* gc, size_t cursor) override;

    // The object registered under key, or null (also once it died).
    ScriptObject* find(const void* record) { return lookup(byRecord_, uintptr_t(record)); }
    ScriptObject* findId(uint64_t id) { return lookup(byId_, id); }
    // The object registered under key; when none lives, candidate becomes
    // the registered one and is answered.
    ScriptObject* wrap(const void* record, ScriptObject* candidate) {
        return wrapIn(byRecord_, uintptr_t(record), candidate);
    }
    ScriptObject* wrapId(uint64_t id, ScriptObject* candidate) { return wrapIn(byId_, id, candidate); }

private:
    using Map = std::unordered_map<uintptr_t, GCWeakRef*>;
    ScriptObject* lookup(Map& map, uintptr_t key);
    ScriptObject* wrapIn(Map& map, uintptr_t key, ScriptObject* candidate);
    // Drops entries whose object died (when a map has doubled since).
    void purge(Map& map);

    Map byRecord_;
    Map byId_;
    size_t purgeAt_ = 16;
};

}  // namespace tuvo
