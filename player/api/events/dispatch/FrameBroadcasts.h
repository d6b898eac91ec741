// The display list's broadcast lists: the display objects that listen for
// "enterFrame", "frameConstructed", "exitFrame", "frameLabel" or "render", and
// (on the player's main display list) the dispatchers of every kind that
// listen for the player's "activate", "deactivate" and "throttle", held
// weakly (a registration never keeps an object alive), so that the frame
// loop visits only those instead of walking the tree. An object joins a
// list when its first listener of the type is added and leaves it when its
// last one goes (removed, or collected when it was held weakly).
#pragma once

#include <cstdint>

#include "player/core/FrameContent.h"
#include "player/core/PlayerStrings.h"
#include "vm/gc/GC.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

class DisplayList;
class EventDispatcherObject;
enum class CountedType : uint8_t;
enum class ListenerCount : uint8_t;

class FrameBroadcastLists : public GCTraceableObject {
public:
    explicit FrameBroadcastLists(GC* gc);
    bool gcTrace(GC* gc, size_t cursor) override;

    // The lists of a display list, or null before any object joined one.
    static FrameBroadcastLists* of(DisplayList* list);
    // An object's registration follows its listeners of a kind: it joins
    // the display list's list (made on first need) when the first one is
    // added and leaves it when the last one goes.
    static void follow(DisplayList* list, FrameBroadcast kind, EventDispatcherObject* o, ListenerCount change);

    void addBroadcastListener(FrameBroadcast kind, EventDispatcherObject* o);
    void removeBroadcastListener(FrameBroadcast kind, EventDispatcherObject* o);
    // The live objects of a list, in registration order.
    uint32_t count(FrameBroadcast kind);

    // Sends a plain event of the kind's type to the target-phase listeners
    // of every object on the list, in registration order; objects that join
    // meanwhile wait for the next broadcast.
    void broadcast(FrameBroadcast kind);
    // "throttle" with its state ("throttle", "pause", "resume") and the
    // frame rate the player runs at, as a ThrottleEvent.
    void broadcastThrottle(PlayerStringIndex state, double frameRate);
    // The same to the objects `accept` answers true for (asked just before
    // each one's turn).
    void broadcast(FrameBroadcast kind, bool (*accept)(EventDispatcherObject* o, void* data), void* data);

private:
    template <class Send>
    void forEach(FrameBroadcast kind, Send&& send);

    WeakPointerList lists_[static_cast<int>(FrameBroadcast::Count)];
};

// The broadcast kind of a counted listener type, or Count for the others.
FrameBroadcast frameBroadcastOf(CountedType type);
// The event type a kind broadcasts ("enterFrame", ...; the empty string
// for Count).
PlayerStringIndex frameBroadcastType(FrameBroadcast kind);
// Whether a kind is the player's rather than a stage's.
inline bool isPlayerBroadcast(FrameBroadcast kind) {
    return kind == FrameBroadcast::Activate || kind == FrameBroadcast::Deactivate || kind == FrameBroadcast::Throttle;
}

}  // namespace tuvo
