/*
 * Converts between calendar components and a Julian day number, and formats such a number as text.
 * Both directions work in whole milliseconds of Julian time and divide by the length of a day only
 * at the edge, so the fraction of the REAL carries the time of day. The text function goes through
 * the component split, so it shows the same rounded milliseconds.
 */
#include "player/storage/sql/engine/SqlDates.h"

#include <cmath>
#include <cstdio>

namespace tuvo {

namespace {

constexpr int64_t kMsPerDay = 86400000;

// Milliseconds since the start of the Julian period (noon, 4713 BC), by the
// Gregorian calendar (Meeus's algorithm, with the integer divisions of the
// engine's own date code, so that both give the same number).
int64_t julianMilliseconds(const DateComponents& c) {
    int32_t y = c.year;
    int32_t m = c.month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year. For 2000-01-01 this gives y = 1999 and m = 13, and the sum
    // below comes to 2451544.5.
    if (m <= 2) {
        y -= 1;
        m += 12;
    }
    int32_t a = y / 100;
    int32_t b = 2 - a + a / 4;
    int32_t x1 = 36525 * (y + 4716) / 100;
    int32_t x2 = 306001 * (m + 1) / 10000;
    int64_t ms = int64_t((x1 + x2 + c.day + b - 1524.5) * double(kMsPerDay));
    double seconds = c.seconds + c.milliseconds / 1000.0;
    ms += int64_t(c.hours) * 3600000 + int64_t(c.minutes) * 60000 + int64_t(seconds * 1000 + 0.5);
    return ms;
}

}  // namespace

double julianDayOf(const DateComponents& c) { return double(julianMilliseconds(c)) / double(kMsPerDay); }

DateComponents julianDayComponents(double julianDay) {
    DateComponents c;
    int64_t ms = int64_t(julianDay * double(kMsPerDay) + 0.5);
    // Julian days begin at noon, so half a day is added to make z change at midnight: 2451544.5
    // gives z = 2451545.
    int32_t z = int32_t((ms + kMsPerDay / 2) / kMsPerDay);
    int32_t a = int32_t((z - 1867216.25) / 36524.25);
    a = z + 1 + a - (a / 4);
    int32_t b = a + 1524;
    int32_t cc = int32_t((b - 122.1) / 365.25);
    int32_t d = (36525 * (cc & 32767)) / 100;
    int32_t e = int32_t((b - d) / 30.6001);
    int32_t x1 = int32_t(30.6001 * e);
    c.day = b - d - x1;
    c.month = e < 14 ? e - 1 : e - 13;
    c.year = c.month > 2 ? cc - 4716 : cc - 4715;
    int32_t dayMs = int32_t((ms + kMsPerDay / 2) % kMsPerDay);
    c.milliseconds = dayMs % 1000;
    c.seconds = (dayMs % 60000) / 1000;
    int32_t dayMinutes = dayMs / 60000;
    c.minutes = dayMinutes % 60;
    c.hours = dayMinutes / 60;
    return c;
}

std::string julianDayText(double julianDay) {
    DateComponents c = julianDayComponents(julianDay);
    char text[64];
    if (c.seconds == 0 && c.milliseconds == 0)
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", c.year, c.month, c.day);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d.%03d", c.year, c.month, c.day, c.hours,
                      c.minutes, c.seconds, c.milliseconds);
    return text;
}

}  // namespace tuvo
