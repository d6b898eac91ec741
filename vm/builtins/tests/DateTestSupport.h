// Helpers of the date tests: pinning the process's zone and reading the
// output of an oracle command.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/port/tests/ZoneScope.h"
#include "vm/builtins/TimeZoneData.h"

namespace tuvo::testing {

// Pins $TZ for the scope and removes any process-wide override zone on both
// ends.
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) : zone_(zone) { setLocalZoneOverride(nullptr); }
    ~ZoneScope() { setLocalZoneOverride(nullptr); }
    ZoneScope(const ZoneScope&) = delete;
    ZoneScope& operator=(const ZoneScope&) = delete;

private:
    test::ZoneScope zone_;
};

// The lines a shell command writes; empty when it cannot run.
inline std::vector<std::string> commandLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return lines;
    std::string current;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) {
        for (size_t i = 0; i < n; ++i) {
            if (buffer[i] == '\n') {
                lines.push_back(current);
                current.clear();
            } else {
                current.push_back(buffer[i]);
            }
        }
    }
    if (!current.empty())
        lines.push_back(current);
    pclose(pipe);
    return lines;
}

inline std::vector<std::string> splitText(const std::string& s, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(s);
    while (std::getline(in, part, separator))
        parts.push_back(part);
    if (!s.empty() && s.back() == separator)
        parts.push_back("");
    return parts;
}

// A number as node prints it ("NaN" included).
inline double oracleNumber(const std::string& s) { return s == "NaN" ? __builtin_nan("") : std::strtod(s.c_str(), nullptr); }

}  // namespace tuvo::testing
