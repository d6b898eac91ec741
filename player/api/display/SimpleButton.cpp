/*
 * Builds a button's four state objects, keeps the node showing the one that fits the pointer, and
 * exposes them to script. Making a button builds its states from its character's records when it
 * has any; script can replace each of them later. The up, over and down objects reach the display
 * tree through showState, which empties the node, inserts the new object and restarts its clips,
 * while the hit-test object only becomes the node's hit area. The number of the shown state is
 * kept in the node, and the setters and the pointer handling read it to decide whether anything
 * must be redrawn.
 */
#include "player/api/display/SimpleButtonObject.h"

#include <algorithm>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/MovieClipObject.h"
#include "player/api/display/TimelineObjects.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/ButtonStates.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kAddedItselfMessage = 2024;
constexpr int32_t kAncestorChildMessage = 2150;
constexpr int32_t kInvalidSwfMessage = 2136;

// The receiver is argv[0] and the cast checks nothing, so the natives below must be called on a
// button only.
SimpleButtonObject* buttonOf(ScriptValue* argv) { return static_cast<SimpleButtonObject*>(valuePointer(argv[0])); }

// A value that is not an object becomes a null pointer, which the setters store as an empty state.
DisplayObject* displayArg(ScriptValue v) {
    return isObjectValue(v) ? static_cast<DisplayObject*>(valuePointer(v)) : nullptr;
}

ScriptValue valueOf(DisplayObject* o) { return o ? objectToValue(o) : kNullObject; }

// A container's clips start their first frame again, the container first.
void restartClips(DisplayNode* n) {
    DisplayObject* o = DisplayObject::ofNode(n);
    if (o && o->isMovieClip())
        static_cast<MovieClipObject*>(o)->playFromSceneStart();
    for (DisplayNode* c = n->firstChild; c; c = c->nextSibling) {
        // A node with neither children nor a script object holds no clip to restart, so the walk
        // passes over it.
        if (c->firstChild || DisplayObject::ofNode(c))
            restartClips(c);
    }
}

}  // namespace

// A button cannot be made while the content has failed. (A node of
// another kind than a button fails in the node's adoption.)
void* SimpleButtonObject::create(void* classObject) {
    SimpleButtonObject* o = createWithNode<SimpleButtonObject>(classObject);
    // followPointer tests this flag before it casts a display object to a button, so every
    // instance must carry it.
    o->setFlag(kSimpleButton, true);
    PlayerVMCore* core = o->playerCore();
    CorePlayer* player = core->player();
    if (player && player->contentError()) {
        auto* scope = static_cast<PlayerTopScope*>(static_cast<ClassClosure*>(classObject)->toplevel());
        SwfMovie* movie = scope->callerRootObject();
        core->raisePlayerError(scope->builtinClass(kClassInvalidSWFError), kInvalidSwfMessage,
                               core->newStringFromUTF8CString(movie ? movie->url.c_str() : ""));
    }
    // The pointer search tests a button through its hit-test state.
    o->node()->kind = kCharButton;
    o->buildStatesFromRecords();
    return o;
}

