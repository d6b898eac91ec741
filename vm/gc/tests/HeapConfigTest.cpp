/*
 * Checks how a HeapConfig gets its settings: defaults and two environment variables at
 * construction, then options handed one at a time to HeapConfig::parseOption. That call gives two
 * answers: its return value tells whether the option was recognised, and the flag tells whether
 * its value was malformed. Tests build fresh configs, but the environment belongs to the whole
 * process, so a test that checks a limit's default clears the variable before constructing.
 */
#include "vm/gc/HeapConfig.h"

#include <cfloat>
#include <cstdlib>

#include <gtest/gtest.h>

namespace tuvo {
namespace {

// Sets a variable until the end of the block. The destructor removes it and does not bring back an
// earlier value. Only the name's pointer is kept, so the string must outlive the scope.
struct EnvScope {
    const char* name;
    EnvScope(const char* n, const char* value) : name(n) { setenv(n, value, 1); }
    ~EnvScope() { unsetenv(name); }
};

TEST(HeapConfig, Defaults) {
    unsetenv("KVGC_HEAP_LIMIT");
    unsetenv("KVGC_HEAP_SOFT_LIMIT");
    HeapConfig c;
    EXPECT_EQ(c.initialSize, 512);
    EXPECT_EQ(c.heapLimit, UINT64_MAX);
    EXPECT_EQ(c.heapSoftLimit, 0u);
    EXPECT_EQ(c.useVirtualMemory, 1);
    EXPECT_EQ(c.recommitWhole, 1);
    EXPECT_EQ(c.returnMemory, 0);
    EXPECT_EQ(c.loadFactors[0], 2.5);
    EXPECT_EQ(c.loadThresholds[5], 300);
    // The last threshold is DBL_MAX, so no finite value lies above the table.
    EXPECT_EQ(c.loadThresholds[6], DBL_MAX);
    EXPECT_EQ(c.loadCeiling, 1.15);
    EXPECT_EQ(c.gcWork, 0.25);
}

// The last row brackets the upper bound: 2^52 is accepted as the soft limit, while 2^52 + 1 as the
// hard limit falls back to the default.
TEST(HeapConfig, LimitsFromTheEnvironment) {
    struct Case {
        const char* hard;
        const char* soft;
        uint64_t wantHard;
        uint64_t wantSoft;
    } cases[] = {
        {"4000", "2000", 4000, 2000},
        {" 4000 ", "0", 4000, 0},
        // Malformed values keep the defaults: never 0, never "no limit".
        {"abc", "12x", UINT64_MAX, 0},
        {"0", "-5", UINT64_MAX, 0},
        {"99999999999999999999999", "", UINT64_MAX, 0},
        {"4503599627370497", "4503599627370496", UINT64_MAX, 4503599627370496ull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hard);
        // Both variables must be set before config is constructed, since the constructor reads
        // them.
        EnvScope h("KVGC_HEAP_LIMIT", c.hard);
        EnvScope s("KVGC_HEAP_SOFT_LIMIT", c.soft);
        HeapConfig config;
        EXPECT_EQ(config.heapLimit, c.wantHard);
        EXPECT_EQ(config.heapSoftLimit, c.wantSoft);
    }
}

TEST(HeapConfig, SwitchOptions) {
    unsetenv("KVGC_HEAP_LIMIT");
    HeapConfig c;
    // Starts as true to show that a successful parse clears the flag.
    bool bad = true;
    EXPECT_TRUE(HeapConfig::parseOption(c, "-memstats", &bad, nullptr));
    EXPECT_FALSE(bad);
    EXPECT_EQ(c.gcStats, 1);
    // The shorter option must not switch on what "-memstats-verbose" does, although it is a prefix
    // of it.
    EXPECT_EQ(c.verbose, 0);
    EXPECT_TRUE(HeapConfig::parseOption(c, "-memstats-verbose", &bad, nullptr));
    EXPECT_EQ(c.verbose, 1);
    EXPECT_TRUE(HeapConfig::parseOption(c, "-eagersweep", &bad, nullptr));
    EXPECT_EQ(c.eagerSweep, 1);
    // An unknown option is reported by the return value alone; the flag stays false.
    EXPECT_FALSE(HeapConfig::parseOption(c, "-unknown", &bad, nullptr));
    EXPECT_FALSE(bad);
}

// One call to parseOption: next is the argument that follows, or null at the end of the list, and
// bad is the flag expected back.
struct OptionCase {
    const char* argument;
    const char* next;
    bool bad;
};

TEST(HeapConfig, ValueOptions) {
    // A value may follow "=", a space, or come as the next argument. The rows also probe the
    // bounds: loadCeiling accepts 1 but not 0.9, and gcwork accepts 1 but neither 0 nor 1.01.
    const OptionCase cases[] = {
        {"-memlimit", "1000", false}, {"-memlimit=2000", nullptr, false},
        {"-memlimit 3000", nullptr, false}, {"-memlimit", nullptr, true},
        {"-memlimit=12abc", nullptr, true}, {"-memlimit=0", nullptr, true},
        {"-loadCeiling=0.9", nullptr, true}, {"-loadCeiling=1", nullptr, false},
        {"-loadCeiling=1.5x", nullptr, true}, {"-gcwork=0", nullptr, true},
        {"-gcwork=1", nullptr, false}, {"-gcwork=0.5", nullptr, false},
        {"-gcwork=1.01", nullptr, true}, {"-gcwork", nullptr, true},
    };
    for (const OptionCase& c : cases) {
        SCOPED_TRACE(c.argument);
        HeapConfig config;
        bool bad = false;
        // True even for a malformed value, because the option itself was recognised.
        EXPECT_TRUE(HeapConfig::parseOption(config, c.argument, &bad, c.next));
        EXPECT_EQ(bad, c.bad);
    }
    HeapConfig config;
    bool bad;
    HeapConfig::parseOption(config, "-memlimit=2000", &bad, nullptr);
    EXPECT_EQ(config.heapLimit, 2000u);
    HeapConfig::parseOption(config, "-memlimit=junk", &bad, nullptr);
    EXPECT_EQ(config.heapLimit, 2000u);  // a bad value keeps the previous one
    HeapConfig::parseOption(config, "-gcwork=1", &bad, nullptr);
    EXPECT_EQ(config.gcWork, 1.0);
}

TEST(HeapConfig, LoadTable) {
    {
        HeapConfig c;
        bool bad;
        // The list alternates factor and threshold. The final factor, 2, has no threshold, so its
        // entry gets DBL_MAX.
        ASSERT_TRUE(HeapConfig::parseOption(c, "-load=3,10,2", &bad, nullptr));
        EXPECT_FALSE(bad);
        EXPECT_EQ(c.loadFactors[0], 3);
        EXPECT_EQ(c.loadThresholds[0], 10);
        EXPECT_EQ(c.loadFactors[1], 2);
        EXPECT_EQ(c.loadThresholds[1], DBL_MAX);
        EXPECT_EQ(c.loadFactors[2], 1.75);  // later entries keep their values
        EXPECT_EQ(c.loadThresholds[2], 50);
    }
    {
        HeapConfig c;
        bool bad;
        ASSERT_TRUE(HeapConfig::parseOption(c, "-load", &bad, "4,20,3,40"));
        EXPECT_FALSE(bad);
        EXPECT_EQ(c.loadFactors[1], 3);
        EXPECT_EQ(c.loadThresholds[0], 20);
        // The last pair's own threshold, 40, is replaced by DBL_MAX.
        EXPECT_EQ(c.loadThresholds[1], DBL_MAX);
    }
    const char* bad[] = {
        "-load=1,10,2",                               // a factor of exactly 1
        "-load=3,-1",                                 // a negative threshold
        "-load=3,10,",                                // nothing after the comma
        "-load=3,10,2x",                              // trailing text
        "-load=2,1,2,2,2,3,2,4,2,5,2,6,2,7,2",        // comma after a seventh pair
        "-load=",
    };
    for (const char* arg : bad) {
        SCOPED_TRACE(arg);
        HeapConfig c;
        bool isBad = false;
        EXPECT_TRUE(HeapConfig::parseOption(c, arg, &isBad, nullptr));
        EXPECT_TRUE(isBad);
        // "-load=3,10," begins with a valid pair, yet the first factor is still 2.5, so a list
        // that fails late must leave the table untouched.
        EXPECT_EQ(c.loadFactors[0], 2.5);  // nothing stored
    }
    HeapConfig c;
    bool isBad;
    // Seven pairs are the most accepted. The sixth threshold stays 6, while the seventh, given as
    // 7, becomes DBL_MAX.
    ASSERT_TRUE(HeapConfig::parseOption(c, "-load=2,1,2,2,2,3,2,4,2,5,2,6,2,7", &isBad, nullptr));
    EXPECT_FALSE(isBad);
    EXPECT_EQ(c.loadThresholds[5], 6);
    EXPECT_EQ(c.loadThresholds[6], DBL_MAX);
}

}  // namespace
}  // namespace tuvo
