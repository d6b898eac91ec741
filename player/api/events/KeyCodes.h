// The key codes of KeyboardEvent.keyCode: a shell's key record translated
// once and cached in the record.
#pragma once

#include <cstdint>

namespace tuvo {

struct ZarvelKey;

// The key code of a key record. A special key answers the code of its kind
// (-1 for a kind without one, never cached: -1 in the record means "not
// computed"); a keypad character its keypad code (0 for a character the
// keypad has not); any other character its key on a US keyboard layout (the
// letter keys for both cases, the unshifted key for punctuation), others
// their own code.
int32_t keyCodeOf(ZarvelKey& key);

}  // namespace tuvo
