#include "player/api/events/dispatch/EventDispatcherObject.h"

#include <algorithm>
#include <new>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/events/UncaughtErrors.h"
#include "player/api/events/dispatch/EventObject.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"
#include "player/api/events/dispatch/ListenerRegistry.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerInput.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/security/SecurityContext.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Traits.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

namespace {

EventDispatcherObject* dispatcherOf(ScriptValue receiver) {
    return static_cast<EventDispatcherObject*>(valuePointer(receiver));
}

// Player message ids of the event core.
constexpr int32_t kUnhandledEventMessage = 2044;
constexpr int32_t kDispatchRecursionMessage = 2094;
constexpr int32_t kFrameLabelListenerMessage = 3722;

// The counted types of the broadcasts (their event types are the
// broadcasts' own, frameBroadcastType).
constexpr CountedType kBroadcastTypes[] = {
    CountedType::EnterFrame, CountedType::FrameConstructed, CountedType::ExitFrame,  CountedType::Activate,
    CountedType::Deactivate, CountedType::Throttle,         CountedType::FrameLabel, CountedType::Render,
};

// The four tree events, in the order of PlayerVMCore::treeEventListeners.
constexpr PlayerStringIndex kTreeEventTypes[] = {kPlayerStrAdded, kPlayerStrRemoved, kPlayerStrAddedToStage,
                                                 kPlayerStrRemovedFromStage};

// The index of a tree event type, or -1.
int32_t treeEventIndex(PlayerVMCore* core, String* type) {
    for (int32_t i = 0; i < int32_t(std::size(kTreeEventTypes)); ++i) {
        String* name = core->constantString(kTreeEventTypes[i]);
        if (type == name || type->equals(name))
            return i;
    }
    return -1;
}

template <size_t N>
bool isOneOf(PlayerVMCore* core, String* type, const PlayerStringIndex (&names)[N]) {
    return std::any_of(names, names + N, [&](PlayerStringIndex n) { return type->equals(core->constantString(n)); });
}

// The code context of the running script, or null when native code runs
// without one.
PlayerCodeContext* callerCodeContext(PlayerVMCore* core) {
    return PlayerCodeContext::fromCodeContext(core->currentCodeContext());
}

// A public property read by name: getters run, overridden ones too.
ScriptValue readPublic(PlayerVMCore* core, ScriptObject* o, PlayerStringIndex name) {
    return o->toplevel()->getPublicProperty(objectToValue(o), core->constantString(name));
}

}  // namespace

bool instanceOfPlayerClass(ScriptObject* o, uint32_t number) {
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* t = scope->playerClassTraits(number);
    return t && o->traits()->isSubtypeOf(t);
}

// Counts one dispatch of an object for as long as it runs: whatever way the
// flow ends (a stop flag, the end of the path, an error leaving a listener's
// frame, a heap abort), the depth goes back down and the overflow report is
// re-armed.
class DispatchDepthGuard {
public:
    explicit DispatchDepthGuard(EventDispatcherObject* o) : o_(o) { ++o_->dispatchDepth_; }
    ~DispatchDepthGuard() {
        --o_->dispatchDepth_;
        o_->recursionReported_ = false;
    }
    DispatchDepthGuard(const DispatchDepthGuard&) = delete;
    DispatchDepthGuard& operator=(const DispatchDepthGuard&) = delete;

private:
    EventDispatcherObject* o_;
};

// ---------------------------------------------------------------------------
// Object and class

void* EventDispatcherObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) EventDispatcherObject(it, c->prototype());
}

EventDispatcherObject::EventDispatcherObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {
    if (PlayerCodeContext* cc = callerCodeContext(playerCore()))
        setSecurityContext(cc->securityContext());
}

bool EventDispatcherObject::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(externalTarget_.word());
    gc->markObject(registry_.get());
    gc->markObject(creatorContext_.get());
    gc->markObject(creationStack_.get());
    return ScriptObject::gcTrace(gc, cursor);
}

