// The native halves of NativeWindow and NativeWindowInitOptions. The first
// NativeWindow the application makes (the launch makes it, from the
// descriptor's initial window) is bound to the platform's one native
// window and to the main stage; another cannot be made. Nearly every
// native forwards one call to the platform window. The shells reach the
// window through the operations below, each inside an entry into the
// player.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/PlatformNativeWindow.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class PlayerTopScope;
class PlayerVMCore;
struct LaunchOptions;
struct NativeClassEntry;

class WindowInitOptionsObject : public ScriptObject {
public:
    static void* create(void* classObject);
    WindowInitOptionsObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    WindowInitRecord record;
    ScriptObject* owner() const { return owner_.get(); }
    void setOwner(ScriptObject* owner) { owner_.set(this, owner); }

private:
    RCMember<ScriptObject> owner_;
};

class WindowObject : public EventDispatcherObject {
public:
    static void* create(void* classObject);
    WindowObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- what the shells call ----
    // "closing" (not bubbling): whether a listener prevented it, which
    // keeps the window open where the close may be refused.
    bool dispatchClosing(bool cancelable);
    // "close" (not bubbling, not cancelable).
    void dispatchClose();
    // "activate" or "deactivate" (not bubbling, not cancelable).
    void dispatchActivation(bool active);
    // "resize" (a NativeWindowBoundsEvent, not bubbling, not cancelable)
    // with the bounds before and after: whether a listener prevented its
    // default. A listener's error is reported and answers false.
    bool dispatchResize(const ScreenRect& before, const ScreenRect& after);
    // Whether the window is closed (a window without a platform window is).
    bool closed();

    // ---- the natives' fields ----
    PlatformNativeWindow* platformWindow() const { return platformWindow_; }
    void setPlatformWindow(PlatformNativeWindow* window) { platformWindow_ = window; }
    // The window's stage: the main stage, once the content made it.
    ScriptObject* stage();
    ScriptObject* owner() const { return owner_.get(); }
    void setOwner(ScriptObject* owner) { owner_.set(this, owner); }
    ScriptObject* ownedWindows() const { return ownedWindows_.get(); }
    void setOwnedWindows(ScriptObject* list) { ownedWindows_.set(this, list); }
    ScriptObject* menuCache() const { return menuCache_.get(); }
    void setMenuCache(ScriptObject* menu) { menuCache_.set(this, menu); }

protected:
    // A listener for "move" or "moving" came or went: the platform window
    // reports moves only while one listens.
    void onListenerAdded(String* type) override { moveListenersChanged(type); }
    void onListenerRemoved(String* type) override { moveListenersChanged(type); }
    // The window hears "activate" and "deactivate" from its platform
    // window's active state, not from the player's broadcast.
    void broadcastRegistration(CountedType type, ListenerCount change) override;

private:
    void moveListenersChanged(String* type);

    // The player's, kept for the player's life.
    PlatformNativeWindow* platformWindow_ = nullptr;
    RCMember<ScriptObject> stage_;
    RCMember<ScriptObject> menuCache_;
    RCMember<ScriptObject> owner_;
    RCMember<ScriptObject> ownedWindows_;
};

void nativeClass_WindowClass(NativeClassEntry& e);
void nativeClass_WindowInitOptionsClass(NativeClassEntry& e);

// The application's first window, made by the launch in the root top
// level from the launch's initial-window options and titled (called by
// the launch; a weak reference of AppRuntime.h). A window the options
// refuse is reported on the console and not made.
WindowObject* makeInitialWindow(PlayerVMCore* core, PlayerTopScope* toplevel, const LaunchOptions& options);
// The core's first window, or null before it was made.
WindowObject* initialWindowOf(PlayerVMCore* core);

}  // namespace tuvo
