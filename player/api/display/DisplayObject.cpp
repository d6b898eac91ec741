/*
 * Ties script display objects to the nodes of the display list and implements the natives of
 * DisplayObject and DisplayObjectContainer. Construction either adopts the node waiting in the
 * core's constructing field or gives the object a node of its own; afterwards object and node
 * refer to each other, and the natives go from the receiver to its node to read or change it.
 * Child list changes go through insertChild and removeDisplayObject, and tree events return
 * through a shared sink to the script object of the node concerned. Listeners run during those
 * calls and can alter the tree, so results and parents are checked again afterwards. Objects
 * handed out by lookups and searches are first compared with the caller's security context.
 */
#include "player/api/display/DisplayObject.h"

#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayGeometry3D.h"
#include "player/api/display/MovieClipObject.h"
#include "player/api/display/TimelineObjects.h"
#include "player/api/display/Transform3D.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"
#include "player/base/ZarvelString.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/display/Placement.h"
#include "player/display/TwipConversion.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Player message ids of the container operations.
constexpr int32_t kAddedItselfMessage = 2024;
constexpr int32_t kNotAChildMessage = 2025;
constexpr int32_t kDispatchRecursionMessage = 2094;
constexpr int32_t kAncestorChildMessage = 2150;
constexpr int32_t kTimelineNameMessage = 2078;
constexpr int32_t kInvalidParameterMessage = 2004;
constexpr int32_t kStageAsChildMessage = 3783;
constexpr int32_t kMovedLegacyContentMessage = 2180;
// From this version on, legacy content loaded into a movie stays where it
// was placed.
constexpr int32_t kLegacyContentFixedVersion = 10;

// As this does not return, callers write their checks as plain statements and may use the tested
// values right after them.
[[noreturn]] void raiseWith(MethodEnv* env, uint32_t errorClass, int32_t id) {
    static_cast<PlayerVMCore*>(env->core())->raisePlayerError(env->toplevel()->builtinClass(errorClass), id);
}

// The natives dereference the result for argv[0] directly, so the receiver must be a display
// object; other arguments that may be null go through requireChild.
DisplayObject* displayOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<DisplayObject*>(valuePointer(v)) : nullptr;
}

ScriptValue valueOf(DisplayObject* o) { return o ? objectToValue(o) : kNullObject; }

class ScriptTreeEvents final : public DisplayEventSink {
public:
    void dispatch(DisplayNode* target, DisplayEvent event) override {
        DisplayObject* o = DisplayObject::ofNode(target);
        // A node without a script object has nobody to dispatch to, so its event is dropped.
        if (!o)
            return;
        // The table is indexed by the event's numeric value, so its order must follow the
        // enumerators of DisplayEvent.
        constexpr PlayerStringIndex kNames[] = {kPlayerStrAdded, kPlayerStrRemoved, kPlayerStrAddedToStage,
                                                kPlayerStrRemovedFromStage};
        // Added and removed bubble, which lets containers hear of changes below them; the two
        // stage events do not.
        EventBubbles bubbles =
            event == DisplayEvent::Added || event == DisplayEvent::Removed ? EventBubbles::Yes : EventBubbles::No;
        String* type = playerString(o->playerCore(), kNames[static_cast<int>(event)]);
        o->dispatchSimpleEvent(type, bubbles, EventCancelable::No);
    }
};

}  // namespace

DisplayEventSink* scriptTreeEvents() {
    // The sink holds no state, so one instance can serve all display lists.
    static ScriptTreeEvents sink;
    return &sink;
}

void* DisplayObject::allocateInstance(ClassClosure* c) {
    // The traits are those of the class being constructed, so an instance of a script subclass is
    // allocated as that subclass.
    return ScriptObject::allocate(gcOf(c), c->instanceTable()->traits());
}

void* DisplayObject::create(void* classObject) { return createWithNode<DisplayObject>(classObject); }

namespace {

constexpr int32_t kInvalidSwfMessage = 2136;

// Fails the content and throws InvalidSWFError with the calling movie's
// URL: a Sprite needs a clip's definition and a SimpleButton a button's
// (the shared definition is left as it is), and a movie's data may have
// been found invalid.
[[noreturn]] void raiseInvalidContent(PlayerTopScope* scope, PlayerVMCore* core) {
    // The calling code may have no root movie; the URL in the report and in the error is then
    // empty.
    SwfMovie* movie = scope->callerRootObject();
    // The player is told before the throw, because raisePlayerError does not come back.
    if (CorePlayer* player = core->player())
        player->raiseContentError(playerErrorReport(kInvalidSwfMessage, movie ? movie->url.c_str() : ""));
    core->raisePlayerError(scope->builtinClass(kClassInvalidSWFError), kInvalidSwfMessage,
                           core->newStringFromUTF8CString(movie ? movie->url.c_str() : ""));
}

// Only Sprite, SimpleButton and their subclasses restrict the definition; for other classes any
// kind passes. The definition must not be null.
bool fitsClass(PlayerTopScope* scope, Traits* traits, const CharacterDef* def) {
    Traits* sprite = scope->playerClassTraits(kPlayerSprite);
    Traits* button = scope->playerClassTraits(kPlayerSimpleButton);
    // A main timeline's definition counts as a clip too, so the class of a movie's root may extend
    // Sprite.
    if (sprite && traits->isSubtypeOf(sprite))
        return def->kind == kCharSprite || def->kind == kCharEmptyClip || def->kind == kCharRootPlaceholder;
    if (button && traits->isSubtypeOf(button))
        return def->kind == kCharButton;
    return true;
}

}  // namespace

