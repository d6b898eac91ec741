// ZarvelKey: one key as the shells hand it to the stage: a special-key
// value (isSpecial) or a character code, with its modifiers and location.
#pragma once

#include <cstdint>

namespace tuvo {

// The special-key values of the shells' table.
enum SpecialKey : int32_t {
    kKeyLeft = 1,
    kKeyRight = 2,
    kKeyHome = 3,
    kKeyEnd = 4,
    kKeyInsert = 5,
    kKeyDelete = 6,
    kKeyClear = 7,
    kKeyBackspace = 8,
    kKeyCut = 9,
    kKeyCopy = 10,
    kKeyPaste = 11,
    kKeySelectAll = 12,
    kKeyEnter = 13,
    kKeyUp = 14,
    kKeyDown = 15,
    kKeyPageUp = 16,
    kKeyPageDown = 17,
    kKeyTab = 18,
    kKeyEscape = 19,
    kKeyF1 = 41,  // F1 to F15: 41 to 55
    kKeyMenu = 77,
    kKeyBack = 81,
};

struct ZarvelKey {
    int32_t key = 0;       // a SpecialKey when isSpecial, else the character code
    int32_t keyCode = -1;  // the script key code, computed on first use
    bool isSpecial = false;
    bool shift = false;
    bool control = false;
    bool alternate = false;
    bool command = false;
    bool numericPad = false;
    bool flag = false;
    bool down = false;
    bool reserved = false;
    int32_t location = 0;

    // The character code of the script key events: delete 127; backspace,
    // enter and space as they are; tab 9; escape 27; other special keys 0.
    int32_t charCode() const;
};

// The special key of a name ("enter", "tab", "left", "f1" ... "f15", ...);
// 0 for none.
int32_t specialKeyByName(const char* name);

}  // namespace tuvo