// The states of a button whose character has records: each record's
// character is placed for every state it shows in, the objects of a state
// ordered by depth (records at one depth in reading order); one object is
// the state, several are gathered in a new Sprite, none leave it null.
// Truncated records fail the content (2136).
void SimpleButtonObject::buildStatesFromRecords() {
    DisplayNode* n = node();
    CharacterDef* def = n ? n->def : nullptr;
    // A button without a usable character leaves here with its state members untouched and nothing
    // shown by this method.
    if (!def || def->kind != kCharButton || !def->owner || !def->data || def->dataLength <= 0 ||
        def->dataLength == CharacterDef::kLengthUnknown)
        return;
    PlayerVMCore* core = playerCore();
    CorePlayer* player = core->player();
    if (!player)
        return;
    struct Entry {
        int32_t depth;
        DisplayObject* object;
    };
    // The placed objects stay children of the button (each state's copies
    // at depths of their own) until the states are made, which keeps them
    // alive meanwhile; showing the up state then takes them all off.
    constexpr int32_t kStateDepthStride = 0x10000;
    // Indexed by bit number in a record's state mask: 0 up, 1 over, 2 down, 3 hit test. The State
    // enum counts from 1, so the two must not be mixed.
    std::vector<Entry> lists[4];
    ButtonRecords records(def);
    ButtonRecord r;
    // The states' objects are made here, each of which may be a button
    // making its own: the nesting counts through them.
    PlacementNesting nesting;
    while (records.next(r) && !player->contentError()) {
        // A record naming the button's own character would build the same button inside itself
        // again, so it is skipped.
        if (r.id == def->id)
            continue;
        CharacterDef* character = def->owner->findCharacter(r.id);
        if (!character)
            continue;
        for (int32_t s = 0; s < 4; ++s) {
            // A record gets a separate object for each bit set: a mask of 11 (binary 1011) places
            // the character three times, for up, over and hit test.
            if (!(r.states & (1u << s)))
                continue;
            PlaceInfo info;
            info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kHasColorTransform;
            info.def = character;
            info.matrix = r.matrix;
            info.colorTransform = r.colorTransform;
            info.blendMode = r.blendMode;
            if (r.hasFilters) {
                info.flags |= PlaceInfo::kHasFilterList;
                // This points into r, which the next turn of the outer loop overwrites, so the
                // pointer is good for this record's placements only.
                info.filterList = &r.filters;
            }
            // Keeps the copies of one record apart. With a record depth of 3 and a node depth of
            // 5, the up copy lands at 65544 and the down copy at 196616. States cannot overlap
            // while record depths stay below the stride.
            info.depth = r.depth + n->depth + (s + 1) * kStateDepthStride;
            DisplayNode* placed = placeObject(player, n, info);
            if (!placed)
                continue;
            constructTimelineObject(core, placed);
            DisplayObject* o = DisplayObject::ofNode(placed);
            if (!o)
                continue;
            std::vector<Entry>& list = lists[s];
            // Searching for a strictly greater depth puts equal depths after those already there:
            // with 1, 4, 4 in the list, a new 4 goes to index 3 and a new 2 to index 1.
            auto at = std::find_if(list.begin(), list.end(), [&](const Entry& e) { return e.depth > r.depth; });
            list.insert(at, Entry{r.depth, o});
        }
    }
    if (records.failed()) {
        SwfMovie* movie = def->owner;
        // The player is told of the failure before the script error is raised, so the content
        // error does not depend on what happens to the script error.
        player->raiseContentError(playerErrorReport(kInvalidSwfMessage, movie ? movie->url.c_str() : ""));
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        core->raisePlayerError(scope->builtinClass(kClassInvalidSWFError), kInvalidSwfMessage,
                               core->newStringFromUTF8CString(movie ? movie->url.c_str() : ""));
    }
    DisplayObject* states[4] = {};
    for (int32_t s = 0; s < 4; ++s) {
        if (lists[s].size() == 1) {
            states[s] = lists[s][0].object;
        } else if (lists[s].size() > 1) {
            auto* scope = static_cast<PlayerTopScope*>(toplevel());
            ClassClosure* spriteClass = scope->playerClass(kPlayerSprite);
            ScriptValue args[1] = {spriteClass->toValue()};
            auto* group = static_cast<DisplayObject*>(valuePointer(spriteClass->construct(0, args)));
            // The list is already sorted by depth, so index i in the Sprite keeps the lowest depth
            // at the back.
            for (size_t i = 0; i < lists[s].size(); ++i)
                insertChild(player, lists[s][i].object->node(), group->node(), int32_t(i), TreeEvents::Dispatch);
            states[s] = group;
        }
    }
    // The first three members are set directly, since their setters could show a state halfway
    // through. The hit-test state goes through its setter because the node's hit area must change
    // with it. All are set before showState, which reads them.
    up_.set(this, states[0]);
    over_.set(this, states[1]);
    down_.set(this, states[2]);
    setHitTestState(states[3]);
    showState(kUp, ButtonShow::IfDifferent);
}

// At most one state object is a child of the button at a time, so the others may be reachable
// through these members alone and must be marked here.
bool SimpleButtonObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(up_.get());
    gc->markObject(over_.get());
    gc->markObject(down_.get());
    gc->markObject(hit_.get());
    return DisplayObject::gcTrace(gc, cursor);
}

DisplayObject* SimpleButtonObject::stateObject(int32_t state) const {
    switch (state) {
    case kUp:
        return up_;
    // A button pressed and then left with the mouse button held looks like the over state, so both
    // numbers share one object.
    case kOver:
    case kOutDown:
        return over_;
    case kDown:
        return down_;
    default:
        return nullptr;
    }
}

