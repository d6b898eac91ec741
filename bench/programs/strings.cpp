// String work in C++: std::string split, upper-case, find and join.
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "bench/programs/BenchPrograms.h"

namespace tuvo::bench {

namespace {

// A document of 20000 comma-separated lines is built once, then split ten times into rows and
// fields, with the names upper-cased, searched and joined again. The three printed totals sum up
// the matches, the positions found and the joined lengths. A failed search adds -1 to the
// positions, so misses show in the output too.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        // The rest is added even when empty, so "a,b," gives three parts and an empty text gives
        // one.
        if (end == std::string_view::npos) {
            parts.emplace_back(text.substr(start));
            return parts;
        }
        parts.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); i++) {
        // No separator follows the last part, so splitting the document gives back exactly its
        // 20000 lines.
        if (i != 0)
            out += separator;
        out += parts[i];
    }
    return out;
}

// indexOf/lastIndexOf: -1 when absent.
int position(size_t found) { return found == std::string::npos ? -1 : int(found); }

}  // namespace

std::string stringsProgram() {
    std::vector<std::string> lines;
    for (int i = 0; i < 20000; i++)
        lines.push_back("id" + std::to_string(i) + ",name" + std::to_string(i * 7 % 1000) + ",city" +
                        std::to_string(i % 97) + ",note about item " + std::to_string(i) + " in stock");
    std::string document = join(lines, "\n");

    int matches = 0, positions = 0, joinedLength = 0;
    for (int round = 0; round < 10; round++) {
        std::vector<std::string> rows = split(document, '\n');
        std::vector<std::string> names;
        for (const std::string& row : rows) {
            std::vector<std::string> fields = split(row, ',');
            std::string name = fields[1];
            // toupper is undefined for negative values other than EOF, hence the cast to unsigned
            // char.
            for (char& c : name)
                c = char(std::toupper(static_cast<unsigned char>(c)));
            if (name.find("NAME9") == 0)
                matches++;
            // "item" starts at 11 and the y of "city" is at 3, so each row adds 14.
            positions += position(fields[3].find("item")) + position(fields[2].rfind('y'));
            names.push_back(std::move(name));
        }
        std::string joined = join(names, ";");
        joinedLength += int(joined.size());
        // Rounds 7 to 9 look for city97 to city99, which no line holds because of i % 97.
        positions += position(joined.find("NAME999")) +
                     position(document.find("city" + std::to_string(round + 90), size_t(round) * 1000));
    }
    return std::to_string(matches) + " " + std::to_string(positions) + " " + std::to_string(joinedLength) + "\n";
}

}  // namespace tuvo::bench
