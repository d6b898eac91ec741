// The native half of SimpleButton: four display objects for its states
// (up, over, down, hit test). The button's node shows one state at a time
// as its only child; the hit-test state's node is what the pointer search
// tests for the button, which itself is the pointer's target.
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"

namespace tuvo {

class DisplayNode;
class EventDispatcherObject;
class String;

// Whether a state is shown again when it is the one shown.
enum class ButtonShow : uint8_t { IfDifferent, Always };

class SimpleButtonObject : public DisplayObject {
public:
    // The states a button node shows (its flag word keeps the number).
    enum State : int32_t { kUp = 1, kOver = 2, kDown = 3, kOutDown = 4 };

    static void* create(void* classObject);
    SimpleButtonObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    DisplayObject* upState() const { return up_; }
    DisplayObject* overState() const { return over_; }
    DisplayObject* downState() const { return down_; }
    DisplayObject* hitTestState() const { return hit_; }
    void setUpState(DisplayObject* o);
    void setOverState(DisplayObject* o);
    void setDownState(DisplayObject* o);
    void setHitTestState(DisplayObject* o);

    // Makes the state's object the node's only child (the children of the
    // old state removed with their events); an error of those operations
    // is reported as uncaught. Clips in the new state start at frame 1.
    void showState(int32_t state, ButtonShow show);
    // Builds the four states from the records of the node's button
    // character (nothing without records) and shows the up state.
    void buildStatesFromRecords();
    // The state the pointer puts the button in, from the pointer event the
    // button is about to receive; nothing for other events or a disabled
    // button.
    static void followPointer(EventDispatcherObject* target, String* type, bool buttonDown);

private:
    DisplayObject* stateObject(int32_t state) const;

    RCMember<DisplayObject> up_;
    RCMember<DisplayObject> over_;
    RCMember<DisplayObject> down_;
    RCMember<DisplayObject> hit_;
};

class SimpleButtonClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SimpleButtonClass(DispatchTable* vt);
};

void nativeClass_SimpleButtonClass(NativeClassEntry& e);

}  // namespace tuvo
