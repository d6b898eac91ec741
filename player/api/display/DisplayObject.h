// The native half of DisplayObject and of its containers: a script object
// over a DisplayNode of the display tree. The node holds its object counted
// (the tree keeps the objects of its nodes alive) and the object holds its
// node, so each finds the other. Events propagate along the nodes' parents:
// the propagation path of a display object is its node's ancestors that
// have script objects.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/base/geom/SRECT.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class DisplayEventSink;
class DisplayNode;
class MethodEnv;
struct NativeClassEntry;

class DisplayObject : public EventDispatcherObject {
public:
    // The object's flag word.
    enum Flags : uint32_t {
        kButtonMode = 0x4,          // a Sprite's buttonMode
        kSimpleButton = 0x8,        // the object is a SimpleButtonObject
        kMovieClip = 0x10,          // the object is a MovieClipObject
        kTimelinePlaced = 0x20,     // made for a node a timeline placed (its name is locked)
        kDoubleClickEnabled = 0x40,
        kNeedsSoftKeyboard = 0x80,
        kPropagationBoundary = 0x100,  // host objects of native views end event paths
        // Interaction switches that default to on, stored inverted.
        kHandCursorOff = 0x10000,   // useHandCursor false
        kDisabled = 0x20000,        // enabled false
        // trackAsMenu: set explicitly, and its value.
        kTrackAsMenuSet = 0x40000,
        kTrackAsMenu = 0x80000,
        // tabEnabled: set explicitly, and its value; tabChildren false.
        kTabEnabledSet = 0x100000,
        kTabEnabled = 0x200000,
        kTabChildrenOff = 0x400000,
        // focusRect: unset (null: the stage's switch applies), or its value.
        kFocusRectSet = 0x1000000,
        kFocusRectOn = 0x2000000,
    };
    // Whether the focus rectangle shows on this object: its own focusRect,
    // else the stage's switch.
    bool showsFocusRect(bool stageSwitch) const {
        return hasFlag(kFocusRectSet) ? hasFlag(kFocusRectOn) : stageSwitch;
    }

    static void* create(void* classObject);
    DisplayObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    DisplayNode* node() const { return node_; }
    // Links the object and the node both ways.
    void attachNode(DisplayNode* node);
    uint32_t flags() const { return flags_; }
    bool hasFlag(uint32_t f) const { return (flags_ & f) != 0; }
    void setFlag(uint32_t f, bool on) { flags_ = on ? flags_ | f : flags_ & ~f; }
    bool isMovieClip() const { return hasFlag(kMovieClip); }
    // The switches that legacy code reads as properties of a timeline's
    // legacy object ("useHandCursor", "enabled", "trackAsMenu",
    // "tabEnabled"). setScriptBool stores the value there, making the
    // timeline's legacy object when it has none; the flag word keeps the
    // script's own copy.
    enum class ScriptBool : uint8_t { UseHandCursor = 0, Enabled = 1, TrackAsMenu = 2, TabEnabled = 3 };
    void setScriptBool(ScriptBool selector, bool value);
    // Gives an object that script constructs (of the class of classObject)
    // its own node: visible, without a parent, marked as made by script and
    // interactive when the class is an InteractiveObject; the player's
    // display list then reports tree events to script.
    // When the player is constructing the object of a node it placed (the
    // core's `constructing` slot), the object adopts that node instead.
    static void attachScriptNode(DisplayObject* object, void* classObject);
    // Allocates an object of a native display class and gives it its node.
    template <class T>
    static T* createWithNode(void* classObject) {
        auto* c = static_cast<ClassClosure*>(classObject);
        auto* o = ::new (allocateInstance(c)) T(c->instanceTable(), c->prototype());
        attachScriptNode(o, classObject);
        return o;
    }
    // Memory for an instance of the class (its traits' size).
    static void* allocateInstance(ClassClosure* c);
    // The script object of a node, or null.
    static DisplayObject* ofNode(const DisplayNode* node);

    // Frame scripts (a MovieClip has them): whether one is set for a frame
    // (0-based), running it, and the goto a frame script asked for, which
    // waits until the script has returned.
    virtual bool hasFrameScriptAt(int32_t frame) {
        (void)frame;
        return false;
    }
    virtual void runFrameScript(int32_t frame) { (void)frame; }
    virtual void applyPendingGoto() {}
    bool hasFrameScriptForCurrentFrame();

