// The script objects of timeline content: the nodes that timelines of
// script content place wait in the construction queue until the frame's
// queued work makes their objects (the class bound to their symbol by
// SymbolClass, the document class for a movie's root, else the default
// class of their kind); clips whose current frame has a frame script wait
// in the frame-script queue. Both queues are worked in tree order, parents
// before their children.
#include "player/api/display/TimelineObjects.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/base/FloorHook.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/TimelineQueues.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/security/SecurityContext.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// The default script class of a character kind; 0 for kinds with no
// script object (fonts, sounds, binary data).
uint32_t defaultClassOf(int32_t kind) {
    switch (kind) {
    case kCharShape: return kPlayerShape;
    case kCharButton: return kPlayerSimpleButton;
    case kCharStaticText: return kPlayerStaticText;
    case kCharSprite:
    case kCharEmptyClip:
    case kCharRootPlaceholder: return kPlayerMovieClip;
    case kCharMorphShape: return kPlayerMorphShape;
    // A placed text field's object takes over the content its definition
    // gave the node (TextFieldObject::create).
    case kCharEditText: return kPlayerTextField;
    case kCharVideo: return kPlayerVideo;
    case kCharBitmapWrapper: return kPlayerBitmap;
    default: return 0;
    }
}

// The name of the class SymbolClass bound to a definition (the document
// class for the root of a movie's own timeline); empty when none.
const std::string* boundClassName(const SwfMovie* movie, const CharacterDef* def) {
    if (def->kind == kCharRootPlaceholder)
        return movie->rootClassName.empty() ? nullptr : &movie->rootClassName;
    if (!(def->flags & CharacterDef::kClassBound))
        return nullptr;
    for (const auto& [name, bound] : movie->symbolClasses)
        if (bound == def)
            return &name;
    return nullptr;
}

Timeline* ownTimelineOf(DisplayNode* n) {
    Timeline* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
    return t && t->node == n ? t : nullptr;
}

bool hasFrameScriptNow(DisplayNode* n) {
    DisplayObject* o = DisplayObject::ofNode(n);
    return o && o->hasFrameScriptForCurrentFrame();
}

const FloorHookProvider provideFrameScriptForCurrentFrame(frameScriptForCurrentFrame, &hasFrameScriptNow);

}  // namespace

// Puts the queue's entries in tree order: every entry's topmost ancestor is
// walked depth first (a node before its children, children in list order)
// and the entries are taken as they are met. A frame-script queue keeps
// only clips that still have their object.
static void orderInTree(TracedPointerList& queue, FrameQueue which) {
    std::unordered_set<DisplayNode*> waiting;
    std::vector<DisplayNode*> tops;
    std::unordered_set<DisplayNode*> topSeen;
    for (uint32_t i = 0; i < queue.length(); ++i) {
        auto* n = static_cast<DisplayNode*>(queue.get(i));
        if (!n || n->destroyed || (which == FrameQueue::FrameScripts && !DisplayObject::ofNode(n)))
            continue;
        if (!waiting.insert(n).second)
            continue;
        DisplayNode* top = n;
        while (top->parent)
            top = top->parent;
        if (topSeen.insert(top).second)
            tops.push_back(top);
    }
    queue.clear();
    std::vector<DisplayNode*> stack;
    for (DisplayNode* top : tops) {
        stack.push_back(top);
        while (!stack.empty() && !waiting.empty()) {
            DisplayNode* n = stack.back();
            stack.pop_back();
            if (waiting.erase(n))
                queue.add(n);
            // Children pushed last to first, so the first is visited first.
            size_t mark = stack.size();
            for (DisplayNode* c = n->firstChild; c; c = c->nextSibling)
                stack.push_back(c);
            std::reverse(stack.begin() + std::ptrdiff_t(mark), stack.end());
        }
        stack.clear();
    }
}

