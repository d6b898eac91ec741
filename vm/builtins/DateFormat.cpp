/*
 * Renders a time value as one of seven fixed texts in a caller's buffer. The kind selects a layout
 * pattern, the time is shifted to local time unless the UTC text is wanted, and its calendar
 * fields become a list of arguments. A small interpreter then walks the pattern and uses up those
 * arguments strictly in order, so each list has to match its pattern. Output is bounded by the
 * buffer and ends in a zero byte.
 */
#include "vm/builtins/DateFormat.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "vm/builtins/DateMath.h"

namespace tuvo {

namespace {

// Names are packed three letters each and found at 3 times the index: month 2 starts at offset 6,
// "Mar".
const char kMonthNames[] = "JanFebMarAprMayJunJulAugSepOctNovDec";
const char kDayNames[] = "SunMonTueWedThuFriSat";

// Indexed directly by kind, so the order here must follow the numeric order of the kind codes.
const char* const kLayouts[7] = {
    "%3 %3 %d %2:%2:%2 GMT%c%2%2 %d", "%3 %3 %d %d", "%2:%2:%2 GMT%c%2%2", "%3 %3 %d %d %2:%2:%2 %cM",
    "%3 %3 %d %d", "%2:%2:%2 %cM", "%3 %3 %d %2:%2:%2 %d UTC",
};

// One argument of a layout: a number for %2 and %d, a character for %c, a
// name for %3 and %s.
struct LayoutArg {
    int64_t number;
    const char* text;
};

// Appends to a fixed buffer and silently drops what does not fit. One place stays reserved, so
// finish can write the closing zero even when the text was cut.
class Writer {
public:
    explicit Writer(char (&out)[DateFormat::kCapacity]) : out_(out) {}
    void put(char c) {
        if (length_ + 1 < DateFormat::kCapacity)
            out_[length_++] = c;
    }
    void putNumber(int64_t n) {
        char digits[24];
        int count = 0;
        // Negating as unsigned also handles the smallest int64_t, whose positive value does not
        // fit the signed type. At most 20 digits result, within the 24 provided.
        uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
        do {
            digits[count++] = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude != 0);
        if (n < 0)
            put('-');
        // Digits were collected lowest first, so they are written out backwards: 305 is stored as
        // 5, 0, 3.
        while (count > 0)
            put(digits[--count]);
    }
    size_t finish() {
        out_[length_] = 0;
        return length_;
    }

private:
    char (&out_)[DateFormat::kCapacity];
    size_t length_ = 0;
};

size_t layout(const char* pattern, const LayoutArg* args, int count, char (&out)[DateFormat::kCapacity]) {
    Writer w(out);
    int next = 0;
    for (const char* p = pattern; *p; ++p) {
        if (*p != '%') {
            w.put(*p);
            continue;
        }
        char directive = *++p;
        if (!directive)
            break;
        // An unknown directive is skipped without using up an argument, which keeps the following
        // ones aligned.
        if (directive != '2' && directive != '3' && directive != 'c' && directive != 'd' && directive != 's')
            continue;
        // Running out of arguments ends the text here, and the rest of the pattern is not written.
        if (next >= count)
            break;
        const LayoutArg& a = args[next++];
        switch (directive) {
        case '2':
            // Keeps the last two digits with a leading zero: 7 gives "07" and 123 gives "23".
            // Numbers must not be negative.
            w.put(static_cast<char>('0' + (a.number / 10) % 10));
            w.put(static_cast<char>('0' + a.number % 10));
            break;
        case '3':
            for (int i = 0; i < 3 && a.text[i]; ++i)
                w.put(a.text[i]);
            break;
        case 'c':
            w.put(static_cast<char>(a.number));
            break;
        case 'd':
            w.putNumber(a.number);
            break;
        default:
            for (const char* s = a.text; *s; ++s)
                w.put(*s);
            break;
        }
    }
    return w.finish();
}

size_t invalid(char (&out)[DateFormat::kCapacity]) {
    static const LayoutArg none{0, nullptr};
    return layout("Invalid Date", &none, 0, out);
}

}  // namespace

// Returns the text's length without the closing zero. An unknown kind gives 0 and an empty buffer,
// while an invalid time gives the text "Invalid Date".
size_t DateFormat::format(double t, int kind, char (&out)[kCapacity]) {
    out[0] = 0;
    if (kind < kDateText || kind > kDateUTCText)
        return 0;
    // Values beyond the valid range have no fields (and a year that would
    // not fit the text's integer).
    if (!std::isfinite(t) || std::fabs(t) > kMaxTimeValue)
        return invalid(out);
    double w = kind == kDateUTCText ? t : localTime(t);
    CalendarFields f;
    if (!splitTime(w, &f))
        return invalid(out);
    // Guards the lookups into the packed name tables below.
    if (f.month > 11 || f.weekDay < 0 || f.weekDay > 6)
        return 0;
    // The zone offset is the gap between local and UTC time in minutes: 330 prints as "+0530",
    // -210 as "-0330". A gap above 1440 minutes prints zeros after its sign.
    int offset = static_cast<int>((w - t) / kMsPerMinute);
    int64_t sign = offset < 0 ? '-' : '+';
    int magnitude = std::abs(offset);
    int64_t offsetHours = magnitude > 1440 ? 0 : magnitude / 60;
    int64_t offsetMinutes = magnitude > 1440 ? 0 : magnitude % 60;
    // Hours 0 and 12 both show as 12, told apart by A or P; hour 13 becomes 1 with P.
    int64_t hour12 = f.hours % 12 == 0 ? 12 : f.hours % 12;
    int64_t meridiem = f.hours < 12 ? 'A' : 'P';
    auto year = static_cast<int64_t>(f.year);
    LayoutArg day{0, kDayNames + 3 * f.weekDay}, month{0, kMonthNames + 3 * f.month}, date{f.date, nullptr};
    LayoutArg h{f.hours, nullptr}, m{f.minutes, nullptr}, s{f.seconds, nullptr}, y{year, nullptr};
    LayoutArg sg{sign, nullptr}, oh{offsetHours, nullptr}, om{offsetMinutes, nullptr};
    LayoutArg h12{hour12, nullptr}, am{meridiem, nullptr};
    const char* pattern = kLayouts[kind];
    switch (kind) {
    case kDateText: {
        LayoutArg a[] = {day, month, date, h, m, s, sg, oh, om, y};
        return layout(pattern, a, 10, out);
    }
    case kDateDateText:
    case kDateLocaleDateText: {
        LayoutArg a[] = {day, month, date, y};
        return layout(pattern, a, 4, out);
    }
    case kDateTimeText: {
        LayoutArg a[] = {h, m, s, sg, oh, om};
        return layout(pattern, a, 6, out);
    }
    case kDateLocaleText: {
        LayoutArg a[] = {day, month, date, y, h12, m, s, am};
        return layout(pattern, a, 8, out);
    }
    case kDateLocaleTimeText: {
        LayoutArg a[] = {h12, m, s, am};
        return layout(pattern, a, 4, out);
    }
    // Only the UTC text is left here, because the range check at the top refused other kinds.
    default: {
        LayoutArg a[] = {day, month, date, h, m, s, y};
        return layout(pattern, a, 7, out);
    }
    }
}

std::string DateFormat::format(double t, int kind) {
    char out[kCapacity];
    size_t n = format(t, kind, out);
    // Built from the length, so the closing zero is not part of the string.
    return std::string(out, n);
}

}  // namespace tuvo
