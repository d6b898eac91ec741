#include "vm/builtins/DateMath.h"

#include <cmath>
#include <limits>
#include <string>

#include "platform/linux/port/VMPlatform.h"
#include "vm/builtins/TimeZoneData.h"
#include "vm/core/MathUtils.h"

namespace tuvo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

constexpr int kDaysBeforeMonth[2][13] = {
    {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365},
    {0, 31, 60, 91, 121, 152, 182, 213, 244, 274, 305, 335, 366},
};

// x mod m made non-negative (m > 0).
double positiveMod(double x, double m) {
    double r = std::fmod(x, m);
    return r < 0 ? r + m : r;
}

// Beyond this the port's zone functions are not asked (their time_t
// conversion has no meaning there): fields of such values are invalid anyway.
constexpr double kZoneQueryLimit = kMaxTimeValue + 2 * kMsPerDay;

// Daylight saving in force at t, in ms (the zone's real saving, which is not
// always an hour).
double daylightSaving(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kZoneQueryLimit)
        return 0;
    // Whole seconds, rounded down, so that times just before the epoch are
    // not read as the epoch's second.
    return vmDaylightSavingOffset(std::floor(t / kMsPerSecond) * kMsPerSecond);
}

double zoneOffsetAt(const TimeZoneData& zone, double t) {
    if (!std::isfinite(t) || std::fabs(t) > kZoneQueryLimit)
        return zone.offsetAt(t < 0 ? -kZoneQueryLimit : kZoneQueryLimit);
    return zone.offsetAt(t);
}

}  // namespace

double dayFromTime(double t) { return std::floor(t / kMsPerDay); }

double dayFromYear(double y) {
    return 365.0 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

bool isLeapYear(double y) {
    if (std::fmod(y, 4) != 0)
        return false;
    if (std::fmod(y, 100) != 0)
        return true;
    return std::fmod(y, 400) == 0;
}

double yearFromTime(double t) {
    double days = dayFromTime(t);
    // The mean Gregorian year puts the estimate within one of the answer;
    // the steps below are bounded so that a value whose day count a double
    // cannot hold exactly still ends.
    double y = std::floor(days / 365.2425) + 1970;
    for (int i = 0; i < 8 && dayFromYear(y) > days; ++i)
        y -= 1;
    for (int i = 0; i < 8 && dayFromYear(y + 1) <= days; ++i)
        y += 1;
    return y;
}

bool splitTime(double w, CalendarFields* f) {
    if (!std::isfinite(w) || std::fabs(w) > kMaxTimeValue + kMsPerDay)
        return false;
    double year = yearFromTime(w);
    int leap = isLeapYear(year) ? 1 : 0;
    int dayInYear = static_cast<int>(dayFromTime(w) - dayFromYear(year));
    int month = 0;
    while (month < 11 && dayInYear >= kDaysBeforeMonth[leap][month + 1])
        ++month;
    f->year = year;
    f->month = month;
    f->date = dayInYear - kDaysBeforeMonth[leap][month] + 1;
    f->weekDay = static_cast<int>(positiveMod(dayFromTime(w) + 4, 7));
    f->hours = static_cast<int>(positiveMod(std::floor((w + 0.5) / kMsPerHour), 24));
    f->minutes = static_cast<int>(positiveMod(std::floor(w / kMsPerMinute), 60));
    f->seconds = static_cast<int>(positiveMod(std::floor(w / kMsPerSecond), 60));
    double ms = std::trunc(std::fmod(w, kMsPerSecond));
    f->milliseconds = static_cast<int>(ms < 0 ? ms + 1000 : ms);
    return true;
}

double makeTime(double h, double m, double s, double ms) {
    if (!std::isfinite(h) || !std::isfinite(m) || !std::isfinite(s) || !std::isfinite(ms))
        return kNaN;
    return toIntegerValue(h) * kMsPerHour + toIntegerValue(m) * kMsPerMinute + toIntegerValue(s) * kMsPerSecond +
           toIntegerValue(ms);
}

double makeDay(double year, double month, double date) {
    if (!std::isfinite(year) || !std::isfinite(month) || !std::isfinite(date))
        return kNaN;
    double m = toIntegerValue(month);
    double y = toIntegerValue(year) + std::floor(m / 12);
    int mn = static_cast<int>(positiveMod(m, 12));
    return dayFromYear(y) + kDaysBeforeMonth[isLeapYear(y) ? 1 : 0][mn] + toIntegerValue(date) - 1;
}

double makeDate(double day, double time) {
    if (!std::isfinite(day) || !std::isfinite(time))
        return kNaN;
    return day * kMsPerDay + time;
}

double timeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue)
        return kNaN;
    return toIntegerValue(t) + 0.0;
}

