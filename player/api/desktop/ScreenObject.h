// The native halves of Screen and ScreenMode: a Screen is filled from one
// of the platform's screen descriptions (PlatformScreens) and keeps it;
// only a successful mode change fills it again.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class PlayerTopScope;
struct NativeClassEntry;
struct PlatformScreenInfo;

class ScreenModeObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ScreenModeObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    // A new ScreenMode of the values.
    static ScreenModeObject* make(PlayerTopScope* scope, int32_t width, int32_t height, int32_t refreshRate,
                                  int32_t colorDepth);

    int32_t width = 0;
    int32_t height = 0;
    int32_t refreshRate = 0;
    int32_t colorDepth = 0;
};

class ScreenObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    ScreenObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // The rectangles become new Rectangles; the mode, when the Screen has
    // none yet, a ScreenMode of the Screen's size, rate and depth.
    void fill(PlayerTopScope* scope, const PlatformScreenInfo& info);
    ScriptValue bounds() const { return bounds_.word(); }
    ScriptValue visibleBounds() const { return visibleBounds_.word(); }
    ScriptValue safeArea() const { return safeArea_.word(); }
    ScreenModeObject* mode() const { return mode_.get(); }
    void setMode(ScreenModeObject* mode) { mode_.set(this, mode); }
    int32_t screenId() const { return screenId_; }
    void setScreenId(int32_t id) { screenId_ = id; }
    int32_t colorDepth() const { return colorDepth_; }
    float contentsScaleFactor() const { return contentsScaleFactor_; }

private:
    RCMember<ScreenModeObject> mode_;
    int32_t screenId_ = 0;
    ValueMember bounds_;
    ValueMember visibleBounds_;
    ValueMember safeArea_;
    int32_t colorDepth_ = 0;
    float contentsScaleFactor_ = 1.0f;
    int32_t width_ = 0;
    int32_t height_ = 0;
    int32_t refreshRate_ = 0;
};

void nativeClass_ScreenClass(NativeClassEntry& e);
void nativeClass_ScreenModeClass(NativeClassEntry& e);

}  // namespace tuvo
