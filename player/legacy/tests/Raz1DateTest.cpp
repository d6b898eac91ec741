// The legacy Date against python's zoneinfo with the zone pinned: the
// calendar fields, the offset and the string form of a table of times, and
// the setters' rules for old and new content.
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "player/legacy/Raz1Date.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// The python oracle: for each time (ms since 1970 UTC) in the zone, one line
// "string|year|month|date|day|hours|minutes|seconds|ms|offsetMinutes".
const char* const kZoneOracle =
    "import sys, datetime, zoneinfo\n"
    "zone = zoneinfo.ZoneInfo(sys.argv[1])\n"
    "epoch = datetime.datetime(1970, 1, 1, tzinfo=datetime.timezone.utc)\n"
    "days = ['Sun','Mon','Tue','Wed','Thu','Fri','Sat']\n"
    "months = ['Jan','Feb','Mar','Apr','May','Jun','Jul','Aug','Sep','Oct','Nov','Dec']\n"
    "for a in sys.argv[2:]:\n"
    "    d = (epoch + datetime.timedelta(milliseconds=int(a))).astimezone(zone)\n"
    "    off = int(d.utcoffset().total_seconds() // 60)\n"
    "    wd = d.isoweekday() % 7\n"
    "    s = '%s %s %d %02d:%02d:%02d GMT%s%02d%02d %d' % (days[wd], months[d.month-1], d.day, d.hour, d.minute,\n"
    "        d.second, '-' if off < 0 else '+', abs(off) // 60, abs(off) % 60, d.year)\n"
    "    print('|'.join(str(x) for x in [s, d.year, d.month - 1, d.day, wd, d.hour, d.minute, d.second,\n"
    "        d.microsecond // 1000, -off]))\n";

class LegacyDates : public LegacyPlayer {
protected:
    // Calls a method of class 103 on a receiver.
    Raz1Value call(Raz1Object* self, int32_t method, std::vector<Raz1Value> args = {}, bool construct = false) {
        Raz1NativeCall c{};
        c.player = player;
        c.argc = int32_t(args.size());
        c.args = args.data();
        c.isConstruct = construct;
        c.thisValue = self ? Raz1Value::fromObject(self) : Raz1Value::undefined();
        c.methodNumber = uintptr_t(method);
        raz1DispatchDate(c);
        return c.result;
    }
    Raz1Object* date(std::vector<Raz1Value> args) {
        Raz1Object* d = player->raz1()->newObject();
        call(d, kDateConstructor, std::move(args), true);
        return d;
    }
    Raz1Value num(double v) { return player->raz1()->newNumber(v); }
    double number(Raz1Value v) { return v.isUndefined() ? -12345 : player->raz1()->toNumber(v); }
};

TEST_F(LegacyDates, FieldsAndTextMatchZoneinfo) {
    const std::vector<double> times = {
        0, -1, 1015333629000.0, -86400001.0, 1711846799999.0, 1711846800000.0,  // Berlin's 2024 change
        1729990799999.0, 1729990800000.0, 951782400000.0, 4102444800000.0, -3600001.0,
        1710054000000.0, 1730613600000.0, 253402214400000.0, 1234567890123.0,
    };
    std::string args;
    for (double t : times) {
        char b[32];
        std::snprintf(b, sizeof b, " %.0f", t);
        args += b;
    }
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Adelaide", "UTC"}) {
        testing::ZoneScope pin(zone);
        std::vector<std::string> lines =
            testing::commandLines("python3 -c \"$(cat <<'PY'\n" + std::string(kZoneOracle) + "PY\n)\" " + zone + args);
        ASSERT_EQ(lines.size(), times.size()) << zone;
        inPlayer([&] {
            for (size_t i = 0; i < times.size(); ++i) {
                std::vector<std::string> want = testing::splitText(lines[i], '|');
                ASSERT_EQ(want.size(), 10u);
                double t = times[i];
                EXPECT_EQ(legacyDateToString(t).c_str(), want[0]) << zone << " " << t;
                Raz1Object* d = date({num(t)});
                const int32_t getters[] = {kDateGetFullYear, kDateGetMonth,   kDateGetDate,
                                           kDateGetDay,      kDateGetHours,   kDateGetMinutes,
                                           kDateGetSeconds,  kDateGetMilliseconds, kDateGetTimezoneOffset};
                for (int32_t g = 0; g < 9; ++g)
                    EXPECT_EQ(number(call(d, getters[g])), std::stod(want[g + 1])) << zone << " " << t << " getter " << g;
                EXPECT_EQ(text(call(d, kDateToString)), want[0]);
                EXPECT_EQ(number(call(d, kDateGetTime)), t);
            }
        });
    }
}

