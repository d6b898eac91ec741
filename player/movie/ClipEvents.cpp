// Clip events of legacy clips: the onClipEvent records of a clip, its
// handler methods (queued by their index in the handler table), the frames
// labelled "_up", "_over" and "_down" of clips used as buttons, and the
// events a clip receives when a timeline places it.

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/ClipActionList.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/TimelineTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

namespace {

// The events a clip receives at most once between two EnterFrame events.
constexpr uint32_t kOncePerFrame = kClipLoad | kClipEnterFrame | kClipUnload | kClipData | kClipInitialize |
                                   kClipConstruct;
// Bits beyond these name no event.
constexpr uint32_t kDeliverable = 0x7ffff;

// The handler index of a single event bit, or -1.
int handlerIndex(uint32_t events) {
    for (int i = 0; i < 19; ++i) {
        if (events == (1u << i))
            return i;
    }
    return -1;
}

// The frame a clip used as a button goes to for an event, or null.
const char* buttonFrameLabel(uint32_t event, ButtonTransition transition) {
    switch (event) {
    case kClipPress:
    case kClipDragOver:
        return "_down";
    case kClipRelease:
    case kClipRollOver:
        return "_over";
    case kClipReleaseOutside:
    case kClipRollOut:
        return "_up";
    case kClipDragOut:
        return transition == ButtonTransition::Alternate ? "_up" : "_over";
    default:
        return nullptr;
    }
}

}  // namespace

bool dispatchClipEvent(Timeline& t, uint32_t events, ButtonTransition transition, ActionQueue* queue) {
    SwfMovie* movie = t.root;
    if (!movie || !t.player)
        return false;
    bool as3 = movie->isActionScript3;
    if (as3)
        events &= kClipLoad | kClipData;
    if (!events)
        return false;
    if (events & kClipEnterFrame)
        t.clipEventsThisFrame = 0;
    if ((events & kOncePerFrame) && (t.clipEventsThisFrame & events & kOncePerFrame))
        return false;
    if (!(events & kDeliverable))
        return false;
    t.clipEventsThisFrame |= events;
    // The clip's own onClipEvent records first.
    bool queued = t.clipActions && !as3 &&
                  static_cast<ClipActionList*>(t.clipActions)->run(events, 0, ClipActionQueue::Normal, queue);
    int index = handlerIndex(events);
    if (index < 0 || as3 || movie->swfVersion() < 6)
        return queued;
    if (const char* label = buttonFrameLabel(events, transition)) {
        int32_t frame = t.findFrameWithLabel(label, 0, Timeline::LabelCase::Ignore);
        if (frame >= 0)
            gotoFrame(t, frame);
    }
    // A handler method of the clip's object (or its prototypes); onLoad
    // counts as present, so that a class's handler is reached.
    auto* object = static_cast<Raz1Object*>(t.scriptObject.get());
    bool present = events == kClipLoad || (object && (object->eventBitsWithProtos() & events));
    if (!present)
        return queued;
    // Keys go only to the clip that holds its display list's keyboard focus.
    if ((events & (kClipKeyDown | kClipKeyUp)) && t.displayList) {
        DisplayList* list = t.displayList;
        if (!t.node || list->focusNode != t.node)
            return queued;
    }
    ActionQueue* target = queue;
    if (!target)
        target = &t.player->raz1()->queues[events == kClipInitialize ? kQueueInitialize : kQueueNormal];
    target->enqueueHandler(&t, index, movie->securityContext());
    return true;
}

bool dispatchConstructEvent(Timeline& t) {
    // Construct goes to a queue of its own, run at once: the clip's
    // construct handlers come before anything queued for the frame.
    ActionQueue own;
    if (!dispatchClipEvent(t, kClipConstruct, ButtonTransition::Normal, &own) || own.size() == 0)
        return false;
    Raz1PlayerState* legacy = t.player->raz1();
    for (const Raz1QueuedAction& a : own.items())
        legacy->queues[kQueueInitialize].append(a);
    t.player->raz1()->processActionQueues(1);
    return true;
}

void clipPlaced(Timeline& t, DisplayNode* placed, const PlaceInfo& info) {
    Timeline* clip = placed ? static_cast<Timeline*>(placed->timeline) : nullptr;
    const CharacterDef* def = placed ? static_cast<const CharacterDef*>(placed->def) : nullptr;
    if (!clip || clip->node != placed || !def || def->kind != kCharSprite)
        return;
    if (info.clipActions) {
        attachClipActions(t, placed, info);
        dispatchClipEvent(*clip, kClipInitialize);
    }
    // A clip of version 6 content without frames gets no load event here.
    SwfMovie* movie = t.root;
    if (movie && movie->swfVersion() >= 6 && def->payload.sprite.frameCount == 0) {
        clip->flags &= static_cast<uint16_t>(~Timeline::kLoadDone);
        return;
    }
    clip->flags |= Timeline::kLoadDone;
    dispatchClipEvent(*clip, kClipLoad);
}

}  // namespace tuvo
