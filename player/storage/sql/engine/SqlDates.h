// Dates in the database: a script Date is stored as the Julian day number
// (a REAL, in days) of its local-time components, computed as the engine's
// own date functions compute it (julianday() of the same wall-clock time
// gives the same number); reading one back splits the number the same way
// into the components of a local time.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

struct DateComponents {
    int32_t year = 2000;
    int32_t month = 1;  // 1 to 12
    int32_t day = 1;
    int32_t hours = 0;
    int32_t minutes = 0;
    int32_t seconds = 0;
    int32_t milliseconds = 0;
};

// The Julian day number of the components (what bindDate stores).
double julianDayOf(const DateComponents& c);

// The components of a Julian day number, rounded to the millisecond.
DateComponents julianDayComponents(double julianDay);

// The text a date value becomes (stored into a TEXT column): the date alone
// when its seconds are 0 ("2011-03-04", whatever the hours and minutes),
// else date and time to the millisecond ("2011-03-04 10:30:05.250").
std::string julianDayText(double julianDay);

}  // namespace tuvo
