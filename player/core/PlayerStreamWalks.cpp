// The player's walks over its NetStreams: the holds of a pause and the
// wakes of a resumption, and the list a NetMonitor answers.
#include <algorithm>
#include <memory>
#include <vector>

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

void CorePlayer::addNetStream(PlayerNetStream* stream) {
    if (stream && std::find(netStreams_.begin(), netStreams_.end(), stream) == netStreams_.end())
        netStreams_.push_back(stream);
}

void CorePlayer::removeNetStream(PlayerNetStream* stream) { std::erase(netStreams_, stream); }

bool CorePlayer::forEachNetStream(NetStreamVisitor& visitor) {
    if (netStreams_.empty())
        return false;
    ScriptObject* first = netStreams_.front()->streamObject();
    std::unique_ptr<StreamWalkPin> pin;
    if (first) {
        ArrayObject* kept = tuvo::newArray(first->toplevel(), uint32_t(netStreams_.size()));
        pin = std::make_unique<StreamWalkPin>(gc_, kept);
        // A collection while the list is pinned may still take a stream
        // that was garbage already: its destructor leaves the list, so the
        // list is read afresh at every step.
        for (size_t i = 0; i < netStreams_.size(); ++i)
            if (ScriptObject* o = netStreams_[i]->streamObject())
                kept->push(o->toValue());
    }
    std::vector<PlayerNetStream*> walk = netStreams_;
    for (PlayerNetStream* s : walk) {
        if (std::find(netStreams_.begin(), netStreams_.end(), s) == netStreams_.end())
            continue;
        if (visitor.accepts(s->streamContext()) && visitor.apply(*s))
            return true;
    }
    return false;
}

void CorePlayer::holdAllStreamsExcept(PlayerNetStream* except, StreamHold hold) {
    struct HoldOrWake final : NetStreamVisitor {
        PlayerNetStream* except;
        StreamHold hold;
        bool apply(PlayerNetStream& s) override {
            if (&s != except) {
                if (hold == StreamHold::Hold)
                    s.hold();
                else
                    s.wake();
            }
            return false;
        }
    } visitor;
    visitor.except = except;
    visitor.hold = hold;
    forEachNetStream(visitor);
}

void CorePlayer::resetAllStreams() { runPlayerSteps(PlayerMoment::ResetStreams, this); }

void CorePlayer::collectAccessibleObjects(SecurityContext* caller, ArrayObject* result) {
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
    visitor.contexts = &contentContexts();
    visitor.caller = caller;
    visitor.result = result;
    forEachNetStream(visitor);
}

}  // namespace tuvo