PlayerVMCore* EventDispatcherObject::playerCore() const {
    return static_cast<PlayerVMCore*>(toplevel()->core());
}

void EventDispatcherObject::setSecurityContext(SecurityContext* c) { creatorContext_.set(this, c); }

void EventDispatcherObject::captureCreationStack() {
    // Without diagnostics a construction pays for this test alone.
    PlayerVMCore* core = playerCore();
    if (core && core->errorDetailsWanted())
        creationStack_.set(this, core->captureStackTrace());
}

String* EventDispatcherObject::withCreationStack(String* report) {
    StackTrace* stack = creationStack_;
    if (!report || !stack)
        return report;
    PlayerVMCore* core = playerCore();
    return core->concatStrings(core->concatStrings(report, core->charString('\n')), stack->toString(core));
}

ScriptObject* EventDispatcherObject::eventTarget() {
    ScriptValue t = externalTarget_.word();
    return isObjectValue(t) ? static_cast<ScriptObject*>(valuePointer(t)) : this;
}

void* EventDispatcherClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) EventDispatcherClass(t);
}

EventDispatcherClass::EventDispatcherClass(DispatchTable* vt) : ClassClosure(vt, &EventDispatcherObject::create) {
    createPrototype();
}

void nativeClass_EventDispatcherClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&EventDispatcherClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(EventDispatcherClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(EventDispatcherObject));
}

// ---------------------------------------------------------------------------
// The registry

bool EventDispatcherObject::addListener(String* type, ScriptValue listener, bool useCapture, int32_t priority,
                                        bool useWeakReference) {
    PlayerVMCore* core = playerCore();
    Toplevel* tl = toplevel();
    if (!type)
        tl->raiseNullArgumentError("type");
    if (isNull(listener))
        tl->raiseNullArgumentError("listener");
    type = core->internString(type);
    auto* fn = isObjectValue(listener) ? static_cast<ScriptObject*>(valuePointer(listener)) : nullptr;
    if (!fn || !isOriginContextFunction(fn))
        tl->raiseArgumentError(kErrorIncorrectType, core->newStringLatin1("1"), core->newStringLatin1("Function"));
    if (type->equals(playerCore()->constantString(kPlayerStrFrameLabel)) &&
        !instanceOfPlayerClass(eventTarget(), kPlayerFrameLabel))
        core->raisePlayerError(tl->builtinClass(kClassTypeError), kFrameLabelListenerMessage);

    ListenerPhase phase = useCapture ? ListenerPhase::Capture : ListenerPhase::Target;
    // Registered already, at this or another priority: the first
    // registration stands.
    if (registry_ && registry_->findListener(phase, type, fn, nullptr, nullptr))
        return false;
    GC* gc = gcOf(this);
    if (!registry_)
        registry_.set(this, new (gc) ListenerRegistry(this));
    ListenerList* list = registry_->getListenerList(phase, type, priority, MissingList::Make);

    ListenerReference kind = ListenerReference::Strong;
    if (MethodClosure* m = fn->asMethodClosure()) {
        kind = ListenerReference::Closure;
        if (useWeakReference)
            fn = m->weakCopy();
    } else if (useWeakReference) {
        kind = ListenerReference::Weak;
    }
    PlayerCodeContext* caller = callerCodeContext(core);
    auto* entry = new (gc) ListenerEntry(fn, kind, caller ? caller->securityContext() : nullptr,
                                         caller ? caller->movie() : nullptr);
    list->append(entry);
    countListener(type, phase, +1);
    // Only local-trusted content is told of the player's loads completing:
    // the event hands over the LoaderInfo of loads that other sandboxes
    // made.
    if (type->equals(core->constantString(kPlayerStrAllComplete)) && caller && caller->securityContext() &&
        caller->securityContext()->sandboxType() == kSandboxLocalTrusted)
        core->addAllCompleteListener(this);
    onListenerAdded(type);
    return true;
}