void DisplayObject::attachScriptNode(DisplayObject* o, void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    auto* core = static_cast<PlayerVMCore*>(o->playerCore());
    auto* scope = static_cast<PlayerTopScope*>(c->toplevel());
    CorePlayer* player = core->player();
    // A node set in constructing is waiting for its script object. It is adopted only while it has
    // none; if it already has one, this object takes the other branch and gets its own node.
    DisplayNode* node = core->constructing;
    if (node && !node->scriptObject.get()) {
        // Cleared before anything else can happen, so that an object constructed later cannot see
        // the same node as waiting.
        core->constructing = nullptr;
        // native_DisplayObject_set_name reads this flag to refuse a new name.
        o->setFlag(kTimelinePlaced, true);
        // A definition that does not fit raises before attachNode, so the object and the node are
        // not linked.
        if (node->def && !fitsClass(scope, it->traits(), node->def))
            raiseInvalidContent(scope, core);
    } else {
        // Drops a waiting node that already has its object; the tests for a null node below depend
        // on it.
        node = nullptr;
        // An instance of a library symbol's class shows the symbol, placed
        // like a timeline's instance; a MovieClip of no symbol gets a clip
        // of one empty frame.
        CharacterDef* def = player ? scope->findSymbolCharacter(it->traits(), -1) : nullptr;
        // The class linked to a symbol must suit the symbol's kind, just as for a node placed by a
        // timeline.
        if (def && !fitsClass(scope, it->traits(), def))
            raiseInvalidContent(scope, core);
        Traits* movieClip = scope->playerClassTraits(kPlayerMovieClip);
        bool isClip = movieClip && it->traits()->isSubtypeOf(movieClip);
        // A Shape of no symbol shows its movie's one empty shape (shared by
        // all of them), which script drawing then covers.
        Traits* shape = scope->playerClassTraits(kPlayerShape);
        // The empty shape is used only if no symbol was found, so a Shape subclass linked to a
        // symbol keeps that symbol.
        if (player && !def && shape && it->traits()->isSubtypeOf(shape))
            def = scriptShapeCharacter(scope->callerRootObject());
        // MovieClips start playing and everything else starts stopped. An object with neither a
        // definition nor a clip class, or for which no node comes back, reaches the plain node
        // further down.
        if (player && (def || isClip))
            node = createDisplayObjectForScript(core, def, scope->callerRootObject(),
                                                      isClip ? ClipPlayback::Plays : ClipPlayback::Stopped);
        // Placement names only what a movie of ActionScript 3 places; an
        // object script makes is always named.
        if (node && !(node->flags & DisplayNode::kNamed))
            nameInstance(player, node);
        // Data of the movie found invalid after its parse is reported by
        // the next Shape script makes in it, once.
        SwfMovie* owner = node && node->def ? static_cast<SwfMovie*>(node->def->owner) : nullptr;
        if (owner && owner->holdsInvalidData && node->def->id == kIdScriptShape) {
            // Cleared before the raise, which does not return; left set, it would make every later
            // Shape of this movie fail as well.
            owner->holdsInvalidData = false;
            raiseInvalidContent(scope, core);
        }
        // Any other object gets a node of its own, which no placement
        // names: it is named as placement names the nodes of ActionScript
        // 3 content.
        if (!node) {
            // A plain node has no definition. It starts visible and without a parent, and it is
            // given a name only if there is a player.
            node = new (gcOf(c), AllocWithPointers) DisplayNode();
            node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent | DisplayNode::kCreatedByScript;
            if (player)
                nameInstance(player, node);
        }
    }
    // The pointer-target search takes only interactive objects.
    Traits* interactive = scope->playerClassTraits(kPlayerInteractiveObject);
    node->interactive = interactive && it->traits()->isSubtypeOf(interactive);
    // The node is linked after all the raises above, so a constructor that failed on its content
    // leaves no half-attached pair.
    o->attachNode(node);
    if (player) {
        DisplayList* list = player->displayList();
        // The list gets its event sink with the first display object constructed for it, and a
        // sink already present is kept.
        if (list && !list->events)
            list->events = scriptTreeEvents();
    }
}

