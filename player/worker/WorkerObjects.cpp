/*
 * Backs the script classes Worker and WorkerDomain with natives that act on worker records shared
 * between threads. createWorker makes a record through the registry and binds a Worker object to
 * it; start then copies the movie into that record and launches the thread, so bind has to come
 * first. Script objects stay inside one VM, while records cross over: a Worker sent elsewhere
 * travels as its record, and representing finds or makes the matching object in the receiving top
 * level. Listening for states links two records, the observed one and the listener's own.
 */
#include "player/worker/WorkerObjects.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/base/ZarvelString.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/worker/MessageChannelObject.h"
#include "player/worker/WorkerInstance.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/builtins/NativeClassDescription.h"
#include "vm/builtins/workers/ChannelValue.h"
#include "vm/builtins/workers/MessageChannelCore.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/core/String.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Player message ids of the worker classes.
constexpr int32_t kTerminatePrimordialMessage = 3732;

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
WorkerObject* workerOf(ScriptValue v) { return static_cast<WorkerObject*>(objectOf(v)); }

// The record of the worker the calling VM runs for (none in a VM that is
// not a worker's).
WorkerInstance* ownRecord(MethodEnv* env) { return static_cast<WorkerInstance*>(env->core()->workerRecord()); }

// The class is looked up in the sender's top level. A class without traits there counts as no
// match, so callers may cast the object after a true result.
bool isInstanceOf(Toplevel* toplevel, ScriptObject* o, uint32_t playerClass) {
    Traits* t = static_cast<PlayerTopScope*>(toplevel)->playerClassTraits(playerClass);
    return t && o->traits()->isSubtypeOf(t);
}

// The UTF-8 bytes of a property name.
ZarvelString keyOf(ScriptValue key) {
    // A key that is not a string becomes a default ZarvelString; no error is raised for it.
    return isStringValue(key) ? ZarvelString::fromRazString(stringOf(key)) : ZarvelString();
}

// A worker (or none) on its way to another worker.
class WorkerChannelValue final : public ChannelValue {
public:
    // Holds the record and not the sender's Worker, because that object belongs to the sender's VM
    // and its collector. A null record is accepted and arrives as null.
    explicit WorkerChannelValue(WorkerInstance* record) { record_.set(record); }
    ScriptValue toValue(Toplevel* receiver) override {
        WorkerObject* w = WorkerObject::representing(static_cast<PlayerTopScope*>(receiver), record_.get());
        return w ? w->toValue() : kNullObject;
    }

private:
    AtomicRef<WorkerInstance> record_;
};

}  // namespace

// ---------------------------------------------------------------------------
// Objects

void* WorkerObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) WorkerObject(it, c->prototype());
}

WorkerObject::~WorkerObject() = default;

bool WorkerObject::gcTrace(GC* gc, size_t cursor) {
    // The script may drop its own reference to the movie bytes before start, so this object has to
    // mark them itself.
    gc->markObject(swf_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

void WorkerObject::bind(WorkerInstance* record) {
    // A record already taken is kept.
    if (!record_.get())
        record_.set(record);
    // This table entry is what representing looks up, so a bound Worker is found again and not
    // doubled.
    toplevel()->wrapperForRecord(record, this);
}

WorkerObject* WorkerObject::representing(PlayerTopScope* toplevel, WorkerInstance* record) {
    if (!record)
        return nullptr;
    // The lookup comes before the creation to keep object identity: the first Worker.current in a
    // top level makes and binds an object, the second returns that same one.
    if (ScriptObject* found = toplevel->findWrapperForRecord(record))
        return static_cast<WorkerObject*>(found);
    auto* w = static_cast<WorkerObject*>(create(toplevel->playerClass(kPlayerWorker)));
    w->bind(record);
    return w;
}

void WorkerObject::dispatchStateEvent() {
    // Listeners run before the object is let go, so they still hear the final state.
    dispatchSimpleEvent(playerCore()->constantString(kPlayerStrWorkerState), EventBubbles::No, EventCancelable::No);
    // An ended worker has no more news: its object may go.
    WorkerInstance* record = record_.get();
    // This is the state now, not the one that caused the event; it may have moved on while the
    // work waited in the mailbox. A Worker without a record counts as aborted, so it is let go
    // too.
    int32_t state = record ? record->registry()->stateOf(record) : kWorkerAborted;
    auto* own = static_cast<WorkerInstance*>(toplevel()->core()->workerRecord());
    // kWorkerFinishing is left out on purpose: the thread has yet to end, and the object must stay
    // alive to hear of that.
    if (own && (state == kWorkerTerminated || state == kWorkerAborted || state == kWorkerException))
        own->letGo(this);
}

void* WorkerClass::createClass(void* classTable) { return constructClassObject<WorkerClass>(classTable); }
WorkerClass::WorkerClass(DispatchTable* vt) : ClassClosure(vt, &WorkerObject::create) { createPrototype(); }

void* WorkerDomainObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) WorkerDomainObject(it, c->prototype());
}