bool EventDispatcherObject::removeListener(String* type, ScriptValue listener, bool useCapture) {
    PlayerVMCore* core = playerCore();
    Toplevel* tl = toplevel();
    if (!type)
        tl->raiseNullArgumentError("type");
    if (isNull(listener))
        tl->raiseNullArgumentError("listener");
    if (!registry_ || !isObjectValue(listener))
        return false;
    type = core->internString(type);
    int32_t index = -1;
    ListenerPhase phase = useCapture ? ListenerPhase::Capture : ListenerPhase::Target;
    ListenerList* list =
        registry_->findListener(phase, type, static_cast<ScriptObject*>(valuePointer(listener)), &index, nullptr);
    if (!list)
        return false;
    list->removeAt(static_cast<uint32_t>(index));
    countListener(type, phase, -1);
    onListenerRemoved(type);
    return true;
}

bool EventDispatcherObject::countVmWide(String* type, ListenerPhase phase, int32_t delta) {
    PlayerVMCore* core = playerCore();
    // While nobody in the VM listens for uncaught errors, no report builds
    // an UncaughtErrorEvent.
    if (type->equals(core->constantString(kPlayerStrUncaughtError))) {
        core->uncaughtErrorListenerCount += delta;
        return true;
    }
    int32_t i = treeEventIndex(core, type);
    if (i < 0)
        return false;
    // A dispatcher that is no display object (a text line's mirror) may be
    // asked on a display object's path whatever the phase: it counts in
    // both.
    if (phase == ListenerPhase::Capture || !isDisplayObject())
        core->treeEventListeners[1][i] += delta;
    if (phase == ListenerPhase::Target || !isDisplayObject())
        core->treeEventListeners[0][i] += delta;
    return true;
}

void EventDispatcherObject::countListener(String* type, ListenerPhase phase, int delta) {
    ListenerRegistry* r = registry_;
    if (countVmWide(type, phase, delta))
        return;
    if (isOneOf(playerCore(), type, kTouchEventTypes)) {
        r->count(CountedType::Touch) += delta;
        return;
    }
    if (isOneOf(playerCore(), type, kGestureEventTypes)) {
        r->count(CountedType::Gesture) += delta;
        return;
    }
    for (CountedType c : kBroadcastTypes) {
        if (!type->equals(playerCore()->constantString(frameBroadcastType(frameBroadcastOf(c)))))
            continue;
        int32_t& n = r->count(c);
        if (delta > 0) {
            if (n++ == 0)
                broadcastRegistration(c, ListenerCount::Added);
        } else if (n > 0 && --n == 0) {
            broadcastRegistration(c, ListenerCount::Removed);
        }
        return;
    }
}

void EventDispatcherObject::listenersRemoved(String* type, ListenerPhase phase, uint32_t count) {
    for (uint32_t i = 0; i < count && registry_; ++i)
        countListener(type, phase, -1);
}

void EventDispatcherObject::removeListenersOfMovie(const SwfMovie* movie) {
    if (ListenerRegistry* r = registry_; r && movie)
        r->removeEntriesOf(movie);
}

void EventDispatcherObject::releaseAllListeners() {
    if (ListenerRegistry* r = registry_) {
        for (CountedType c : kBroadcastTypes)
            if (r->count(c) != 0)
                broadcastRegistration(c, ListenerCount::Removed);
        // The uncaught-error and tree-event listeners are counted VM-wide,
        // so they are counted out list by list.
        for (ListenerPhase phase : {ListenerPhase::Capture, ListenerPhase::Target}) {
            // Types and priorities first: looking a list up cleans it,
            // which may change the table.
            std::vector<std::pair<int32_t, String*>> lists;
            for (const ListenerRegistry::Bucket& b : r->table(phase))
                for (const auto& [type, list] : b.types) {
                    (void)list;
                    lists.emplace_back(b.priority, type);
                }
            for (auto& [priority, type] : lists)
                if (ListenerList* list = r->getListenerList(phase, type, priority, MissingList::Skip))
                    countVmWide(type, phase, -int32_t(list->length()));
        }
        registry_.set(this, nullptr);
    }
    creationStack_.set(this, nullptr);
}