// These values sit in a record of their own, made on the first write, so an object that uses none
// of them carries just one pointer. A member added here must also be marked in gcTrace, or the
// collector may free what it refers to.
class DisplayObject::StoredValues : public GCTraceableObject {
public:
    bool gcTrace(GC* gc, size_t) override {
        gc->markValue(metaData.word());
        for (const ValueMember& v : values)
            gc->markValue(v.word());
        return false;
    }
    ValueMember metaData;
    ValueMember values[kStoredValueCount];
};

bool DisplayObject::gcTrace(GC* gc, size_t cursor) {
    // The node must be marked from here because an object off the display list may be the only
    // holder of its node.
    gc->markObject(node_.get());
    gc->markObject(stored_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

DisplayObject::StoredValues& DisplayObject::ensureStoredValues() {
    if (!stored_)
        stored_.set(this, new (gcOf(this)) StoredValues());
    return *stored_;
}

// Without a record every value reads as the empty word a member starts
// with.
ScriptValue DisplayObject::metaData() const { return stored_ ? stored_->metaData.word() : ScriptValue(0); }

void DisplayObject::setMetaData(ScriptValue v) {
    // Storing the empty word without a record changes nothing, since reads already answer it, so
    // no record is made for it.
    if (!stored_ && v == 0)
        return;
    StoredValues& record = ensureStoredValues();
    // The value lives in the record, so the record and not this object is passed as the owner of
    // the write.
    record.metaData.set(&record, v);
}

ScriptValue DisplayObject::storedValue(StoredValue which) const {
    return stored_ ? stored_->values[which].word() : ScriptValue(0);
}

void DisplayObject::setStoredValue(StoredValue which, ScriptValue v) {
    if (!stored_ && v == 0)
        return;
    StoredValues& record = ensureStoredValues();
    record.values[which].set(&record, v);
}

// Links both directions, so that ofNode leads back from the node to this object. Passing null
// clears this side only; the former node keeps its reference to the object.
void DisplayObject::attachNode(DisplayNode* node) {
    node_.set(this, node);
    if (node)
        node->scriptObject.set(node, this);
}

bool DisplayObject::hasFrameScriptForCurrentFrame() {
    DisplayNode* n = node_;
    Timeline* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
    // The timeline must name this node as its own, otherwise its current frame says nothing about
    // this object's frame scripts.
    return t && t->node == n && hasFrameScriptAt(t->currentFrame);
}

// Accepts null, so callers can pass a node's parent without testing it first.
DisplayObject* DisplayObject::ofNode(const DisplayNode* node) {
    return node ? static_cast<DisplayObject*>(node->scriptObject.get()) : nullptr;
}

// The stage is the root node of its display list; no class test is involved.
bool DisplayObject::isStage() const {
    DisplayNode* n = node_;
    return n && n->displayList && n->displayList->root == n;
}

// A Stage's vertical-sync listener hears the availability on the next tick
// (the stage host sends it; only the main stage has one).
void DisplayObject::onListenerAdded(String* type) {
    // The type is compared by address, so it must be the interned string that constantString also
    // returns.
    if (!isStage() || type != playerCore()->constantString(kPlayerStrVSyncStateChangeAvailability))
        return;
    // isStage has already shown that the node and its list exist. The condition below then checks
    // that the list is the one its player shows, so another stage's listener causes no call.
    DisplayList* list = node_->displayList;
    if (StageAccess* stage = list && list->player && list->player->displayList() == list ? list->player->mainStage()
                                                                                           : nullptr)
        stage->vsyncListenerAdded();
}

EventDispatcherObject* DisplayObject::propagationParent() {
    DisplayNode* n = node_;
    // A parent node without a script object ends the propagation path there, even if objects exist
    // further up.
    return n ? ofNode(n->parent) : nullptr;
}

// The frame broadcasts go through the lists of the object's stage, or of
// the player's main stage for an object off the display list.
void DisplayObject::broadcastRegistration(CountedType type, ListenerCount change) {
    // Count is the answer for a type that is no frame broadcast, and such a type needs no
    // registration.
    FrameBroadcast kind = frameBroadcastOf(type);
    if (kind == FrameBroadcast::Count)
        return;
    // Broadcasts of the player as a whole do not depend on a display list and are left to the base
    // class.
    if (isPlayerBroadcast(kind)) {
        EventDispatcherObject::broadcastRegistration(type, change);
        return;
    }
    DisplayNode* n = node_;
    DisplayList* list = n ? n->getDisplayList() : nullptr;
    if (!list) {
        CorePlayer* player = playerCore()->player();
        list = player ? player->displayList() : nullptr;
    }
    FrameBroadcastLists::follow(list, kind, this, change);
}

void* DisplayObjectClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    // The memory comes from the collector and the class object is constructed in place in it.
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) DisplayObjectClass(t);
}

// Passing create to the base is what makes constructing the script class produce a DisplayObject
// with its node.
DisplayObjectClass::DisplayObjectClass(DispatchTable* vt) : ClassClosure(vt, &DisplayObject::create) {
    createPrototype();
}

