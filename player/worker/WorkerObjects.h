// The native halves of Worker and WorkerDomain. A Worker object stands for
// one worker's record in one top level (each top level has at most one per
// worker: the record's entry in its native-record table); it keeps the
// record alive, and the movie bytes given to createWorker until start.
#pragma once

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/builtins/AtomicRefObject.h"

namespace tuvo {

class ChannelValue;
class PlayerTopScope;
class Toplevel;
class WorkerInstance;

class WorkerObject final : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    WorkerObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~WorkerObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    WorkerInstance* record() const { return record_.get(); }
    // Takes the record and stands for it in the object's top level.
    void bind(WorkerInstance* record);
    void setSwf(ScriptObject* bytes) { swf_.set(this, bytes); }
    ScriptObject* swf() const { return swf_.get(); }

    // The Worker standing for record in toplevel, made when there is none;
    // null for a null record.
    static WorkerObject* representing(PlayerTopScope* toplevel, WorkerInstance* record);
    // "workerState" to the object's listeners (on its own worker's thread).
    void dispatchStateEvent();

private:
    AtomicRef<WorkerInstance> record_;
    GCMember<ScriptObject> swf_;
};

class WorkerClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit WorkerClass(DispatchTable* vt);
};

// The one WorkerDomain of a worker's VM.
class WorkerDomainObject final : public ScriptObject {
public:
    static void* create(void* classObject);
    WorkerDomainObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
};

class WorkerDomainClass final : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit WorkerDomainClass(DispatchTable* vt);
};

// Worker and MessageChannel objects as they travel to another worker (the
// record they stand for); null for other values.
ChannelValue* playerChannelValue(Toplevel* sender, ScriptValue value);

}  // namespace tuvo