void processFrameQueue(PlayerVMCore* core, FrameQueue which) {
    TracedPointerList& queue = core->frameQueue(which);
    if (queue.isEmpty())
        return;
    orderInTree(queue, which);
    // The length is read again each time: work done here may append (a
    // constructor's goto places children, a frame script's goto enters a
    // frame with a script of its own).
    for (uint32_t i = 0; i < queue.length(); ++i) {
        auto* n = static_cast<DisplayNode*>(queue.get(i));
        queue.set(i, nullptr);
        if (!n)
            continue;
        if (which == FrameQueue::Construct) {
            // A Sprite's constructor may have taken it already.
            if (n->flags & DisplayNode::kConstructionPending)
                constructTimelineObject(core, n);
            continue;
        }
        DisplayObject* clip = DisplayObject::ofNode(n);
        Timeline* t = ownTimelineOf(n);
        if (clip && t) {
            clip->runFrameScript(t->currentFrame);
            clip->applyPendingGoto();
        }
        // What the script placed is constructed before the next clip's
        // script runs.
        processFrameQueue(core, FrameQueue::Construct);
    }
    queue.clear();
}

namespace {

void constructChildren(PlayerVMCore* core, DisplayNode* parent) {
    if (!parent)
        return;
    for (DisplayNode* c = parent->firstChild; c; c = c->nextSibling) {
        if (!(c->flags & DisplayNode::kConstructionPending) || c->scriptObject)
            continue;
        constructTimelineObject(core, c);
    }
}

}  // namespace

void constructTimelineObject(PlayerVMCore* core, DisplayNode* node) {
    if (core->player()->isQuitting() || node->destroyed || node->scriptObject || !node->def)
        return;
    node->flags &= ~static_cast<uint32_t>(DisplayNode::kConstructionPending);
    ScriptObject* made = constructTimelineScriptObject(core, node, AddedEvents::On);
    DisplayNode* parent = node->parent;
    DisplayObject* parentObject = DisplayObject::ofNode(parent);
    if (!made || !parentObject || node->name.empty() || (node->flags & DisplayNode::kGeneratedName))
        return;
    // A named instance is a property of its parent's object (a timeline
    // class declares one for each); an error (a sealed class without it)
    // is reported.
    core->runScriptStep([&] {
        Toplevel* tl = made->toplevel();
        String* name = core->newStringUTF8(reinterpret_cast<const uint8_t*>(node->name.data()), int32_t(node->name.size()));
        tl->setPublicProperty(objectToValue(parentObject), name, objectToValue(made));
    });
}

ScriptObject* constructTimelineScriptObject(PlayerVMCore* core, DisplayNode* node, AddedEvents added) {
    CharacterDef* def = node->def;
    SwfMovie* movie = def ? static_cast<SwfMovie*>(def->owner) : nullptr;
    SecurityContext* context = movie ? movie->securityContext() : nullptr;
    if (!context)
        return nullptr;
    PlayerTopScope* tl = core->movieToplevel(movie, context);
    ScriptDomainEnv* env = core->movieDomainEnv(movie, context);
    if (!tl || !env)
        return nullptr;
    ScriptObject* result = nullptr;
    core->runScriptStep([&] {
        ClassClosure* cls = nullptr;
        String* className = nullptr;
        if (const std::string* name = boundClassName(movie, def)) {
            className = core->newStringUTF8(reinterpret_cast<const uint8_t*>(name->data()), int32_t(name->size()));
            cls = tl->getClassByNameInDomain(env, className);
        } else if (uint32_t number = defaultClassOf(node->kind >= 0 ? node->kind : int32_t(def->kind))) {
            cls = tl->playerClass(number);
        }
        if (!cls)
            return;
        if (!className)
            className = cls->instanceTraits() ? cls->instanceTraits()->name() : nullptr;
        struct PendingSlot {
            DisplayNode*& slot;
            ~PendingSlot() { slot = nullptr; }
        } pending{core->constructing};
        core->constructing = node;
        ScriptValue receiver[1] = {objectToValue(cls)};
        ScriptObject* o = asObject(cls->construct(0, receiver));
        core->constructing = nullptr;
        Traits* displayObject = tl->playerClassTraits(kPlayerDisplayObject);
        if (!o || !displayObject || !o->traits()->isSubtypeOf(displayObject) ||
            DisplayObject::ofNode(node) != o)
            tl->throwErrorOf(kClassTypeError, kErrorMustInheritDisplayObject, className);
        auto* object = static_cast<DisplayObject*>(o);
        object->setSecurityContext(context);
        // The placement's own data object, unless script set one already.
        if (RefCountedObject* aux = node->extras().auxObject.get(); aux && !isObjectValue(object->metaData()))
            object->setMetaData(objectToValue(static_cast<ScriptObject*>(aux)));
        result = o;
        // A Sprite that is no MovieClip does not play its symbol's frames.
        Traits* movieClip = tl->playerClassTraits(kPlayerMovieClip);
        if (Timeline* t = ownTimelineOf(node); t && movieClip && !o->traits()->isSubtypeOf(movieClip))
            stop(*t);
        if (added == AddedEvents::On) {
            object->dispatchSimpleEvent(core->constantString(kPlayerStrAdded), EventBubbles::Yes, EventCancelable::No);
            if (node->isOnStage())
                object->dispatchSimpleEvent(core->constantString(kPlayerStrAddedToStage), EventBubbles::No,
                                            EventCancelable::No);
        }
    });
    return result;
}

