// The debugger's wire bytes as the tests' python client logs them: lower-
// case hex, strings as their bytes and the NUL.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// A little-endian u32 as the log's hexadecimal text.
inline std::string wireU32(uint32_t v) {
    std::string bytes;
    for (int i = 0; i < 4; ++i)
        bytes.push_back(char(uint8_t(v >> (8 * i))));
    return wireHex(bytes);
}

// The lines of the client's message log, once the client has marked it
// done (LOG.done), or after about four seconds as far as it got.
inline std::vector<std::string> clientLogLines(const std::string& log) {
    for (int i = 0; i < 2000 && ::access((log + ".done").c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

}  // namespace tuvo::testing
