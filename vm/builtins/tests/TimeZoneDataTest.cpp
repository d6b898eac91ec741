// Zone offsets against zdump (the C library's reading of the same zone
// files), zone names against the database's own list, and malformed input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <set>

#include "vm/builtins/TickClock.h"
#include "vm/builtins/TimeZoneData.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

// Checks zone lookup by name, by raw zone file and by POSIX rule against independent sources:
// zdump's readings, the installed database's own listing and known offsets. Times go in as
// milliseconds since 1970 and offsets come out as milliseconds east of UTC, which is why zdump's
// seconds are scaled. A zone that cannot be built comes back as a null pointer, so lookups are
// tested for truth before they are used.
TEST(TimeZoneData, OffsetsMatchZdump) {
    const char* zones[] = {"Australia/Lord_Howe", "America/New_York", "Europe/Berlin", "Asia/Kolkata",
                           "Pacific/Chatham",     "America/St_Johns", "Antarctica/Troll", "Africa/Casablanca",
                           "America/Sao_Paulo",   "UTC"};
    for (const char* name : zones) {
        auto zone = TimeZoneData::forName(name);
        ASSERT_TRUE(zone) << name;
        EXPECT_EQ(zone->name(), name);
        // Past the last transition stored in the file the zone's rule takes
        // over; 2060 is well past it.
        int checked = 0;
        for (const auto& r : testing::zdumpReadings(name, 1900, 2060)) {
            EXPECT_EQ(zone->offsetAt(r.time), r.offsetSeconds * 1000) << name << " " << r.time;
            EXPECT_EQ(zone->isDaylightSavingAt(r.time), r.dst) << name << " " << r.time;
            ++checked;
        }
        // An empty list of readings would pass the loop unnoticed. UTC and Kolkata have too few
        // transitions to reach this minimum.
        if (std::string(name) != "UTC" && std::string(name) != "Asia/Kolkata") {
            EXPECT_GT(checked, 20) << name;
        }
    }
}

TEST(TimeZoneData, SampledOffsets) {
    // Holding the wall clock at one instant keeps the expected values below independent of the day
    // the test runs.
    static const ClockSources pinned = {[] { return uint64_t(1); }, [] { return uint64_t(1000000000); },
                                        [] { return 1610668800000.0; }};  // 2021-01-15
    TickClock::setSources(&pinned);
    struct Case {
        const char* name;
        bool dst;
        int32_t raw;
        int32_t saving;
    };
    // The last column is the whole offset during daylight saving, not the amount added: Lord Howe
    // goes from 37800000 (10:30) to 39600000 (11:00), a shift of half an hour. It is 0 for a zone
    // without daylight saving.
    const Case cases[] = {
        {"Europe/Berlin", true, 3600000, 7200000},
        {"Australia/Lord_Howe", true, 37800000, 39600000},
        {"America/New_York", true, -18000000, -14400000},
        {"Asia/Kolkata", false, 19800000, 0},
    };
    for (const Case& c : cases) {
        auto zone = TimeZoneData::forName(c.name);
        ASSERT_TRUE(zone);
        EXPECT_EQ(zone->usesDaylightSaving(), c.dst) << c.name;
        EXPECT_EQ(zone->rawOffset(), c.raw) << c.name;
        EXPECT_EQ(zone->daylightSavingOffset(), c.saving) << c.name;
    }
    TickClock::setSources(nullptr);
}