namespace {

// The body of the script-made clip: one ShowFrame record, then End.
const uint8_t kOneEmptyFrame[] = {0x40, 0x00, 0x00, 0x00};

// The records of the script-made shape, 16 bytes: no fill styles, no line
// styles, fill and line index widths of 0 bits, then the end record; the
// rest is padding a reader never reaches.
const uint8_t kEmptyShapeRecords[16] = {};

}  // namespace

CharacterDef* scriptShapeCharacter(SwfMovie* movie) {
    if (!movie)
        return nullptr;
    CharacterDef* def = movie->findCharacter(kIdScriptShape);
    if (!def) {
        // A shape of the first DefineShape form with empty bounds: it draws
        // nothing and adds nothing to a bounds, so a Shape shows exactly
        // what script draws into it.
        def = movie->newCharacter(kIdScriptShape);
        def->kind = kCharShape;
        def->tagCode = kTagDefineShape;
        def->data = kEmptyShapeRecords;
        def->dataLength = int32_t(sizeof(kEmptyShapeRecords));
        return def;
    }
    return def->kind == kCharShape ? def : nullptr;
}

DisplayNode* createDisplayObjectForScript(PlayerVMCore* core, CharacterDef* def, SwfMovie* movie,
                                          ClipPlayback playback) {
    if (!def) {
        if (!movie)
            return nullptr;
        def = movie->findCharacter(kIdScriptClip);
        if (!def) {
            def = movie->newCharacter(kIdScriptClip);
            def->kind = kCharSprite;
            def->payload.sprite.frameCount = 1;
            def->data = kOneEmptyFrame;
            def->dataLength = int32_t(sizeof(kOneEmptyFrame));
        } else if (def->kind != kCharSprite) {
            return nullptr;
        }
    }
    PlaceInfo info;
    info.def = def;
    info.depth = DisplayNode::kScriptDepth;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kCreatedByScriptPlace;
    // Placing a clip binds its timeline and shows its first frame: the
    // children that frame places wait in the construction queue, where the
    // Sprite constructor takes them before its own code runs.
    DisplayNode* node = placeObject(core->player(), nullptr, info);
    if (!node)
        return nullptr;
    if (Timeline* t = ownTimelineOf(node)) {
        // Older content keeps a new clip on its first frame through the
        // next advance.
        SwfMovie* owner = static_cast<SwfMovie*>(def->owner);
        if (owner && owner->swfVersion() < 10)
            t->setFlag(Timeline::kSkipAdvance, true);
        if (playback == ClipPlayback::Stopped)
            stop(*t);
    }
    return node;
}

ScriptObject* createStageObject(PlayerVMCore* core, DisplayNode* stageNode, SwfMovie* movie) {
    if (!stageNode || stageNode->scriptObject)
        return DisplayObject::ofNode(stageNode);
    SecurityContext* owner = movie ? movie->securityContext() : nullptr;
    PlayerTopScope* tl = owner ? core->toplevelForContext(owner, movie) : nullptr;
    if (!tl)
        return nullptr;
    ScriptObject* result = nullptr;
    core->runScriptStep([&] {
        core->constructing = stageNode;
        ClassClosure* cls = tl->playerClass(kPlayerStage);
        ScriptValue receiver[1] = {objectToValue(cls)};
        ScriptObject* o = asObject(cls->construct(0, receiver));
        core->constructing = nullptr;
        if (DisplayObject::ofNode(stageNode) == o) {
            static_cast<DisplayObject*>(o)->setSecurityContext(owner);
            result = o;
        }
    });
    core->constructing = nullptr;
    return result;
}

ScriptValue native_Sprite_constructChildren(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* o = static_cast<DisplayObject*>(valuePointer(argv[0]));
    constructChildren(static_cast<PlayerVMCore*>(env->core()), o->node());
    return kUndefinedValue;
}

}  // namespace tuvo
