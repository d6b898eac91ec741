// The key codes of KeyboardEvent.keyCode: a shell's key record translated
// once and cached in the record.
#pragma once

#include <cstdint>

namespace tuvo {

struct ZarvelKey;

// The script key codes of the keys that are not characters; keyCodeOf
// answers them, and the player's own code names them from here. The one
// list is KeyCodes.def, which also gives the Keyboard class its constants.
enum ScriptKeyCode : int32_t {
#define K(name, scriptName, code) kKeyCode##name = code,
#define C(name, code) kKeyCode##name = code,
#include "player/core/KeyCodes.def"
#undef C
#undef K
    // F1 to F15 run from kKeyCodeF1; the remote-control keys follow
    // kKeyCodeFirstRemote.
    kKeyCodeFirstRemote = kKeyCodeRed,
};

// The key code of a key record. A special key answers the code of its kind
// (-1 for a kind without one, never cached: -1 in the record means "not
// computed"); a keypad character its keypad code (0 for a character the
// keypad has not); any other character its key on a US keyboard layout (the
// letter keys for both cases, the unshifted key for punctuation), others
// their own code.
int32_t keyCodeOf(ZarvelKey& key);

}  // namespace tuvo
