// The lenient reader of date texts behind Date.parse and the one-string Date
// constructor: it takes the texts that DateFormat writes and the usual
// variations of them (month/date/year, 12-hour clocks, "UTC" and numeric
// offsets, day names), in English, with case.
#pragma once

#include <string_view>

namespace tuvo {

class DateParser {
public:
    // The time value of the text, not clipped; NaN when it is not accepted.
    // Over UTF-16 code units, or over Latin-1 characters.
    static double parse(std::u16string_view text);
    static double parse(std::string_view latin1);
};

}  // namespace tuvo
