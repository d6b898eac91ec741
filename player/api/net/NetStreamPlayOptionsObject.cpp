/*
 * Creates the class object and its instances, and fills in the native class entry that leads to
 * them. createClass builds the class, whose constructor passes create to ClassClosure as the way
 * to make an instance. Both allocate through the collector with their table's traits and construct
 * in place.
 */
#include "player/api/net/NetStreamPlayOptionsObject.h"

#include "vm/exec/DispatchTable.h"
#include "vm/exec/CompiledBlock.h"

namespace tuvo {

void* NetStreamPlayOptionsObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) NetStreamPlayOptionsObject(it, c->prototype());
}

NetStreamPlayOptionsObject::NetStreamPlayOptionsObject(DispatchTable* vt, ScriptObject* proto)
    : NetBridgeObject(vt, proto) {
    deepConversion_ = true;
}

bool NetStreamPlayOptionsObject::gcTrace(GC* gc, size_t cursor) {
    // The base trace does not know held_, so an object reachable only through a held slot has to
    // be marked here.
    for (const RCMember<ScriptObject>& h : held_)
        gc->markObject(h.get());
    return NetBridgeObject::gcTrace(gc, cursor);
}

void* NetStreamPlayOptionsClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NetStreamPlayOptionsClass(t);
}

NetStreamPlayOptionsClass::NetStreamPlayOptionsClass(DispatchTable* vt)
    : ClassClosure(vt, &NetStreamPlayOptionsObject::create) {
    createPrototype();
}

void nativeClass_NetStreamPlayOptionsClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&NetStreamPlayOptionsClass::createClass);
    // The slots start where the native object ends, so size and slot offset are one value, kept in
    // 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(NetStreamPlayOptionsClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(NetStreamPlayOptionsObject));
}

}  // namespace tuvo
