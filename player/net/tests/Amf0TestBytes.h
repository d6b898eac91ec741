// Bytes as the AMF0 tests write them: hex pairs separated by blanks.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tuvo::testing {

inline std::vector<uint8_t> amf0HexBytes(const std::string& text) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(uint8_t(std::stoi(text.substr(i, 2), nullptr, 16)));
        i += 2;
    }
    return out;
}

inline std::string amf0HexOf(const uint8_t* bytes, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; ++i) {
        std::snprintf(b, sizeof b, i ? " %02x" : "%02x", bytes[i]);
        s += b;
    }
    return s;
}

}  // namespace tuvo::testing
