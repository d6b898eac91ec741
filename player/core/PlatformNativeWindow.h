// The native window behind a script NativeWindow: the creation record it
// was made from (WindowInitRecord, which is also what NativeWindowInitOptions
// holds), and the operations the platform's window answers. There is one
// such window, the shell's, made for the first NativeWindow: ordering,
// minimizing, maximizing, moving and resizing by script are inert, and the
// platform subclass says which queries come from the real window.
// Rectangles are whole pixels {xmin, xmax, ymin, ymax} of the screen.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/PlatformScreens.h"

namespace tuvo {

class CorePlayer;
class ScriptObject;

// The window's type, chrome and render mode as stored; the names of their
// values are NativeWindowType, NativeWindowSystemChrome and
// NativeWindowRenderMode strings.
enum WindowType : int32_t {
    kWindowNormal = 0,
    kWindowLightweight = 1,
    kWindowUtility = 2,
    kWindowModal = 3,
    kWindowEmbedded = 4,
};
enum WindowChrome : int32_t { kChromeStandard = 0, kChromeAlternate = 1, kChromeUtility = 2, kChromeNone = 3 };
enum WindowDisplayState : int32_t { kWindowStateNormal = 0, kWindowStateMinimized = 1, kWindowStateMaximized = 2 };

// The creation options of a window (with these defaults). The names of
// the values are those of the window constant classes; typeName and
// renderModeName answer null for a value outside their table, and
// systemChromeName "standard".
struct WindowInitRecord {
    int32_t type = kWindowNormal;
    int32_t systemChrome = kChromeStandard;
    int32_t renderMode = 0;  // RenderMode: auto
    bool transparent = false;
    bool minimizable = true;
    bool maximizable = true;
    bool resizable = true;

    static const char* typeName(int32_t type);
    static const char* systemChromeName(int32_t chrome);
    static const char* renderModeName(int32_t mode);
    static const char* displayStateName(int32_t state);
    // The value a name stands for; -1 for a name outside the table (names
    // compare exactly).
    static int32_t typeOf(const char* name);
    static int32_t systemChromeOf(const char* name);
    static int32_t renderModeOf(const char* name);
};

// The edges startResize names (bits).
enum WindowEdge : uint32_t { kEdgeLeft = 0x10, kEdgeRight = 0x20, kEdgeTop = 0x40, kEdgeBottom = 0x80 };

class PlatformNativeWindow {
public:
    virtual ~PlatformNativeWindow() = default;

    // The options the window was made with (a copy, taken by initialize).
    const WindowInitRecord& record() const { return record_; }
    virtual void initialize(const WindowInitRecord& record) { record_ = record; }
    // The script window (a NativeWindow's native object) that the player
    // bound to this window; it lives while the window does.
    ScriptObject* scriptWindow() const { return scriptWindow_; }
    void setScriptWindow(ScriptObject* window) { scriptWindow_ = window; }

    virtual int32_t displayStateIndex() = 0;
    virtual void minimize() = 0;
    virtual void maximize() = 0;
    virtual void restore() = 0;
    virtual bool startMove() = 0;
    virtual bool startResize(uint32_t edges) = 0;
    // Asks for the window to close: it closes after the script that asked
    // has returned ("closing", which cannot refuse it, then "close");
    // nothing once closed or asked.
    virtual void close() = 0;
    virtual bool orderToFront() = 0;
    virtual bool orderToBack() = 0;
    virtual bool orderInFrontOf(PlatformNativeWindow* other) = 0;
    virtual bool orderInBackOf(PlatformNativeWindow* other) = 0;
    // Script's activate: the window comes to the front. It sends no
    // "activate": those come when the shell changes the active state.
    virtual void activate() = 0;
    virtual bool isActive() = 0;
    virtual std::u16string title() = 0;
    virtual void setTitle(const std::u16string& title) = 0;
    virtual void minSize(double* width, double* height) = 0;
    virtual void setMinSize(double width, double height) = 0;
    virtual void maxSize(double* width, double* height) = 0;
    virtual void setMaxSize(double width, double height) = 0;
    virtual bool isVisible() = 0;
    virtual void setVisible(bool visible) = 0;
    virtual bool isAlwaysInFront() = 0;
    virtual void setAlwaysInFront(bool on) = 0;
    virtual bool isClosed() = 0;
    virtual void notifyUser(bool critical) = 0;
    virtual ScreenRect bounds() = 0;
    virtual void setBounds(const ScreenRect& r) = 0;
    // A point of the stage in screen pixels.
    virtual void globalToScreen(double* x, double* y) = 0;
    virtual bool isMinimized() = 0;
    // Whether someone listens for "move" or "moving" (the window reports
    // its moves then).
    virtual void setMoveListening(bool on) { (void)on; }

    // The edges follow the position or size: x and y move the window, its
    // size kept; width and height move the right and bottom edges.
    void setX(int32_t x) {
        ScreenRect r = bounds();
        r.xmax += x - r.xmin;
        r.xmin = x;
        setBounds(r);
    }
    void setY(int32_t y) {
        ScreenRect r = bounds();
        r.ymax += y - r.ymin;
        r.ymin = y;
        setBounds(r);
    }
    void setWidth(int32_t w) {
        ScreenRect r = bounds();
        r.xmax = r.xmin + w;
        setBounds(r);
    }
    void setHeight(int32_t h) {
        ScreenRect r = bounds();
        r.ymax = r.ymin + h;
        setBounds(r);
    }

private:
    WindowInitRecord record_;
    ScriptObject* scriptWindow_ = nullptr;
};

}  // namespace tuvo
