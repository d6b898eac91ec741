// The for-each iterator getMemberNames returns: a QName for every binding of
// a class's traits, this level's first and then each base level's in turn.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/exec/ScriptObject.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class PlayerTopScope;
class Traits;

class MemberNameIteratorObject : public ScriptObject {
public:
    static void* create(void* classObject);
    MemberNameIteratorObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    static MemberNameIteratorObject* make(PlayerTopScope* scope, Traits* traits);

    int32_t nextNameIndex(int32_t index) override;
    ScriptValue nextName(int32_t index) override;
    ScriptValue nextValue(int32_t index) override;

private:
    // The level being walked and the ordinal of its current binding (0:
    // before the first).
    GCMember<TraitsBindings> level_;
    uint32_t ordinal_ = 0;
};

}  // namespace tuvo
