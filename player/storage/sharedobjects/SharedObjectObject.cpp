/*
 * Creates SharedObject instances and their class object in the collector's heap and keeps their
 * references visible to it. An instance starts bare: its face, data, core or remote half are
 * attached afterwards through the setters. The remote half is owned by the instance; the core is
 * only pointed to, so whichever of the two goes first has to clear the other's pointer.
 */
#include "player/storage/sharedobjects/SharedObjectObject.h"

#include "player/legacy/Raz1Object.h"
#include "player/storage/sharedobjects/RemoteSharedObject.h"
#include "player/storage/sharedobjects/SharedObjectCore.h"
#include "vm/builtins/NativeClassDescription.h"

namespace tuvo {

void* SharedObjectObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) SharedObjectObject(it, c->prototype());
}

SharedObjectObject::SharedObjectObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}

SharedObjectObject::~SharedObjectObject() {
    // Torn down with the heap while still open: the core forgets its peer.
    if (core_)
        core_->face = nullptr;
}

// Each RCMember of the class must be marked here, or what it refers to could be collected while in
// use. core_ and remote_ are not collector objects and are left out.
bool SharedObjectObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(face_.get());
    gc->markObject(data_.get());
    gc->markObject(client_.get());
    gc->markObject(syncHandler_.get());
    gc->markObject(statusHandler_.get());
    gc->markObject(callHandler_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Defined here because replacing the old value needs the complete RemoteSharedObject, which the
// header only declares.
void SharedObjectObject::setRemote(std::unique_ptr<RemoteSharedObject> remote) { remote_ = std::move(remote); }

void SharedObjectObject::setRemoteHandlers(ScriptObject* sync, ScriptObject* status, ScriptObject* call) {
    syncHandler_.set(this, sync);
    statusHandler_.set(this, status);
    callHandler_.set(this, call);
}

void* SharedObjectClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SharedObjectClass(t);
}

// Scripts cannot make a SharedObject with new (ArgumentError 2012): only
// getLocal and getRemote make them, through makeInstance.
SharedObjectClass::SharedObjectClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
    createPrototype();
}

ScriptValue SharedObjectClass::makeInstance() {
    ScriptValue args[1] = {toValue()};
    // The class object stands as the receiver in args[0]; the count of 0 leaves it out.
    return constructNative(&SharedObjectObject::create, 0, args);
}

void nativeClass_SharedObjectClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SharedObjectClass::createClass);
    // Script slots start where the native object ends, so size and slot offset are equal, and both
    // must fit 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SharedObjectClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SharedObjectObject));
}

}  // namespace tuvo
