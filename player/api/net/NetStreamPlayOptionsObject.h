// The native object of NetStreamPlayOptions: a net bridge object with no
// natives of its own, whose conversions to the legacy side copy objects
// (shared and cyclic sub-objects become one legacy object each), and which
// holds three references for the streams that read it.
#pragma once

#include "player/api/net/NetBridgeObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

struct NativeClassEntry;

class NetStreamPlayOptionsObject final : public NetBridgeObject {
public:
    static constexpr int kHeldSlots = 3;

    static void* create(void* classObject);
    NetStreamPlayOptionsObject(DispatchTable* vt, ScriptObject* proto);
    bool gcTrace(GC* gc, size_t cursor) override;

    // Slot i (0 to 2) of the references held until the object goes.
    ScriptObject* held(int i) const { return held_[i].get(); }
    void setHeld(int i, ScriptObject* o) { held_[i] = o; }

private:
    RCMember<ScriptObject> held_[kHeldSlots];
};

class NetStreamPlayOptionsClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetStreamPlayOptionsClass(DispatchTable* vt);
};

void nativeClass_NetStreamPlayOptionsClass(NativeClassEntry& e);

}  // namespace tuvo