// ---------------------------------------------------------------------------
// Dispatch

bool EventDispatcherObject::scriptDispatchAllowed() {
    PlayerVMCore* core = playerCore();
    CorePlayer* player = core ? core->player() : nullptr;
    if (!player || player->isClosing() || player->contentError().isRaised())
        return false;
    return player->vmCore() == core;
}

bool EventDispatcherObject::hasListenerFor(String* type, OwnerCheck check) {
    ListenerRegistry* r = registry_;
    if (!r || !type)
        return false;
    if (r->hasAny(ListenerPhase::Capture, type))
        return true;
    (void)check;  // only loader infos filter by the caller's access
    return r->hasAny(ListenerPhase::Target, type);
}

void EventDispatcherObject::buildPropagationPath(WeakPointerList& path) {
    for (EventDispatcherObject* o = this; o; o = o->propagationParent()) {
        path.add(o);
        if (o->isPropagationBoundary())
            break;
    }
}

bool EventDispatcherObject::hasListenersOnPath(String* type, OwnerCheck check, WeakPointerList& path) {
    if (!isDisplayObject())
        return hasListenerFor(type, check);
    buildPropagationPath(path);
    for (uint32_t i = 0; i < path.length(); ++i) {
        auto* o = static_cast<EventDispatcherObject*>(path.get(i));
        if (o && o->hasListenerFor(type, check))
            return true;
    }
    return false;
}

bool EventDispatcherObject::willTriggerFor(String* type, OwnerCheck check) {
    WeakPointerList path(gcOf(this));
    return hasListenersOnPath(type, check, path);
}

uint16_t EventDispatcherObject::depthLimit() {
    CorePlayer* player = playerCore()->player();
    uint16_t limit = player ? player->maxRecursionDepth() : kMaxDispatchDepth;
    return std::clamp<uint16_t>(limit, 1, kMaxDispatchDepth);
}

void EventDispatcherObject::fireListeners(EventObject* event, OwnerCheck check, ListenerErrors errors) {
    String* type = event->type();
    ListenerRegistry* r = registry_;
    if (!type || !r)
        return;
    ListenerPhase phase = event->phase == EventPhase::Capturing ? ListenerPhase::Capture : ListenerPhase::Target;
    if (r->table(phase).empty())
        return;
    PlayerVMCore* core = playerCore();
    GC* gc = gcOf(this);
    auto* targetObject = isObjectValue(event->target()) ? static_cast<ScriptObject*>(valuePointer(event->target()))
                                                        : nullptr;
    SecurityContext* targetContext = nullptr;
    if (check == OwnerCheck::On && targetObject && targetObject != valuePointer(event->currentTarget())) {
        // Only dispatchers carry a creator context.
        if (instanceOfPlayerClass(targetObject, kPlayerEventDispatcher))
            targetContext = static_cast<EventDispatcherObject*>(targetObject)->securityContext();
    }
    // Buckets from the highest priority down. A listener may add buckets:
    // the next bucket is the highest priority below the one just handled,
    // so new lower buckets are still reached and new higher ones are not.
    bool first = true;
    int32_t handled = 0;
    for (;;) {
        if (registry_ != r)
            return;  // the registry was released by a listener
        ListenerRegistry::Table& table = r->table(phase);
        auto next = std::find_if(table.rbegin(), table.rend(),
                                 [&](const ListenerRegistry::Bucket& b) { return first || b.priority < handled; });
        if (next == table.rend())
            return;
        first = false;
        handled = next->priority;
        ListenerList* list = r->getListenerList(phase, type, handled, MissingList::Skip);
        if (!list || list->length() == 0)
            continue;
        // A snapshot: listeners added or removed by this pass's calls take
        // effect from the next dispatch.
        TracedPointerList snapshot(gc, list->length());
        list->copyInto(snapshot);
        for (uint32_t i = 0; i < snapshot.length(); ++i) {
            auto* entry = static_cast<ListenerEntry*>(snapshot.get(i));
            if (targetContext && entry->securityContext() &&
                !SecurityContext::canAccess(entry->securityContext(), targetContext, ViolationReport::Report))
                continue;
            ScriptObject* fn = entry->resolve();
            if (!fn)
                continue;
            auto call = [&] {
                ScriptValue argv[2] = {kNullObject, objectToValue(event)};
                callFunctionWithJitter(fn, 1, argv);
            };
            if (errors == ListenerErrors::Drop)
                runDroppingScriptErrors(core, call);
            else
                runReportingScriptErrors(core, call);
            if (event->stopImmediatePropagation || registry_ != r)
                return;
        }
    }
}

