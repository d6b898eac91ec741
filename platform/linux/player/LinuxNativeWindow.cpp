/*
 * Answers script's window calls from the desktop window when there is one, and from stored values
 * or the stage's size when there is none. The desktop window is looked up anew on each call and
 * may be null, so each use tests it. Closing takes two steps: close() only marks the request, and
 * finishClose() sends the events and hides the window. Once closed_ is set it stays set, and
 * activation, resizing and further closes do nothing.
 */
#include "platform/linux/player/LinuxNativeWindow.h"

#include <string>

#include "platform/linux/player/DesktopWindow.h"
#include "platform/linux/player/LinuxDeviceFacts.h"
#include "player/api/desktop/WindowObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformScreens.h"
#include "player/stage/StageHost.h"
#include "vm/core/UtfConversions.h"

namespace tuvo {

DesktopWindow* LinuxNativeWindow::desktop() const {
    const DesktopDevice* device = desktopDevice();
    return device ? device->window : nullptr;
}

int32_t LinuxNativeWindow::displayStateIndex() {
    DesktopWindow* d = desktop();
    return d ? d->displayState() : kWindowStateNormal;
}

void LinuxNativeWindow::close() {
    if (closed_ || closePending_)
        return;
    closePending_ = true;
}

bool LinuxNativeWindow::finishClose(bool cancelable) {
    if (closed_)
        return false;
    auto* script = static_cast<WindowObject*>(scriptWindow());
    // "closing" is dispatched for a forced close too, but its result counts only when cancelable.
    // A refusal clears closePending_, so that script can ask again later.
    if (script && script->dispatchClosing(cancelable) && cancelable) {
        closePending_ = false;
        return false;
    }
    // Set before the window is hidden and "close" is dispatched, so a listener already finds the
    // window closed and a nested finishClose() returns false instead of sending the events twice.
    closed_ = true;
    if (DesktopWindow* d = desktop())
        d->hide();
    if (script)
        script->dispatchClose();
    return true;
}

bool LinuxNativeWindow::relayViewFrame(const ScreenRect& before, const ScreenRect& after) {
    auto* script = static_cast<WindowObject*>(scriptWindow());
    return script && !closed_ && script->dispatchResize(before, after);
}

void LinuxNativeWindow::setActive(bool active) {
    if (closed_)
        return;
    if (auto* script = static_cast<WindowObject*>(scriptWindow()))
        script->dispatchActivation(active);
}

void LinuxNativeWindow::activate() {
    if (closed_ || closePending_)
        return;
    if (DesktopWindow* d = desktop())
        d->raise();
}

bool LinuxNativeWindow::isActive() {
    if (closed_)
        return false;
    DesktopWindow* d = desktop();
    // With no desktop window, the platform's own active state stands in for keyboard focus.
    return d ? d->hasFocus() : player_->platform().isActive();
}

std::u16string LinuxNativeWindow::title() {
    DesktopWindow* d = desktop();
    if (!d)
        return title_;
    std::string utf8 = d->title();
    const auto* bytes = reinterpret_cast<const uint8_t*>(utf8.data());
    // Converted in two passes: the first, with no output buffer, only counts the UTF-16 units; the
    // second fills a string of exactly that size.
    std::u16string out(size_t(utf8ToUtf16(bytes, utf8.size(), nullptr, 0, TextDecoding::Lenient)), u'\0');
    utf8ToUtf16(bytes, utf8.size(), out.data(), out.size(), TextDecoding::Lenient);
    return out;
}

void LinuxNativeWindow::setTitle(const std::u16string& title) {
    // Kept even when a desktop window takes the title, because title() answers from this copy
    // whenever there is no such window.
    title_ = title;
    if (DesktopWindow* d = desktop()) {
        std::string utf8(size_t(utf16ToUtf8(title.data(), title.size(), nullptr, 0)), '\0');
        utf16ToUtf8(title.data(), title.size(), reinterpret_cast<uint8_t*>(utf8.data()), utf8.size());
        d->setTitle(utf8);
    }
}

void LinuxNativeWindow::maxSize(double* width, double* height) {
    PlatformScreenInfo info;
    PlatformScreens* screens = player_->platform().screens();
    if (screens && screens->mainScreen(&info)) {
        *width = info.bounds.xmax - info.bounds.xmin;
        *height = info.bounds.ymax - info.bounds.ymin;
    } else {
        *width = *height = 0;
    }
}

ScreenRect LinuxNativeWindow::bounds() {
    // Bounds set by script win over the real frame from then on; nothing here clears them.
    if (stored_)
        return *stored_;
    if (DesktopWindow* d = desktop())
        return d->frame();
    StageHost* host = player_->mainStageHost();
    return host ? ScreenRect{0, host->windowWidth(), 0, host->windowHeight()} : ScreenRect{};
}

void LinuxNativeWindow::globalToScreen(double* x, double* y) {
    DesktopWindow* d = desktop();
    if (!d)
        return;
    // Uses the real frame and not bounds(), so bounds that script set do not shift the result.
    // With the frame's left edge at 100, x = 20 becomes 120.
    ScreenRect frame = d->frame();
    *x += frame.xmin;
    *y += frame.ymin;
}

}  // namespace tuvo
