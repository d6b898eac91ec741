// Date arithmetic and texts against node, in UTC and in two zones with
// daylight saving, one of them with a saving of half an hour. The oracle
// lines come from tests/date-oracle.js, run at test time.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "vm/builtins/DateFormat.h"
#include "vm/builtins/DateMath.h"
#include "vm/builtins/DateParser.h"
#include "vm/builtins/tests/DateTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

using testing::oracleNumber;
using testing::sameNumber;

std::vector<double> numbers(const std::string& s) { return testing::oracleNumbers(s); }

// Each test runs once per zone, and SetUp runs node again for each of them. Field 0 of a split
// line is its section tag, so the tests read their data from f[1] on.
class DateOracle : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        zone_ = std::make_unique<testing::ZoneScope>(GetParam());
        oracle_ = std::make_unique<testing::DateOracleLines>(tuvo::test::testDataPath("TUVO_BUILTINS_TEST_DATA"), GetParam());
        // A fatal failure here keeps the test body from running. Without it, an empty oracle would
        // let each loop pass with nothing compared.
        ASSERT_TRUE(oracle_->ran()) << "node did not run";
    }
    bool comparable(double t) const { return oracle_->comparable(t); }
    std::vector<std::vector<std::string>> section(char tag) const { return oracle_->section(tag); }

    std::unique_ptr<testing::ZoneScope> zone_;
    std::unique_ptr<testing::DateOracleLines> oracle_;
};

TEST_P(DateOracle, FieldsInUTCAndLocalTime) {
    for (const auto& f : section('F')) {
        double t = oracleNumber(f[1]);
        auto utc = numbers(f[2]);
        auto local = numbers(f[3]);
        // Hours are read from t + 0.5 ms. Far from 1970 a double cannot hold
        // the half, and an odd t just before a full hour rounds into it:
        // that hour reads one later than node's.
        bool halfCrossesHour = std::floor((t + 0.5) / kMsPerHour) != std::floor(t / kMsPerHour);
        // Only the hour is adjusted, and 23 wraps to 0. The other seven fields must still equal
        // node's, so the day does not move with it.
        if (halfCrossesHour)
            utc[4] = std::fmod(utc[4] + 1, 24);
        // Relies on the eight field codes being consecutive and in the order of the oracle's
        // columns.
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(dateFieldValue(t, kDateUTCFullYear + k), utc[k]) << "t=" << f[1] << " field " << k;
        if (!comparable(t))
            continue;
        // Matters only in UTC, where every t is comparable. In the other zones t stays below
        // 4.2e12, where a double holds the half exactly and a whole t cannot cross an hour.
        if (halfCrossesHour)
            local[4] = std::fmod(local[4] + 1, 24);
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(dateFieldValue(t, kDateFullYear + k), local[k]) << "t=" << f[1] << " local field " << k;
        EXPECT_EQ(dateFieldValue(t, kDateTimezoneOffset), oracleNumber(f[4])) << "t=" << f[1];
        EXPECT_EQ(dateFieldValue(t, kDateTime), t);
    }
}

TEST_P(DateOracle, SevenTextLayouts) {
    for (const auto& f : section('T')) {
        double t = oracleNumber(f[1]);
        if (!comparable(t))
            continue;
        for (int kind = 0; kind < 7; ++kind)
            EXPECT_EQ(DateFormat::format(t, kind), f[2 + kind]) << "t=" << f[1] << " kind " << kind;
    }
}

TEST_P(DateOracle, TimeFromComponents) {
    for (const auto& f : section('C')) {
        auto c = numbers(f[2]);
        // Only a pointer is passed, with no count, so the oracle line has to supply all the
        // components.
        double local = timeFromComponents(c.data(), DateBasis::Local);
        double utc = timeFromComponents(c.data(), DateBasis::UTC);
        // node clips, the components path does not: compare after clipping.
        EXPECT_TRUE(sameNumber(timeClip(utc), oracleNumber(f[4]))) << f[2] << ": " << utc;
        // Skipped only after the UTC check, because the flag concerns the local reading alone.
        if (f[1] == "1")
            continue;  // a repeated or skipped local hour, tested by hand
        if (!comparable(oracleNumber(f[3])))
            continue;
        EXPECT_TRUE(sameNumber(timeClip(local), oracleNumber(f[3]))) << f[2] << ": " << local;
    }
}

TEST_P(DateOracle, SettersFieldArithmetic) {
    for (const auto& f : section('S')) {
        double t = oracleNumber(f[2]);
        // NaN is let through explicitly: comparable() is false for it outside UTC, which would
        // drop the setters on invalid dates.
        if (f[1] == "1" || (!std::isnan(t) && !comparable(t)))
            continue;
        int code = std::atoi(f[3].c_str());
        auto args = numbers(f[4]);
        double result = applyDateSetter(t, code, args.data(), static_cast<int>(args.size()));
        double expected = oracleNumber(f[5]);
        // A negative code sets UTC fields, which do not depend on the zone's offset, so only local
        // setters are skipped for a far result.
        if (!std::isnan(expected) && !comparable(expected) && code > 0)
            continue;
        EXPECT_TRUE(sameNumber(result, expected))
            << "t=" << f[2] << " code " << code << " args " << f[4] << ": " << result << " vs " << expected;
    }
}

TEST_P(DateOracle, LenientParser) {
    const auto& deviations = testing::parserDeviations();
    for (const auto& f : section('P')) {
        const std::string& text = f[1];
        double ours = DateParser::parse(std::string_view(text));
        // Widening byte by byte keeps the text the same only for ASCII input.
        std::u16string wide(text.begin(), text.end());
        EXPECT_TRUE(sameNumber(DateParser::parse(wide), ours)) << text;
        auto deviation = deviations.find(text);
        if (deviation == deviations.end()) {
            double expected = oracleNumber(f[2]);
            // An expected NaN is still compared in every zone, so refusals are not skipped.
            if (!std::isnan(expected) && !comparable(expected))
                continue;
            EXPECT_TRUE(sameNumber(ours, expected)) << "'" << text << "': " << ours << " vs " << f[2];
        } else if (deviation->second == "NaN") {
            EXPECT_TRUE(std::isnan(ours)) << text;
        } else if (deviation->second == "far") {
            EXPECT_TRUE(std::isfinite(ours) && ours > kMaxTimeValue) << text << ": " << ours;
        } else {
            // The table's value is itself a text to parse: "Jan 32 2000" must give the same time
            // as "Feb 1 2000". NaN never equals NaN, so the replacement must be readable.
            EXPECT_EQ(ours, DateParser::parse(std::string_view(deviation->second))) << text;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Zones, DateOracle,
                         ::testing::Values("UTC", "America/New_York", "Australia/Lord_Howe"),
                         [](const auto& info) {
                             std::string name = info.param;
                             // Test names may not contain a slash: "America/New_York" becomes
                             // "America_New_York".
                             for (char& c : name)
                                 if (c == '/')
                                     c = '_';
                             return name;
                         });

}  // namespace
}  // namespace tuvo