    // ---- typed text and the input method ----
    // What the player's text-input path hands the focused InteractiveObject.
    // Indices are UTF-16 units of the composed or edited text. These bodies
    // serve an object whose composition client is a script IIMEClient (the
    // one a listener of "imeStartComposition" supplied, kept by the stage
    // host); a text field has its own. Outside a stage each answers its
    // default (false, or nothing) and leaves its outputs as they were.
    // Typed text: "textInput" (bubbling, cancelable); true when a listener
    // prevented the default.
    virtual bool deliverTextInput(const std::u16string& text);
    // The composition so far, with the selection inside it.
    virtual void imeUpdateComposition(const std::u16string& text, int32_t start, int32_t end);
    // The composition's end: the client confirms the text, "textInput"
    // follows, and the stage host forgets the client.
    virtual void imeConfirmComposition(const std::u16string& text, bool preserveSelection);
    // The box of a range in the object's pixels.
    virtual bool imeTextBounds(int32_t start, int32_t end, SRECT* out);
    virtual bool imeCompositionRange(int32_t* start, int32_t* end);
    virtual bool imeVerticalLayout();
    // The selection as its smaller and larger end, and whether it may be
    // edited; first and last are -1 (and editable false) when there is none.
    virtual bool imeSelectionRange(int32_t* first, int32_t* last, bool* editable);
    virtual void imeSelectRange(int32_t start, int32_t end);
    virtual bool imeTextInRange(int32_t start, int32_t end, std::u16string* out);
    // Whether someone on the object's path listens for "imeStartComposition".
    bool imeWantsComposition();

    bool isDisplayObject() const override { return true; }
    bool isStage() const override;
    void onListenerAdded(String* type) override;
    EventDispatcherObject* propagationParent() override;
    void broadcastRegistration(CountedType type, ListenerCount change) override;

    bool isPropagationBoundary() const override { return hasFlag(kPropagationBoundary); }

    // The object's place in the tab order; -1 for none.
    int32_t tabIndex = -1;

    ScriptValue metaData() const;
    void setMetaData(ScriptValue v);

    // Values script stores on the object and reads back: kept here, not in
    // script variables, so that every native subclass has them at the same
    // place.
    enum StoredValue : uint8_t {
        kAccessibilityProperties,
        kAccessibilityImplementation,
        kSoftKeyboardInputArea,
        kContextMenu,
        kBlendShader,
        // The Shader of each filter of the last `filters` assignment (null
        // for the other kinds), so that the copies read back keep theirs:
        // a filter record holds only the kernel made from it.
        kFilterShaders,
        kStoredValueCount,
    };
    ScriptValue storedValue(StoredValue which) const;
    void setStoredValue(StoredValue which, ScriptValue v);

private:
    // The metaData and the stored values, made by the first value stored:
    // most display objects never have one, and many objects are made.
    class StoredValues;
    StoredValues& ensureStoredValues();

    GCMember<DisplayNode> node_;
    GCMember<StoredValues> stored_;
    uint32_t flags_ = 0;
};

// Turns the tree events of the child-list operations into script events on
// the nodes' objects: "added" and "removed" bubble, "addedToStage" and
// "removedFromStage" go to each object of the subtree.
DisplayEventSink* scriptTreeEvents();

class DisplayObjectClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit DisplayObjectClass(DispatchTable* vt);
};

void nativeClass_DisplayObjectClass(NativeClassEntry& e);

ScriptValue native_DisplayObject_get_name(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObject_set_name(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObject_get_parent(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObject_get_x(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObject_set_x(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObject_get_y(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObject_set_y(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObject_get_visible(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObject_set_visible(MethodEnv* env, int32_t argc, ScriptValue* argv);

ScriptValue native_DisplayObjectContainer_addChildAt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_removeChild(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_removeChildAt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_getChildAt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_getChildIndex(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_get_numChildren(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_contains(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_getChildByName(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_setChildIndex(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_swapChildren(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_swapChildrenAt(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_DisplayObjectContainer_removeChildren(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
