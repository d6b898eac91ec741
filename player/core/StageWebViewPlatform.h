// The contract between a StageWebView and the platform's web view over the
// stage: the platform object the player drives (StageWebViewPlatform) and
// the reports it sends back (StageWebViewListener, which the StageWebView
// implements). Strings travel as UTF-16 units. Main thread only; a platform
// reports only from inside the player, never while script runs on its
// stack. A platform whose listener was dropped reports nothing more.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class StageAccess;

// The focus directions of assignFocus and the focus reports.
enum StageWebViewDirection : int32_t { kWebViewFocusNone = 1, kWebViewFocusTop = 2, kWebViewFocusBottom = 3 };
// The modifier bits of a forwarded key.
enum StageWebViewModifier : uint32_t { kWebViewShift = 1, kWebViewControl = 2, kWebViewAlt = 4 };

class StageWebViewListener {
public:
    // A navigation is about to start: true when script prevented it.
    virtual bool locationChanging(const std::u16string& url) = 0;
    virtual void locationChange() = 0;
    // A load failed (id 0: the generic load error).
    virtual void error(const std::u16string& text, int32_t id) = 0;
    virtual void complete() = 0;
    virtual void focusIn(int32_t direction) = 0;
    virtual void focusOut(int32_t direction) = 0;
    virtual void webMessage(const std::u16string& text) = 0;

protected:
    ~StageWebViewListener() = default;
};

class StageWebViewPlatform {
public:
    explicit StageWebViewPlatform(StageWebViewListener* listener) : listener_(listener) {}
    virtual ~StageWebViewPlatform() = default;
    StageWebViewPlatform(const StageWebViewPlatform&) = delete;
    StageWebViewPlatform& operator=(const StageWebViewPlatform&) = delete;

    virtual void stop() = 0;
    virtual void reload() = 0;
    virtual std::optional<std::u16string> location() const = 0;
    virtual std::optional<std::u16string> title() const = 0;
    virtual bool isHistoryBackEnabled() const = 0;
    virtual void historyBack() = 0;
    virtual bool isHistoryForwardEnabled() const = 0;
    virtual void historyForward() = 0;
    virtual void loadURL(const std::u16string& url) = 0;
    virtual void loadString(const std::u16string& text, const std::u16string& mimeType) = 0;
    virtual void postMessage(const std::u16string&) {}
    virtual void assignFocus(int32_t direction) = 0;
    // The stored viewport (viewPort) changed: the view follows it.
    virtual void viewportChanged() = 0;
    virtual void attachToStage(StageAccess* stage) = 0;
    virtual void detachFromStage(StageAccess* stage) = 0;
    // The placeholder sprite lost the focus to something outside it.
    virtual void nativeFocusOut() = 0;
    // Draws the visible page into premultiplied B G R A pixels (rows
    // rowBytes apart); false when it could not.
    virtual bool drawViewPortToBitmapData(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) = 0;
    // A platform whose view the player shows itself (its page drawn over
    // the stage at the viewport through drawViewPortToBitmapData) answers
    // a number that moves whenever the page's picture changed; 0: the
    // platform shows its view itself, or has no picture yet.
    virtual uint32_t pictureRevision() const { return 0; }
    // The pointer and the keys of the player, for a view it shows itself:
    // positions in viewport pixels, buttons 1 (primary) to 3 (secondary),
    // a wheel's delta in lines (positive: away from the user). Keys carry
    // the player's key code, its character (0: none) and the modifiers held
    // (kWebViewShift and so on), and come only while the view has the focus.
    enum class PointerKind : int32_t { Move, Down, Up, Wheel, Leave };
    virtual void pointerInput(PointerKind /*kind*/, double /*x*/, double /*y*/, int32_t /*button*/,
                              int32_t /*wheelDelta*/) {}
    virtual void keyInput(bool /*down*/, uint32_t /*keyCode*/, uint32_t /*charCode*/, uint32_t /*modifiers*/) {}
    virtual void setMediaPlaybackRequiresUserAction(bool) {}
    virtual bool mediaPlaybackRequiresUserAction() const { return true; }

    // The StageWebView was disposed (its reports already stopped): the
    // platform may let its page go now, before the object is deleted.
    virtual void release() {}

    // Stage pixels; all 0 for none.
    SRECT viewPort = {0, 0, 0, 0};
    // After this no report reaches the StageWebView.
    void dropListener() { listener_ = nullptr; }

protected:
    StageWebViewListener* listener_;
};

// Makes the platform's web view for a StageWebView (null: none). A platform
// without web views has no factory.
using StageWebViewFactory = StageWebViewPlatform* (*)(StageWebViewListener* listener, bool mediaRequiresUserAction);
void setStageWebViewFactory(StageWebViewFactory factory);
StageWebViewFactory stageWebViewFactory();

}  // namespace tuvo
