// The native object of EventDispatcher, and the native base of every object
// that dispatches events (display objects, Timer, ...). It holds the target
// events name on its behalf, the listener registry, and the dispatch depth;
// native subclasses lay their own fields out after it.
//
// Dispatch runs the DOM-style flow over the propagation path (the target and
// its ancestors, which display objects supply through propagationParent):
// capture from the root down to the target's parent, the target, then
// bubbling back up when the event bubbles. Either stop flag ends the flow
// after the current object; stopImmediatePropagation also ends the current
// object's listeners. A listener's error never reaches the dispatcher's
// caller: it is reported as uncaught and the next listener runs.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventBubbles.h"
#include "player/core/PlayerStrings.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class VideoDisplaySource;

class EventObject;
class ListenerRegistry;
class MethodEnv;
class PlayerVMCore;
class SecurityContext;
class StackTrace;
class String;
class SwfMovie;
class WeakPointerList;
enum class CountedType : uint8_t;
enum class ListenerPhase : uint8_t;
struct NativeClassEntry;

// Whether dispatch checks that the listener's content may see the event's
// target (listeners of a Stage), or that the calling code may see the
// listener's content (hasEventListener).
enum class OwnerCheck : uint8_t { Off, On };

// Whether the object is an instance of the player class of that number (or
// of a subclass).
bool instanceOfPlayerClass(ScriptObject* o, uint32_t number);
// What an error thrown by a listener becomes.
enum class ListenerErrors : uint8_t { Report, Drop };
// Whether a counted listener type gained its first listener or lost its last.
enum class ListenerCount : uint8_t { Added, Removed };

class EventDispatcherObject : public ScriptObject {
public:
    static void* create(void* classObject);
    // The object belongs to the security context of the code that runs its
    // construction (none when the player makes it outside script).
    EventDispatcherObject(DispatchTable* vt, ScriptObject* proto);
    bool gcTrace(GC* gc, size_t cursor) override;

    // The object events dispatched here name as their target: the
    // constructor's target argument, else this object.
    ScriptObject* eventTarget();
    void setExternalTarget(ScriptValue v) { externalTarget_.set(this, v); }
    ListenerRegistry* registry() const { return registry_; }
    SecurityContext* securityContext() const { return creatorContext_; }
    void setSecurityContext(SecurityContext* c);
    PlayerVMCore* playerCore() const;

    // ---- the registry ----
    // True when an entry was added (false: a duplicate, nothing changed).
    // Raises TypeError 2007 for a null type or listener, ArgumentError 2005
    // for a listener that is no Function.
    bool addListener(String* type, ScriptValue listener, bool useCapture, int32_t priority, bool useWeakReference);
    bool removeListener(String* type, ScriptValue listener, bool useCapture);
    // Unregisters the object from every broadcast list and drops the
    // registry and the creation stack; the VM's count of uncaught-error
    // listeners loses this object's.
    void releaseAllListeners();
    // Keeps the running script's call stack for this object's unhandled
    // error reports, while the core keeps error texts and stack traces (a
    // debugger or debug mode); otherwise keeps nothing. The constructors of
    // dispatchers whose failures arrive later (connections, streams,
    // sockets, loaders, ...) call it, so that a report names the code that
    // made the object. Only the frames are kept: the text is made when a
    // report is written.
    void captureCreationStack();
    StackTrace* creationStack() const { return creationStack_; }
    // An unhandled report's text, then a line feed and the creation stack
    // when the object keeps one.
    String* withCreationStack(String* report);
    // Drops the listeners the movie's code registered here (the movie's
    // content is unloaded and stopped).
    void removeListenersOfMovie(const SwfMovie* movie);
    // Entries of a type left the registry without removeListener (their
    // listeners were collected, or their movie unloaded): the counts and
    // broadcast registrations follow as after removals.
    void listenersRemoved(String* type, ListenerPhase phase, uint32_t count);

    // ---- dispatch ----
    virtual bool hasListenerFor(String* type, OwnerCheck check);
    // An error a listener throws is reported as an uncaught error of the
    // content, or dropped (uncaught-error listeners: a report never starts
    // another).
    virtual void fireListeners(EventObject* event, OwnerCheck check, ListenerErrors errors = ListenerErrors::Report);
    // The flow over a path built by hasListenersOnPath (empty for a
    // dispatcher outside the display tree).
    virtual void dispatchAlongPath(EventObject* event, WeakPointerList& path);
    virtual void onListenerAdded(String* type) { (void)type; }
    virtual void onListenerRemoved(String* type) { (void)type; }

