// The key codes of KeyboardEvent.keyCode: a shell's key record translated
// once and cached in the record.
#pragma once

#include <cstdint>

namespace tuvo {

struct ZarvelKey;

// The script key codes of the keys that are not characters (the values of
// the Keyboard class's constants); keyCodeOf answers them, and the player's
// own code names them from here.
enum ScriptKeyCode : int32_t {
    kKeyCodeBackspace = 8,
    kKeyCodeTab = 9,
    kKeyCodeClear = 12,
    kKeyCodeEnter = 13,
    kKeyCodeFunction = 14,
    kKeyCodeCommand = 15,
    kKeyCodeShift = 16,
    kKeyCodeControl = 17,
    kKeyCodeAlternate = 18,
    kKeyCodePause = 19,
    kKeyCodeCapsLock = 20,
    kKeyCodeEscape = 27,
    kKeyCodeSpace = 32,
    kKeyCodePageUp = 33,
    kKeyCodePageDown = 34,
    kKeyCodeEnd = 35,
    kKeyCodeHome = 36,
    kKeyCodeLeft = 37,
    kKeyCodeUp = 38,
    kKeyCodeRight = 39,
    kKeyCodeDown = 40,
    kKeyCodeInsert = 45,
    kKeyCodeDelete = 46,
    kKeyCodeF1 = 112,  // F1 to F15: 112 to 126
    kKeyCodeNumLock = 144,
    kKeyCodeScrollLock = 145,
    kKeyCodeFirstRemote = 16777216,  // the remote-control keys follow
};

// The key code of a key record. A special key answers the code of its kind
// (-1 for a kind without one, never cached: -1 in the record means "not
// computed"); a keypad character its keypad code (0 for a character the
// keypad has not); any other character its key on a US keyboard layout (the
// letter keys for both cases, the unshifted key for punctuation), others
// their own code.
int32_t keyCodeOf(ZarvelKey& key);

}  // namespace tuvo
