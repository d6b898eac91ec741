// The player's list of its NetStreams and the walks over it: the holds of
// a pause and the wakes of a resumption, and the list a NetMonitor answers.
#include "player/net/netstream/PlayerStreamList.h"

#include <algorithm>
#include <memory>

#include "player/core/ContentContexts.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

// Keeps the streams' script objects alive while a walk runs: an Array of
// them, held by a root (scanned conservatively; the counted reference
// keeps the reaper off it too).
struct StreamWalkPin final : RootRegion {
    StreamWalkPin(GC* gc, ScriptObject* o) : RootRegion(gc) { list = o; }
    RCMember<ScriptObject> list;
};

}  // namespace

void PlayerStreamList::add(PlayerNetStream* stream) {
    if (stream && std::find(streams_.begin(), streams_.end(), stream) == streams_.end())
        streams_.push_back(stream);
}

void PlayerStreamList::remove(PlayerNetStream* stream) { std::erase(streams_, stream); }

bool PlayerStreamList::forEach(NetStreamVisitor& visitor) {
    if (streams_.empty())
        return false;
    ScriptObject* first = streams_.front()->streamObject();
    std::unique_ptr<StreamWalkPin> pin;
    if (first) {
        ArrayObject* kept = tuvo::newArray(first->toplevel(), uint32_t(streams_.size()));
        pin = std::make_unique<StreamWalkPin>(player_->collector(), kept);
        // A collection while the list is pinned may still take a stream
        // that was garbage already: its destructor leaves the list, so the
        // list is read afresh at every step.
        for (size_t i = 0; i < streams_.size(); ++i)
            if (ScriptObject* o = streams_[i]->streamObject())
                kept->push(o->toValue());
    }
    std::vector<PlayerNetStream*> walk = streams_;
    for (PlayerNetStream* s : walk) {
        if (std::find(streams_.begin(), streams_.end(), s) == streams_.end())
            continue;
        if (visitor.accepts(s->streamContext()) && visitor.apply(*s))
            return true;
    }
    return false;
}

void PlayerStreamList::holdAll(StreamHold hold) {
    struct HoldOrWake final : NetStreamVisitor {
        StreamHold hold;
        bool apply(PlayerNetStream& s) override {
            if (hold == StreamHold::Hold)
                s.hold();
            else
                s.wake();
            return false;
        }
    } visitor;
    visitor.hold = hold;
    forEach(visitor);
}

void PlayerStreamList::collectAccessibleObjects(SecurityContext* caller, ArrayObject* result) {
    struct Collect final : NetStreamVisitor {
        ContentContexts* contexts;
        SecurityContext* caller;
        ArrayObject* result;
        bool accepts(SecurityContext* context) override { return contexts->mayReach(caller, context); }
        bool apply(PlayerNetStream& s) override {
            if (ScriptObject* o = s.streamObject())
                result->push(o->toValue());
            return false;
        }
    } visitor;
    visitor.contexts = &player_->contentContexts();
    visitor.caller = caller;
    visitor.result = result;
    forEach(visitor);
}

namespace {

PlayerStreamList* makeStreamList(CorePlayer* player) { return new PlayerStreamList(player); }

void deleteStreamList(PlayerStreamList* list) { delete list; }

// The streams stand still through a pause: without it one without sound
// would jump over the whole pause at the next frame (its clock is the
// player's). They are held before the player's sound pauses and woken
// after it resumes.
void holdStreamsForPause(CorePlayer* player) { player->streams().holdAll(PlayerStreamList::StreamHold::Hold); }

void wakeStreamsOnResume(CorePlayer* player) { player->streams().holdAll(PlayerStreamList::StreamHold::Wake); }

const FloorHookProvider provideStreamList(makePlayerStreamList, &makeStreamList);
const FloorHookProvider provideStreamListRelease(deletePlayerStreamList, &deleteStreamList);
const PlayerStepRegistration holdStreamsForPauseStep(PlayerMoment::Pause, 0, &holdStreamsForPause);
const PlayerStepRegistration wakeStreamsOnResumeStep(PlayerMoment::Resume, 10, &wakeStreamsOnResume);

}  // namespace

}  // namespace tuvo