void EventDispatcherObject::dispatchAlongPath(EventObject* event, WeakPointerList& path) {
    event->setTarget(eventTarget());
    if (!isDisplayObject()) {
        event->phase = EventPhase::AtTarget;
        event->setCurrentTarget(eventTarget());
        fireListeners(event, OwnerCheck::Off);
        return;
    }
    if (path.length() == 0)
        return;
    if (dispatchDepth_ >= depthLimit()) {
        if (recursionReported_)
            return;
        recursionReported_ = true;
        PlayerVMCore* core = playerCore();
        core->raisePlayerError(toplevel()->builtinClass(kClassError), kDispatchRecursionMessage);
    }
    DispatchDepthGuard depth(this);
    auto at = [&](uint32_t i) { return static_cast<EventDispatcherObject*>(path.get(i)); };
    auto visit = [&](EventDispatcherObject* o) {
        event->setCurrentTarget(o);
        o->fireListeners(event, o->isStage() ? OwnerCheck::On : OwnerCheck::Off);
        return !event->stopped();
    };
    event->phase = EventPhase::Capturing;
    // An event aimed at the stage itself reaches its capture listeners.
    if (path.length() == 1 && isStage() && !visit(this))
        return;
    for (uint32_t i = path.length(); i-- > 1;)
        if (EventDispatcherObject* o = at(i); o && !visit(o))
            return;
    event->phase = EventPhase::AtTarget;
    if (!visit(this))
        return;
    if (!event->bubbles)
        return;
    event->phase = EventPhase::Bubbling;
    for (uint32_t i = 1; i < path.length(); ++i)
        if (EventDispatcherObject* o = at(i); o && !visit(o))
            return;
}

bool EventDispatcherObject::dispatchFromScript(EventObject* event) {
    if (event->hasTarget() || !scriptDispatchAllowed())
        return true;
    String* type = event->type();
    if (type) {
        type = playerCore()->internString(type);
        WeakPointerList path(gcOf(this));
        if (hasListenersOnPath(type, OwnerCheck::On, path)) {
            dispatchAlongPath(event, path);
            return !event->defaultPrevented;
        }
    }
    reportUnhandled(event);
    return true;
}

// Error events, and error-level status events, that nobody listens for are
// written to the trace output.
void EventDispatcherObject::reportUnhandled(EventObject* event) {
    PlayerVMCore* core = playerCore();
    CatchFrame frame(core);
    try {
        String* message = nullptr;
        auto unhandled = [&](String* name) {
            String* args[1] = {name};
            return core->formatPlayerMessage(kUnhandledEventMessage, args, 1);
        };
        auto codeOf = [&](ScriptObject* holder, String* text) {
            text = core->concatStrings(text, core->newStringLatin1(" level=error, code="));
            ScriptValue code = readPublic(core, holder, kPlayerStrCode);
            return isStringValue(code) ? core->concatStrings(text, stringOf(code)) : text;
        };
        if (instanceOfPlayerClass(event, kPlayerErrorEvent)) {
            ScriptValue text = readPublic(core, event, kPlayerStrText);
            if (isStringValue(text)) {
                message = core->concatStrings(unhandled(event->type()), core->newStringLatin1(" text="));
                message = core->concatStrings(message, stringOf(text));
            }
        } else if (instanceOfPlayerClass(event, kPlayerStatusEvent)) {
            ScriptValue level = readPublic(core, event, kPlayerStrLevel);
            if (isPlayerString(core, level, kPlayerStrError))
                message = codeOf(event, unhandled(core->newStringLatin1("StatusEvent")));
        } else if (instanceOfPlayerClass(event, kPlayerNetStatusEvent)) {
            ScriptValue info = readPublic(core, event, kPlayerStrInfo);
            if (isObjectValue(info)) {
                auto* infoObject = static_cast<ScriptObject*>(valuePointer(info));
                ScriptValue level = readPublic(core, infoObject, kPlayerStrLevel);
                if (isPlayerString(core, level, kPlayerStrError))
                    message = codeOf(infoObject, unhandled(core->newStringLatin1("NetStatusEvent")));
            }
        }
        if (message && reportUncaughtError(this, event))
            core->traceOutput(withCreationStack(message));
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);  // a report never throws
    }
}

