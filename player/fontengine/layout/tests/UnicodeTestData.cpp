#include "player/fontengine/layout/tests/UnicodeTestData.h"

#include <cstring>
#include <fstream>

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

UnicodeAges::UnicodeAges() {
    std::vector<std::string> lines = readLines(unicodeDataPath("DerivedAge.txt"));
    if (lines.empty()) return;
    age_.assign(0x110000, 0);
    for (const std::string& raw : lines) {
        std::string line = raw.substr(0, raw.find('#'));
        std::vector<std::string> f = splitFields(line, "; \t");
        if (f.size() < 2) continue;
        size_t dots = f[0].find("..");
        int32_t lo = static_cast<int32_t>(std::stol(f[0].substr(0, dots), nullptr, 16));
        int32_t hi = dots == std::string::npos ? lo : static_cast<int32_t>(std::stol(f[0].substr(dots + 2), nullptr, 16));
        size_t point = f[1].find('.');
        uint16_t version = static_cast<uint16_t>(std::stoi(f[1].substr(0, point)) * 100 + std::stoi(f[1].substr(point + 1)));
        for (int32_t c = lo; c <= hi; ++c) age_[static_cast<size_t>(c)] = version;
    }
}

int32_t UnicodeAges::ageOf(int32_t codePoint) const {
    if (codePoint < 0 || codePoint >= 0x110000 || age_.empty()) return 0;
    return age_[static_cast<size_t>(codePoint)];
}

}  // namespace tuvo::test
