// DesktopInput: the desktop window's events handed to the player through
// its driver: the pointer and its three buttons, the wheel, touches and
// pinches, keys and typed text, focus and the window's size. For content
// made for touch, the primary button also acts as a finger (its drag is
// the pan gesture in the gesture mode) and Ctrl with the wheel is the
// zoom gesture, as a pinch would be. Pointer positions go to the
// driver in the window pixels of the stage picture, where the player lays
// the stage out by its scale mode and alignment and maps them back to the
// stage through the same layout; they are the window's own pixels but for
// a window larger than a stage picture may be, whose picture is shown
// scaled (fitWindowSize).
#pragma once

#include <SDL.h>

#include <cstdint>

namespace tuvo {

class PlayerDriver;
struct SdlLibrary;
struct ZarvelKey;

// The key record of an SDL key: special keys by the shell's table,
// printable ASCII as its character (shifted letters upper case); false for
// a key the player has no use for.
bool keyFromSdl(const SDL_Keysym& sym, ZarvelKey& out);

class DesktopInput {
public:
    DesktopInput(const SdlLibrary* sdl, PlayerDriver& driver) : sdl_(sdl), driver_(driver) {}

    // The window's size in its own pixels (as it opened; its size changes
    // arrive as events).
    void setWindowSize(int32_t width, int32_t height);
    // One event; false when it asks the window to close.
    bool deliver(const SDL_Event& e);
    // After a tick: the pointer lock script asked for (a locked pointer
    // reports motion only; the stage hears it as moves from where it was
    // locked).
    void followPointerLock();

    // A window position in the driver's window pixels.
    double toDriverX(double x) const;
    double toDriverY(double y) const;

    // The wheel's lines per notch: "mouseWheel" carries lines, as a
    // desktop scrolls text by three a notch.
    static constexpr double kLinesPerNotch = 3;
    // Each notch of Ctrl with the wheel zooms by this factor (in, away from
    // the user; out towards).
    static constexpr double kZoomPerNotch = 1.1;

private:
    void button(const SDL_MouseButtonEvent& e, bool down);
    void wheel(const SDL_MouseWheelEvent& e);
    // Ctrl with the wheel: the zoom gesture at the pointer, begun by the
    // first notch (with a finger down there for touch-point content, as a
    // pinch's first finger) and ended when Ctrl is let go.
    void wheelZoom(double x, double y, double notches);
    void endWheelZoom();

    const SdlLibrary* sdl_;
    PlayerDriver& driver_;
    int32_t windowWidth_ = 0;
    int32_t windowHeight_ = 0;
    bool lockedPointer_ = false;
    double lockedX_ = 0, lockedY_ = 0;
    // The input method shows a composition the player was handed (for the
    // focused object: a StageText composes on its own).
    bool composing_ = false;
    // The last key down was a chord of Ctrl (or the command key) without
    // Alt or AltGr: the text the desktop reports for it (Ctrl+1 gives "1")
    // is a shortcut's, never typed.
    bool shortcutDown_ = false;
    // A pinch under way and its last centre (driver pixels).
    bool pinching_ = false;
    double pinchX_ = 0, pinchY_ = 0;
    // The primary button is down (its finger is on the stage).
    bool primaryHeld_ = false;
    // The wheel's turn not yet delivered (fractions of a line, from a
    // touchpad's smooth scrolling).
    double wheelLinesX_ = 0, wheelLinesY_ = 0;
    // A zoom of Ctrl and the wheel under way, at the point it began.
    bool wheelZooming_ = false;
    double zoomX_ = 0, zoomY_ = 0;
};

}  // namespace tuvo
