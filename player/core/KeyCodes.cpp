/*
 * Turns a key record into one script key code and stores it in the record, so later calls return
 * it without the lookup. keyCodeOf picks one of three routes: special kinds go through
 * specialKeyCode, keypad characters through arithmetic, and other characters through
 * characterKeyCode when they are printable ASCII. The special flag is tested first, so it wins
 * over the keypad flag.
 */
#include "player/core/KeyCodes.h"

#include "player/core/ZarvelKey.h"

namespace tuvo {

namespace {

// Also the record's "not computed" mark, so a real code must never equal it.
constexpr int32_t kUnmapped = -1;

// Special-key kinds 1 to 32 (index = kind); kinds 41 on are computed.
constexpr int32_t kSpecialCodes[33] = {
    kUnmapped,
    kKeyCodeLeft,
    kKeyCodeRight,
    kKeyCodeHome,
    kKeyCodeEnd,
    kKeyCodeInsert,
    kKeyCodeDelete,
    kKeyCodeClear,
    kKeyCodeBackspace,
    kUnmapped, kUnmapped, kUnmapped, kUnmapped,  // cut, copy, paste, select all
    kKeyCodeEnter,
    kKeyCodeUp,
    kKeyCodeDown,
    kKeyCodePageUp,
    kKeyCodePageDown,
    kKeyCodeTab,
    kKeyCodeEscape,
    kUnmapped, kUnmapped,
    kKeyCodePause,
    kKeyCodeCapsLock,
    kKeyCodeNumLock,
    kKeyCodeScrollLock,
    kUnmapped, kUnmapped, kUnmapped, kUnmapped, kUnmapped, kUnmapped,
    kKeyCodeSpace,
};

int32_t specialKeyCode(int32_t kind) {
    // Index 0 is a filler that keeps kind equal to index; 32 is the last valid index.
    if (kind >= 1 && kind <= 32)
        return kSpecialCodes[kind];
    if (kind >= 41 && kind <= 55)
        return kind - kKeyF1 + kKeyCodeF1;  // F1 to F15
    if (kind >= 56 && kind <= 58)
        return kind + 35;  // the system keys 91 to 93
    if (kind >= 59 && kind <= 90)
        return kKeyCodeFirstRemote + (kind - 59);  // the remote-control keys
    switch (kind) {
    case 101:
        return kKeyCodeShift;
    case 102:
        return kKeyCodeControl;
    case 103:
        return kKeyCodeCommand;
    case 104:
        return kKeyCodeAlternate;
    case 105:
        return kKeyCodeFunction;
    default:
        return kUnmapped;
    }
}

// Printable ASCII 33 .. 126 to the key that types it on a US layout.
int32_t characterKeyCode(int32_t c) {
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 'A';
    if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return c;
    // Both characters of a key share a code: '!' gives 49, the code of '1', and ':' and ';' both
    // give 186.
    switch (c) {
    case '!': return 49;
    case '"': return 222;
    case '#': return 51;
    case '$': return 52;
    case '%': return 53;
    case '&': return 55;
    case '\'': return 222;
    case '(': return 57;
    case ')': return 48;
    case '*': return 56;
    case '+': return 187;
    case ',': return 188;
    case '-': return 189;
    case '.': return 190;
    case '/': return 191;
    case ':': return 186;
    case ';': return 186;
    case '<': return 188;
    case '=': return 187;
    case '>': return 190;
    case '?': return 191;
    case '@': return 50;
    case '[': return 219;
    case '\\': return 220;
    case ']': return 221;
    case '^': return 54;
    case '_': return 189;
    case '`': return 192;
    case '{': return 219;
    case '|': return 220;
    case '}': return 221;
    case '~': return 192;
    default: return c;
    }
}

}  // namespace

int32_t keyCodeOf(ZarvelKey& key) {
    // A code already in the record wins, so changing its other fields later has no effect here.
    if (key.keyCode != kUnmapped)
        return key.keyCode;
    int32_t code;
    if (key.isSpecial) {
        code = specialKeyCode(key.key);
        if (code == kUnmapped)
            return kUnmapped;
    } else if (key.numericPad) {
        int32_t c = key.key;
        // Digits map to 96 to 105 and characters 42 to 47 to 106 to 111: '7' is 55 - 48 + 96 =
        // 103, '*' is 42 + 64 = 106. The 0 for other characters is cached like a real code.
        code = c >= '0' && c <= '9' ? c - '0' + 96 : (c >= 42 && c <= 47 ? c + 64 : 0);
    } else {
        code = key.key >= 33 && key.key <= 126 ? characterKeyCode(key.key) : key.key;
    }
    key.keyCode = code;
    return code;
}

}  // namespace tuvo
