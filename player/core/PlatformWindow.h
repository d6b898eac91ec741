// PlatformWindow: the window a stage is shown in, as the stage host sees
// it. The platform's window fills in the operations; until it is installed
// the host has a null window that has no size and makes no display.
#pragma once

#include <cstdint>

#include "player/render/gl/GlRendererProbe.h"

namespace tuvo {

class DisplaySurface;

// Which kind of display a creation asks for.
enum class DisplayHardware : uint8_t { Gpu, Software };

// A rectangle of device pixels.
struct PixelRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isEmpty() const { return width <= 0 || height <= 0; }
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;
    // The area the stage's display covers.
    virtual PixelRect displayRect() { return {}; }
    virtual PixelRect screenSize() { return displayRect(); }
    virtual bool isFullScreen() { return false; }
    // What the window's OpenGL draws with; asked only when the choice of
    // the stage's display depends on it (Unknown: no preference either way).
    virtual GlRendererKind glRenderer() { return GlRendererKind::Unknown; }
    // A new display of the kind, in the render mode, for the size; null when
    // the window cannot make one.
    virtual DisplaySurface* createDisplay(DisplayHardware hardware, int32_t mode, int32_t width, int32_t height,
                                          int32_t screenWidth, int32_t screenHeight) {
        (void)hardware, (void)mode, (void)width, (void)height, (void)screenWidth, (void)screenHeight;
        return nullptr;
    }
    // Whether the window can take a display now, and whether the display
    // it has is ready to draw.
    virtual bool canCreateDisplay() { return false; }
    virtual bool displayReady() { return false; }
    // Whether the window shows a pointer cursor, and showing one of the
    // cursor kinds (StageCursor values; 0 hides it).
    virtual bool hasCursor() { return false; }
    virtual void setCursor(int32_t kind) { (void)kind; }
    // The platform's view object the window shows the stage in (null
    // while it has none).
    virtual void* platformView() { return nullptr; }
    // That view's bounds in points, and the device pixels per point of its
    // screen (empty and 1 without a view).
    virtual PixelRect viewBounds() { return {}; }
    virtual double screenScale() { return 1; }
    // The orientation the window keeps its view in: 1 portrait, 2
    // landscape, 0 none (a desktop window follows its frame).
    virtual int32_t aspectSetting() { return 0; }
    // The rectangle of view pixels that pointer and touch points are given
    // in, at (0, 0); empty when the window does not know it (the stage host
    // then goes by the size it was last resized to).
    virtual PixelRect viewSize() { return {}; }
    // Keeps pointer input coming to the window while a button is held, even
    // outside it, and gives that up; a window whose system already does so
    // for a held button needs neither.
    virtual void captureMouse() {}
    virtual void releaseMouse() {}
};

}  // namespace tuvo
