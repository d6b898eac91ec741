// Helpers of the date tests: pinning the process's zone and reading the
// output of an oracle command.
#pragma once

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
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

// One reading of zdump -v: a time (ms since 1970 UTC) with the zone's
// offset (seconds east of UTC) and daylight-saving flag there.
struct ZdumpReading {
    double time;
    int offsetSeconds;
    bool dst;
};

// zdump's readings of a zone at its changes between two years (the C
// library's reading of the same zone files); empty when zdump cannot run.
inline std::vector<ZdumpReading> zdumpReadings(const std::string& zone, int fromYear, int toYear) {
    std::vector<ZdumpReading> readings;
    auto lines = commandLines("zdump -v -c " + std::to_string(fromYear) + "," + std::to_string(toYear) + " " + zone);
    for (const auto& line : lines) {
        // "<zone>  <UT time> UT = <local time> <abbr> isdst=<0|1> gmtoff=<s>"
        size_t ut = line.find(" UT = ");
        size_t dst = line.find("isdst=");
        size_t gmtoff = line.find("gmtoff=");
        if (ut == std::string::npos || dst == std::string::npos || gmtoff == std::string::npos || ut < zone.size())
            continue;
        std::string when = line.substr(zone.size(), ut - zone.size());
        when.erase(0, when.find_first_not_of(' '));
        // "Sun Mar 14 06:59:59 2021" as seconds since 1970 UTC.
        tm fields{};
        if (!strptime(when.c_str(), "%a %b %d %H:%M:%S %Y", &fields))
            continue;
        readings.push_back({static_cast<double>(timegm(&fields)) * 1000, std::atoi(line.c_str() + gmtoff + 7),
                            line[dst + 6] == '1'});
    }
    return readings;
}

inline bool sameNumber(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// Comma-separated numbers as node prints them.
inline std::vector<double> oracleNumbers(const std::string& s) {
    std::vector<double> v;
    for (const auto& part : splitText(s, ','))
        v.push_back(oracleNumber(part));
    return v;
}

// The lines of date-oracle.js (in the folder `scripts`) run by node in a
// zone, split into their fields; see the script for their forms.
class DateOracleLines {
public:
    DateOracleLines(const std::string& scripts, const std::string& zone)
        : utc_(zone == "UTC"),
          lines_(commandLines("TZ='" + zone + "' node " + scripts + "/date-oracle.js")) {}

    // False when node did not run.
    bool ran() const { return lines_.size() > 100; }
    std::vector<std::vector<std::string>> section(char tag) const {
        std::vector<std::vector<std::string>> out;
        for (const auto& line : lines_)
            if (!line.empty() && line[0] == tag)
                out.push_back(splitText(line, '|'));
        return out;
    }
    // Local standard time is the zone's standard offset of today for every
    // date (not the one in force at the date), so zone readings are compared
    // only where that offset held: from 1982 to 2100 in the zones tested.
    bool comparable(double t) const { return utc_ || (t >= kModernStart && t < kModernEnd); }

    static constexpr double kModernStart = 378691200000;  // 1982-01-01
    static constexpr double kModernEnd = 4102444800000;   // 2100-01-01

private:
    bool utc_;
    std::vector<std::string> lines_;
};

// Texts of the oracle's parser list that this parser reads otherwise than
// node, as the format requires: words are at most three letters with case,
// ISO forms, a missing date, a fourth clock field and single letters are
// refused ("NaN"); a date past the month's end carries into the next month
// (the text read the same); "GMT" without an offset leaves the reading in
// local time; the result is not clipped ("far": beyond the valid range).
inline const std::map<std::string, std::string>& parserDeviations() {
    static const std::map<std::string, std::string> deviations = {
        {"July 4 2000", "NaN"},        {"jan 1 2000", "NaN"},    {"2000-01-01", "NaN"},
        {"Jan 2000", "NaN"},           {"Jan 1 2000 Z", "NaN"},  {"Jan 1 2000 10:00:00:00", "NaN"},
        {"Jan 32 2000", "Feb 1 2000"}, {"Jan 1 1999999999", "far"},
        {"Sat, 01 Jan 2000 10:00:00 GMT", "Sat, 01 Jan 2000 10:00:00"},
    };
    return deviations;
}

}  // namespace tuvo::testing
