// The seven fixed English texts of a Date (toString and its relatives),
// independent of the platform's locale.
#pragma once

#include <cstddef>
#include <string>

namespace tuvo {

// Text kinds, in the order of Date's text natives.
enum DateTextKind : int {
    kDateText = 0,            // Thu Jan 1 01:00:00 GMT+0100 1970
    kDateDateText = 1,        // Thu Jan 1 1970
    kDateTimeText = 2,        // 01:00:00 GMT+0100
    kDateLocaleText = 3,      // Thu Jan 1 1970 01:00:00 AM
    kDateLocaleDateText = 4,  // Thu Jan 1 1970
    kDateLocaleTimeText = 5,  // 01:00:00 AM
    kDateUTCText = 6,         // Thu Jan 1 00:00:00 1970 UTC
};

class DateFormat {
public:
    // Large enough for the longest layout with any int year.
    static constexpr size_t kCapacity = 64;

    // Writes the text of time value t in layout `kind` (all ASCII) with a
    // terminating NUL and returns its length: "Invalid Date" for NaN and for
    // values beyond the valid range, 0 for an unknown kind.
    static size_t format(double t, int kind, char (&out)[kCapacity]);
    static std::string format(double t, int kind);
};

}  // namespace tuvo