void* WorkerDomainClass::createClass(void* classTable) { return constructClassObject<WorkerDomainClass>(classTable); }
WorkerDomainClass::WorkerDomainClass(DispatchTable* vt) : ClassClosure(vt, &WorkerDomainObject::create) {
    createPrototype();
}

void nativeClass_WorkerClass(NativeClassEntry& e) {
    describeNativeClass<WorkerClass, WorkerObject>(e, &WorkerClass::createClass);
}
void nativeClass_WorkerDomainClass(NativeClassEntry& e) {
    describeNativeClass<WorkerDomainClass, WorkerDomainObject>(e, &WorkerDomainClass::createClass);
}

// The result is newly made for the caller, and null only says that the value is neither of the two
// player classes handled here.
ChannelValue* playerChannelValue(Toplevel* sender, ScriptValue value) {
    ScriptObject* o = asObject(value);
    if (!o)
        return nullptr;
    if (isInstanceOf(sender, o, kPlayerMessageChannel))
        return messageChannelValue(static_cast<MessageChannelObject*>(o));
    if (isInstanceOf(sender, o, kPlayerWorker))
        return new WorkerChannelValue(static_cast<WorkerObject*>(o)->record());
    return nullptr;
}

// ---------------------------------------------------------------------------
// WorkerDomain natives

ScriptValue native_WorkerDomain_currentDomain(MethodEnv* env, int32_t, ScriptValue*) {
    // Makes a new object on each call and keeps none, so two calls give two objects.
    return static_cast<ScriptObject*>(WorkerDomainObject::create(scopeOf(env)->playerClass(kPlayerWorkerDomain)))
        ->toValue();
}

ScriptValue native_WorkerDomain_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    // Workers count as supported exactly where the calling VM has a worker record of its own.
    return boolToValue(ownRecord(env) != nullptr);
}

ScriptValue native_WorkerDomain_createWorker(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* toplevel = scopeOf(env);
    WorkerInstance* parent = ownRecord(env);
    // A VM without a record has no registry to create in, and gets null even when the swf argument
    // is null as well.
    if (!parent)
        return kNullObject;
    if (isNull(argv[1]))
        toplevel->raiseNullArgumentError("swf");
    bool privileged = booleanOf(argv[2]);
    auto* worker = static_cast<WorkerObject*>(WorkerObject::create(toplevel->playerClass(kPlayerWorker)));
    // Keeps the ByteArray itself, not a copy: bytes changed between createWorker and start are the
    // ones the worker plays.
    worker->setSwf(objectOf(argv[1]));
    CorePlayer* creator = coreOf(env)->player();
    WorkerRegistry* registry = parent->registry();
    // The registry picks the ids and calls back to build the record. The calling worker goes in as
    // the parent, which start checks later.
    auto* record = static_cast<WorkerInstance*>(
        registry->createIsolate(parent, [creator](WorkerRegistry* r, int32_t id, int32_t parentId) {
            return new WorkerInstance(r, id, parentId, creator);
        }));
    // A closing registry makes no record: the Worker stays unbound and
    // reads "aborted".
    if (record) {
        // Has to happen here, on the creator's thread and before start, because the worker's
        // thread later builds its player from these values.
        record->captureCreator(creator);
        // This is a ceiling, not the type itself: sandboxType() stays -1 until the worker's thread
        // has set up its security context.
        record->setSandboxLimit(privileged ? 5 : 2);
        worker->bind(record);
    }
    return worker->toValue();
}

