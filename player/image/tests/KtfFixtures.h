// KTF files made byte by byte for the tests: a header of either form and
// the levels' length fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

namespace tuvo::testing {

using Bytes = std::vector<uint8_t>;

inline Bytes randomBytes(size_t n, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes v(n);
    for (uint8_t& b : v)
        b = uint8_t(random());
    return v;
}

// A KTF file: the header, then `body` (the levels with their length
// fields, made by `field` below).
struct Ktf {
    int version = 0;  // -1: the short header
    uint32_t format = 3;
    int log2Width = 3, log2Height = 3, levels = 1;
    Bytes body;

    // A length field of this file's width, then the bytes.
    Ktf& field(const Bytes& bytes) {
        size_t n = bytes.size();
        if (version > 0)
            body.push_back(uint8_t(n >> 24));
        body.push_back(uint8_t(n >> 16));
        body.push_back(uint8_t(n >> 8));
        body.push_back(uint8_t(n));
        body.insert(body.end(), bytes.begin(), bytes.end());
        return *this;
    }
    Bytes bytes() const {
        Bytes out = {'K', 'T', 'F'};
        Bytes fields = {uint8_t(format), uint8_t(log2Width), uint8_t(log2Height), uint8_t(levels)};
        fields.insert(fields.end(), body.begin(), body.end());
        size_t length = fields.size();
        if (version < 0) {
            out.push_back(uint8_t(length >> 16));
            out.push_back(uint8_t(length >> 8));
            out.push_back(uint8_t(length));
        } else {
            out.insert(out.end(), {0, 0, 0, 0xFF, uint8_t(version)});
            if (version > 0)
                out.push_back(uint8_t(length >> 24));
            out.push_back(uint8_t(length >> 16));
            out.push_back(uint8_t(length >> 8));
            out.push_back(uint8_t(length));
            // The 24-bit length of version 0 leaves the format byte at 11.
        }
        out.insert(out.end(), fields.begin(), fields.end());
        return out;
    }
};

}  // namespace tuvo::testing
