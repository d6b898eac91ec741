// Calendar edge cases, the zone changes of daylight saving, values beyond
// the valid range, and the process-wide override zone.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <thread>
#include <vector>

#include "vm/builtins/DateMath.h"
#include "vm/builtins/TimeZoneData.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

using testing::ZoneScope;

double local(double y, double m, double d = 1, double h = 0, double mi = 0, double s = 0, double ms = 0) {
    double c[7] = {y, m, d, h, mi, s, ms};
    return timeFromComponents(c, DateBasis::Local);
}

double utc(double y, double m, double d = 1, double h = 0, double mi = 0, double s = 0, double ms = 0) {
    double c[7] = {y, m, d, h, mi, s, ms};
    return timeFromComponents(c, DateBasis::UTC);
}

TEST(DateMath, ComponentsCarryAndTwoDigitYears) {
    ZoneScope zone("America/New_York");
    EXPECT_EQ(dateFieldValue(local(99, 0), kDateFullYear), 1999);
    EXPECT_EQ(dateFieldValue(local(99, 0), kDateMonth), 0);
    // Negative years get 1900 added too (node leaves them alone).
    EXPECT_EQ(dateFieldValue(local(-1, 0), kDateFullYear), 1899);
    EXPECT_EQ(dateFieldValue(local(2000, 12), kDateFullYear), 2001);
    EXPECT_EQ(dateFieldValue(local(2000, 12), kDateMonth), 0);
    // Not clipped: a year far outside the range still gives a number.
    double far = utc(1e9, 0);
    EXPECT_TRUE(std::isfinite(far));
    EXPECT_GT(far, kMaxTimeValue);
    EXPECT_TRUE(std::isnan(utc(NAN, 0)));
    EXPECT_TRUE(std::isnan(utc(2000, INFINITY)));
}

TEST(DateMath, SetterEdgeCases) {
    ZoneScope zone("America/New_York");
    double t = utc(2021, 4, 10, 12);
    double hours25[] = {25};
    double next = applyDateSetter(t, -kSetHours, hours25, 1);
    EXPECT_EQ(dateFieldValue(next, kDateUTCDate), 11);
    EXPECT_EQ(dateFieldValue(next, kDateUTCHours), 1);
    // February 31 of a common year is March 3.
    double feb31[] = {1, 31};
    double march = applyDateSetter(local(2021, 0, 15, 10), kSetMonth, feb31, 2);
    EXPECT_EQ(dateFieldValue(march, kDateMonth), 2);
    EXPECT_EQ(dateFieldValue(march, kDateDate), 3);
    EXPECT_EQ(dateFieldValue(march, kDateHours), 10);
    // An invalid date takes a full year as January 1 00:00 local time...
    double y2000[] = {2000};
    EXPECT_EQ(applyDateSetter(NAN, kSetFullYear, y2000, 1), local(2000, 0));
    EXPECT_EQ(applyDateSetter(NAN, -kSetFullYear, y2000, 1), utc(2000, 0));
    // ...and stays invalid for every other field.
    double one[] = {1};
    EXPECT_TRUE(std::isnan(applyDateSetter(NAN, kSetHours, one, 1)));
    EXPECT_TRUE(std::isnan(applyDateSetter(NAN, kSetMonth, one, 1)));
    // A NaN argument makes the date invalid; later arguments do not matter.
    double nanFirst[] = {NAN, 5};
    EXPECT_TRUE(std::isnan(applyDateSetter(t, kSetMinutes, nanFirst, 2)));
    // Surplus arguments past the milliseconds are ignored.
    double many[] = {1, 2, 3, 4, 5};
    double set = applyDateSetter(t, -kSetSeconds, many, 5);
    EXPECT_EQ(dateFieldValue(set, kDateUTCSeconds), 1);
    EXPECT_EQ(dateFieldValue(set, kDateUTCMilliseconds), 2);
    // Results beyond the range are clipped to NaN.
    double bigYear[] = {300000};
    EXPECT_TRUE(std::isnan(applyDateSetter(t, kSetFullYear, bigYear, 1)));
}

TEST(DateMath, TimeClip) {
    EXPECT_TRUE(std::isnan(timeClip(8.64e15 + 1)));
    EXPECT_EQ(timeClip(8.64e15), 8.64e15);
    EXPECT_EQ(timeClip(-8.64e15), -8.64e15);
    double zero = timeClip(-0.0);
    EXPECT_EQ(zero, 0);
    EXPECT_FALSE(std::signbit(zero));
    EXPECT_EQ(timeClip(1.9), 1);
    EXPECT_EQ(timeClip(-1.9), -1);
    EXPECT_TRUE(std::isnan(timeClip(INFINITY)));
}

TEST(DateMath, ValuesBeyondTheRangeHaveNoFields) {
    ZoneScope zone("Australia/Lord_Howe");
    const double far[] = {8.64e15 + 1, -8.64e15 - 1, 1e17, -1e17, 1e300, -1e300, DBL_MAX, -DBL_MAX, INFINITY, NAN};
    for (double t : far) {
        for (int code = 0; code < kDateTime; ++code)
            EXPECT_TRUE(std::isnan(dateFieldValue(t, code))) << t << " code " << code;
        double args[] = {1, 2, 3};
        // An invalid date takes a full year (tested above); no other field.
        for (int code = std::isnan(t) ? 2 : 1; code <= 7; ++code) {
            EXPECT_TRUE(std::isnan(applyDateSetter(t, code, args, 3))) << t << " code " << code;
            EXPECT_TRUE(std::isnan(applyDateSetter(t, -code, args, 3))) << t << " code " << code;
        }
    }
    // The year search ends for any finite value and brackets it.
    const double years[] = {1e300, -1e300, DBL_MAX, 1e20, -1e20, 8.64e15, -8.64e15};
    for (double t : years) {
        double y = yearFromTime(t);
        EXPECT_TRUE(std::isfinite(y)) << t;
        if (std::fabs(t) < 1e18) {
            EXPECT_LE(dayFromYear(y) * kMsPerDay, t);
            EXPECT_GT(dayFromYear(y + 1) * kMsPerDay, t);
        }
    }
    EXPECT_EQ(yearFromTime(8.64e15), 275760);
    EXPECT_EQ(yearFromTime(-8.64e15), -271821);
}

