// Calendar arithmetic of Date: time values (double milliseconds since
// 1970-01-01 00:00:00 UTC on the proleptic Gregorian calendar, NaN for an
// invalid date), their fields in UTC and local time, building a time value
// from fields, and the field arithmetic of the setters. Plain C++ over
// doubles; the Date class converts its arguments to numbers first.
#pragma once

#include <cstdint>

namespace tuvo {

constexpr double kMsPerDay = 86400000.0;
constexpr double kMsPerHour = 3600000.0;
constexpr double kMsPerMinute = 60000.0;
constexpr double kMsPerSecond = 1000.0;
// Time values of larger magnitude are invalid: fields and texts are NaN or
// "Invalid Date" for them.
constexpr double kMaxTimeValue = 8.64e15;

// Field codes of Date's field getter: UTC fields 0 to 7, local fields 8 to
// 15 in the same order, then the zone offset and the time value itself.
enum DateField : int {
    kDateUTCFullYear = 0,
    kDateUTCMonth = 1,
    kDateUTCDate = 2,
    kDateUTCDay = 3,
    kDateUTCHours = 4,
    kDateUTCMinutes = 5,
    kDateUTCSeconds = 6,
    kDateUTCMilliseconds = 7,
    kDateFullYear = 8,
    kDateMonth = 9,
    kDateDate = 10,
    kDateDay = 11,
    kDateHours = 12,
    kDateMinutes = 13,
    kDateSeconds = 14,
    kDateMilliseconds = 15,
    kDateTimezoneOffset = 16,
    kDateTime = 17,
};

// Setter codes: the slot the first argument fills (1 year ... 7 ms); the UTC
// setters pass the negated code.
enum DateSetter : int {
    kSetFullYear = 1,
    kSetMonth = 2,
    kSetDate = 3,
    kSetHours = 4,
    kSetMinutes = 5,
    kSetSeconds = 6,
    kSetMilliseconds = 7,
};

// Whether fields are read as UTC or as local time.
enum class DateBasis { Local, UTC };

// The fields of one working value (a time value or its local time).
struct CalendarFields {
    double year;
    int month;    // 0 .. 11
    int date;     // 1 .. 31
    int weekDay;  // 0 Sunday .. 6 Saturday
    int hours;    // from w + 0.5 ms
    int minutes;
    int seconds;
    int milliseconds;
};

double dayFromTime(double t);
double dayFromYear(double year);
bool isLeapYear(double year);
// The year containing t, for any finite t whose day count a double holds
// exactly (|t| well beyond the valid range still works).
double yearFromTime(double t);

// Splits a working value into fields. False (fields untouched) when w is not
// finite or its magnitude is beyond the valid range plus a day (so local
// times of valid dates still split).
bool splitTime(double w, CalendarFields* fields);

double makeTime(double hours, double minutes, double seconds, double ms);
double makeDay(double year, double month, double date);
double makeDate(double day, double time);
double timeClip(double t);

// UTC to local time and back, through the process-wide override zone when
// one is installed, else through the platform's local zone.
double localTime(double t);
double utcFromLocal(double t);

// Year (below 100 taken as 1900 + year, negative years too), month, date,
// hours, minutes, seconds and ms; no clipping.
double timeFromComponents(const double components[7], DateBasis basis);

// The value of a field code (DateField) of time value t; NaN for an invalid
// date or an unknown code.
double dateFieldValue(double t, int code);

// The setter with code `code` (DateSetter, negated for UTC) applied to time
// value t with `count` arguments already converted to numbers (a caller that
// converts lazily may stop after the first NaN: it decides the result).
// Returns the new time value, clipped; NaN both for an invalid result and
// for a date-field setter on an invalid date without a year.
double applyDateSetter(double t, int code, const double* args, int count);

}  // namespace tuvo