ScriptValue native_WorkerDomain_runningWorkers(MethodEnv* env, int32_t, ScriptValue*) {
    PlayerTopScope* toplevel = scopeOf(env);
    ArrayObject* list = newArray(toplevel);
    WorkerInstance* own = ownRecord(env);
    // Without a record the result is an empty array, not null.
    if (!own)
        return objectToValue(list);
    std::vector<WorkerIsolate*> running = own->registry()->recordsInState(kWorkerRunning);
    // Each record in the list carries a reference for this call. A destructor gives them back, so
    // they are also released if building the array unwinds early.
    struct Release {
        std::vector<WorkerIsolate*>& records;
        ~Release() {
            for (WorkerIsolate* r : records)
                r->release();
        }
    } release{running};
    for (WorkerIsolate* r : running)
        list->push(WorkerObject::representing(toplevel, static_cast<WorkerInstance*>(r))->toValue());
    return objectToValue(list);
}

// ---------------------------------------------------------------------------
// Worker natives

ScriptValue native_Worker_currentWorker(MethodEnv* env, int32_t, ScriptValue*) {
    // A VM without a worker record passes null here, and the script then gets null.
    WorkerObject* w = WorkerObject::representing(scopeOf(env), ownRecord(env));
    return w ? w->toValue() : kNullObject;
}

ScriptValue native_Worker_get_isSupported(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(ownRecord(env) != nullptr);
}

ScriptValue native_Worker_get_isPrimordial(MethodEnv*, int32_t, ScriptValue* argv) {
    WorkerInstance* record = workerOf(argv[0])->record();
    return boolToValue(record && record->isPrimordial());
}

ScriptValue native_Worker_start(MethodEnv* env, int32_t, ScriptValue* argv) {
    WorkerObject* worker = workerOf(argv[0]);
    WorkerInstance* record = worker->record();
    // An unbound Worker ignores start silently.
    if (!record)
        return kUndefinedValue;
    Toplevel* toplevel = env->toplevel();
    WorkerRegistry* registry = record->registry();
    // Only a new worker can start, so a second start raises an error. This test comes before the
    // parent test: a stranger starting a running worker is told that it already started.
    if (registry->stateOf(record) != kWorkerNew)
        toplevel->raiseIllegalOperationError(kErrorWorkerAlreadyStarted);
    WorkerInstance* own = ownRecord(env);
    // Only the creating worker may start it. If worker 1 created worker 3, its parentId is 1; a
    // start called from worker 2 compares 1 with 2 and raises the error.
    if (!own || record->parentId() != own->id())
        toplevel->raiseIllegalOperationError(kErrorWorkerStartNotParent);
    if (ScriptObject* swf = worker->swf()) {
        ByteArrayCore& bytes = static_cast<ByteArrayObject*>(swf)->bytes();
        // The copy must be complete before startThread, since the new thread reads the bytes from
        // the record and cannot use this VM's ByteArray.
        record->setSwfBytes(bytes.data(), bytes.length());
    }
    // The record has its own copy now, so the collector may free the script's bytes once nothing
    // else holds them.
    worker->setSwf(nullptr);
    registry->startThread(record);
    return kUndefinedValue;
}

ScriptValue native_Worker_terminate(MethodEnv* env, int32_t, ScriptValue* argv) {
    WorkerInstance* record = workerOf(argv[0])->record();
    // The primordial worker cannot be ended this way: the caller gets an IllegalOperationError,
    // not a false result.
    if (record && record->isPrimordial()) {
        PlayerVMCore* core = coreOf(env);
        core->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError),
                               kTerminatePrimordialMessage);
    }
    if (!record)
        return boolToValue(false);
    return boolToValue(record->registry()->terminate(record->id(), env->toplevel()));
}

ScriptValue native_Worker_internalGetState(MethodEnv* env, int32_t, ScriptValue* argv) {
    WorkerInstance* record = workerOf(argv[0])->record();
    // Stays in place only for a Worker without a record. A record whose state is kWorkerAborted
    // falls to the default case below and reads "terminated".
    const char* name = "aborted";
    if (record) {
        switch (record->registry()->stateOf(record)) {
        case kWorkerNone:
            name = "none";
            break;
        // The steps between start and running are hidden from scripts: a worker in kWorkerStarting
        // still reads "new".
        case kWorkerNew:
        case kWorkerCanStart:
        case kWorkerStarting:
            name = "new";
            break;
        case kWorkerRunning:
            name = "running";
            break;
        // A worker told to finish is no longer listed among the running
        // ones (terminate took it out of the table): its state says so at
        // once, not only when its thread has ended.
        case kWorkerFinishing:
        default:
            name = "terminated";
            break;
        }
    }
    return stringToValue(env->core()->internStringLatin1(name));
}

