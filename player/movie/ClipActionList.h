// The clip actions of a legacy clip: the CLIPACTIONS part of the
// PlaceObject record that placed it, kept as blocks (newest first) over the
// movie's data. When a clip event happens the matching action records are
// queued on the player's action queues (nothing executes legacy byte code:
// the queues are only emptied, but a clip that has actions for an event
// counts as having handled it).
//
// A collected object with a conservatively scanned body: the owning
// timeline and the security context stay reachable through it.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/gc/GC.h"

namespace tuvo {

class ActionQueue;
class CorePlayer;
class SecurityContext;
class Timeline;
struct SwfReader;

// Event flags are 16 bits before SWF 6, 32 bits from it.
uint32_t readEventFlags(SwfReader& reader, int32_t swfVersion);

// Which player queue a matching record goes to (initialize always goes to
// the first).
enum class ClipActionQueue : uint8_t { Normal, Selected };

class ClipActionList : public GCFinalizedObject {
public:
    static ClipActionList* make(GC* gc, Timeline* owner);

    void reset() { blocks_.clear(); }
    // The blocks of another clip's list (a duplicated clip's actions).
    void copyFrom(const ClipActionList& other) { blocks_ = other.blocks_; }
    void setOwner(Timeline* owner) { owner_ = owner; }
    Timeline* owner() const { return owner_; }

    // Adds the CLIPACTIONS bytes (reserved word, all-events mask, records)
    // of one placement; `fileOffset` is their position in the movie. The
    // context is the one the actions run in (the owner's movie's when null).
    void add(const uint8_t* data, int32_t length, int32_t fileOffset, int32_t swfVersion, SecurityContext* context);

    // Queues every record whose flags share a bit with `events` (a keyPress
    // record only for its own key when the event is exactly keyPress);
    // true when one matched. A record whose size leaves its block raises
    // the player's content error and ends that block.
    bool run(uint32_t events, uint8_t keyCode, ClipActionQueue queue, ActionQueue* explicitQueue);
    // The union of the blocks' all-events masks.
    uint32_t allEvents() const;
    // Whether `actions` starts the actions of a load or unload record. A
    // kind other than -1 answers by itself: 0 and 2 yes, others no.
    bool containsLoadOrUnload(const uint8_t* actions, int32_t kind);

    size_t blockCount() const { return blocks_.size(); }

private:
    struct Block {
        const uint8_t* records;
        int32_t length;
        int32_t fileOffset;  // of the records
        uint32_t allEvents;
        int32_t swfVersion;
        SecurityContext* context;
    };
    // Calls visit(flags, keyCode, actions, actionLength) for each record of
    // a block; false (after the content error) when a record is malformed.
    template <class Visit>
    bool eachRecord(const Block& block, Visit&& visit);

    explicit ClipActionList(Timeline* owner) : owner_(owner) {}
    Timeline* owner_;
    std::vector<Block> blocks_;  // newest first
};

// Sends a clip event to every clip with clip events: the timelines the
// display list has registered. With `update` set and a clip that handled
// it, the action queues are processed and the update-after-event request is
// cleared. True when a clip handled the event.
enum class ClipEventUpdate : uint8_t { None, ProcessQueues };
bool broadcastClipEvent(CorePlayer* player, uint32_t events, ClipEventUpdate update);

}  // namespace tuvo
