#include "player/api/net/NetMonitorObject.h"

#include <algorithm>
#include <new>
#include <vector>

#include "player/api/net/NetStreamObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The player's monitors and streams, in the order they were made. Both
// lists hold plain pointers: each object takes itself out when destroyed.
struct NetMonitorRegistry {
    std::vector<NetMonitorObject*> monitors;
    std::vector<NetStreamObject*> streams;
};

PlayerStateTable<NetMonitorRegistry>& registries() { return PlayerStateTable<NetMonitorRegistry>::instance(); }

// The player whose script made the object.
CorePlayer* playerOfObject(ScriptObject* o) {
    auto* core = static_cast<PlayerVMCore*>(o->core());
    return core ? core->player() : nullptr;
}

NetMonitorRegistry* registryOf(ScriptObject* o, bool make) {
    CorePlayer* player = playerOfObject(o);
    if (!player || player->isClosing())
        return nullptr;
    if (!make)
        return registries().find(player);
    return &registries().of(player, [](CorePlayer*) { return std::make_unique<NetMonitorRegistry>(); });
}

SecurityContext* callerContextOf(ScriptObject* o) {
    auto* core = static_cast<PlayerVMCore*>(o->core());
    PlayerCodeContext* cc = PlayerCodeContext::fromCodeContext(core->currentCodeContext());
    return cc ? cc->securityContext() : nullptr;
}

// Content without a context (the player's own code) reaches everything.
bool mayReach(SecurityContext* from, SecurityContext* to) {
    return !from || !to || SecurityContext::canAccess(from, to, ViolationReport::Silent);
}

}  // namespace

void forgetNetMonitors(CorePlayer* player) { registries().take(player); }

void forgetMonitoredStream(NetStreamObject* stream) {
    if (NetMonitorRegistry* r = registryOf(stream, false))
        std::erase(r->streams, stream);
}

void* NetMonitorObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) NetMonitorObject(it, c->prototype());
}

NetMonitorObject::NetMonitorObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {
    context_.set(this, callerContextOf(this));
    if (NetMonitorRegistry* r = registryOf(this, true))
        r->monitors.push_back(this);
}

NetMonitorObject::~NetMonitorObject() {
    if (NetMonitorRegistry* r = registryOf(this, false))
        std::erase(r->monitors, this);
}

bool NetMonitorObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(context_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void* NetMonitorClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) NetMonitorClass(t);
}

NetMonitorClass::NetMonitorClass(DispatchTable* vt) : ClassClosure(vt, &NetMonitorObject::create) {
    createPrototype();
}

void nativeClass_NetMonitorClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&NetMonitorClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(NetMonitorClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(NetMonitorObject));
}

// The streams whose content the calling code may reach, oldest first.
ScriptValue native_NetMonitor_internalListStreams(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* monitor = static_cast<NetMonitorObject*>(valuePointer(argv[0]));
    ArrayObject* list = newArray(monitor->toplevel());
    SecurityContext* caller = callerContextOf(monitor);
    if (NetMonitorRegistry* r = registryOf(monitor, false))
        for (NetStreamObject* s : r->streams)
            if (mayReach(caller, s->makerContext()))
                list->push(s->toValue());
    return list->toValue();
}

// The stream joins the registry; the answer is the monitors whose content
// may reach the content that made it. The script dispatches the events, so
// a listener that makes more streams or monitors changes no list being
// walked here.
ScriptValue native_NetStream_monitorsToTell(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* stream = static_cast<NetStreamObject*>(valuePointer(argv[0]));
    ArrayObject* tell = newArray(stream->toplevel());
    NetMonitorRegistry* r = registryOf(stream, true);
    if (!r)
        return tell->toValue();
    SecurityContext* maker = callerContextOf(stream);
    stream->setMakerContext(maker);
    r->streams.push_back(stream);
    for (NetMonitorObject* m : r->monitors)
        if (mayReach(m->context(), maker))
            tell->push(m->toValue());
    return tell->toValue();
}

}  // namespace tuvo
