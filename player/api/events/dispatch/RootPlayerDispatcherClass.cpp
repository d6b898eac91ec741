/*
 * Provides the class object for event dispatchers that only the primary player may construct. The
 * native class entry names createClass, which places the class object in collected memory; its
 * constructor hands createInstance to ClassClosure, and that function checks the player before it
 * makes an ordinary EventDispatcherObject.
 */
#include "player/api/events/dispatch/RootPlayerDispatcherClass.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerVMCore.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

void* RootPlayerDispatcherClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) RootPlayerDispatcherClass(t);
}

RootPlayerDispatcherClass::RootPlayerDispatcherClass(DispatchTable* vt) : ClassClosure(vt, &createInstance) {
    createPrototype();
}

void* RootPlayerDispatcherClass::createInstance(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    auto* core = static_cast<PlayerVMCore*>(c->toplevel()->core());
    // The check comes before create, so a refused construction leaves no object behind.
    if (!core->player()->isPrimaryPlayer())
        CorePlayer::throwUnavailableError(c->toplevel());
    // The camera roll and camera UI among them report failures later: the
    // reports name the code that made the object.
    auto* o = static_cast<EventDispatcherObject*>(EventDispatcherObject::create(classObject));
    o->captureCreationStack();
    return o;
}

void nativeClass_RootPlayerDispatcherClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&RootPlayerDispatcherClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(RootPlayerDispatcherClass));
    // Instances have no native type of their own, so their size and slot offset are those of
    // EventDispatcherObject.
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(EventDispatcherObject));
}

}  // namespace tuvo
