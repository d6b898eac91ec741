// The text layouts and the lenient parser on hand-made cases: round trips,
// the 12-hour clock, far and invalid values, and numbers too large for any
// field.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "vm/builtins/DateFormat.h"
#include "vm/builtins/DateMath.h"
#include "vm/builtins/DateParser.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

using testing::ZoneScope;

double parse(const char* text) { return DateParser::parse(std::string_view(text)); }

TEST(DateText, OneHourEastOfUTC) {
    ZoneScope zone("Etc/GMT-1");
    EXPECT_EQ(DateFormat::format(0, kDateText), "Thu Jan 1 01:00:00 GMT+0100 1970");
    EXPECT_EQ(DateFormat::format(0, kDateDateText), "Thu Jan 1 1970");
    EXPECT_EQ(DateFormat::format(0, kDateTimeText), "01:00:00 GMT+0100");
    EXPECT_EQ(DateFormat::format(0, kDateLocaleText), "Thu Jan 1 1970 01:00:00 AM");
    EXPECT_EQ(DateFormat::format(0, kDateLocaleDateText), "Thu Jan 1 1970");
    EXPECT_EQ(DateFormat::format(0, kDateLocaleTimeText), "01:00:00 AM");
    EXPECT_EQ(DateFormat::format(0, kDateUTCText), "Thu Jan 1 00:00:00 1970 UTC");
    EXPECT_EQ(DateFormat::format(0, 7), "");
    EXPECT_EQ(DateFormat::format(0, -1), "");
}

TEST(DateText, TwelveHourClock) {
    ZoneScope zone("UTC");
    EXPECT_EQ(DateFormat::format(12 * kMsPerHour, kDateLocaleTimeText), "12:00:00 PM");
    EXPECT_EQ(DateFormat::format(0, kDateLocaleTimeText), "12:00:00 AM");
    EXPECT_EQ(DateFormat::format(13 * kMsPerHour + 5000, kDateLocaleTimeText), "01:00:05 PM");
    EXPECT_EQ(parse("Jan 1 2000 12:30 AM"), parse("Jan 1 2000 00:30"));
    EXPECT_EQ(parse("Jan 1 2000 12:30 PM"), parse("Jan 1 2000 12:30"));
    EXPECT_TRUE(std::isnan(parse("Jan 1 2000 13:00 PM")));
    EXPECT_TRUE(std::isnan(parse("Jan 1 2000 PM")));
    EXPECT_TRUE(std::isnan(parse("Jan 1 2000 10:00 QM")));
}

TEST(DateText, InvalidAndFarValues) {
    ZoneScope zone("Australia/Lord_Howe");
    const double invalid[] = {NAN, INFINITY, -INFINITY, 8.64e15 + 1, -8.64e15 - 1, 1e20, -1e300, 1.7e308};
    for (double t : invalid)
        for (int kind = 0; kind < 7; ++kind)
            EXPECT_EQ(DateFormat::format(t, kind), "Invalid Date") << t << " kind " << kind;
    // The ends of the range print in full; years before 1 with their sign.
    EXPECT_EQ(DateFormat::format(8.64e15, kDateUTCText), "Sat Sep 13 00:00:00 275760 UTC");
    EXPECT_EQ(DateFormat::format(-8.64e15, kDateUTCText), "Tue Apr 20 00:00:00 -271821 UTC");
    double yearMinus1 = makeDate(makeDay(-1, 0, 1), 0);
    EXPECT_EQ(DateFormat::format(yearMinus1, kDateUTCText), "Fri Jan 1 00:00:00 -1 UTC");
    EXPECT_EQ(DateFormat::format(8.64e15, kDateText), "Sat Sep 13 10:30:00 GMT+1030 275760");
}

