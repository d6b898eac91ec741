/*
 * Walks packed clip action records in place and puts the ones that match an event on an action
 * queue. The add method strips the header of one placement and keeps the rest as a block of
 * pointers into the caller's bytes, so those bytes must outlive the list. Both run and
 * containsLoadOrUnload test a block's all-events mask first, then have eachRecord parse the
 * records afresh on each call. broadcastClipEvent sends one event to the registered timelines and,
 * if asked, has the queues processed afterwards.
 */
#include "player/movie/ClipActionList.h"

#include <vector>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/swf/SwfReader.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

namespace {

constexpr uint32_t kEventKeyPress = 0x20000;
constexpr uint32_t kEventLoad = 0x1;
constexpr uint32_t kEventUnload = 0x4;
constexpr uint32_t kEventInitialize = 0x200;

}  // namespace

// Zero also stands for a failed read, so eachRecord takes data that runs out at a record's flags
// as the normal end of the list.
uint32_t readEventFlags(SwfReader& reader, int32_t swfVersion) {
    uint32_t flags = swfVersion >= 6 ? reader.readU32() : reader.readU16();
    return reader.error ? 0 : flags;
}

ClipActionList* ClipActionList::make(GC* gc, Timeline* owner) {
    return new (gc, AllocWithPointers) ClipActionList(owner);
}

void ClipActionList::add(const uint8_t* data, int32_t length, int32_t fileOffset, int32_t swfVersion,
                         SecurityContext* context) {
    if (!owner_ || !data || length < 0)
        return;
    if (!context && owner_->root)
        context = owner_->root->securityContext();
    SwfReader reader;
    reader.init(data, 0, length);
    reader.readU16();  // reserved
    uint32_t allEvents = readEventFlags(reader, swfVersion);
    if (reader.error) {
        if (owner_->player)
            owner_->player->contentError().raise();
        return;
    }
    // The reader is now past the header, 6 bytes from SWF 6 and 4 before it. With SWF 6, 20 bytes
    // at file offset 100 become 14 bytes of records at 106.
    blocks_.insert(blocks_.begin(), Block{data + reader.position, length - reader.position,
                                          fileOffset + reader.position, allEvents, swfVersion, context});
}

template <class Visit>
bool ClipActionList::eachRecord(const Block& block, Visit&& visit) {
    SwfReader reader;
    reader.init(block.records, 0, block.length);
    for (;;) {
        uint32_t flags = readEventFlags(reader, block.swfVersion);
        if (flags == 0)
            return true;
        int32_t size = reader.readS32();
        // Comparing with the bytes left, instead of adding size to the position, keeps a huge size
        // from overflowing.
        if (reader.error || size < 0 || size > block.length - reader.position) {
            if (owner_->player)
                owner_->player->contentError().raise();
            return false;
        }
        int32_t start = reader.position;
        uint8_t keyCode = 0;
        if (flags & kEventKeyPress) {
            if (size < 1) {
                if (owner_->player)
                    owner_->player->contentError().raise();
                return false;
            }
            keyCode = static_cast<uint8_t>(reader.readU8());
        }
        // The key code counts towards size: a keyPress record of size 10 has 9 bytes of actions.
        int32_t actionsStart = reader.position;
        if (!visit(flags, keyCode, block.records + actionsStart, start + size - actionsStart))
            return true;
        reader.position = start + size;
    }
}

bool ClipActionList::run(uint32_t events, uint8_t keyCode, ClipActionQueue queue, ActionQueue* explicitQueue) {
    bool matched = false;
    CorePlayer* player = owner_ ? owner_->player : nullptr;
    for (const Block& block : blocks_) {
        if (!(block.allEvents & events))
            continue;
        // The result is not used: records queued before a malformed one stay queued, and the next
        // block still gets its turn.
        eachRecord(block, [&](uint32_t flags, uint8_t code, const uint8_t* actions, int32_t length) {
            if (!(flags & events))
                return true;
            // An event that combines keyPress with other bits skips this test, so keyCode then has
            // no effect.
            if (events == kEventKeyPress && code != keyCode)
                return true;
            // Set before a queue is chosen, so a match counts even when there is no player to
            // queue on.
            matched = true;
            ActionQueue* target = explicitQueue;
            if (!target && player) {
                Raz1PlayerState* state = player->raz1();
                target = &state->queues[(events & kEventInitialize) ? kQueueInitialize
                                        : queue == ClipActionQueue::Selected ? kQueueSelected
                                                                             : kQueueNormal];
            }
            if (target)
                target->enqueue(owner_, actions, length, block.context);
            return true;
        });
    }
    return matched;
}

uint32_t ClipActionList::allEvents() const {
    uint32_t all = 0;
    for (const Block& block : blocks_)
        all |= block.allEvents;
    return all;
}

bool ClipActionList::containsLoadOrUnload(const uint8_t* actions, int32_t kind) {
    if (kind != -1)
        return kind == 0 || kind == 2;
    bool found = false;
    for (const Block& block : blocks_) {
        if (!(block.allEvents & (kEventLoad | kEventUnload)))
            continue;
        eachRecord(block, [&](uint32_t flags, uint8_t, const uint8_t* start, int32_t) {
            // Matched by address: actions must point into the bytes the block refers to, and equal
            // bytes elsewhere do not count.
            if ((flags & (kEventLoad | kEventUnload)) && start == actions)
                found = true;
            return !found;
        });
        if (found)
            return true;
    }
    return false;
}

bool broadcastClipEvent(CorePlayer* player, uint32_t events, ClipEventUpdate update) {
    DisplayList* list = player ? player->displayList() : nullptr;
    if (!list)
        return false;
    bool handled = false;
    // A copy: handlers may change the registered timelines.
    std::vector<Timeline*> timelines = list->timelines();
    for (Timeline* t : timelines)
        if (t && t->clipActions)
            handled |= dispatchClipEvent(*t, events);
    // Done once after the loop, so no queue is processed here while timelines are still being
    // visited.
    if (update == ClipEventUpdate::ProcessQueues && handled) {
        player->raz1()->processActionQueues(0);
        player->raz1()->updateAfterEvent = false;
    }
    return handled;
}

}  // namespace tuvo