// Local fields given to the constructor are read in the pinned zone:
// python gives the universal time of the same wall-clock reading.
TEST_F(LegacyDates, ConstructorReadsLocalTime) {
    testing::ZoneScope pin("America/New_York");
    std::vector<std::string> want = testing::commandLines(
        "python3 -c \"import datetime, zoneinfo; z = zoneinfo.ZoneInfo('America/New_York');"
        "print([int(datetime.datetime(*a, tzinfo=z).timestamp() * 1000) for a in "
        "[(2002, 3, 5, 14, 7, 9, 0), (1999, 1, 1), (1899, 1, 1), (2024, 7, 31, 23, 59, 59, 999000)]])\"");
    ASSERT_EQ(want.size(), 1u);
    inPlayer([&] {
        std::vector<Raz1Object*> d = {
            date({num(2002), num(2), num(5), num(14), num(7), num(9)}),
            date({num(99), num(0)}),  // years below 100 are 1900 + year
            date({num(-1), num(0)}),
            date({num(2024), num(6), num(31), num(23), num(59), num(59), num(999)}),
        };
        std::string got = "[";
        for (size_t i = 0; i < d.size(); ++i)
            got += (i ? ", " : "") + std::to_string(int64_t(number(call(d[i], kDateGetTime))));
        EXPECT_EQ(got + "]", want[0]);
        // The year 100 stays 100.
        EXPECT_EQ(number(call(date({num(100), num(0)}), kDateGetFullYear)), 100);
    });
}

TEST_F(LegacyDates, UtcMethodsAndRules) {
    testing::ZoneScope pin("Europe/Berlin");
    inPlayer([&] {
        // Date.UTC: fewer than two arguments give undefined.
        EXPECT_TRUE(call(nullptr, kDateUTC, {num(2000)}).isUndefined());
        EXPECT_EQ(number(call(nullptr, kDateUTC, {num(2000), num(0)})), 946684800000.0);
        // Half a millisecond is added to the hour.
        Raz1Object* d = date({num(3599999.5)});
        EXPECT_EQ(number(call(d, kDateGetHours + kDateUtcOffset)), 1);
        // setMonth(1) on 31 January 2003: 28 February from SWF 7, 3 March before.
        for (auto [version, month, day] : {std::tuple{7, 1, 28}, std::tuple{6, 2, 3}}) {
            player->raz1()->currentVersion = version;
            Raz1Object* jan = date({num(2003), num(0), num(31)});
            call(jan, kDateSetMonth, {num(1)});
            EXPECT_EQ(number(call(jan, kDateGetMonth)), month) << version;
            EXPECT_EQ(number(call(jan, kDateGetDate)), day) << version;
        }
        player->raz1()->currentVersion = 51;
        // A NaN hour makes the date invalid.
        Raz1Object* bad = date({num(0)});
        EXPECT_TRUE(std::isnan(number(call(bad, kDateSetHours, {num(std::nan(""))}))));
        EXPECT_TRUE(std::isnan(number(call(bad, kDateGetHours))));
        EXPECT_EQ(text(call(bad, kDateToString)), "Invalid Date");
        // setters clip; the constructor does not.
        Raz1Object* big = date({num(9e15)});
        EXPECT_EQ(number(call(big, kDateGetTime)), 9e15);
        EXPECT_TRUE(std::isnan(number(call(big, kDateSetTime, {num(8.64e15 + 1)}))));
        // A receiver that is not a Date answers undefined.
        EXPECT_TRUE(call(player->raz1()->newObject(), kDateGetTime).isUndefined());
        // Called as a function: the present time as text.
        EXPECT_EQ(text(call(nullptr, kDateConstructor)), legacyDateToString(clock.wallClockMillis()).c_str());
    });
    EXPECT_EQ(legacyTimeClip(-0.5), 0.0);
    EXPECT_FALSE(std::signbit(legacyTimeClip(-0.5)));
    EXPECT_TRUE(std::isnan(legacyTimeClip(8.64e15 + 1)));
    double out;
    timeClip(&out, std::nan(""));
    uint64_t bits;
    std::memcpy(&bits, &out, sizeof bits);
    EXPECT_EQ(bits, kTimeClipNaNBits);
}

}  // namespace
}  // namespace tuvo
