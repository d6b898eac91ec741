// The characters a restrict text admits, as text fields and StageText read
// it: ranges ("a-z"), "^" switching between admitting and refusing what
// follows (a leading one starts from every character), and "\\" taking the
// next character as itself. The table holds one bit per UTF-16 unit.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

// table: 8192 bytes; an empty restrict text admits nothing.
void buildRestrictTable(const std::u16string& restrict, std::vector<uint8_t>& table);

inline bool restrictTableAdmits(const std::vector<uint8_t>& table, char16_t c) {
    return table.size() == 8192 && ((table[c >> 3] >> (c & 7)) & 1);
}

}  // namespace tuvo