TEST(TimeZoneData, NamesAreTheDatabasesSorted) {
    auto names = TimeZoneData::knownNames();
    ASSERT_GT(names.size(), 300u);
    auto lower = [](std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (size_t i = 1; i < names.size(); ++i)
        EXPECT_LE(lower(names[i - 1]), lower(names[i])) << names[i - 1] << " / " << names[i];
    std::set<std::string> ours(names.begin(), names.end());
    for (const auto& n : names) {
        EXPECT_NE(n.rfind("posix/", 0), 0u) << n;
        EXPECT_NE(n.rfind("right/", 0), 0u) << n;
        EXPECT_NE(n, "localtime");
    }
    // Every zone and link the database's source lists, where its file is
    // installed.
    std::ifstream source(TimeZoneData::databaseFolder() + "/tzdata.zi");
    std::string line;
    int listed = 0;
    while (std::getline(source, line)) {
        // A zone line carries its name in the second field, while a link line has the target
        // second and the link's own name third: "L America/New_York US/Eastern" yields US/Eastern.
        auto parts = testing::splitText(line, ' ');
        std::string name;
        if (parts.size() >= 2 && parts[0] == "Z")
            name = parts[1];
        else if (parts.size() >= 3 && parts[0] == "L")
            name = parts[2];
        else
            continue;
        if (!std::ifstream(TimeZoneData::databaseFolder() + "/" + name))
            continue;
        EXPECT_TRUE(ours.count(name)) << name;
        ++listed;
    }
    // Without tzdata.zi the loop ends at once and nothing is compared; this count turns that into
    // a failure.
    EXPECT_GT(listed, 300);
}

TEST(TimeZoneData, NamesFromScriptStayInsideTheDatabase) {
    // Several of these would open a real file if simply appended to the folder, such as
    // "America//New_York" and "./UTC", so the spelling itself must be refused. The .tab entries
    // name tables in the database folder that are not zones.
    const char* refused[] = {"",           "../../etc/passwd", "/etc/localtime", "America/../../etc/passwd",
                             "America//New_York", "America/", "./UTC", "No/Such_Zone", "America/New York",
                             "iso3166.tab", "zone.tab"};
    for (const char* name : refused)
        EXPECT_FALSE(TimeZoneData::forName(name)) << name;
    EXPECT_TRUE(TimeZoneData::forName("America/New_York"));
    EXPECT_TRUE(TimeZoneData::forName("Etc/GMT+5"));
}

TEST(TimeZoneData, MalformedZoneFilesAreRefused) {
    std::ifstream in(TimeZoneData::databaseFolder() + "/Australia/Lord_Howe", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(bytes.size(), 100u);
    ASSERT_TRUE(TimeZoneData::fromZoneFile("x", bytes.data(), bytes.size()));
    // Every cut before the footer's end is refused or yields a usable zone,
    // never a read past the end.
    for (size_t cut = 0; cut + 1 < bytes.size(); ++cut) {
        // The copy holds exactly the cut bytes, so a read past its end leaves the vector instead
        // of landing unnoticed in the rest of the file.
        std::vector<uint8_t> part(bytes.begin(), bytes.begin() + static_cast<long>(cut));
        auto zone = TimeZoneData::fromZoneFile("x", part.data(), part.size());
        if (zone)
            zone->offsetAt(1e12);
    }
    // Counts that claim more than the file holds.
    auto big = bytes;
    // Counts are stored big-endian, so this is the highest byte and the claim becomes at least
    // 0x7f000000 transitions.
    big[32] = 0x7f;  // the first header's transition count
    EXPECT_FALSE(TimeZoneData::fromZoneFile("x", big.data(), big.size()));
    auto badMagic = bytes;
    badMagic[0] = 'X';
    EXPECT_FALSE(TimeZoneData::fromZoneFile("x", badMagic.data(), badMagic.size()));
}

TEST(TimeZoneData, PosixRulesAndTheSystemZone) {
    // POSIX offsets count westwards, so -10:30 means 10:30 ahead of UTC. Daylight saving runs from
    // the first Sunday of October to the first Sunday of April, across the new year.
    auto rule = TimeZoneData::fromRule("Lord Howe rule", "<+1030>-10:30<+11>-11,M10.1.0,M4.1.0");
    auto file = TimeZoneData::forName("Australia/Lord_Howe");
    ASSERT_TRUE(rule && file);
    // Covers 2021 in steps of 7 hours, which shares no factor with 24, so the samples drift
    // through every hour of the day.
    for (double t = 1609459200000; t < 1640995200000; t += 3600000 * 7)
        EXPECT_EQ(rule->offsetAt(t), file->offsetAt(t)) << t;
    // In turn: an unclosed "<" name, a name shorter than three letters, a thirteenth month, and a
    // Julian day beyond 365.
    EXPECT_FALSE(TimeZoneData::fromRule("x", "<+10"));
    EXPECT_FALSE(TimeZoneData::fromRule("x", "AB5"));
    EXPECT_FALSE(TimeZoneData::fromRule("x", "EST5EDT,M13.1.0,M1.1.0"));
    EXPECT_FALSE(TimeZoneData::fromRule("x", "EST5EDT,J400,J1"));
    {
        testing::ZoneScope zone("Australia/Lord_Howe");
        auto system = TimeZoneData::systemZone();
        ASSERT_TRUE(system);
        EXPECT_EQ(system->name(), "Australia/Lord_Howe");
    }
    {
        // This is a rule, not a zone name. XDT gives no offset of its own, so it is one hour ahead
        // of XST: -5 hours in January, -4 in July.
        testing::ZoneScope zone("XST5XDT,M3.2.0,M11.1.0");
        auto system = TimeZoneData::systemZone();
        ASSERT_TRUE(system);
        EXPECT_EQ(system->offsetAt(1625140800000), -4 * 3600000);  // 2021-07-01
        EXPECT_EQ(system->offsetAt(1609459200000), -5 * 3600000);  // 2021-01-01
    }
}

}  // namespace
}  // namespace tuvo