bool EventDispatcherObject::dispatchWithPath(EventObject* event, WeakPointerList& path) {
    if (!event)
        return false;
    runReportingScriptErrors(playerCore(), [&] { dispatchAlongPath(event, path); });
    return event->defaultPrevented;
}

EventDispatcherObject::PathNeed EventDispatcherObject::treeEventPathNeed(String* type, EventBubbles bubbles) {
    PlayerVMCore* core = playerCore();
    int32_t i = type && isDisplayObject() ? treeEventIndex(core, type) : -1;
    if (i < 0 || core->treeEventListeners[1][i] > 0)
        return PathNeed::Whole;
    // No capture listener anywhere: the objects above the target hear the
    // event only when it bubbles, and then only if one of them listens. A
    // listener of the target's own may add one above it meanwhile, so a
    // bubbling event with any listener takes the whole path.
    if (bubbles == EventBubbles::Yes)
        return core->treeEventListeners[0][i] > 0 ? PathNeed::Whole : PathNeed::Nobody;
    return PathNeed::TargetOnly;
}

bool EventDispatcherObject::dispatchSimpleEvent(String* type, EventBubbles bubbles, EventCancelable cancelable) {
    return dispatchMadeEvent(type, bubbles, cancelable, kPlayerEvent, nullptr);
}

bool EventDispatcherObject::dispatchVsyncStateChangeAvailabilityEvent(String* type, EventBubbles bubbles,
                                                                      EventCancelable cancelable, bool available) {
    ScriptValue value = boolToValue(available);
    return dispatchMadeEvent(type, bubbles, cancelable, kPlayerVsyncStateChangeAvailabilityEvent, &value);
}

bool EventDispatcherObject::dispatchMadeEvent(String* type, EventBubbles bubbles, EventCancelable cancelable,
                                              uint32_t eventClass, const ScriptValue* extra) {
    if (!scriptDispatchAllowed())
        return false;
    WeakPointerList path(gcOf(this));
    // A tree event nobody above the target can hear goes along the target
    // alone: a deep tree is not walked for every insertion.
    switch (treeEventPathNeed(type, bubbles)) {
    case PathNeed::Nobody:
        return false;
    case PathNeed::TargetOnly:
        if (!hasListenerFor(type, OwnerCheck::Off))
            return false;
        path.add(this);
        break;
    case PathNeed::Whole:
        if (!hasListenersOnPath(type, OwnerCheck::Off, path))
            return false;
        break;
    }
    PlayerVMCore* core = playerCore();
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        ScriptValue argv[5] = {kUndefinedValue, stringToValue(type), boolToValue(bubbles == EventBubbles::Yes),
                               boolToValue(cancelable == EventCancelable::Yes), extra ? *extra : kUndefinedValue};
        ScriptValue made = scope->playerClass(eventClass)->construct(extra ? 4 : 3, argv);
        auto* event = static_cast<EventObject*>(valuePointer(made));
        dispatchAlongPath(event, path);
        prevented = event->defaultPrevented;
    });
    return prevented;
}

