// The debugger's wire bytes as the tests' python client logs them: lower-
// case hex, strings as their bytes and the NUL.
#pragma once

#include <string>

namespace tuvo::testing {

inline std::string wireHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A string field: its bytes and the NUL.
inline std::string wireString(const std::string& s) { return wireHex(s) + "00"; }

}  // namespace tuvo::testing