TEST(DateText, LayoutsReadBack) {
    for (const char* zoneName : {"UTC", "America/New_York", "Australia/Lord_Howe", "Asia/Kolkata"}) {
        ZoneScope zone(zoneName);
        for (double t : {0.0, 951782400000.0, 1617461100000.0, 1633189500000.0, 2000000000000.0, -1e12}) {
            EXPECT_EQ(parse(DateFormat::format(t, kDateText).c_str()), t) << zoneName << " " << t;
            EXPECT_EQ(parse(DateFormat::format(t, kDateUTCText).c_str()), t) << zoneName << " " << t;
            double day = parse(DateFormat::format(t, kDateDateText).c_str());
            EXPECT_EQ(dateFieldValue(day, kDateDate), dateFieldValue(t, kDateDate));
        }
    }
}

TEST(DateText, ParserForms) {
    ZoneScope zone("America/New_York");
    double jan2 = timeFromComponents(std::array<double, 7>{2000, 0, 2, 0, 0, 0, 0}.data(), DateBasis::Local);
    EXPECT_EQ(parse("1/2/2000"), jan2);
    EXPECT_EQ(parse("Sun Jan 2 2000"), jan2);
    EXPECT_EQ(parse("Jan 1 70"), timeFromComponents(std::array<double, 7>{1970, 0, 1}.data(), DateBasis::Local));
    // "GMT" alone leaves local time; "UTC" then an offset reads east of UTC.
    EXPECT_EQ(parse("Jan 2 2000 GMT"), jan2);
    double utcJan2 = timeFromComponents(std::array<double, 7>{2000, 0, 2}.data(), DateBasis::UTC);
    EXPECT_EQ(parse("Jan 2 2000 UTC+0100"), utcJan2 - kMsPerHour);
    EXPECT_EQ(parse("Jan 2 2000 UTC-0530"), utcJan2 + 5.5 * kMsPerHour);
    EXPECT_EQ(parse("Jan 2 2000 UTC+2"), utcJan2 - 2 * kMsPerHour);
    // A second non-zero offset is refused.
    EXPECT_TRUE(std::isnan(parse("Jan 2 2000 +0100 +0200")));
    const char* refused[] = {"",           "jan 1 2000",   "2000-01-01",    "Jan",        "Jan 1",
                             "1/2/3/2000", "Jan 1 2000 x", "Jan 1 2000 Feb1", "January 1 2000",
                             "Jan 1 2000 10:00:00:00",       "Jan 1 2000 1999", "Jan 1 2000 10:00:00abc",
                             "\xe9\xe9\xe9 1 2000"};
    for (const char* text : refused)
        EXPECT_TRUE(std::isnan(parse(text))) << text;
    // UTF-16 text outside Latin-1 is a word that is not in the table.
    EXPECT_TRUE(std::isnan(DateParser::parse(std::u16string(u"Jan 1 2000 \u4e00\u4e00"))));
}

TEST(DateText, HugeNumbersSaturate) {
    ZoneScope zone("UTC");
    // No overflow however long the digits run: the numbers stop at the
    // largest int, which is no valid field but still a number.
    std::string digits(400, '9');
    double year = parse(("Jan 1 " + digits).c_str());
    EXPECT_TRUE(std::isfinite(year));
    EXPECT_GT(year, kMaxTimeValue);
    EXPECT_TRUE(std::isnan(timeClip(year)));
    EXPECT_EQ(parse(("Jan 1 " + digits).c_str()), parse("Jan 1 2147483647"));
    double offset = parse(("Jan 1 2000 +" + digits).c_str());
    EXPECT_TRUE(std::isfinite(offset));
    EXPECT_EQ(offset, parse("Jan 1 2000 +2147483647"));
    // Any number above 69 is a year, so a second one is refused.
    EXPECT_TRUE(std::isnan(parse(("Jan 1 2000 " + digits + ":00").c_str())));
    EXPECT_TRUE(std::isnan(parse(("1/" + digits + "/2000").c_str())));
    EXPECT_EQ(parse(("1/2/" + digits).c_str()), parse("Jan 2 2147483647"));
}

}  // namespace
}  // namespace tuvo
