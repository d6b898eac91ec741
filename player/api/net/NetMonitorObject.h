// The native half of NetMonitor and the player's registry of monitors and
// NetStreams. A monitor belongs to the registry from its construction to its
// destruction, a stream from its construction (monitorsToTell) to its
// destruction; membership keeps neither alive. Each remembers the content
// that made it: a monitor hears of, and lists, only streams whose content
// its own content may reach.
#pragma once

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class NetStreamObject;
class SecurityContext;
struct NativeClassEntry;

class NetMonitorObject final : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    NetMonitorObject(DispatchTable* vt, ScriptObject* proto);
    ~NetMonitorObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    SecurityContext* context() const { return context_.get(); }

private:
    GCMember<SecurityContext> context_;
};

class NetMonitorClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NetMonitorClass(DispatchTable* vt);
};

// A NetStream leaves the registry (its destructor).
void forgetMonitoredStream(NetStreamObject* stream);

void nativeClass_NetMonitorClass(NativeClassEntry& e);

ScriptValue native_NetMonitor_internalListStreams(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_NetStream_monitorsToTell(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
