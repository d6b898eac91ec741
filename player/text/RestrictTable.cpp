/*
 * Parses a restrict text once, from left to right, into a table of one bit per UTF-16 unit.
 */
#include "player/text/RestrictTable.h"

#include <algorithm>

namespace tuvo {

void buildRestrictTable(const std::u16string& restrict, std::vector<uint8_t>& table) {
    table.assign(8192, 0);
    if (restrict.empty())
        return;
    // Only the start is set here; the loop meets the same "^" again and switches to refusing.
    if (restrict[0] == '^')
        std::fill(table.begin(), table.end(), uint8_t(0xFF));
    bool allow = true, range = false, escaped = false;
    uint32_t rangeStart = 0;
    auto set = [&](uint32_t c) {
        if (allow)
            table[c >> 3] |= uint8_t(1u << (c & 7));
        else
            table[c >> 3] &= uint8_t(~(1u << (c & 7)));
    };
    for (char16_t c : restrict) {
        if (!escaped) {
            if (c == '-') {
                range = true;
                continue;
            }
            if (c == '\\') {
                escaped = true;
                continue;
            }
            if (c == '^') {
                allow = !allow;
                continue;
            }
        }
        escaped = false;
        if (range) {
            // In "a-z" the a was already set alone and kept in rangeStart. Without a start the
            // range runs from 0; a reversed one sets nothing.
            for (uint32_t u = rangeStart; u <= c; ++u)
                set(u);
            rangeStart = 0;
            range = false;
        } else {
            set(c);
            rangeStart = c;
        }
    }
}

}  // namespace tuvo
