// The application's one native window on Linux: the desktop shell's SDL
// window while it is up (DesktopWindow), else the headless shell's
// virtual one, as large as the stage's window and placed at the screen's
// origin. Script's ordering, minimizing, maximizing, moving, resizing,
// size limits, level and notification are inert; the bounds script sets
// are kept and answered, the real window's are answered until then.
// Activation and closing come from the shell (PlayerDriver), each inside
// an entry into the player.
#pragma once

#include <optional>
#include <string>

#include "player/core/PlatformNativeWindow.h"

namespace tuvo {

class CorePlayer;
class DesktopWindow;

class LinuxNativeWindow final : public PlatformNativeWindow {
public:
    explicit LinuxNativeWindow(CorePlayer* player) : player_(player) {}

    int32_t displayStateIndex() override;
    void minimize() override {}
    void maximize() override {}
    void restore() override {}
    bool startMove() override { return false; }
    bool startResize(uint32_t) override { return false; }
    void close() override;
    bool orderToFront() override { return true; }
    bool orderToBack() override { return true; }
    bool orderInFrontOf(PlatformNativeWindow*) override { return true; }
    bool orderInBackOf(PlatformNativeWindow*) override { return true; }
    void activate() override;
    bool isActive() override;
    std::u16string title() override;
    void setTitle(const std::u16string& title) override;
    void minSize(double* width, double* height) override { *width = *height = 0; }
    void setMinSize(double, double) override {}
    // The main screen's size: no window gets larger.
    void maxSize(double* width, double* height) override;
    void setMaxSize(double, double) override {}
    bool isVisible() override { return true; }
    void setVisible(bool) override {}
    bool isAlwaysInFront() override { return true; }
    void setAlwaysInFront(bool) override {}
    bool isClosed() override { return closed_; }
    void notifyUser(bool) override {}
    ScreenRect bounds() override;
    void setBounds(const ScreenRect& r) override { stored_ = r; }
    // The stage's origin is the window's.
    void globalToScreen(double* x, double* y) override;
    bool isMinimized() override { return displayStateIndex() == kWindowStateMinimized; }

    // ---- the shell's ----
    // Whether script asked for a close the shell has not carried out.
    bool closePending() const { return closePending_ && !closed_; }
    // Closes the window: "closing" (which only the user's close may
    // refuse: cancelable), then "close". False when refused or closed.
    bool finishClose(bool cancelable);
    // The stage's view changed size, from before to after (screen pixels):
    // "resize" to the script window; whether a listener prevented it. The
    // bounds script set stay what the window answers.
    bool relayViewFrame(const ScreenRect& before, const ScreenRect& after);
    // The application came to the front or left it: "activate" or
    // "deactivate" to the script window.
    void setActive(bool active);

private:
    DesktopWindow* desktop() const;

    CorePlayer* player_;
    std::optional<ScreenRect> stored_;
    std::u16string title_;
    bool closePending_ = false;
    bool closed_ = false;
};

}  // namespace tuvo
