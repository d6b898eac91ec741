// The keyboard as the player last heard it: which keys are down (by script
// key code) and the modifiers of the last key record. The stage's key
// input keeps it up to date; events that carry modifier flags (MouseEvent,
// KeyboardEvent, FocusEvent) and the legacy Key object read it.
#pragma once

#include <cstdint>

#include "player/core/KeyCodes.h"

namespace tuvo {

struct ZarvelKey;

class KeyState {
public:
    // A key record went down or up; its code is computed when the record
    // has none yet.
    void keyDown(ZarvelKey& key);
    void keyUp(ZarvelKey& key);
    // Forgets every key (the player lost the keyboard).
    void clear();
    // The modifiers a shell says are held (the keys that are down stay).
    void setModifiers(bool shift, bool control, bool alternate, bool command) {
        shift_ = shift;
        control_ = control;
        alternate_ = alternate;
        command_ = command;
    }

    bool isDown(uint32_t keyCode) const {
        return keyCode < kCodes && (down_[keyCode / 64] >> (keyCode % 64) & 1) != 0;
    }
    // A modifier is down when its own key is, or when the last key record
    // says it is held (the shells send modifiers as flags of other keys).
    bool shift() const { return shift_ || isDown(kKeyCodeShift); }
    bool control() const { return control_ || isDown(kKeyCodeControl); }
    bool alternate() const { return alternate_ || isDown(kKeyCodeAlternate); }
    bool command() const { return command_ || isDown(kKeyCodeCommand); }
    // The key code of the last key that went down (0 before any) and its
    // character code (ZarvelKey::charCode).
    uint32_t getKeyCode() const { return lastKeyCode_; }
    int32_t lastCharCode() const { return lastCharCode_; }

private:
    static constexpr uint32_t kCodes = 256;
    void setDown(uint32_t keyCode, bool down);
    void takeModifiers(const ZarvelKey& key);

    uint64_t down_[kCodes / 64] = {};
    uint32_t lastKeyCode_ = 0;
    int32_t lastCharCode_ = 0;
    bool shift_ = false;
    bool control_ = false;
    bool alternate_ = false;
    bool command_ = false;
};

}  // namespace tuvo