void nativeClass_DisplayObjectClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&DisplayObjectClass::createClass);
    // Slots begin right where the C++ object ends, so sizes and offsets must both come from
    // sizeof. The fields are 16 bits wide, so neither type may reach 65536 bytes.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(DisplayObjectClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(DisplayObject));
}

// ---------------------------------------------------------------------------
// DisplayObject natives

// Null for an object that was never named.
ScriptValue native_DisplayObject_get_name(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    // The flag is tested rather than the text, so an object that script named with an empty string
    // reads as empty and not as null.
    if (!n || !(n->flags & DisplayNode::kNamed))
        return kNullString;
    return stringToValue(env->core()->newStringFromUTF8CString(n->name.c_str()));
}

// The name of an object a timeline placed is the timeline's: script may
// not change it.
ScriptValue native_DisplayObject_set_name(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = displayOf(argv[0]);
    // The null check comes first, so a null name raises its own error even for an object placed by
    // a timeline.
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("name");
    DisplayNode* n = self->node();
    if (!n)
        return kUndefinedValue;
    if (self->hasFlag(DisplayObject::kTimelinePlaced))
        raiseWith(env, kClassIllegalOperationError, kTimelineNameMessage);
    n->name = ZarvelString::fromRazString(stringOf(argv[1])).c_str();
    // A name from script replaces a generated one, so the generated mark goes as the named mark is
    // set.
    n->flags = (n->flags & ~static_cast<uint32_t>(DisplayNode::kGeneratedName)) | DisplayNode::kNamed;
    return kUndefinedValue;
}

ScriptValue native_DisplayObject_get_parent(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    // A parent that has no script object reads as null, the same as no parent.
    return valueOf(n ? DisplayObject::ofNode(n->parent) : nullptr);
}

// The object at the top of the content the object belongs to: the first
// node up the parents whose definition is a main timeline.
ScriptValue native_DisplayObject_get_root(MethodEnv*, int32_t, ScriptValue* argv) {
    // The search starts at the object itself, so a main timeline is its own root. An object with
    // no main timeline above it, such as one just made and not yet added, answers null.
    for (DisplayNode* n = displayOf(argv[0])->node(); n; n = n->parent) {
        const CharacterDef* def = n->def;
        if (def && (def->kind == kCharEmptyClip || def->kind == kCharRootPlaceholder))
            return valueOf(DisplayObject::ofNode(n));
    }
    return kNullObject;
}

ScriptValue native_DisplayObject_get_metaData(MethodEnv*, int32_t, ScriptValue* argv) {
    ScriptValue v = displayOf(argv[0])->metaData();
    // Metadata that was not set reads as the empty word, which script must see as null.
    return isObjectValue(v) ? v : kNullObject;
}

