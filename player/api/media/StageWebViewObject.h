// The native half of StageWebView: it makes the platform's web view at init
// (the player's StageWebViewFactory; none on a platform without web views:
// IllegalOperationError 1001), forwards the script's calls to it, and as
// its listener turns the platform's reports into script events. A disposed
// StageWebView (or one whose init failed) raises ArgumentError 2004 from
// every member that needs the platform, and hears nothing more.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/StageWebViewPlatform.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {

struct NativeClassEntry;

class StageWebViewObject : public EventDispatcherObject, public StageWebViewListener {
public:
    static void* create(void* classObject);
    StageWebViewObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~StageWebViewObject() override;

    StageWebViewPlatform* platform() const { return disposed_ ? nullptr : platform_; }
    void setPlatform(StageWebViewPlatform* p) { platform_ = p; }
    // Stops the view and drops its reports; the view itself goes with this
    // object (a report being delivered may still be on the stack).
    void dispose();

    // ---- StageWebViewListener ----
    bool locationChanging(const std::u16string& url) override;
    void locationChange() override;
    void error(const std::u16string& text, int32_t id) override;
    void complete() override;
    void focusIn(int32_t direction) override;
    void focusOut(int32_t direction) override;
    void webMessage(const std::u16string& text) override;

private:
    // Builds the player event of the class with the arguments (after the
    // receiver) and dispatches it when someone listens; whether a listener
    // prevented the default.
    bool dispatchBuilt(uint32_t playerClass, const char* type, int32_t argc, ScriptValue* argv);
    void dispatchFocus(const char* type, int32_t direction);

    StageWebViewPlatform* platform_ = nullptr;
    bool disposed_ = false;
};

class StageWebViewClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit StageWebViewClass(DispatchTable* vt);
};

void nativeClass_StageWebViewClass(NativeClassEntry& e);

}  // namespace tuvo