void SimpleButtonObject::setUpState(DisplayObject* o) {
    up_.set(this, o);
    // The state number stays the same while its object changes, so only Always replaces the child.
    // A null object leaves the node empty.
    if (node() && node()->buttonState() == kUp)
        showState(kUp, ButtonShow::Always);
}

void SimpleButtonObject::setOverState(DisplayObject* o) {
    over_.set(this, o);
    // Zero matches no State value, so a button without a node only stores the object.
    int32_t shown = node() ? node()->buttonState() : 0;
    if (shown == kOver || shown == kOutDown)
        showState(shown, ButtonShow::Always);
}

void SimpleButtonObject::setDownState(DisplayObject* o) {
    down_.set(this, o);
    if (node() && node()->buttonState() == kDown)
        showState(kDown, ButtonShow::Always);
}

void SimpleButtonObject::setHitTestState(DisplayObject* o) {
    hit_.set(this, o);
    if (DisplayNode* n = node())
        n->hitArea.set(n, o ? o->node() : nullptr);
}

void SimpleButtonObject::showState(int32_t state, ButtonShow show) {
    DisplayNode* n = node();
    if (!n || (show == ButtonShow::IfDifferent && n->buttonState() == state))
        return;
    // Stored before any child is removed or inserted: listeners run during those steps, and a
    // state setter called from one must see the new number.
    n->setButtonState(state);
    PlayerVMCore* core = playerCore();
    CorePlayer* player = core->player();
    runReportingScriptErrors(core, [&] {
        // Takes the first child afresh each time, since listeners may change the list. Stopping at
        // a failed removal prevents looping forever on a child that stays.
        while (DisplayNode* child = n->firstChild) {
            if (removeDisplayObject(player, child, TreeEvents::Dispatch) != ChildListResult::Done)
                break;
        }
    });
    // Looked up after the removals, so an object that a listener assigned to this state meanwhile
    // is the one shown.
    DisplayObject* shown = stateObject(state);
    DisplayNode* shownNode = shown ? shown->node() : nullptr;
    if (!shownNode)
        return;
    // Runs apart from the removals, so an error reported there does not keep the new object from
    // being inserted.
    runReportingScriptErrors(core, [&] {
        ClassClosure* argumentError = toplevel()->builtinClass(kClassArgumentError);
        // The setters accept any display object, so a button used as its own state, or an ancestor
        // of it, is caught only here. Inserting either would make a cycle in the tree.
        if (shown == this)
            core->raisePlayerError(argumentError, kAddedItselfMessage);
        if (shownNode->isAncestorOf(n))
            core->raisePlayerError(argumentError, kAncestorChildMessage);
        insertChild(player, shownNode, n, 0, TreeEvents::Dispatch);
    });
    // The insertion may have failed with a reported error, or a listener may have moved the
    // object, so clips restart only if it really is in the button.
    if (shownNode->parent == n)
        restartClips(shownNode);
}

void SimpleButtonObject::followPointer(EventDispatcherObject* target, String* type, bool buttonDown) {
    if (!target || !target->isDisplayObject())
        return;
    auto* display = static_cast<DisplayObject*>(target);
    // A disabled button keeps whatever state it was showing. Passing the flag test is also what
    // makes the cast below valid.
    if (!display->hasFlag(kSimpleButton) || display->hasFlag(kDisabled))
        return;
    auto* button = static_cast<SimpleButtonObject*>(display);
    PlayerVMCore* core = button->playerCore();
    int32_t state;
    // Compares String pointers, not text, so type must be the player's own string object for the
    // event. Pressing, dragging off, dragging back and releasing gives kDown, kOutDown, kDown,
    // kOver; releasing outside instead gives kUp.
    if (type == playerString(core, kPlayerStrRollOver))
        state = buttonDown ? kDown : kOver;
    else if (type == playerString(core, kPlayerStrRollOut))
        state = buttonDown ? kOutDown : kUp;
    else if (type == playerString(core, kPlayerStrMouseDown))
        state = kDown;
    else if (type == playerString(core, kPlayerStrMouseUp))
        state = kOver;
    else if (type == playerString(core, kPlayerStrReleaseOutside))
        state = kUp;
    else
        return;
    button->showState(state, ButtonShow::IfDifferent);
}

void* SimpleButtonClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SimpleButtonClass(t);
}

SimpleButtonClass::SimpleButtonClass(DispatchTable* vt) : ClassClosure(vt, &SimpleButtonObject::create) {
    createPrototype();
}

