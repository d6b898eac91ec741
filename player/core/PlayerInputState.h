// PlayerInputState: the user's input as the player's script classes read
// it: the keys that are down and the modifiers held (as the stage's key
// input last heard them), the touch input mode (Multitouch.inputMode),
// whether the first finger also acts as the mouse, when the user last gave
// input, and whether a paste the user asked for lets script read the
// clipboard. The stage's input keeps it up to date; the player holds one
// (CorePlayer::inputState()). Main thread only, like the player.
#pragma once

#include <cstdint>

#include "player/core/KeyState.h"

namespace tuvo {

// What the shells deliver of touches besides the first finger's mouse
// events: nothing, every touch point, or recognised gestures.
enum class MultitouchMode : uint8_t { None = 0, TouchPoint = 1, Gesture = 2 };

class PlayerInputState {
public:
    KeyState& keyState() { return keyState_; }
    const KeyState& keyState() const { return keyState_; }
    // The touch input mode: a mode this platform does not deliver is
    // refused (false) and the mode stays.
    MultitouchMode inputMode() const { return inputMode_; }
    bool setInputMode(MultitouchMode mode);
    // The input modes this platform delivers: touch points (0x1) and
    // gestures (0x2).
    static constexpr uint8_t kSupportedTouchInput = 0x3;
    // Whether the first finger also acts as the mouse (whatever the mode).
    bool mapTouchToMouse() const { return mapTouchToMouse_; }
    void setMapTouchToMouse(bool on) { mapTouchToMouse_ = on; }
    // When the user last gave input (pointer, touch, gesture or key that
    // reached script delivery): wall-clock seconds since 1970, 0 before any.
    double lastUserInputSeconds() const { return lastUserInputSeconds_; }
    void noteUserInput();

    // Script may read the clipboard only while a paste the player sent it
    // runs, and at most this long.
    static constexpr double kClipboardReadGraceMs = 15000;
    // Whether the read window is open at nowMs (the player's clock, ms).
    bool clipboardReadAllowed(double nowMs) const {
        return clipboardReadDeadline_ >= 0 && nowMs <= clipboardReadDeadline_;
    }
    // Opens the read window for its life (a paste being dispatched), from
    // nowMs on.
    class ClipboardReadWindow {
    public:
        ClipboardReadWindow(PlayerInputState& state, double nowMs) : state_(state) {
            state_.clipboardReadDeadline_ = nowMs + kClipboardReadGraceMs;
        }
        ~ClipboardReadWindow() { state_.clipboardReadDeadline_ = -1; }
        ClipboardReadWindow(const ClipboardReadWindow&) = delete;
        ClipboardReadWindow& operator=(const ClipboardReadWindow&) = delete;

    private:
        PlayerInputState& state_;
    };

private:
    KeyState keyState_;
    MultitouchMode inputMode_ = MultitouchMode::None;
    bool mapTouchToMouse_ = true;
    double lastUserInputSeconds_ = 0;
    // Until when script may read the clipboard (ms); -1: never.
    double clipboardReadDeadline_ = -1;
};

}  // namespace tuvo
