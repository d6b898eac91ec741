// The native halves of StageText, its hidden sprite StageTextImpl and its
// init options. A StageText makes its platform object (the player's
// createStageTextPlatform) at init and drives it; it is the platform's listener and
// turns each report into a script event on itself. Its impl, a sprite that
// is the stage's top child while the StageText is on a stage, stands for the
// control in the stage's focus. A null platform marks a disposed StageText:
// its checked members raise 3694.
#pragma once

#include <cstdint>

#include "player/api/display/DisplayObject.h"
#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/StageTextPlatform.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class StageAccess;
class StageTextImplObject;
struct NativeClassEntry;

class StageTextObject : public EventDispatcherObject, public StageTextListener {
public:
    static void* create(void* classObject);
    StageTextObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~StageTextObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    StageTextPlatform* platform() const { return platform_; }
    StageTextImplObject* impl() const;
    // The Stage the impl is on (null: none), and its stage host.
    DisplayObject* stage() const;
    StageAccess* stageAccess() const;
    // The viewport as the platform gets it (SRECT of truncated stage pixels).
    SRECT viewPortRect() const;
    bool viewPortSet() const;

    // ---- StageTextListener ----
    void focusChanged(bool gained) override;
    void textChanged() override;
    bool softKeyboardActivating() override;
    void softKeyboardActivated(const SRECT& frame) override;
    void softKeyboardDeactivated(const char* triggerType) override;
    bool keyEvent(uint32_t keyCode, uint32_t charCode, KeyMotion motion) override;
    void viewPortApplied() override;

    // ---- what the natives and the stage call ----
    void init(MethodEnv* env, bool multiline);
    void bindImpl(StageTextImplObject* impl);
    // Moves the impl to the stage (null: off any stage).
    void setStage(DisplayObject* stage);
    void dispose();
    // The stage's display state changed: interaction follows it.
    void displayStateChanged();
    // A "mouseFocusChange" (bubbling, cancelable) on this object: whether a
    // listener prevented the focus from leaving; the platform keeps it.
    bool setFocusChangePrevented();

    double viewPort[4] = {134217727.0, 134217727.0, 134217727.0, 134217727.0};  // x, y, right, bottom
    bool multiline = false;

private:
    // Dispatches a plain event of the interned type (a listener's error is
    // reported); whether the default was prevented.
    bool dispatchPlain(const char* type, EventCancelable cancelable);
    bool dispatchSoftKeyboardEvent(const char* type, EventCancelable cancelable, const char* triggerType);
    void releasePlatform();

    GCMember<StageTextImplObject> impl_;
    StageTextPlatform* platform_ = nullptr;
};

class StageTextImplObject : public DisplayObject {
public:
    static void* create(void* classObject);
    StageTextImplObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;
    StageTextObject* stageText() const { return stageText_.get(); }
    void setStageText(StageTextObject* s) { stageText_.set(this, s); }

private:
    GCMember<StageTextObject> stageText_;
};

class StageTextInitOptionsObject : public ScriptObject {
public:
    static void* create(void* classObject);
    StageTextInitOptionsObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool multiline = false;
};

class StageTextClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit StageTextClass(DispatchTable* vt);
};

class StageTextImplClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit StageTextImplClass(DispatchTable* vt);
};

class StageTextInitOptionsClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit StageTextInitOptionsClass(DispatchTable* vt);
};

void nativeClass_StageTextClass(NativeClassEntry& e);
void nativeClass_StageTextImplClass(NativeClassEntry& e);
void nativeClass_StageTextInitOptionsClass(NativeClassEntry& e);

}  // namespace tuvo
