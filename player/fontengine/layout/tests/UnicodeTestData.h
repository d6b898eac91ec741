#pragma once
// Reading Unicode's conformance and data files, font files and the fontTools
// oracle's answers for the layout tests.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo::test {

// Full path of a file of the Unicode Character Database installation.
std::string unicodeDataPath(const char* name);

// The lines of a file, or an empty list when it cannot be read.
std::vector<std::string> readLines(const std::string& path);

// Splits at any of the separators, dropping empty fields.
std::vector<std::string> splitFields(const std::string& text, const char* separators);

// The whole file, or an empty list.
std::vector<uint8_t> readFileBytes(const char* path);

// The lines that layout-tables-oracle.py prints for the font's table (GSUB,
// GPOS or GDEF), read through fontTools; empty when it could not run.
std::vector<std::string> layoutOracleLines(const char* font, const char* table);

// A table built by hand, big-endian.
struct TableBytes {
    std::vector<uint8_t> bytes;
    // Appends; returns the offset written, for patching later.
    size_t u16(uint32_t v) {
        bytes.push_back(static_cast<uint8_t>(v >> 8));
        bytes.push_back(static_cast<uint8_t>(v));
        return bytes.size() - 2;
    }
    void u32(uint32_t v) {
        u16(v >> 16);
        u16(v & 0xFFFF);
    }
    void put16(size_t at, uint32_t v) {
        bytes[at] = static_cast<uint8_t>(v >> 8);
        bytes[at + 1] = static_cast<uint8_t>(v);
    }
    void put32(size_t at, uint32_t v) {
        put16(at, v >> 16);
        put16(at + 2, v & 0xFFFF);
    }
};

// Per code point: East Asian width F, W or H (EastAsianWidth.txt); empty
// when the file cannot be read.
std::vector<bool> wideCharacters();

// The Unicode version (as major * 100 + minor) that assigned each code
// point, from DerivedAge.txt; 0 for unassigned ones.
class UnicodeAges {
public:
    UnicodeAges();
    bool loaded() const { return !age_.empty(); }
    int32_t ageOf(int32_t codePoint) const;

private:
    std::vector<uint16_t> age_;
};

}  // namespace tuvo::test
