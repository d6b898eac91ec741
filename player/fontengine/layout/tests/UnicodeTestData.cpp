/*
 * Loads test data from files and from an external script into plain vectors. Range files pass
 * through readLines and splitFields into forEachRange, which hands each range to a visitor that
 * fills a table indexed by code point. Failures are not thrown or logged: a file that cannot be
 * read yields no lines, forEachRange then returns false, and the table is cleared so that callers
 * can test for emptiness.
 */
#include "player/fontengine/layout/tests/UnicodeTestData.h"
#include "tools/tests/TestData.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace tuvo::test {

std::string unicodeDataPath(const char* name) { return std::string(TUVO_UNICODE_DATA_DIR) + "/" + name; }

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::vector<std::string> splitFields(const std::string& text, const char* separators) {
    std::vector<std::string> fields;
    std::string current;
    for (char c : text) {
        // strchr also finds the terminating zero, so a zero character in the text separates fields
        // too.
        if (std::strchr(separators, c)) {
            if (!current.empty()) fields.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    if (!current.empty()) fields.push_back(current);
    return fields;
}

std::vector<uint8_t> readFileBytes(const char* path) {
    std::ifstream in(path, std::ios::binary);
    // Stream buffer iterators take every byte as it is, whitespace included, which formatted
    // reading would skip.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> layoutOracleLines(const char* font, const char* table) {
    std::string command = "/usr/bin/python3 " + tuvo::test::testDataPath("TUVO_FONTLAYOUT_TEST_DIR") + "/layout-tables-oracle.py " +
                          font + " " + table;
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    // popen starts a shell, so a missing interpreter or script does not show up here; it shows as
    // a pipe without output and thus an empty list.
    if (!pipe) return lines;
    char buffer[1 << 16];
    std::string line;
    // A line longer than the buffer arrives in pieces, which are joined until one ends in a
    // newline.
    while (fgets(buffer, sizeof buffer, pipe)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n') {
            line.pop_back();
            lines.push_back(line);
            line.clear();
        }
    }
    pclose(pipe);
    return lines;
}

namespace {

// Calls visit(first, last, value) for each data line of a UCD range file.
template <typename Visit>
bool forEachRange(const char* file, Visit visit) {
    std::vector<std::string> lines = readLines(unicodeDataPath(file));
    for (const std::string& raw : lines) {
        // Without a '#', find gives npos and the whole line is kept. Blank and comment-only lines
        // leave no fields and are skipped below.
        std::vector<std::string> f = splitFields(raw.substr(0, raw.find('#')), "; \t");
        if (f.size() < 2) continue;
        // Both ends are inclusive: "0041..005A" gives 0x41 and 0x5A, while a lone "00A1" gives the
        // same value twice.
        size_t dots = f[0].find("..");
        int32_t lo = static_cast<int32_t>(std::stol(f[0].substr(0, dots), nullptr, 16));
        int32_t hi = dots == std::string::npos ? lo : static_cast<int32_t>(std::stol(f[0].substr(dots + 2), nullptr, 16));
        visit(lo, hi, f[1]);
    }
    return !lines.empty();
}

}  // namespace

std::vector<bool> wideCharacters() {
    std::vector<bool> wide(0x110000, false);
    bool read = forEachRange("EastAsianWidth.txt", [&](int32_t lo, int32_t hi, const std::string& value) {
        if (value == "F" || value == "W" || value == "H")
            for (int32_t c = lo; c <= hi; ++c) wide[static_cast<size_t>(c)] = true;
    });
    if (!read) wide.clear();
    return wide;
}

UnicodeAges::UnicodeAges() {
    age_.assign(0x110000, 0);
    bool read = forEachRange("DerivedAge.txt", [&](int32_t lo, int32_t hi, const std::string& value) {
        size_t point = value.find('.');
        // The parts are converted separately, so "12.1" becomes 1201 and "7.0" becomes 700, and
        // versions compare as integers.
        auto version = static_cast<uint16_t>(std::stoi(value.substr(0, point)) * 100 + std::stoi(value.substr(point + 1)));
        for (int32_t c = lo; c <= hi; ++c) age_[static_cast<size_t>(c)] = version;
    });
    if (!read) age_.clear();
}

int32_t UnicodeAges::ageOf(int32_t codePoint) const {
    // Also gives 0 when the file was not read, so check loaded() before taking 0 to mean
    // unassigned.
    if (codePoint < 0 || codePoint >= 0x110000 || age_.empty()) return 0;
    return age_[static_cast<size_t>(codePoint)];
}

}  // namespace tuvo::test