namespace {

// The platform's reading of local time costs several of the C library's
// zone computations, and a Date's fields are read one after another for the
// same time value: each thread keeps its last answer with the $TZ it was
// read under (a changed $TZ reads anew).
struct LocalTimeMemo {
    double t = kNaN;
    double local = kNaN;
    bool hasZoneVariable = false;
    std::string zoneVariable;
};
thread_local LocalTimeMemo tLocalTimeMemo;

double platformLocalTime(double t) {
    LocalTimeMemo& memo = tLocalTimeMemo;
    const char* zoneVariable = vmGetEnv("TZ");
    bool sameZone = (zoneVariable != nullptr) == memo.hasZoneVariable &&
                    (!zoneVariable || memo.zoneVariable == zoneVariable);
    if (t == memo.t && sameZone)
        return memo.local;
    double local = t + vmLocalTimeZoneOffset() + daylightSaving(t);
    memo.t = t;
    memo.local = local;
    if (!sameZone) {
        memo.hasZoneVariable = zoneVariable != nullptr;
        memo.zoneVariable = zoneVariable ? zoneVariable : "";
    }
    return local;
}

}  // namespace

double localTime(double t) {
    if (auto zone = localZoneOverride())
        return t + zoneOffsetAt(*zone, t);
    return platformLocalTime(t);
}

double utcFromLocal(double t) {
    if (auto zone = localZoneOverride())
        return t - zoneOffsetAt(*zone, t);
    double standard = vmLocalTimeZoneOffset();
    double b = t - standard;
    double saving = daylightSaving(b);
    // A local time inside the span skipped when saving starts is read as
    // standard time. The span is as long as the saving itself, which is
    // half an hour in some zones.
    if (saving != 0 && daylightSaving(b - saving) == 0)
        b = t + saving - standard;
    return b - saving;
}

double timeFromComponents(const double c[7], DateBasis basis) {
    double year = c[0];
    if (year < 100)
        year += 1900;
    double t = makeDate(makeDay(year, c[1], c[2]), makeTime(c[3], c[4], c[5], c[6]));
    return basis == DateBasis::UTC ? t : utcFromLocal(t);
}

double dateFieldValue(double t, int code) {
    if (code == kDateTime)
        return t;
    if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue || code < 0 || code > kDateTime)
        return kNaN;
    if (code == kDateTimezoneOffset)
        return (t - localTime(t)) / kMsPerMinute;
    double w = code >= kDateFullYear ? localTime(t) : t;
    CalendarFields f;
    if (!splitTime(w, &f))
        return kNaN;
    switch (code % 8) {
    case 0:
        return f.year;
    case 1:
        return f.month;
    case 2:
        return f.date;
    case 3:
        return f.weekDay;
    case 4:
        return f.hours;
    case 5:
        return f.minutes;
    case 6:
        return f.seconds;
    default:
        return f.milliseconds;
    }
}

double applyDateSetter(double t, int code, const double* args, int count) {
    int slot = code < 0 ? -code : code;
    if (slot < kSetFullYear || slot > kSetMilliseconds)
        return kNaN;
    DateBasis basis = code < 0 ? DateBasis::UTC : DateBasis::Local;
    double slots[7] = {kNaN, kNaN, kNaN, kNaN, kNaN, kNaN, kNaN};
    for (int i = 0; i < count && slot - 1 + i < 7; ++i) {
        if (std::isnan(args[i]))
            return kNaN;
        slots[slot - 1 + i] = args[i];
    }
    // Fields of a value beyond the valid range are invalid, so such a value
    // reads as NaN here and every setter answers NaN for it.
    bool valid = std::isfinite(t) && std::fabs(t) <= kMaxTimeValue;
    double f = basis == DateBasis::UTC || !valid ? t : localTime(t);
    CalendarFields own;
    double result;
    if (slot >= kSetHours) {
        if (!valid || !splitTime(f, &own))
            return kNaN;
        double own4[4] = {static_cast<double>(own.hours), static_cast<double>(own.minutes),
                          static_cast<double>(own.seconds), static_cast<double>(own.milliseconds)};
        for (int i = 0; i < 4; ++i)
            if (std::isnan(slots[3 + i]))
                slots[3 + i] = own4[i];
        result = makeDate(dayFromTime(f), makeTime(slots[3], slots[4], slots[5], slots[6]));
    } else {
        if (std::isnan(t)) {
            if (std::isnan(slots[0]))
                return kNaN;
            f = 0;
        } else if (!valid) {
            return kNaN;
        }
        if (!splitTime(f, &own))
            return kNaN;
        if (std::isnan(slots[0]))
            slots[0] = own.year;
        if (std::isnan(slots[1]))
            slots[1] = own.month;
        if (std::isnan(slots[2]))
            slots[2] = own.date;
        result = makeDate(makeDay(slots[0], slots[1], slots[2]), positiveMod(f, kMsPerDay));
    }
    if (basis == DateBasis::Local)
        result = utcFromLocal(result);
    return timeClip(result);
}

}  // namespace tuvo