ScriptValue native_DisplayObject_set_metaData(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isObjectValue(argv[1]))
        raiseWith(env, kClassTypeError, kInvalidParameterMessage);
    displayOf(argv[0])->setMetaData(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_DisplayObject_get_x(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    // The 2D position is the fallback, which get3DProperty replaces for an object with a 3D
    // record. A tx of 30 twips reads as 1.5 pixels.
    double v = n ? n->matrix.tx / 20.0 : 0.0;
    if (n)
        get3DProperty(n, Property3D::X, v);
    return env->core()->doubleToValue(v);
}

ScriptValue native_DisplayObject_get_y(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    double v = n ? n->matrix.ty / 20.0 : 0.0;
    if (n)
        get3DProperty(n, Property3D::Y, v);
    return env->core()->doubleToValue(v);
}

// Pixels become twips rounded to nearest (ties to even), saturated; NaN
// counts as 0.
static void moveTo(DisplayNode* n, int32_t SMATRIX::*axis, double pixels) {
    // 1.23 pixels are 24.6 twips and become 25, so x reads back as 1.25.
    int32_t twips = pixelsToTwips(pixels);
    // The comparison is made on whole twips, so a move too small to change them neither takes
    // script control of the node nor marks it dirty.
    if (n->matrix.*axis == twips)
        return;
    n->matrix.*axis = twips;
    n->flags |= DisplayNode::kScriptControlled;
    n->markDirty(DisplayNode::kDirty);
}

ScriptValue native_DisplayObject_set_x(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    // set3DProperty would give a 2D node a 3D record, so it is called only for a node that has
    // one; moving a 2D object leaves it 2D.
    if (n && transform3DOf(n))
        set3DProperty(n, Property3D::X, env->core()->valueToNumber(argv[1]));
    else if (n)
        moveTo(n, &SMATRIX::tx, env->core()->valueToNumber(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_DisplayObject_set_y(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    if (n && transform3DOf(n))
        set3DProperty(n, Property3D::Y, env->core()->valueToNumber(argv[1]));
    else if (n)
        moveTo(n, &SMATRIX::ty, env->core()->valueToNumber(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_DisplayObject_get_visible(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    return boolToValue(n && (n->flags & DisplayNode::kVisible));
}

ScriptValue native_DisplayObject_set_visible(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    if (!n || booleanOf(argv[1]) == ((n->flags & DisplayNode::kVisible) != 0))
        return kUndefinedValue;
    // The early return has shown that the wanted state differs from the present one, so flipping
    // the bit sets it correctly.
    n->flags ^= DisplayNode::kVisible;
    n->flags |= DisplayNode::kScriptControlled;
    n->markDirty(DisplayNode::kDirty);
    return kUndefinedValue;
}

// ---------------------------------------------------------------------------
// DisplayObjectContainer natives

namespace {

DisplayObject* requireChild(MethodEnv* env, ScriptValue v) {
    // Callers dereference the result at once, so null and primitive values have to raise here.
    DisplayObject* child = displayOf(v);
    if (!child)
        env->toplevel()->raiseNullArgumentError("child");
    return child;
}

// The child's object as the caller may see it: a SecurityError names the
// operation when the caller may not reach the child's content; null for a
// node without an object or a caller without a context.
ScriptValue childForCaller(MethodEnv* env, DisplayNode* node, const char* operation) {
    DisplayObject* child = DisplayObject::ofNode(node);
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    SecurityContext* caller = scope->callerSecurityContext();
    if (!child || !caller)
        return kNullObject;
    SecurityContext* owner = child->securityContext();
    // Content without a context, or in the caller's own, needs no access check.
    if (owner && owner != caller) {
        uint32_t level = SecurityContext::accessLevelTo(caller, owner);
        if (level != kAccessAllowed)
            scope->throwSecurityViolation(int32_t(level), operation, caller->contentUrl().text(),
                                          owner->contentUrl().text());
    }
    return objectToValue(child);
}

bool isOfClass(DisplayObject* o, uint32_t playerClass) {
    // The class is looked up through the object's own toplevel, not the caller's.
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* t = scope ? scope->playerClassTraits(playerClass) : nullptr;
    return t && o->traits()->isSubtypeOf(t);
}

DisplayNode* childAt(MethodEnv* env, DisplayNode* parent, double index) {
    // The index is compared as a double before the cast, so NaN and huge values fail the range
    // test and are not converted. A fraction is cut off: with two children, 1.9 means the child at
    // 1 and 2 raises the RangeError.
    DisplayNode* child = index >= 0 && index < parent->childCount() ? parent->childAtIndex(int32_t(index)) : nullptr;
    if (!child)
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    return child;
}

}  // namespace

ScriptValue native_DisplayObjectContainer_addChildAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = displayOf(argv[0]);
    DisplayObject* child = requireChild(env, argv[1]);
    double index = env->core()->valueToNumber(argv[2]);
    if (child->isStage())
        raiseWith(env, kClassArgumentError, kStageAsChildMessage);
    if (child == self)
        raiseWith(env, kClassArgumentError, kAddedItselfMessage);
    DisplayNode* parent = self->node();
    DisplayNode* node = child->node();
    // If either side has no node there is nothing to link, and the child is returned as though it
    // had been added.
    if (!parent || !node)
        return argv[1];
    auto* player = static_cast<PlayerVMCore*>(env->core())->player();
    // The limit concerns moving: legacy content that has no parent yet may still be added, and so
    // may content of any kind before version 10.
    if (node->parent && player && player->runningSwfVersion() >= kLegacyContentFixedVersion &&
        isOfClass(child, kPlayerRAZ1Movie))
        raiseWith(env, kClassArgumentError, kMovedLegacyContentMessage);
    // An index equal to the count is allowed, unlike in childAt, because it names the place after
    // the last child. With three children 3 passes, while 4, -1 and NaN raise the RangeError.
    if (index != 0 && !(index >= 0 && index <= parent->childCount()))
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    // Adding an ancestor below its own descendant would close the tree into a loop.
    if (node->isAncestorOf(parent))
        raiseWith(env, kClassArgumentError, kAncestorChildMessage);
    // insertChild runs listeners, so the tests above may no longer hold when it places the child,
    // and its result has to be examined. The raising cases need no break because raiseWith does
    // not return.
    switch (insertChild(player, node, parent, int32_t(index), TreeEvents::Dispatch)) {
    case ChildListResult::WouldContainItself:
        // A "removed" listener made the child an ancestor: the child
        // stays where it is.
        raiseWith(env, kClassArgumentError, kAncestorChildMessage);
    case ChildListResult::RemovalRecursion:
        raiseWith(env, kClassError, kDispatchRecursionMessage);
    case ChildListResult::Done:
    case ChildListResult::NotInParent:
        break;
    }
    return argv[1];
}

ScriptValue native_DisplayObjectContainer_removeChild(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = displayOf(argv[0]);
    DisplayObject* child = requireChild(env, argv[1]);
    DisplayNode* node = child->node();
    if (!self->node() || !node)
        return argv[1];
    // The child must be a direct one; a deeper descendant raises the error as well.
    if (node->parent != self->node())
        raiseWith(env, kClassArgumentError, kNotAChildMessage);
    auto* player = static_cast<PlayerVMCore*>(env->core())->player();
    // Only a recursive removal is reported; any other result counts as done.
    if (removeDisplayObject(player, node, TreeEvents::Dispatch) == ChildListResult::RemovalRecursion)
        raiseWith(env, kClassError, kDispatchRecursionMessage);
    return argv[1];
}

ScriptValue native_DisplayObjectContainer_removeChildAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* parent = displayOf(argv[0])->node();
    if (!parent)
        return kNullObject;
    DisplayNode* node = childAt(env, parent, env->core()->valueToNumber(argv[1]));
    // Access is checked before the removal, so a violation, or a child that cannot be handed out,
    // leaves the list unchanged. The value is also taken before listeners run.
    ScriptValue child = childForCaller(env, node, "removeChildAt");
    if (child == kNullObject)
        return kNullObject;
    auto* player = static_cast<PlayerVMCore*>(env->core())->player();
    if (removeDisplayObject(player, node, TreeEvents::Dispatch) == ChildListResult::RemovalRecursion)
        raiseWith(env, kClassError, kDispatchRecursionMessage);
    return child;
}

ScriptValue native_DisplayObjectContainer_getChildAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* parent = displayOf(argv[0])->node();
    if (!parent)
        return kNullObject;
    // The index is checked before the access, so one out of range raises the RangeError whoever
    // the caller is.
    return childForCaller(env, childAt(env, parent, env->core()->valueToNumber(argv[1])), "getChildAt");
}

ScriptValue native_DisplayObjectContainer_getChildIndex(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = displayOf(argv[0]);
    DisplayObject* child = requireChild(env, argv[1]);
    // An object without a node answers -1, whereas a child of some other container raises an
    // error.
    if (!self->node() || !child->node())
        return intToValue(-1);
    if (child->node()->parent != self->node())
        raiseWith(env, kClassArgumentError, kNotAChildMessage);
    return intToValue(self->node()->indexOfChild(child->node()));
}

ScriptValue native_DisplayObjectContainer_get_numChildren(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    return intToValue(n ? n->childCount() : 0);
}

ScriptValue native_DisplayObjectContainer_contains(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = displayOf(argv[0]);
    DisplayObject* child = requireChild(env, argv[1]);
    // Asks about the whole subtree, not just the direct children.
    return boolToValue(self->node() && child->node() && self->node()->isAncestorOf(child->node()));
}

ScriptValue native_DisplayObjectContainer_getChildByName(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("name");
    if (!n)
        return kNullObject;
    // The converted string is a temporary that lives to the end of this statement, which covers
    // the lookup but nothing after it.
    DisplayNode* found = n->childNamed(ZarvelString::fromRazString(stringOf(argv[1])).c_str());
    return found ? childForCaller(env, found, "getChildByName") : kNullObject;
}

namespace {

// Moves a child of `parent` to `index` of its list, no events.
void moveChild(MethodEnv* env, DisplayNode* node, DisplayNode* parent, int32_t index) {
    auto* player = static_cast<PlayerVMCore*>(env->core())->player();
    // With events skipped no listener runs, so the swaps below can make two moves in a row with
    // positions they took beforehand.
    insertChild(player, node, parent, index, TreeEvents::Skip);
}

// The position of a child of `parent`; ArgumentError 2025 for another node.
int32_t positionOf(MethodEnv* env, DisplayNode* parent, DisplayObject* child) {
    if (!child->node() || child->node()->parent != parent)
        raiseWith(env, kClassArgumentError, kNotAChildMessage);
    return parent->indexOfChild(child->node());
}

}  // namespace

ScriptValue native_DisplayObjectContainer_setChildIndex(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* parent = displayOf(argv[0])->node();
    DisplayObject* child = requireChild(env, argv[1]);
    double index = env->core()->valueToNumber(argv[2]);
    if (!parent)
        return kUndefinedValue;
    // The index must name an existing place, so the count itself is refused here although
    // addChildAt takes it.
    if (!(index >= 0 && index < parent->childCount()))
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    // positionOf also proves that the child belongs to this parent, and it raises the error even
    // if no move would be needed.
    if (positionOf(env, parent, child) != int32_t(index))
        moveChild(env, child->node(), parent, int32_t(index));
    return kUndefinedValue;
}

ScriptValue native_DisplayObjectContainer_swapChildrenAt(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* parent = displayOf(argv[0])->node();
    if (!parent)
        return kUndefinedValue;
    double i1 = env->core()->valueToNumber(argv[1]), i2 = env->core()->valueToNumber(argv[2]);
    // Both children are found before either moves, since the first move shifts the places in
    // between.
    DisplayNode* first = childAt(env, parent, i1);
    DisplayNode* second = childAt(env, parent, i2);
    if (first && second && first != second) {
        // The second move undoes the shift made by the first. With A, B, C, D and places 0 and 2,
        // moving A to 2 gives B, C, A, D, and moving C to 0 gives C, B, A, D.
        moveChild(env, first, parent, int32_t(i2));
        moveChild(env, second, parent, int32_t(i1));
    }
    return kUndefinedValue;
}

ScriptValue native_DisplayObjectContainer_swapChildren(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* parent = displayOf(argv[0])->node();
    DisplayObject* a = requireChild(env, argv[1]);
    DisplayObject* b = requireChild(env, argv[2]);
    if (!parent)
        return kUndefinedValue;
    // Both positions are read before anything moves, and each read checks that the child is one of
    // this parent's.
    int32_t i1 = positionOf(env, parent, a), i2 = positionOf(env, parent, b);
    // Equal positions mean that both arguments are the same child.
    if (i1 != i2) {
        moveChild(env, a->node(), parent, i2);
        moveChild(env, b->node(), parent, i1);
    }
    return kUndefinedValue;
}

ScriptValue native_DisplayObjectContainer_removeChildren(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* parent = displayOf(argv[0])->node();
    if (!parent)
        return kUndefinedValue;
    int32_t begin = env->core()->valueToInt32(argv[1]), end = env->core()->valueToInt32(argv[2]);
    int32_t count = parent->childCount();
    // The end is inclusive, and INT32_MAX means up to the last child. With three children 0 to 2
    // is valid and 0 to 3 is not; an empty container accepts only an end of INT32_MAX, which then
    // removes nothing.
    bool valid = begin >= 0 && end >= 0 && end >= begin && (end == INT32_MAX || end <= count - 1);
    if (!valid)
        env->toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    // The children are taken first, held where the collector sees them:
    // listeners of the removals may change the list.
    ArrayObject* taken = ArrayClass::of(env->toplevel())->createArray(0);
    int32_t i = 0;
    // The position advances for every node, including those without a script object, which are
    // counted but not taken.
    for (DisplayNode* c = parent->firstChild; c && i <= end; c = c->nextSibling, ++i)
        if (i >= begin)
            if (DisplayObject* object = DisplayObject::ofNode(c))
                taken->push(objectToValue(object));
    auto* player = static_cast<PlayerVMCore*>(env->core())->player();
    for (uint32_t k = 0; k < taken->getLength(); ++k) {
        DisplayNode* node = displayOf(taken->getIndexProperty(k))->node();
        // A listener of an earlier removal may have removed this child or moved it to another
        // container, in which case it is left where it is.
        if (node && node->parent == parent &&
            removeDisplayObject(player, node, TreeEvents::Dispatch) == ChildListResult::RemovalRecursion)
            raiseWith(env, kClassError, kDispatchRecursionMessage);
    }
    return kUndefinedValue;
}

ScriptValue native_DisplayObjectContainer_get_mouseChildren(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    // Without a node the answer is true.
    return boolToValue(!n || n->mouseChildren);
}

// A change makes the next pointer move search for its target again.
ScriptValue native_DisplayObjectContainer_set_mouseChildren(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = displayOf(argv[0])->node();
    bool on = env->core()->valueToBoolean(argv[1]);
    if (n && n->mouseChildren != on) {
        n->mouseChildren = on;
        if (DisplayList* list = n->getDisplayList())
            list->clearInputNode();
    }
    return kUndefinedValue;
}

namespace {

// The deepest tree the walks below enter.
constexpr int32_t kMaxDisplayDepth = 2048;

PlayerTopScope* scopeOfEnv(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

bool reachable(SecurityContext* caller, DisplayObject* o) {
    SecurityContext* owner = o->securityContext();
    // The check is silent because the result is used for filtering, where a refusal is an ordinary
    // answer.
    return !owner || owner == caller || SecurityContext::canAccess(caller, owner, ViolationReport::Silent);
}

// The objects of the subtree below `node` whose own content lies under the
// point (supersampled device pixels), in paint order: what is drawn first
// comes first. `nodeMatrix` maps the node's space to device pixels. A
// child's subtree is entered only when the subtree hit test finds it under
// the point, which leaves out hidden nodes, masks, what a mask hides and
// what lies outside a scroll rectangle.
void collectUnderPoint(DisplayNode* node, const SMATRIX& nodeMatrix, SPOINT point, int32_t depth,
                       std::vector<DisplayObject*>& out) {
    if (depth > kMaxDisplayDepth)
        return;
    // Children are placed relative to the node's content matrix, which is why their matrices are
    // joined to this one and not to nodeMatrix.
    SMATRIX inside = contentMatrix(node, nodeMatrix);
    for (DisplayNode* c = node->firstChild; c; c = c->nextSibling) {
        if ((c->flags & DisplayNode::kIsMask) || !hitTestSubtree(c, inside, point, HiddenNodes::Skip, nullptr))
            continue;
        // The child's own matrix applies first and the parent's after it, giving the map from the
        // child's space to device pixels.
        SMATRIX m = concatenated(c->matrix, inside);
        DisplayObject* o = DisplayObject::ofNode(c);
        // This asks about the child's own content without its children. A container that draws
        // nothing itself is therefore entered but not listed, and an object that does draw is
        // listed before its children.
        if (o && hitTestContent(c, contentMatrix(c, m), point, nullptr))
            out.push_back(o);
        collectUnderPoint(c, m, point, depth + 1, out);
    }
}

std::vector<DisplayObject*> objectsUnderPoint(MethodEnv* env, ScriptValue self, ScriptValue pointValue) {
    if (!isObjectValue(pointValue))
        env->toplevel()->raiseNullArgumentError("point");
    Toplevel* tl = env->toplevel();
    ExecCore* core = env->core();
    double x = core->valueToNumber(tl->getPublicProperty(pointValue, core->internStringLatin1("x")));
    double y = core->valueToNumber(tl->getPublicProperty(pointValue, core->internStringLatin1("y")));
    // The point is cut to whole pixels before it becomes twips: 10.9 turns into 10 pixels, or 200
    // twips.
    SPOINT twips = {pixelsToTwipsTruncated(std::trunc(x)), pixelsToTwipsTruncated(std::trunc(y))};
    std::vector<DisplayObject*> found;
    DisplayNode* n = displayOf(self)->node();
    DisplayList* list = n ? n->getDisplayList() : nullptr;
    // Matrix and point must be in the same device space, so the stage matrix is applied to the
    // point. An object off the stage finds nothing, and the receiver itself is not in the result
    // because the walk begins with its children.
    if (list && n->isOnStage())
        collectUnderPoint(n, nodeToDeviceMatrix(n), list->stageMatrix.transformPoint(twips), 0, found);
    return found;
}

}  // namespace

ScriptValue native_DisplayObjectContainer_getObjectsUnderPoint(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Objects the caller may not reach are left out without an error;
    // areInaccessibleObjectsUnderPoint makes the same search and tells whether there are any.
    SecurityContext* caller = scopeOfEnv(env)->callerSecurityContext();
    std::vector<DisplayObject*> found = objectsUnderPoint(env, argv[0], argv[1]);
    ArrayObject* result = ArrayClass::of(env->toplevel())->createArray(0);
    for (DisplayObject* o : found)
        if (reachable(caller, o))
            result->push(objectToValue(o));
    return objectToValue(result);
}

ScriptValue native_DisplayObjectContainer_areInaccessibleObjectsUnderPoint(MethodEnv* env, int32_t,
                                                                           ScriptValue* argv) {
    SecurityContext* caller = scopeOfEnv(env)->callerSecurityContext();
    for (DisplayObject* o : objectsUnderPoint(env, argv[0], argv[1]))
        if (!reachable(caller, o))
            return kTrueValue;
    return kFalseValue;
}

// Depth first without recursion: a container is stopped once all its
// children were visited, the object itself last. Children are counted at
// each step, so that a timeline changed by the walk is seen as it is now.
ScriptValue native_DisplayObjectContainer_stopAllMovieClips(MethodEnv* env, int32_t, ScriptValue* argv) {
    SecurityContext* caller = scopeOfEnv(env)->callerSecurityContext();
    DisplayObject* self = displayOf(argv[0]);
    // next is the index of the child to visit next, so a container resumes where it left off once
    // a child's subtree is finished.
    struct Level {
        DisplayObject* container;
        int32_t next;
    };
    // For a receiver with the children A and C, where A contains B, and all of them clips, the
    // order of stopping is B, A, C and then the receiver.
    std::vector<Level> stack{{self, 0}};
    while (!stack.empty()) {
        // push_back may move the stack's storage, so this reference is taken anew on each turn and
        // not used after a push.
        Level& top = stack.back();
        DisplayNode* n = top.container->node();
        if (n && top.next < n->childCount()) {
            // The index advances before the child is examined, so a child that is skipped is not
            // looked at again.
            DisplayObject* child = DisplayObject::ofNode(n->childAtIndex(top.next++));
            // A child out of the caller's reach is passed over with its whole subtree, as are
            // objects that are no containers and levels beyond the depth limit.
            if (child && reachable(caller, child) && isOfClass(child, kPlayerDisplayObjectContainer) &&
                stack.size() < size_t(kMaxDisplayDepth))
                stack.push_back({child, 0});
            continue;
        }
        // The object is copied out first, because pop_back destroys the entry that top refers to.
        DisplayObject* done = top.container;
        stack.pop_back();
        if (done->isMovieClip())
            static_cast<MovieClipObject*>(done)->stop();
    }
    return kUndefinedValue;
}

}  // namespace tuvo
