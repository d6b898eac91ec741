/*
 * Keeps one bit per key code, plus the last key pressed and the last modifiers, all fed from key
 * records.
 */
#include "player/core/KeyState.h"

#include "player/core/KeyCodes.h"
#include "player/core/ZarvelKey.h"

namespace tuvo {

// Code 200 is bit 8 of word 3; codes from 256 up are dropped to stay inside the array.
void KeyState::setDown(uint32_t keyCode, bool down) {
    if (keyCode >= kCodes)
        return;
    uint64_t bit = uint64_t(1) << (keyCode % 64);
    down_[keyCode / 64] = down ? down_[keyCode / 64] | bit : down_[keyCode / 64] & ~bit;
}

void KeyState::takeModifiers(const ZarvelKey& key) {
    shift_ = key.shift;
    control_ = key.control;
    alternate_ = key.alternate;
    command_ = key.command;
}

void KeyState::keyDown(ZarvelKey& key) {
    int32_t code = keyCodeOf(key);
    // Keeps out 0 and -1, which would become a huge unsigned code.
    if (code > 0) {
        setDown(uint32_t(code), true);
        lastKeyCode_ = uint32_t(code);
    }
    lastCharCode_ = key.charCode();
    takeModifiers(key);
}

void KeyState::keyUp(ZarvelKey& key) {
    int32_t code = keyCodeOf(key);
    if (code > 0)
        setDown(uint32_t(code), false);
    takeModifiers(key);
}

// The last key and character codes survive.
void KeyState::clear() {
    for (uint64_t& w : down_)
        w = 0;
    shift_ = control_ = alternate_ = command_ = false;
}

}  // namespace tuvo
