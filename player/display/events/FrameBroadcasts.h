// The display list's broadcast lists: the display objects that listen for
// "enterFrame", "frameConstructed", "exitFrame", "frameLabel" or "render", held
// weakly (a registration never keeps an object alive), so that the frame
// loop visits only those instead of walking the tree. An object joins a
// list when its first listener of the type is added and leaves it when its
// last one goes (removed, or collected when it was held weakly).
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

class DisplayList;
class EventDispatcherObject;
enum class CountedType : uint8_t;

enum class FrameBroadcast : uint8_t { EnterFrame, FrameConstructed, ExitFrame, FrameLabel, Render, Count };

class FrameBroadcastLists : public GCTraceableObject {
public:
    explicit FrameBroadcastLists(GC* gc);
    bool gcTrace(GC* gc, size_t cursor) override;

    // The lists of a display list; made on first need when create is set.
    static FrameBroadcastLists* of(DisplayList* list, bool create);

    void add(FrameBroadcast kind, EventDispatcherObject* o);
    void remove(FrameBroadcast kind, EventDispatcherObject* o);
    // The live objects of a list, in registration order.
    uint32_t count(FrameBroadcast kind);

    // Sends a plain event of the kind's type to the target-phase listeners
    // of every object on the list, in registration order; objects that join
    // meanwhile wait for the next broadcast.
    void broadcast(FrameBroadcast kind);
    // The same to the objects `accept` answers true for (asked just before
    // each one's turn).
    void broadcast(FrameBroadcast kind, bool (*accept)(EventDispatcherObject* o, void* data), void* data);

private:
    WeakPointerList lists_[static_cast<int>(FrameBroadcast::Count)];
};

// The broadcast kind of a counted listener type, or Count for the others.
FrameBroadcast frameBroadcastOf(CountedType type);

}  // namespace tuvo