void EventDispatcherObject::broadcastRegistration(CountedType type, ListenerCount change) {
    FrameBroadcast kind = frameBroadcastOf(type);
    if (kind == FrameBroadcast::Count || !isPlayerBroadcast(kind))
        return;
    CorePlayer* player = playerCore()->player();
    FrameBroadcastLists::follow(player ? player->displayList() : nullptr, kind, this, change);
}

void EventDispatcherObject::dispatchThrottleEvent(String* type, PlayerStringIndex state, double frameRate) {
    if (!scriptDispatchAllowed() || !willTriggerFor(type, OwnerCheck::Off))
        return;
    PlayerVMCore* core = playerCore();
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        ScriptValue argv[6] = {kUndefinedValue,
                               stringToValue(type),
                               kFalseValue,
                               kFalseValue,
                               stringToValue(core->constantString(state)),
                               core->doubleToValue(frameRate)};
        ClassClosure* throttleClass = scope->playerClass(kPlayerThrottleEvent);
        ScriptValue made = kNullObject;
        {
            // A ThrottleEvent class without the state and rate parameters
            // still gets its event, without them.
            CatchFrame frame(core);
            try {
                made = throttleClass->construct(5, argv);
            } catch (ScriptThrow& thrown) {
                frame.beginCatch(thrown);
            }
        }
        if (!isObjectValue(made)) {
            argv[0] = kUndefinedValue;
            made = throttleClass->construct(3, argv);
        }
        auto* event = static_cast<EventObject*>(valuePointer(made));
        ScriptObject* target = eventTarget();
        event->setTarget(target);
        event->setCurrentTarget(target);
        event->phase = EventPhase::AtTarget;
        fireListeners(event, OwnerCheck::Off);
    });
}

void EventDispatcherObject::dispatchAtTarget(String* type, ScriptObject* explicitTarget) {
    if (!scriptDispatchAllowed() || !willTriggerFor(type, OwnerCheck::Off))
        return;
    runReportingScriptErrors(playerCore(), [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        ScriptValue argv[2] = {kUndefinedValue, stringToValue(type)};
        ScriptValue made = scope->playerClass(kPlayerEvent)->construct(1, argv);
        auto* event = static_cast<EventObject*>(valuePointer(made));
        ScriptObject* target = explicitTarget ? explicitTarget : eventTarget();
        event->setTarget(target);
        event->setCurrentTarget(target);
        event->phase = EventPhase::AtTarget;
        fireListeners(event, OwnerCheck::Off);
    });
}

// ---------------------------------------------------------------------------
// Natives

ScriptValue native_EventDispatcher_ctor(MethodEnv*, int32_t, ScriptValue* argv) {
    if (isObjectValue(argv[1]))
        dispatcherOf(argv[0])->setExternalTarget(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_EventDispatcher_addEventListener(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* type = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    dispatcherOf(argv[0])->addListener(type, argv[2], booleanOf(argv[3]),
                                       static_cast<int32_t>(env->core()->valueToNumber(argv[4])), booleanOf(argv[5]));
    return kUndefinedValue;
}

ScriptValue native_EventDispatcher_removeEventListener(MethodEnv*, int32_t, ScriptValue* argv) {
    String* type = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    dispatcherOf(argv[0])->removeListener(type, argv[2], booleanOf(argv[3]));
    return kUndefinedValue;
}

ScriptValue native_EventDispatcher_hasEventListener(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("type");
    String* type = env->core()->internString(stringOf(argv[1]));
    return boolToValue(dispatcherOf(argv[0])->hasListenerFor(type, OwnerCheck::On));
}

ScriptValue native_EventDispatcher_willTrigger(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("type");
    String* type = env->core()->internString(stringOf(argv[1]));
    return boolToValue(dispatcherOf(argv[0])->willTriggerFor(type, OwnerCheck::On));
}

ScriptValue native_EventDispatcher_dispatchEventFunction(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("event");
    auto* event = static_cast<EventObject*>(valuePointer(argv[1]));
    return boolToValue(dispatcherOf(argv[0])->dispatchFromScript(event));
}

}  // namespace tuvo
