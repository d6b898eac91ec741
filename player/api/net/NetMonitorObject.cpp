#include "player/api/net/NetMonitorObject.h"

#include <algorithm>
#include <new>
#include <vector>

#include "player/api/net/NetStreamObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/net/netstream/PlayerStreamList.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// The player's monitors, in the order they were made (plain pointers: each
// takes itself out when destroyed). The streams are the player's own list.
struct NetMonitorRegistry {
    std::vector<NetMonitorObject*> monitors;
};

PlayerStateTable<NetMonitorRegistry>& registries() { return PlayerStateTable<NetMonitorRegistry>::instance(); }

// The player whose script made the object.
CorePlayer* playerOfObject(ScriptObject* o) {
    auto* core = static_cast<PlayerVMCore*>(o->core());
    return core ? core->player() : nullptr;
}

// A player without a registry yet gets one (Make) or answers null (Skip).
enum class MissingRegistry : uint8_t { Skip, Make };

NetMonitorRegistry* registryOf(ScriptObject* o, MissingRegistry missing) {
    CorePlayer* player = playerOfObject(o);
    if (!player || player->isClosing())
        return nullptr;
    if (missing == MissingRegistry::Skip)
        return registries().find(player);
    return &registries().of(player, [](CorePlayer*) { return std::make_unique<NetMonitorRegistry>(); });
}

SecurityContext* callerContextOf(ScriptObject* o) {
    auto* core = static_cast<PlayerVMCore*>(o->core());
    PlayerCodeContext* cc = PlayerCodeContext::fromCodeContext(core->currentCodeContext());
    return cc ? cc->securityContext() : nullptr;
}

}  // namespace

void forgetNetMonitors(CorePlayer* player) { registries().take(player); }

void forgetMonitoredStream(NetStreamObject* stream) {
    if (CorePlayer* player = playerOfObject(stream))
        player->streams().remove(stream);
}

void* NetMonitorObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) NetMonitorObject(it, c->prototype());
}

NetMonitorObject::NetMonitorObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {
    context_.set(this, callerContextOf(this));
    if (NetMonitorRegistry* r = registryOf(this, MissingRegistry::Make))
        r->monitors.push_back(this);
}

NetMonitorObject::~NetMonitorObject() {
    if (NetMonitorRegistry* r = registryOf(this, MissingRegistry::Skip))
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
    if (CorePlayer* player = playerOfObject(monitor); player && !player->isClosing())
        player->streams().collectAccessibleObjects(callerContextOf(monitor), list);
    return list->toValue();
}

// The stream joins the registry; the answer is the monitors whose content
// may reach the content that made it. The script dispatches the events, so
// a listener that makes more streams or monitors changes no list being
// walked here.
ScriptValue native_NetStream_monitorsToTell(MethodEnv*, int32_t, ScriptValue* argv) {
    auto* stream = static_cast<NetStreamObject*>(valuePointer(argv[0]));
    ArrayObject* tell = newArray(stream->toplevel());
    NetMonitorRegistry* r = registryOf(stream, MissingRegistry::Make);
    if (!r)
        return tell->toValue();
    SecurityContext* maker = callerContextOf(stream);
    stream->setMakerContext(maker);
    playerOfObject(stream)->streams().add(stream);
    for (NetMonitorObject* m : r->monitors)
        if (contentMayReach(m->context(), maker))
            tell->push(m->toValue());
    return tell->toValue();
}

namespace {

const PlayerStepRegistration forgetNetMonitorsStep(PlayerMoment::ReleaseBeforeVM, 50, &forgetNetMonitors);

}  // namespace

}  // namespace tuvo