// Local readings around the changes of daylight saving, with node's answers
// (TZ=... node -e "new Date(y, m, d, h, mi).getTime()").
TEST(DateMath, DaylightSavingChanges) {
    struct Case {
        const char* zone;
        double y, m, d, h, mi;
        double node;
        double ours;  // where the readings differ
    };
    const Case cases[] = {
        // Skipped hours read as standard time, like node.
        {"America/New_York", 2021, 2, 14, 2, 30, 1615707000000, 1615707000000},
        {"Australia/Lord_Howe", 2021, 9, 3, 2, 15, 1633189500000, 1633189500000},
        // The half hour after the skip in a zone whose saving is 30 minutes.
        {"Australia/Lord_Howe", 2021, 9, 3, 2, 45, 1633189500000, 1633189500000},
        // A repeated reading is taken as standard time, node takes it as the
        // earlier daylight-saving time: the readings differ by the saving.
        {"America/New_York", 2021, 10, 7, 1, 30, 1636263000000, 1636263000000 + 3600000},
        {"Australia/Lord_Howe", 2021, 3, 4, 1, 45, 1617461100000, 1617461100000 + 1800000},
        // Unambiguous readings on the day of the change.
        {"Australia/Lord_Howe", 2021, 3, 4, 2, 15, 1617464700000, 1617464700000},
        {"America/New_York", 2021, 10, 7, 3, 0, 1636272000000, 1636272000000},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        EXPECT_EQ(local(c.y, c.m, c.d, c.h, c.mi), c.ours) << c.zone << " " << c.h << ":" << c.mi;
    }
    ZoneScope zone("Australia/Lord_Howe");
    // Half an hour of saving: 10:30 east in winter, 11 in summer.
    EXPECT_EQ(dateFieldValue(utc(2021, 6, 1), kDateTimezoneOffset), -630);
    EXPECT_EQ(dateFieldValue(utc(2021, 0, 1), kDateTimezoneOffset), -660);
}

// Reading the same time value again after $TZ changed answers in the new
// zone (the last reading is kept only for the zone it was made in).
TEST(DateMath, LocalTimeFollowsAChangedZoneVariable) {
    double t = utc(2021, 0, 1, 12);
    ZoneScope berlin("Europe/Berlin");
    EXPECT_EQ(localTime(t) - t, 3600000);
    {
        ZoneScope lordHowe("Australia/Lord_Howe");
        EXPECT_EQ(localTime(t) - t, 39600000);
        EXPECT_EQ(dateFieldValue(t, kDateHours), 23);
    }
    EXPECT_EQ(localTime(t) - t, 3600000);
    EXPECT_EQ(dateFieldValue(t, kDateHours), 13);
}

TEST(DateMath, OverrideZoneReplacesTheLocalZone) {
    ZoneScope zone("UTC");
    auto lordHowe = TimeZoneData::forName("Australia/Lord_Howe");
    ASSERT_TRUE(lordHowe);
    double winter = utc(2021, 6, 1), summer = utc(2021, 0, 1);
    EXPECT_EQ(dateFieldValue(summer, kDateTimezoneOffset), 0);
    setLocalZoneOverride(lordHowe);
    EXPECT_EQ(dateFieldValue(summer, kDateTimezoneOffset), -660);
    EXPECT_EQ(dateFieldValue(winter, kDateTimezoneOffset), -630);
    EXPECT_EQ(dateFieldValue(winter, kDateHours), 10);
    EXPECT_EQ(dateFieldValue(winter, kDateMinutes), 30);
    EXPECT_EQ(local(2021, 6, 1, 10, 30), winter);
    // The zone's own history, not today's standard offset: 10 hours east
    // in 1975.
    EXPECT_EQ(dateFieldValue(utc(1975, 6, 1), kDateTimezoneOffset), -600);
    setLocalZoneOverride(nullptr);
    EXPECT_EQ(dateFieldValue(summer, kDateTimezoneOffset), 0);
}

TEST(DateMath, OverrideZoneSwappedWhileOtherThreadsRead) {
    ZoneScope zone("UTC");
    auto a = TimeZoneData::forName("Australia/Lord_Howe");
    auto b = TimeZoneData::forName("America/New_York");
    ASSERT_TRUE(a && b);
    double t = utc(2021, 6, 1);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 3; ++i)
        readers.emplace_back([&] {
            while (!stop.load()) {
                double offset = dateFieldValue(t, kDateTimezoneOffset);
                if (offset != 0 && offset != -630 && offset != 240)
                    bad.fetch_add(1);
            }
        });
    // Each installed zone is a fresh copy, so the one replaced is freed
    // while readers may still hold it.
    for (int i = 0; i < 2000; ++i) {
        const char* name = i % 3 == 0 ? "Australia/Lord_Howe" : "America/New_York";
        setLocalZoneOverride(i % 5 == 4 ? nullptr : TimeZoneData::forName(name));
    }
    stop.store(true);
    for (auto& r : readers)
        r.join();
    EXPECT_EQ(bad.load(), 0);
}

}  // namespace
}  // namespace tuvo