ScriptValue native_Worker_internalGetSharedProperty(MethodEnv* env, int32_t, ScriptValue* argv) {
    WorkerInstance* record = workerOf(argv[0])->record();
    if (!record)
        return kUndefinedValue;
    ZarvelString key = keyOf(argv[1]);
    // The stored value is turned into a script value in the caller's top level, so each reader
    // gets one that fits its own VM.
    return record->getSharedProperty(reinterpret_cast<const uint8_t*>(key.c_str()), uint32_t(key.length()),
                                     env->toplevel());
}

ScriptValue native_Worker_internalSetSharedProperty(MethodEnv* env, int32_t, ScriptValue* argv) {
    WorkerInstance* record = workerOf(argv[0])->record();
    if (!record)
        return kUndefinedValue;
    ZarvelString key = keyOf(argv[1]);
    // Converted in the caller's VM, outside every lock of the record.
    WorkerIsolate* own = env->core()->workerRecord();
    // A VM with a worker record converts through that record's override; any other VM uses the
    // plain conversion.
    ChannelValue* value = own ? own->toChannelValue(env->toplevel(), argv[2])
                              : makeChannelValue(env->toplevel(), argv[2]);
    record->setSharedProperty(reinterpret_cast<const uint8_t*>(key.c_str()), uint32_t(key.length()), value);
    return kUndefinedValue;
}

ScriptValue native_Worker_createMessageChannel(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTopScope* toplevel = scopeOf(env);
    if (isNull(argv[1]))
        toplevel->raiseNullArgumentError("receiver");
    WorkerInstance* sender = workerOf(argv[0])->record();
    WorkerInstance* receiver = workerOf(argv[1])->record();
    // The receiver of the call is the sending end: w.createMessageChannel(Worker.current) carries
    // messages from w to the caller. A Worker without a record enters as id 0, and the channel is
    // still made.
    MessageChannelCore* core = MessageChannelCore::create(sender ? sender->id() : 0, receiver ? receiver->id() : 0);
    auto* channel =
        static_cast<MessageChannelObject*>(MessageChannelObject::create(toplevel->playerClass(kPlayerMessageChannel)));
    channel->bind(core, ChannelRegistration::WhenEnd);
    return channel->toValue();
}

namespace {

// The record of a Worker whose "workerState" listeners changed, when it
// still lives; null otherwise (the caller releases the record).
WorkerInstance* listenedRecord(MethodEnv* env, WorkerObject* worker, bool changed, String* type) {
    WorkerInstance* own = ownRecord(env);
    if (!changed || !own || !type->equals(playerString(env->core(), kPlayerStrWorkerState)))
        return nullptr;
    WorkerInstance* record = worker->record();
    // Goes through the registry by id, not straight to the record, so a worker that has left the
    // table gives null. The reference found keeps the record alive while the caller uses it.
    return static_cast<WorkerInstance*>(own->registry()->findById(record ? record->id() : 0));
}

}  // namespace

ScriptValue native_Worker_internalAddEventListener(MethodEnv* env, int32_t, ScriptValue* argv) {
    WorkerObject* worker = workerOf(argv[0]);
    String* type = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    bool added = worker->addListener(type, argv[2], booleanOf(argv[3]),
                                     static_cast<int32_t>(env->core()->valueToNumber(argv[4])), booleanOf(argv[5]));
    // Two links are made: this worker's record keeps the object alive, and the observed record
    // learns where to post its states.
    if (WorkerInstance* found = listenedRecord(env, worker, added, type)) {
        // The object hears of the worker's states while they are listened for.
        ownRecord(env)->keepAlive(worker);
        // A mailbox id is stored, not a pointer, because this worker may end first; a post to a
        // mailbox that is gone just fails.
        found->addStateListener(ownRecord(env)->mailboxId());
        found->release();
    }
    return kUndefinedValue;
}

ScriptValue native_Worker_internalRemoveEventListener(MethodEnv* env, int32_t, ScriptValue* argv) {
    WorkerObject* worker = workerOf(argv[0]);
    String* type = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    bool removed = worker->removeListener(type, argv[2], booleanOf(argv[3]));
    // Takes back both links made by internalAddEventListener; afterwards the object lives only as
    // long as something else refers to it.
    if (WorkerInstance* found = listenedRecord(env, worker, removed, type)) {
        found->removeStateListener(ownRecord(env)->mailboxId());
        found->release();
        ownRecord(env)->letGo(worker);
    }
    return kUndefinedValue;
}

}  // namespace tuvo
