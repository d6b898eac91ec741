/*
 * Implements the legacy Date on top of one heap double per object, a UTC time value in
 * milliseconds. The dispatcher handles Date.UTC and the constructor first, then splits the time
 * into calendar fields, in local or universal time, for the getters and setters. A setter rebuilds
 * the time from the old fields and its arguments, converts it back to UTC, clips it and stores it.
 * Several steps depend on the running SWF version.
 */
#include "player/legacy/Raz1Date.h"

#include <cmath>
#include <cstring>

#include "platform/linux/port/PlatformClock.h"
#include "player/base/NumericHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "vm/builtins/DateMath.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

const char* const kDayNames[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
// The first row is for common years, the second for leap years.
const int kDaysInMonth[2][12] = {{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31},
                                 {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31}};

double* timeBlockOf(const Raz1Object* o) {
    if (!o || o->kind() != kRaz1KindDate)
        return nullptr;
    return reinterpret_cast<double*>(o->nativeData());
}

// Makes o a Date holding t (its 8-byte time cell is freed with it).
void setDateValue(Raz1Object* o, double t) {
    double* block = timeBlockOf(o);
    // A Date that is constructed again keeps its block, so the handler is registered and the
    // memory allocated just once.
    if (!block) {
        block = static_cast<double*>(systemMalloc(sizeof(double)));
        o->setKind(kRaz1KindDate);
        o->setNativeData(reinterpret_cast<uintptr_t>(block));
        o->setNativeHandler(&releaseNativeBlock);
    }
    *block = t;
}

// The arguments as numbers: reading stops at the first undefined one; a
// missing one is NaN.
int32_t readArguments(Raz1NativeCall& call, double out[7]) {
    // The count returned stops at the first undefined even if more follow: for (2002, undefined,
    // 5) it is 1, and the constructor then takes 2002 as a time value in milliseconds.
    int32_t given = 0;
    for (int32_t i = 0; i < 7; ++i)
        out[i] = getNaN();
    for (; given < call.argc && given < 7; ++given) {
        if (call.args[given].isUndefined())
            break;
        out[given] = call.player->raz1()->toNumber(call.args[given]);
    }
    return given;
}

double nowMs(CorePlayer* player) {
    double t = platformClock()->wallClockMillis();
    // From SWF 8 the clock is rounded to a whole millisecond, so 1000.6 becomes 1001. Older
    // content sees the clock's value unchanged.
    if (player->runningSwfVersion() >= 8)
        t = std::floor(t + 0.5);
    return t;
}

// The fields of a constructor or Date.UTC call with their defaults.
double makeFromArguments(const double args[7], int32_t given) {
    double f[7];
    // A missing day of the month defaults to 1, since days count from 1; the other missing fields
    // default to 0.
    for (int32_t i = 0; i < 7; ++i)
        f[i] = i < given ? args[i] : (i == 2 ? 1 : 0);
    return legacyMakeDate(f);
}

}  // namespace

double legacyTimeClip(double t) {
    if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue)
        return getNaN();
    // Adding +0.0 turns the -0 that trunc gives for a value such as -0.5 into +0.
    return std::trunc(t) + 0.0;
}

void timeClip(double* out, double value) {
    double t = legacyTimeClip(value);
    if (std::isnan(t)) {
        // The bits are copied rather than assigned as a double so that exactly this NaN pattern
        // lands in out.
        uint64_t bits = kTimeClipNaNBits;
        std::memcpy(out, &bits, sizeof bits);
        return;
    }
    *out = t;
}

// Zones ahead of UTC come out negative: one hour ahead gives -60.
double legacyTimezoneOffset(double t) { return (t - localTime(t)) / 60000.0; }

double legacyMakeDate(const double fields[7]) {
    double year = fields[0];
    // Negative years are shifted too, so -1 becomes 1899. The test truncates but the addition
    // doesn't; makeDay gets the year with its fraction.
    if (std::isfinite(year) && std::trunc(year) < 100)
        year += 1900;
    return makeDate(makeDay(year, fields[1], fields[2]), makeTime(fields[3], fields[4], fields[5], fields[6]));
}

double legacyDateTime(const Raz1Object* date) {
    double* block = timeBlockOf(date);
    return block ? *block : getNaN();
}

