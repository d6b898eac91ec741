/*
 * Creates the display objects that stand for legacy movies and keeps them in a doubly linked list
 * owned by the player's legacy state. A node for a loaded movie cannot travel as a script
 * argument, so createForNode leaves it in pendingMovieNode, and the class's instance hook picks it
 * up during construction. The links hold nothing alive, so object and list may go in either order:
 * a destroyed object unlinks itself, and a list that goes first clears the links of those
 * remaining.
 */
#include "player/api/display/RAZ1MovieObject.h"

#include <new>

#include "PlayerClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1PlayerState.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"

namespace tuvo {

namespace {

Raz1PlayerState* stateOf(RAZ1MovieObject* o) {
    CorePlayer* player = o->playerCore()->player();
    return player ? player->raz1() : nullptr;
}

}  // namespace

void* RAZ1MovieObject::create(void* classObject) {
    auto* c = static_cast<ClassClosure*>(classObject);
    DispatchTable* it = c->instanceTable();
    GC* gc = gcOf(c);
    auto* o = ::new (ScriptObject::allocate(gc, it->traits())) RAZ1MovieObject(it, c->prototype());
    Raz1PlayerState* state = stateOf(o);
    DisplayNode* node = state ? state->pendingMovieNode : nullptr;
    if (!node) {
        node = new (gc, AllocWithPointers) DisplayNode();
        // A node made here has no place in the display tree yet, and its flags mark it as
        // parentless and made by script.
        node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent | DisplayNode::kCreatedByScript;
    }
    o->attachNode(node);
    // Without legacy state the object is still usable; it just belongs to no list, and unlink
    // later does nothing.
    if (state && state->movieObjects)
        o->linkInto(state->movieObjects.get());
    if (CorePlayer* player = o->playerCore()->player()) {
        DisplayList* list = player->displayList();
        // An events handler that is already installed is kept.
        if (list && !list->events)
            list->events = scriptTreeEvents();
    }
    return o;
}

RAZ1MovieObject* RAZ1MovieObject::createForNode(PlayerTopScope* scope, DisplayNode* node) {
    CorePlayer* player = scope->playerCore()->player();
    Raz1PlayerState* state = player ? player->raz1() : nullptr;
    if (!state)
        return nullptr;
    // The native constructor takes the node from here; cleared on every
    // way out, an error of the construction included.
    struct PendingNode {
        // Its destructor does the clearing, so a later construction from script cannot pick up a
        // node meant for this one.
        Raz1PlayerState* state;
        ~PendingNode() { state->pendingMovieNode = nullptr; }
    } pending{state};
    state->pendingMovieNode = node;
    ScriptValue argv[1] = {kUndefinedValue};
    // The count is 0; the single slot is the receiver, undefined because the object does not exist
    // yet.
    ScriptValue made = scope->playerClass(kPlayerRAZ1Movie)->construct(0, argv);
    return static_cast<RAZ1MovieObject*>(valuePointer(made));
}

RAZ1MovieObject::~RAZ1MovieObject() { unlink(); }

void RAZ1MovieObject::linkInto(RAZ1MovieList* list) {
    // The list reaches the objects through this function pointer, and each insertion sets it to
    // the same function.
    list->letGo = &RAZ1MovieObject::letGoOfList;
    list_ = list;
    prev_ = nullptr;
    // New objects go to the front. Adding C to a list of B, A gives C, B, A, so next_ leads to
    // older objects.
    next_ = list->head;
    if (next_)
        next_->prev_ = this;
    list->head = this;
}

void RAZ1MovieObject::unlink() {
    // A null list_ means not linked. This makes a second call harmless, as well as the
    // destructor's call after letGoOfList.
    if (!list_)
        return;
    // Without a predecessor the object is the head, so the list's head moves on. Taking B out of
    // C, B, A joins C and A directly.
    if (prev_)
        prev_->next_ = next_;
    else
        list_->head = next_;
    if (next_)
        next_->prev_ = prev_;
    list_ = nullptr;
    next_ = prev_ = nullptr;
}

void RAZ1MovieObject::letGoOfList(RAZ1MovieObject* head) {
    for (RAZ1MovieObject* o = head; o;) {
        // Read before the links are cleared, or the walk would end after the first object.
        RAZ1MovieObject* next = o->next_;
        o->list_ = nullptr;
        o->next_ = o->prev_ = nullptr;
        o = next;
    }
}

void* RAZ1MovieClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) RAZ1MovieClass(t);
}

RAZ1MovieClass::RAZ1MovieClass(DispatchTable* vt) : ClassClosure(vt, &RAZ1MovieObject::create) { createPrototype(); }

void nativeClass_RAZ1MovieClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&RAZ1MovieClass::createClass);
    // The slot offsets equal the C++ sizes, so slots begin behind the native members; the sizes
    // have to fit in 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(RAZ1MovieClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(RAZ1MovieObject));
}

// No legacy script runs here: nothing is ever on the other side of the
// bridge.
ScriptValue native_RAZ1Movie_get__interopAvailable(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }

ScriptValue native_RAZ1Movie__callAS2(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

ScriptValue native_RAZ1Movie__setCallAS3(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

}  // namespace tuvo
