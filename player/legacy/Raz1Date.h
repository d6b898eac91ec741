// The legacy Date (native class 103): construction, Date.UTC, the getters
// and setters in local and universal time and the string form. Its calendar
// is the script Date's (vm/builtins/DateMath.h); what differs for legacy
// content is here: the setters' handling of the time of day before SWF 8,
// the day limit of setMonth from SWF 7, and the text.
#pragma once

#include <cstdint>

#include "player/base/ZarvelString.h"
#include "player/legacy/Raz1Value.h"

namespace tuvo {

class CorePlayer;
class Raz1Object;

// Method numbers: 0 to 20 in local time, the same plus 128 in universal
// time; 256 the constructor, 257 Date.UTC.
enum Raz1DateMethod : int32_t {
    kDateGetFullYear = 0,
    kDateGetYear = 1,
    kDateGetMonth = 2,
    kDateGetDate = 3,
    kDateGetDay = 4,
    kDateGetHours = 5,
    kDateGetMinutes = 6,
    kDateGetSeconds = 7,
    kDateGetMilliseconds = 8,
    kDateSetFullYear = 9,
    kDateSetMonth = 10,
    kDateSetDate = 11,
    kDateSetHours = 12,
    kDateSetMinutes = 13,
    kDateSetSeconds = 14,
    kDateSetMilliseconds = 15,
    kDateGetTime = 16,
    kDateSetTime = 17,
    kDateGetTimezoneOffset = 18,
    kDateToString = 19,
    kDateSetYear = 20,
    kDateUtcOffset = 128,
    kDateConstructor = 256,
    kDateUTC = 257,
};

// NaN, infinities and magnitudes above 8.64e15 give NaN; others are
// truncated toward zero (+0 for -0).
double legacyTimeClip(double t);
// (t - local time) / 60000.
double legacyTimezoneOffset(double t);
// "Tue Mar 5 14:07:09 GMT+0100 2002" in local time, or "Invalid Date".
ZarvelString legacyDateToString(double t);
// Year, month, date, hours, minutes, seconds, ms (a year below 100 taken
// as 1900 + year): a time value, not clipped.
double legacyMakeDate(const double fields[7]);
// A new legacy Date object (the class of the global "Date") holding the
// time value t as given.
Raz1Value newLegacyDate(CorePlayer* player, double t);
// The time value of a legacy Date object (NaN for none).
double legacyDateTime(const Raz1Object* date);
// The IEEE word of the quiet NaN a clipped time writes.
constexpr uint64_t kTimeClipNaNBits = 0x7FFFFFFFE0000000ull;
// timeClip into out (NaN as the pattern above).
void timeClip(double* out, double value);

}  // namespace tuvo