// Script slots start right after the native fields, so both offsets equal the sizes. They come
// from sizeof and follow added fields, but must fit in 16 bits.
void nativeClass_SimpleButtonClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SimpleButtonClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SimpleButtonClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(SimpleButtonObject));
}

// ---------------------------------------------------------------------------
// natives

ScriptValue native_SimpleButton_get_upState(MethodEnv*, int32_t, ScriptValue* argv) {
    return valueOf(buttonOf(argv)->upState());
}

ScriptValue native_SimpleButton_set_upState(MethodEnv*, int32_t, ScriptValue* argv) {
    buttonOf(argv)->setUpState(displayArg(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SimpleButton_get_overState(MethodEnv*, int32_t, ScriptValue* argv) {
    return valueOf(buttonOf(argv)->overState());
}

ScriptValue native_SimpleButton_set_overState(MethodEnv*, int32_t, ScriptValue* argv) {
    buttonOf(argv)->setOverState(displayArg(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SimpleButton_get_downState(MethodEnv*, int32_t, ScriptValue* argv) {
    return valueOf(buttonOf(argv)->downState());
}

ScriptValue native_SimpleButton_set_downState(MethodEnv*, int32_t, ScriptValue* argv) {
    buttonOf(argv)->setDownState(displayArg(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SimpleButton_get_hitTestState(MethodEnv*, int32_t, ScriptValue* argv) {
    return valueOf(buttonOf(argv)->hitTestState());
}

ScriptValue native_SimpleButton_set_hitTestState(MethodEnv*, int32_t, ScriptValue* argv) {
    buttonOf(argv)->setHitTestState(displayArg(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SimpleButton__updateButton(MethodEnv*, int32_t, ScriptValue* argv) {
    // Does nothing when the node already records the up state, so its clips are not restarted.
    buttonOf(argv)->showState(SimpleButtonObject::kUp, ButtonShow::IfDifferent);
    return kUndefinedValue;
}

ScriptValue native_SimpleButton_get_useHandCursor(MethodEnv*, int32_t, ScriptValue* argv) {
    // The flag is stored inverted, so a button on which it was never set reads as true.
    return boolToValue(!buttonOf(argv)->hasFlag(DisplayObject::kHandCursorOff));
}

ScriptValue native_SimpleButton_set_useHandCursor(MethodEnv*, int32_t, ScriptValue* argv) {
    buttonOf(argv)->setFlag(DisplayObject::kHandCursorOff, !booleanOf(argv[1]));
    buttonOf(argv)->setScriptBool(DisplayObject::ScriptBool::UseHandCursor, booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_SimpleButton_get_enabled(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(!buttonOf(argv)->hasFlag(DisplayObject::kDisabled));
}

ScriptValue native_SimpleButton_set_enabled(MethodEnv*, int32_t, ScriptValue* argv) {
    // followPointer reads this flag; changing it does not alter the state being shown.
    buttonOf(argv)->setFlag(DisplayObject::kDisabled, !booleanOf(argv[1]));
    buttonOf(argv)->setScriptBool(DisplayObject::ScriptBool::Enabled, booleanOf(argv[1]));
    return kUndefinedValue;
}

// Unless script set it, the track-as-menu flag of the button's character.
ScriptValue native_SimpleButton_get_trackAsMenu(MethodEnv*, int32_t, ScriptValue* argv) {
    SimpleButtonObject* b = buttonOf(argv);
    if (b->hasFlag(DisplayObject::kTrackAsMenuSet))
        return boolToValue(b->hasFlag(DisplayObject::kTrackAsMenu));
    const CharacterDef* def = b->node() ? b->node()->def : nullptr;
    // The kind is checked before the button payload is read. A button without a character reads as
    // false.
    return boolToValue(def && def->kind == kCharButton && (def->payload.button.trackFlags & 1));
}

ScriptValue native_SimpleButton_set_trackAsMenu(MethodEnv*, int32_t, ScriptValue* argv) {
    SimpleButtonObject* b = buttonOf(argv);
    // Marked even when the new value is false, so that a false from script overrides a character
    // whose own flag is on.
    b->setFlag(DisplayObject::kTrackAsMenuSet, true);
    b->setFlag(DisplayObject::kTrackAsMenu, booleanOf(argv[1]));
    b->setScriptBool(DisplayObject::ScriptBool::TrackAsMenu, booleanOf(argv[1]));
    return kUndefinedValue;
}

}  // namespace tuvo
