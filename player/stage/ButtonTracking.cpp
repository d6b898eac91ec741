/*
 * Follows at most one button per tracker and turns pointer moves and presses into the button's
 * shown state, its actions and its sound. trackButtonsAtPoint finds the topmost button under a
 * point and hands it to updateButtonTracking, which compares it with the tracked one and picks
 * transitions; changeButtonState applies them and runButtonTransition does their script and sound
 * work. What is remembered between calls lives in the list's mouse and focus trackers, and mouse
 * input uses the focus tracker when the running SWF version is 8 or less. Legacy nodes are asked
 * through script members and event bits, script-3 nodes through flags of their display object. A
 * transition can run script that destroys nodes, so the destroyed flag is read again afterwards.
 */
#include "player/stage/ButtonTracking.h"

#include <algorithm>
#include <vector>

#include "player/api/display/DisplayObject.h"
#include "player/api/display/MovieClipObject.h"
#include "player/core/CorePlayer.h"
#include "player/display/ButtonStates.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/Raz1Value.h"
#include "player/movie/ClipActionList.h"
#include "player/movie/StreamSound.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"

namespace tuvo {

namespace {

// Per transition: the state it leads to, the clip-event bit (and handler)
// of button-like legacy clips, the frame label of a script-3 Sprite in
// button mode, and the button sound slot (-1: none).
struct TransitionRow {
    int32_t state;
    uint32_t clipEvent;
    const char* frameLabel;
    int32_t soundSlot;
};
// A row's index is the transition's value, so rows must stay in the order of the transition
// constants. Rows 4 and 5, dragging out and back with the button held, have no sound; row 7,
// entering with the button already down, shares slot 1 with rolling over.
constexpr TransitionRow kTransitions[kButtonTransitionCount] = {
    {kTrackOverUp, kClipRollOver, "_over", 1},       {kTrackIdle, kClipRollOut, "_up", 0},
    {kTrackOverDown, kClipPress, "_down", 2},        {kTrackOverUp, kClipRelease, "_over", 3},
    {kTrackOutDown, kClipDragOut, "_over", -1},      {kTrackOverDown, kClipDragOver, "_down", -1},
    {kTrackIdle, kClipReleaseOutside, "_up", 0},     {kTrackOverDown, kClipDragOver, "_down", 1},
    {kTrackIdle, kClipDragOut, "_up", 0},
};

// The handlers that make a legacy clip a button.
constexpr uint32_t kButtonClipEvents = kClipPress | kClipRelease | kClipReleaseOutside | kClipRollOver |
                                       kClipRollOut | kClipDragOver | kClipDragOut;

SwfMovie* movieOf(const DisplayNode* n) { return n && n->def ? n->def->owner : nullptr; }

// Nodes that script made have no definition: their script object tells.
bool isScript3(const DisplayNode* n) {
    SwfMovie* m = movieOf(n);
    return m ? m->isActionScript3 : n && DisplayObject::ofNode(n) != nullptr;
}

// A node without a movie reports 0, so it fails tests for a minimum version.
int32_t movieVersionOf(const DisplayNode* n) {
    SwfMovie* m = movieOf(n);
    return m ? m->swfVersion() : 0;
}

// The timeline a node points to may belong to another node; it counts as the node's own only when
// it points back.
Timeline* ownTimelineOf(const DisplayNode* n) {
    Timeline* t = n->timeline;
    return t && t->node == n ? t : nullptr;
}

// The legacy object of the node's own timeline, when it has one already.
Raz1Object* legacyObjectOf(const DisplayNode* n) {
    // The cast is valid only for legacy nodes, whose timelines hold a Raz1Object; hence the
    // script-3 test before it.
    Timeline* t = n ? ownTimelineOf(n) : nullptr;
    return t && !isScript3(n) ? static_cast<Raz1Object*>(t->scriptObject.get()) : nullptr;
}

bool isClipKind(const DisplayNode* n) { return n->kind == kCharSprite || n->kind == kCharEmptyClip; }

CorePlayer* playerOf(const DisplayList* list) { return list ? list->player : nullptr; }

// Queues the condition actions of a button definition for the transition
// on the frame-action queue, as actions of the button's parent's timeline.
void queueConditionActions(CorePlayer* player, DisplayNode* button, int32_t transition) {
    const CharacterDef* def = button->def;
    if (!def || !def->data || def->dataLength <= 0 || def->dataLength == CharacterDef::kLengthUnknown || !player->raz1())
        return;
    // A button without a parent queues its actions with a null target.
    Timeline* target = button->parent ? static_cast<Timeline*>(button->parent->timeline) : nullptr;
    SwfMovie* movie = def->owner;
    SecurityContext* context = movie ? movie->securityContext() : nullptr;
    ActionQueue& queue = player->raz1()->queues[kQueueNormal];
    SwfReader r;
    r.init(def->data, 0, def->dataLength);
    // The length passed runs to the end of the definition, not of the single record. A start at or
    // past the end queues nothing.
    auto enqueueFrom = [&](int32_t at) {
        if (at < def->dataLength)
            queue.enqueue(target, def->data + at, def->dataLength - at, context, def->filePosition + at);
    };
    if (def->tagCode == kTagDefineButton2) {
        int32_t offsetAt = r.position;
        uint32_t offset = r.readU16();
        if (r.error || offset == 0)
            return;
        // The offset counts from its own field, not from the byte after it: a field at 3 holding
        // 30 puts the first condition record at 33.
        r.position = offsetAt + int32_t(offset);
        for (;;) {
            int32_t record = r.position;
            uint32_t size = r.readU16();
            uint32_t conditions = r.readU16();
            if (r.error)
                return;
            // The transition's value is also its bit in the record's conditions, so renumbering
            // the transitions would break this test. The walk goes on after a match, so several
            // records can be queued for one transition.
            if (conditions & (1u << transition))
                enqueueFrom(record + 4);
            // Size 0 marks the last record, tested only after that record's own conditions.
            // Otherwise the size leads from the record's start to the next one: a record at 40 of
            // size 12 has its actions at 44 and its successor at 52.
            if (size == 0)
                return;
            r.position = record + int32_t(size);
        }
    }
    // DefineButton: the actions after the records run on release.
    if (transition != kOverDownToOverUp)
        return;
    // The button records have to be parsed to find where the actions begin, since the matrix in
    // them varies in length. A zero flags byte ends them; the 4 bytes skipped are the character id
    // and the depth.
    for (;;) {
        uint32_t flags = r.readU8();
        if (r.error)
            return;
        if (flags == 0)
            break;
        r.skipBytes(4);
        SMATRIX ignored{};
        r.readMatrix(ignored);
        if (r.error)
            return;
    }
    enqueueFrom(r.position);
}

// Queues the legacy handler method of the transition (SWF 6 and later).
void queueHandler(CorePlayer* player, DisplayNode* button, int32_t transition) {
    Raz1Object* object = legacyObjectOf(button);
    if (!object || movieVersionOf(button) < 6 || !player->raz1())
        return;
    uint32_t bit = kTransitions[transition].clipEvent;
    if (!(object->eventBitsWithProtos() & bit))
        return;
    // Turns the event bit into its index for the queue: 0x400 gives 10.
    int32_t index = 0;
    while (index < 31 && !(bit & (1u << index)))
        ++index;
    SwfMovie* movie = movieOf(button);
    player->raz1()->queues[kQueueNormal].enqueueHandler(ownTimelineOf(button), index,
                                                       movie ? movie->securityContext() : nullptr);
}

}  // namespace

// The fallback stands in for a missing object, player or member, and also for a member set to
// undefined. Script-3 nodes have no legacy object here, so they get the fallback too.
bool getScriptBool(DisplayNode* node, const char* name, bool fallback) {
    Raz1Object* object = legacyObjectOf(node);
    CorePlayer* player = movieOf(node) ? movieOf(node)->player : nullptr;
    if (!object || !player)
        return fallback;
    Raz1Value value;
    if (!player->raz1()->getMemberByName(object, name, &value, 0, nullptr) || value.isUndefined())
        return fallback;
    return player->raz1()->toBoolean(value);
}

namespace {

// enabled: the script object's switch.
bool isEnabled(DisplayNode* node) {
    if (isScript3(node)) {
        DisplayObject* o = DisplayObject::ofNode(node);
        // A script-3 node that has no display object counts as enabled.
        return !o || !o->hasFlag(DisplayObject::kDisabled);
    }
    return getScriptBool(node, "enabled", true);
}

}  // namespace

// The button definition's track flags give the default; script overrides it only once it has set
// the property, which for script 3 a separate flag records.
bool tracksAsMenu(DisplayNode* node) {
    bool fallback = node->def && node->def->kind == kCharButton && node->def->payload.button.trackFlags != 0;
    if (isScript3(node)) {
        DisplayObject* o = DisplayObject::ofNode(node);
        if (o && o->hasFlag(DisplayObject::kTrackAsMenuSet))
            return o->hasFlag(DisplayObject::kTrackAsMenu);
        return fallback;
    }
    return getScriptBool(node, "trackAsMenu", fallback);
}

bool actsAsButton(DisplayNode* node) {
    if (!node || !node->def)
        return false;
    if (node->kind == kCharButton)
        return true;
    if (!isClipKind(node))
        return false;
    if (isScript3(node)) {
        DisplayObject* o = DisplayObject::ofNode(node);
        return o && o->hasFlag(DisplayObject::kButtonMode);
    }
    // on(press) and the like: clip actions for button events, or handler
    // methods of the clip's object.
    Timeline* t = ownTimelineOf(node);
    if (t && t->clipActions && (static_cast<ClipActionList*>(t->clipActions)->allEvents() & kButtonClipEvents))
        return true;
    Raz1Object* object = legacyObjectOf(node);
    return object && (object->eventBitsWithProtos() & kButtonClipEvents);
}

bool playButtonSound(CorePlayer* player, DisplayNode* button, int32_t transition) {
    if (!player || !button || !button->def || button->def->kind != kCharButton || transition < 0 ||
        transition >= kButtonTransitionCount)
        return false;
    int32_t slot = kTransitions[transition].soundSlot;
    const auto& b = button->def->payload.button;
    SwfMovie* movie = button->def->owner;
    if (slot < 0 || !b.soundData || b.soundLength == 0 || !movie)
        return false;
    SwfReader r;
    r.init(b.soundData, 0, int32_t(b.soundLength));
    // The slots lie one after another with no index, so the earlier ones are read through. An id
    // of 0 has no sound info behind it: for slot 2 with ids 5, 0, 7 this reads 5 and its info,
    // then the bare 0, and leaves the reader at 7.
    for (int32_t i = 0; i < slot; ++i) {
        if (r.readU16() != 0) {
            SoundInfo skipped;
            r.readSoundInfo(&skipped);
        }
    }
    uint32_t id = r.readU16();
    if (r.error || id == 0)
        return false;
    CharacterDef* sound = movie->findCharacter(uint16_t(id));
    if (!sound || sound->kind != kCharSound)
        return false;
    SoundInfo info;
    r.readSoundInfo(&info);
    SoundMixerCore* mixer = mixerOf(player);
    if (r.error || !mixer)
        return false;
    MixerChannel* channel = newEventSoundChannel(player, sound, info, button);
    bool started = mixer->addChannel(channel, movie->swfVersion());
    // Gives up this function's reference whether or not the mixer took the channel.
    channel->release();
    return started;
}

void runButtonTransition(DisplayList* list, DisplayNode* node, int32_t transition) {
    CorePlayer* player = playerOf(list);
    if (!player || !node || node->destroyed || transition < 0 || transition >= kButtonTransitionCount)
        return;
    if (!isClipKind(node)) {
        if (node->kind == kCharButton && !isScript3(node)) {
            // Both go to the same queue, so the definition's condition actions stand ahead of the
            // handler method.
            queueConditionActions(player, node, transition);
            queueHandler(player, node, transition);
        }
        playButtonSound(player, node, transition);
        return;
    }
    Timeline* t = ownTimelineOf(node);
    if (!t)
        return;
    if (!isScript3(node)) {
        // These two transitions occur only for buttons that track as menus, and are dispatched as
        // the alternate form because they share their event bits with the ordinary drag over and
        // drag out.
        bool menu = transition == kIdleToOverDown || transition == kOverDownToIdle;
        dispatchClipEvent(*t, kTransitions[transition].clipEvent,
                          menu ? ButtonTransition::Alternate : ButtonTransition::Normal);
        return;
    }
    DisplayObject* o = DisplayObject::ofNode(node);
    if (!o || !o->hasFlag(DisplayObject::kButtonMode) || !o->hasFlag(DisplayObject::kMovieClip))
        return;
    // The clip's own navigation: its script half follows, and the new
    // frame's script work runs.
    int32_t frame = t->findFrameWithLabel(kTransitions[transition].frameLabel, 0, Timeline::LabelCase::Ignore);
    if (frame >= 0)
        static_cast<MovieClipObject*>(o)->gotoFrame(frame, GotoPlay::Stop);
}

void changeButtonState(DisplayList* list, DisplayNode* node, int32_t transition, bool mouseTracker) {
    CorePlayer* player = playerOf(list);
    if (!player || !node || node->destroyed || transition < 0 || transition >= kButtonTransitionCount)
        return;
    ButtonTracker& tracker = mouseTracker ? list->mouseTracker : list->focusTracker;
    ButtonTracker& other = mouseTracker ? list->focusTracker : list->mouseTracker;
    // The tracker moves on even when the work below is suppressed, so that the next transition
    // starts from the right state.
    tracker.state = kTransitions[transition].state;
    if (isEnabled(node)) {
        int32_t shown = tracker.state;
        int32_t run = transition;
        bool act = true;
        // After SWF 8 a button the other tracker follows keeps what that
        // tracker shows.
        if (movieVersionOf(node) > 8 && other.object == node) {
            if (transition == kIdleToOverUp || transition == kOverUpToIdle || transition == kOutDownToIdle)
                act = false;
            // The other tracker still holds the button, so it is shown as over rather than idle
            // and runs the release transition instead. This tracker's own state stays idle, and it
            // lets go of the button below.
            if (transition == kOverDownToIdle) {
                run = kOverDownToOverUp;
                shown = kTrackOverUp;
            }
            if (other.state == kTrackOverDown)
                act = false;
        }
        if (act) {
            setButtonState(player, node, shown, ButtonStateChange::IfDifferent);
            runButtonTransition(list, node, run);
        }
    } else {
        // A disabled button is shown idle, runs nothing and is dropped, whichever transition was
        // asked for.
        tracker.state = kTrackIdle;
        setButtonState(player, node, kTrackIdle, ButtonStateChange::IfDifferent);
    }
    // The transition's script may have destroyed the node, so this is read after the work; a
    // tracker must not keep such a node.
    if (tracker.state == kTrackIdle || node->destroyed) {
        tracker.reset();
        return;
    }
    tracker.object = node;
    tracker.hasIdentity = true;
    tracker.identityParent = node->parent;
    tracker.identityDef = node->def;
    tracker.identityDepth = node->depth;
    tracker.identityRatio = node->ratio();
}

// Loops because changing buttons takes two transitions. With A tracked as over and the pointer now
// on B, unpressed, the first pass takes A to idle and empties the tracker, the second takes B to
// over and fills it. Returns whether a transition was made, except that it is false when the node
// was destroyed on the way.
bool updateButtonTracking(DisplayList* list, DisplayNode* node, bool pressed, ButtonTrackerKind kind) {
    CorePlayer* player = playerOf(list);
    if (!player)
        return false;
    bool mouse = kind == ButtonTrackerKind::Mouse && player->runningSwfVersion() > 8;
    ButtonTracker& tracker = mouse ? list->mouseTracker : list->focusTracker;
    bool made = false;
    for (;;) {
        // Tested on each pass, since the transition before may have taken the node out of the
        // tree.
        if (node && isScript3(node) && !list->root->isAncestorOf(node))
            return made;
        DisplayNode* c = tracker.object;
        if (!c || c->destroyed) {
            tracker.reset();
            c = nullptr;
        }
        int32_t transition = -1;
        DisplayNode* on = c;
        switch (c ? tracker.state : kTrackIdle) {
        case kTrackIdle:
            on = node;
            if (node && !pressed)
                transition = kIdleToOverUp;
            else if (node && tracksAsMenu(node))
                transition = kIdleToOverDown;
            break;
        case kTrackOverUp:
            transition = c == node ? (pressed ? kOverUpToOverDown : -1) : kOverUpToIdle;
            break;
        case kTrackOverDown:
            // Dragging off a pressed button keeps it tracked as out-down, so other buttons are not
            // entered until the mouse button is released. One that tracks as a menu goes idle at
            // once, and the next pass can enter the button now under the pointer.
            transition = c == node ? (pressed ? -1 : kOverDownToOverUp)
                                   : (tracksAsMenu(c) ? kOverDownToIdle : kOverDownToOutDown);
            break;
        case kTrackOutDown:
            transition = c == node ? kOutDownToOverDown : (pressed ? -1 : kOutDownToIdle);
            break;
        default:
            tracker.reset();
            break;
        }
        if (transition < 0 || !on)
            return made;
        changeButtonState(list, on, transition, mouse);
        made = true;
        if (node && node->destroyed)
            return false;
        // Needed for the loop to end: changeButtonState empties the tracker for a disabled button,
        // so the next pass would find the same node idle and enter it again without end.
        if (node && !isEnabled(node))
            node = nullptr;
        if (tracker.object || !node)
            return made;
    }
}

bool buttonWantsHandCursor(DisplayList* list) {
    CorePlayer* player = playerOf(list);
    if (!player)
        return false;
    // The same choice of tracker as updateButtonTracking makes for the mouse.
    ButtonTracker& t = player->runningSwfVersion() > 8 ? list->mouseTracker : list->focusTracker;
    DisplayNode* n = t.object;
    if (!n || n->destroyed || (t.state != kTrackOverUp && t.state != kTrackOverDown))
        return false;
    return getScriptBool(n, "useHandCursor", true);
}

namespace {

// Whether a point (supersampled device pixels) lies in a legacy button's
// hit-test state: its records for that state, each tested as a temporary
// node of the record's character under the button's matrix.
bool insideHitState(CorePlayer* player, DisplayNode* button, const SMATRIX& buttonMatrix, SPOINT point) {
    SwfMovie* movie = movieOf(button);
    if (!movie)
        return false;
    ButtonRecords records(button->def);
    ButtonRecord r;
    constexpr uint32_t kHitTestState = 0x08;
    while (records.next(r)) {
        if (!(r.states & kHitTestState))
            continue;
        CharacterDef* character = movie->findCharacter(r.id);
        // A button whose records name itself is not tested inside itself.
        if (!character || character == button->def)
            continue;
        auto* probe = new (player->collector(), AllocWithPointers) DisplayNode();
        probe->setDefinition(character);
        probe->matrix = r.matrix;
        // The sum wraps to 16 bits: 65535 + 2 gives 1.
        probe->depth = int32_t(uint16_t(button->depth + r.depth));
        probe->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        bool hit = hitTestSubtree(probe, buttonMatrix, point, HiddenNodes::Test, nullptr) != nullptr;
        // The probe serves one record only and is destroyed on a hit as well as on a miss, before
        // the return.
        probe->destroy();
        if (hit)
            return true;
    }
    return false;
}

// The topmost button under the point, in paint order: a legacy button by
// its hit-test state, another node that tracks as a button by its drawn
// subtree. Other nodes neither count nor hide the buttons below them.
DisplayNode* buttonAt(DisplayList* list, SPOINT point) {
    struct Item {
        DisplayNode* node;
        SMATRIX parentMatrix;
    };
    std::vector<Item> stack;
    DisplayNode* found = nullptr;
    auto pushChildren = [&](DisplayNode* n, const SMATRIX& m) {
        // Only the children just pushed are reversed; what lies below the mark still waits its
        // turn. Children A, B, C are stored as C, B, A, so A is popped first. Hidden nodes and
        // masks are left out with all their descendants.
        size_t mark = stack.size();
        for (DisplayNode* c = n->firstChild; c; c = c->nextSibling)
            if ((c->flags & DisplayNode::kVisible) && !(c->flags & DisplayNode::kIsMask))
                stack.push_back({c, m});
        // Visited first to last: pushed last to first.
        std::reverse(stack.begin() + std::ptrdiff_t(mark), stack.end());
    };
    pushChildren(list->root, contentMatrix(list->root, concatenated(list->root->matrix, list->stageMatrix)));
    while (!stack.empty()) {
        Item item = stack.back();
        stack.pop_back();
        DisplayNode* n = item.node;
        // Most nodes are leaves that are no buttons: passed over without
        // their matrix.
        if (!n->firstChild && n->kind != kCharButton && !isClipKind(n))
            continue;
        SMATRIX m = concatenated(n->matrix, item.parentMatrix);
        if (n->kind == kCharButton && !isScript3(n)) {
            if (insideHitState(list->player, n, m, point))
                found = n;
            continue;
        }
        if (actsAsButton(n)) {
            // Takes the parent's matrix, not m, because the hit test applies the node's own matrix
            // itself, as it does for the probes above. Children are not pushed, so a button nested
            // in this one is not found separately.
            if (hitTestSubtree(n, item.parentMatrix, point, HiddenNodes::Skip, nullptr))
                found = n;
            continue;
        }
        pushChildren(n, contentMatrix(n, m));
    }
    return found;
}

}  // namespace

bool trackButtonsAtPoint(DisplayList* list, SPOINT pixels, bool pressed) {
    if (!list || !list->root)
        return false;
    // Hit testing works in supersampled pixels: with a factor of 4, pixel (10, 20) becomes (40,
    // 80).
    SPOINT point{pixels.x * list->aaFactor, pixels.y * list->aaFactor};
    // While the mouse is locked no button is under the pointer, so one still tracked is left as if
    // the pointer had moved off it.
    DisplayNode* n = list->mouseLocked ? nullptr : buttonAt(list, point);
    return updateButtonTracking(list, n, pressed, ButtonTrackerKind::Mouse);
}

}  // namespace tuvo