ZarvelString legacyDateToString(double t) {
    CalendarFields f;
    double local = localTime(t);
    // The month and weekday ranges are checked because both index the name tables below.
    if (std::isnan(t) || !splitTime(local, &f) || f.month < 0 || f.month > 11 || f.weekDay < 0 || f.weekDay > 6)
        return ZarvelString("Invalid Date");
    // The sign is the reverse of legacyTimezoneOffset: 330 minutes ahead of UTC prints as +0530.
    double offset = (local - t) / 60000.0;
    char sign = offset < 0 ? '-' : '+';
    int32_t minutes = int32_t(std::fabs(offset));
    ZarvelString out;
    out.format("%s %s %d ", kDayNames[f.weekDay], kMonthNames[f.month], f.date);
    out.appendZeroPadded(f.hours, 2);
    out.appendChar(':');
    out.appendZeroPadded(f.minutes, 2);
    out.appendChar(':');
    out.appendZeroPadded(f.seconds, 2);
    out.append(" GMT");
    out.appendChar(sign);
    out.appendZeroPadded(minutes / 60, 2);
    out.appendZeroPadded(minutes % 60, 2);
    out.appendChar(' ');
    out.appendNumber(f.year);
    return out;
}

void raz1DispatchDate(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    int32_t method = int32_t(call.methodNumber);
    double args[7];
    if (method == kDateUTC) {
        int32_t given = readArguments(call, args);
        // With fewer than two usable arguments call.result is left as the caller set it.
        if (given >= 2)
            call.result = player->raz1()->newNumber(makeFromArguments(args, given));
        return;
    }
    if (method == kDateConstructor) {
        int32_t given = readArguments(call, args);
        // Called without new, Date ignores its arguments and returns the current time as text.
        if (!call.isConstruct) {
            ZarvelString text = legacyDateToString(nowMs(player));
            call.result = player->raz1()->newString(text.c_str());
            return;
        }
        Raz1Object* self = call.thisValue.object();
        // An object that is already a Date is accepted as well, and its value is overwritten.
        if (!self || !(isPlainNativeReceiver(self) || timeBlockOf(self)))
            return;
        double t;
        // An undefined first argument counts as none and gives the current time. A single number
        // is stored as it is, without clipping; two or more are local calendar fields and need the
        // conversion to UTC.
        if (call.argc == 0 || given == 0)
            t = nowMs(player);
        else if (given == 1)
            t = args[0];
        else
            t = utcFromLocal(makeFromArguments(args, given));
        setDateValue(self, t);
        return;
    }
    // Method 131 is 128 + 3: getDate in universal time.
    bool utc = method & kDateUtcOffset;
    int32_t m = method & ~kDateUtcOffset;
    if (m < 0 || m > kDateSetYear)
        return;
    double* block = timeBlockOf(call.thisValue.object());
    if (!block)
        return;
    double t = *block;
    // w is the time whose calendar fields the method sees. The stored t stays in UTC.
    double w = utc ? t : localTime(t);
    CalendarFields f;
    // f may be read only when valid is true; each use below is guarded by it.
    bool valid = !std::isnan(t) && splitTime(w, &f);
    auto number = [&](double x) { call.result = player->raz1()->newNumber(x); };
    switch (m) {
    case kDateGetFullYear:
        return number(valid ? f.year : getNaN());
    case kDateGetYear:
        return number(valid ? f.year - 1900 : getNaN());
    case kDateGetMonth:
        return number(valid ? f.month : getNaN());
    case kDateGetDate:
        return number(valid ? f.date : getNaN());
    case kDateGetDay:
        return number(valid ? f.weekDay : getNaN());
    case kDateGetHours:
        return number(valid ? f.hours : getNaN());
    case kDateGetMinutes:
        return number(valid ? f.minutes : getNaN());
    case kDateGetSeconds:
        return number(valid ? f.seconds : getNaN());
    case kDateGetMilliseconds:
        return number(valid ? f.milliseconds : getNaN());
    case kDateGetTime:
        return number(t);
    case kDateGetTimezoneOffset:
        return number(std::isnan(t) ? getNaN() : legacyTimezoneOffset(t));
    case kDateToString: {
        ZarvelString text = legacyDateToString(t);
        call.result = player->raz1()->newString(text.c_str());
        return;
    }
    // Setter numbers pass through here to the second switch.
    default:
        break;
    }
    int32_t given = readArguments(call, args);
    // An optional argument that was not given falls back to the current field. The setters pass
    // NaN as the fallback for their first argument, which makes it required.
    auto arg = [&](int32_t i, double current) { return i < given ? args[i] : current; };
    int32_t version = player->runningSwfVersion();
    double year = valid ? f.year : getNaN(), month = valid ? f.month : getNaN(), date = valid ? f.date : getNaN();
    double hours = valid ? f.hours : getNaN(), minutes = valid ? f.minutes : getNaN();
    double seconds = valid ? f.seconds : getNaN(), ms = valid ? f.milliseconds : getNaN();
    double day = getNaN();
    double result = getNaN();
    switch (m) {
    case kDateSetFullYear:
    case kDateSetYear: {
        double y = arg(0, getNaN());
        // Only setYear maps 0 to 99 onto 1900 to 1999; setFullYear(5) means the year 5.
        if (m == kDateSetYear && y >= 0 && y <= 99)
            y += 1900;
        day = makeDay(y, arg(1, month), arg(2, date));
        break;
    }
    case kDateSetMonth: {
        double newMonth = arg(0, getNaN());
        // A missing or NaN month counts as January instead of making the date invalid.
        if (std::isnan(newMonth))
            newMonth = 0;
        double newDate = date;
        if (given >= 2) {
            // A date passed by the script is not limited. Otherwise, from SWF 7, moving 31 January
            // 2001 to month 1 gives 28 February, where older content rolls over to 3 March.
            newDate = args[1];
        } else if (version >= 7 && newMonth >= 0 && newMonth <= 11 && date >= 1 && date <= 31) {
            int limit = kDaysInMonth[isLeapYear(year) ? 1 : 0][int(newMonth)];
            if (newDate > limit)
                newDate = limit;
        }
        day = makeDay(year, newMonth, newDate);
        break;
    }
    case kDateSetDate:
        day = makeDay(year, month, arg(0, getNaN()));
        break;
    case kDateSetHours:
        // The day is kept and the time of day rebuilt, so hours beyond 23 run on into the next
        // day.
        result = dayFromTime(w) * kMsPerDay + makeTime(arg(0, getNaN()), arg(1, minutes), arg(2, seconds),
                                                       arg(3, ms));
        break;
    case kDateSetMinutes:
        result = dayFromTime(w) * kMsPerDay + makeTime(hours, arg(0, getNaN()), arg(1, seconds), arg(2, ms));
        break;
    case kDateSetSeconds:
        result = dayFromTime(w) * kMsPerDay + makeTime(hours, minutes, arg(0, getNaN()), arg(1, ms));
        break;
    case kDateSetMilliseconds:
        result = dayFromTime(w) * kMsPerDay + makeTime(hours, minutes, seconds, arg(0, getNaN()));
        break;
    case kDateSetTime:
        result = arg(0, getNaN());
        break;
    default:
        return;
    }
    // These four setters have produced a day number; the others have filled result already.
    if (m == kDateSetFullYear || m == kDateSetYear || m == kDateSetMonth || m == kDateSetDate) {
        // The time of day carries over; before SWF 8 a negative remainder
        // (a time before 1970) is kept as it is.
        double timeOfDay = std::fmod(w, kMsPerDay);
        // For w = -1, the last millisecond of 1969, the remainder becomes 86399999, which belongs
        // to day -1.
        if (version >= 8 && timeOfDay < 0)
            timeOfDay += kMsPerDay;
        result = day * kMsPerDay + timeOfDay;
    }
    // setTime receives a UTC value already, so converting it would shift it by the zone.
    if (m != kDateSetTime && !utc)
        result = utcFromLocal(result);
    *block = legacyTimeClip(result);
    number(*block);
}

// The time value is not clipped here. If no object can be made, the result is undefined.
Raz1Value newLegacyDate(CorePlayer* player, double t) {
    Raz1Object* date = player->raz1()->newObject();
    if (!date)
        return Raz1Value::undefined();
    Raz1Value value = Raz1Value::fromObject(date);
    player->raz1()->attachGlobalClass(date, "Date", Raz1PlayerState::ProtoLink::Visible);
    setDateValue(date, t);
    return value;
}

}  // namespace tuvo