    // ---- what display objects supply ----
    virtual bool isDisplayObject() const { return false; }
    // What a Video shows when this object is attached to it (a NetStream's
    // or a camera's native object); null for any other dispatcher.
    virtual VideoDisplaySource* videoDisplaySource() { return nullptr; }
    virtual bool isStage() const { return false; }
    // The next object up the propagation path, or null at the top.
    virtual EventDispatcherObject* propagationParent() { return nullptr; }
    // A path ends at a propagation boundary (hosts of native views).
    virtual bool isPropagationBoundary() const { return false; }
    // A counted listener type went from 0 to 1 (added) or 1 to 0: the
    // broadcast lists of the object's stage or player follow.
    // The player's broadcasts (activate, deactivate, throttle) reach every
    // kind of dispatcher through the player's main display list.
    virtual void broadcastRegistration(CountedType type, ListenerCount change);

    // ---- native entry points ----
    // Whether script may run event listeners now.
    bool scriptDispatchAllowed();
    // The propagation path: this object and its ancestors, up to the top or
    // to the first propagation boundary, appended to `path` target first.
    void buildPropagationPath(WeakPointerList& path);
    // Fills the path (display objects) and answers whether any object on it
    // listens for the type.
    bool hasListenersOnPath(String* type, OwnerCheck check, WeakPointerList& path);
    bool willTriggerFor(String* type, OwnerCheck check);
    // Dispatches an event made by script (dispatchEvent): answers the
    // negation of defaultPrevented. Errors a listener throws are reported;
    // the depth error (2094) reaches the caller.
    bool dispatchFromScript(EventObject* event);
    // A plain Event of this type, built only when someone on the path
    // listens; answers whether a listener prevented the default.
    bool dispatchSimpleEvent(String* type, EventBubbles bubbles, EventCancelable cancelable);
    // A plain Event to this object's own target-phase listeners only (the
    // broadcasts of enterFrame, exitFrame, activate, render, ...); the
    // event names explicitTarget, else this object's target.
    void dispatchAtTarget(String* type, ScriptObject* explicitTarget = nullptr);
    // A VsyncStateChangeAvailabilityEvent carrying `available`, built and
    // dispatched as dispatchSimpleEvent does a plain Event.
    bool dispatchVsyncStateChangeAvailabilityEvent(String* type, EventBubbles bubbles, EventCancelable cancelable,
                                                   bool available);
    // A ThrottleEvent with its state and frame rate, the same way.
    void dispatchThrottleEvent(String* type, PlayerStringIndex state, double frameRate);
    // Dispatches an event made natively (an error thrown outside the
    // listeners is reported); answers whether the default was prevented.
    bool dispatchWithPath(EventObject* event, WeakPointerList& path);

    // The most nested dispatches of one object; the player's maximum
    // recursion depth is clamped into 1 .. this.
    static constexpr uint16_t kMaxDispatchDepth = 256;
    uint16_t dispatchDepth() const { return dispatchDepth_; }

private:
    friend class DispatchDepthGuard;
    void countListener(String* type, ListenerPhase phase, int delta);
    // The counts the VM keeps over every dispatcher (uncaught errors, the
    // tree events); false for a type it does not count.
    bool countVmWide(String* type, ListenerPhase phase, int32_t delta);
    // What a dispatch of a tree event needs to walk (PathNeed).
    enum class PathNeed : uint8_t { Nobody, TargetOnly, Whole };
    PathNeed treeEventPathNeed(String* type, EventBubbles bubbles);
    // An event of the player class eventClass (type, bubbles, cancelable
    // and, when given, one more constructor argument), built only when
    // someone on the path listens; whether the default was prevented.
    bool dispatchMadeEvent(String* type, EventBubbles bubbles, EventCancelable cancelable, uint32_t eventClass,
                           const ScriptValue* extra);
    void reportUnhandled(EventObject* event);
    uint16_t depthLimit();

    ValueMember externalTarget_;
    GCMember<ListenerRegistry> registry_;
    GCMember<SecurityContext> creatorContext_;
    GCMember<StackTrace> creationStack_;
    uint16_t dispatchDepth_ = 0;
    bool recursionReported_ = false;
};

class EventDispatcherClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit EventDispatcherClass(DispatchTable* vt);
};

void nativeClass_EventDispatcherClass(NativeClassEntry& e);

ScriptValue native_EventDispatcher_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_EventDispatcher_addEventListener(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_EventDispatcher_removeEventListener(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_EventDispatcher_hasEventListener(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_EventDispatcher_willTrigger(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_EventDispatcher_dispatchEventFunction(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
