/*
 * Keeps one weak list of dispatchers per broadcast kind and sends each kind's event to the objects
 * on its list. Registrations come in through follow, which creates the whole set on a display
 * list's first addition and hangs it there. Every broadcast variant goes through forEach, which
 * works on a strong snapshot, so listeners may change the lists while it runs. The kind's numeric
 * value indexes both the lists and the table of type names, so the two must agree in order.
 */
#include "player/api/events/dispatch/FrameBroadcasts.h"

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/api/events/dispatch/ListenerRegistry.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "vm/lists/TracedPointerList.h"

namespace tuvo {

namespace {

// Indexed by FrameBroadcast. The static_assert in frameBroadcastType checks only the number of
// entries, so their order must be matched to the enum by hand.
constexpr PlayerStringIndex kTypeNames[] = {
    kPlayerStrEnterFrame, kPlayerStrFrameConstructed, kPlayerStrExitFrame, kPlayerStrFrameLabel,
    kPlayerStrActivate,   kPlayerStrDeactivate,       kPlayerStrThrottle,  kPlayerStrRender};

}  // namespace

FrameBroadcastLists::FrameBroadcastLists(GC* gc)
    : lists_{WeakPointerList(gc), WeakPointerList(gc), WeakPointerList(gc), WeakPointerList(gc),
             WeakPointerList(gc), WeakPointerList(gc), WeakPointerList(gc), WeakPointerList(gc)} {}

bool FrameBroadcastLists::gcTrace(GC* gc, size_t) {
    // Only the lists' storage is marked, not the objects in it; marking those would turn every
    // registration into a strong reference.
    for (WeakPointerList& l : lists_)
        l.markStorage(gc);
    return false;
}

FrameBroadcastLists* FrameBroadcastLists::of(DisplayList* list) {
    return list ? static_cast<FrameBroadcastLists*>(list->scriptBroadcasts.get()) : nullptr;
}

void FrameBroadcastLists::follow(DisplayList* list, FrameBroadcast kind, EventDispatcherObject* o,
                                 ListenerCount change) {
    FrameBroadcastLists* lists = of(list);
    // Removal comes first because it must never create the lists: with no display list, or none
    // made yet, there is nothing to leave.
    if (change == ListenerCount::Removed) {
        if (lists)
            lists->removeBroadcastListener(kind, o);
        return;
    }
    if (!list)
        return;
    if (!lists) {
        GC* gc = gcOf(list);
        lists = new (gc) FrameBroadcastLists(gc);
        // Stored through the member's set with its owner, so the collector learns of the new
        // reference.
        list->scriptBroadcasts.set(list, lists);
    }
    lists->addBroadcastListener(kind, o);
}

void FrameBroadcastLists::addBroadcastListener(FrameBroadcast kind, EventDispatcherObject* o) {
    WeakPointerList& l = lists_[static_cast<int>(kind)];
    // An object already on the list keeps its place, so it gets each broadcast once. Compacting
    // before the add drops collected entries instead of letting the list grow around them.
    if (l.indexOf(o) < 0) {
        l.compact();
        l.add(o);
    }
}

void FrameBroadcastLists::removeBroadcastListener(FrameBroadcast kind, EventDispatcherObject* o) {
    WeakPointerList& l = lists_[static_cast<int>(kind)];
    int32_t i = l.indexOf(o);
    if (i >= 0)
        l.removeAt(static_cast<uint32_t>(i));
}

uint32_t FrameBroadcastLists::count(FrameBroadcast kind) {
    WeakPointerList& l = lists_[static_cast<int>(kind)];
    // Without this, collected objects would still be counted.
    l.compact();
    return l.length();
}

// Runs send for each live object in registration order. An object that unregisters during the pass
// still gets its turn, because the loop reads the snapshot and not the list.
template <class Send>
void FrameBroadcastLists::forEach(FrameBroadcast kind, Send&& send) {
    WeakPointerList& l = lists_[static_cast<int>(kind)];
    l.compact();
    uint32_t n = l.length();
    if (n == 0)
        return;
    // A snapshot held strongly for the pass: listeners may add and remove
    // registrations, or drop the last reference to an object.
    TracedPointerList snapshot(gcOf(this), n);
    // An entry may be cleared after compact, for instance if making the snapshot triggers a
    // collection, hence the null test. With n = 3 and one entry cleared, the snapshot holds two,
    // which is why the next loop uses its own length.
    for (uint32_t i = 0; i < n; ++i)
        if (void* o = l.get(i))
            snapshot.add(o);
    String* type = nullptr;
    for (uint32_t i = 0; i < snapshot.length(); ++i) {
        auto* o = static_cast<EventDispatcherObject*>(snapshot.get(i));
        // The lists hold no pointer to the core, so the type string is fetched through the first
        // object and reused for the rest.
        if (!type)
            type = o->playerCore()->constantString(frameBroadcastType(kind));
        send(o, type);
    }
}

void FrameBroadcastLists::broadcast(FrameBroadcast kind) {
    forEach(kind, [](EventDispatcherObject* o, String* type) { o->dispatchAtTarget(type); });
}

void FrameBroadcastLists::broadcast(FrameBroadcast kind, bool (*accept)(EventDispatcherObject* o, void* data),
                                    void* data) {
    // The test runs inside the pass, so what earlier listeners did can change the answer for later
    // objects. A refused object stays registered.
    forEach(kind, [&](EventDispatcherObject* o, String* type) {
        if (accept(o, data))
            o->dispatchAtTarget(type);
    });
}

void FrameBroadcastLists::broadcastThrottle(PlayerStringIndex state, double frameRate) {
    forEach(FrameBroadcast::Throttle, [&](EventDispatcherObject* o, String* type) {
        o->dispatchThrottleEvent(type, state, frameRate);
    });
}

PlayerStringIndex frameBroadcastType(FrameBroadcast kind) {
    static_assert(sizeof kTypeNames / sizeof kTypeNames[0] == static_cast<size_t>(FrameBroadcast::Count));
    return kind < FrameBroadcast::Count ? kTypeNames[static_cast<int>(kind)] : kPlayerStrEmpty;
}

// Count means the type has no broadcast list. The eight kinds use indexes 0 to 7 and Count is 8,
// one past the end of lists_, so callers must rule it out before using the result as a list's
// kind.
FrameBroadcast frameBroadcastOf(CountedType type) {
    switch (type) {
    case CountedType::EnterFrame:
        return FrameBroadcast::EnterFrame;
    case CountedType::FrameConstructed:
        return FrameBroadcast::FrameConstructed;
    case CountedType::ExitFrame:
        return FrameBroadcast::ExitFrame;
    case CountedType::FrameLabel:
        return FrameBroadcast::FrameLabel;
    case CountedType::Activate:
        return FrameBroadcast::Activate;
    case CountedType::Deactivate:
        return FrameBroadcast::Deactivate;
    case CountedType::Throttle:
        return FrameBroadcast::Throttle;
    case CountedType::Render:
        return FrameBroadcast::Render;
    default:
        return FrameBroadcast::Count;
    }
}

}  // namespace tuvo
