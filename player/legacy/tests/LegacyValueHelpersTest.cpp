// The legacy natives' small helpers: radix parsing against node's parseInt,
// number-text tests, trimming, clip-event bits, blend-mode names.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "player/legacy/LegacyValueHelpers.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/tests/LegacyTestSupport.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo {
namespace {

using testing::LegacyPlayer;

// Texts whose only leading white space is tab, line feed, carriage return
// and blank, and with no "0x" prefix: there node's parseInt reads them as
// the legacy parser does.
TEST(LegacyRadixParsing, AgreesWithNodeParseInt) {
    // Radix 1 and 37 lie just outside the 2 to 36 that parseInt takes, so node prints NaN for
    // them, as it does for texts without a digit such as "-" and "z12" in base 10.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so that case also compares the
    // rounding.
    struct Case {
        const char* text;
        int32_t radix;
    } cases[] = {
        {"ff", 16},    {"FF", 16},      {"12z", 10},     {"z12", 10},       {"  -101", 2},  {"\t\n\r 77", 8},
        {"78", 8},     {"", 10},        {"-", 10},       {"+42", 10},       {"zz", 36},     {"ZZ top", 36},
        {"123", 1},    {"123", 37},     {"9007199254740993", 10},           {"1e5", 10},    {"  ", 16},
        {"-0", 10},    {"10", 2},       {"abc", 11},     {".5", 10},
    };
    // The texts travel as character codes, so no quoting can change them.
    std::string script = "for (const [t, r] of [";
    for (const Case& c : cases) {
        // For {"10", 2} the pieces join to "[[49,48,],2],". JavaScript ignores the trailing comma
        // inside the array, and the empty text becomes "[]", from which String.fromCharCode makes
        // "" again.
        script += "[[";
        for (const char* p = c.text; *p; ++p) {
            char b[8];
            std::snprintf(b, sizeof b, "%d,", *p);
            script += b;
        }
        script += "]," + std::to_string(c.radix) + "],";
    }
    script += "]) console.log(parseInt(String.fromCharCode(...t), r));";
    // The shell passes the script on whole because it sits in single quotes and contains none
    // itself.
    std::vector<std::string> want = testing::commandLines("node -e '" + script + "'");
    // One line is printed per case. Stopping here on a different count keeps want[i] below within
    // bounds, for example when node fails to run.
    ASSERT_EQ(want.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        double got = parseIntegerInRadix(cases[i].text, cases[i].radix);
        double expect = testing::oracleNumber(want[i]);
        // NaN never equals itself, so it needs its own branch. The plain comparison treats -0 and
        // 0 as equal, so the "-0" case checks the value but not its sign.
        if (std::isnan(expect))
            EXPECT_TRUE(std::isnan(got)) << cases[i].text << " " << cases[i].radix;
        else
            EXPECT_EQ(got, expect) << cases[i].text << " " << cases[i].radix;
    }
}

// A sign may come before the prefix but a blank may not, and "+0x" counts as hex without any
// digit. Octal needs a leading 0 and digits up to 7, so "078" fails on its 8 and "7" on its
// missing 0.
TEST(LegacyNumberTexts, HexAndOctal) {
    struct Case {
        const char* text;
        bool hex;
        bool octal;
    } cases[] = {
        {"0x1A", true, false}, {"-0X1a", true, false}, {" 0x1A", false, false}, {"+0x", true, false},
        {"0777", false, true}, {"0", false, true},     {"078", false, false},   {"-017", false, true},
        {"", false, false},    {"x1", false, false},   {"00", false, true},     {"7", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isHexNumberString(c.text), c.hex) << c.text;
        EXPECT_EQ(isOctalNumberString(c.text), c.octal) << c.text;
    }
    EXPECT_FALSE(isHexNumberString(nullptr));
    EXPECT_FALSE(isOctalNumberString(nullptr));
}

TEST(LegacyNumberTexts, TrimTrailingWhitespace) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {{"abc \t\r\n", "abc"}, {" a b ", " a b"}, {"\n\n", ""}, {"", ""}, {"x\v", "x\v"}};
    for (const Case& c : cases) {
        // Trimming writes into the text itself, so it gets a writable copy and not the literal.
        // The comparison reads up to the terminator, since the string's own size does not follow
        // the cut.
        std::string buffer = c.in;
        trimTrailingWhitespace(buffer.data());
        EXPECT_STREQ(buffer.c_str(), c.out) << c.in;
    }
}

TEST(LegacyClipEvents, IndexesAndOnceOnlyEvents) {
    // The index is the position of the single set bit, from 0 to 21. No bit, a higher bit or two
    // bits together give -1.
    EXPECT_EQ(clipEventIndex(kClipEventLoad), 0);
    EXPECT_EQ(clipEventIndex(kClipEventConstruct), 18);
    EXPECT_EQ(clipEventIndex(1u << 21), 21);
    EXPECT_EQ(clipEventIndex(1u << 22), -1);
    EXPECT_EQ(clipEventIndex(0), -1);
    EXPECT_EQ(clipEventIndex(kClipEventLoad | kClipEventUnload), -1);

    uint32_t mask = 0;
    // Event 0, which has no bit, counts as delivered even with an empty mask.
    EXPECT_TRUE(ClipEventMask::alreadyDelivered(mask, 0));
    EXPECT_FALSE(ClipEventMask::alreadyDelivered(mask, kClipEventLoad));
    ClipEventMask::record(&mask, kClipEventLoad);
    EXPECT_TRUE(ClipEventMask::alreadyDelivered(mask, kClipEventLoad));
    EXPECT_FALSE(ClipEventMask::alreadyDelivered(mask, kClipEventData));
    // Input events are never held back.
    ClipEventMask::record(&mask, kClipEventMouseDown);
    EXPECT_FALSE(ClipEventMask::alreadyDelivered(mask, kClipEventMouseDown));
}

class LegacyBlendModes : public LegacyPlayer {};

TEST_F(LegacyBlendModes, NamesAndValues) {
    EXPECT_STREQ(blendModeName(0), "opaque");
    EXPECT_STREQ(blendModeName(14), "hardlight");
    EXPECT_EQ(blendModeName(15), nullptr);
    EXPECT_EQ(blendModeName(-1), nullptr);
    inPlayer([&] {
        // Numbers are cut to whole ones (3.9 gives 3) and must lie in 1 to 15. So 0 is refused
        // although it has a name, and 15 is accepted although it has none. Names match by exact
        // case, and undefined means 1, the same as "normal".
        struct Case {
            Raz1Value value;
            bool ok;
            int index;
        } cases[] = {
            {Raz1Value::undefined(), true, 1},
            {player->raz1()->newNumber(3.9), true, 3},
            {player->raz1()->newNumber(15), true, 15},
            {player->raz1()->newNumber(0), false, 0},
            {player->raz1()->newNumber(16), false, 0},
            {player->raz1()->newString("hardlight"), true, 14},
            {player->raz1()->newString("normal"), true, 1},
            {player->raz1()->newString("Normal"), false, 0},
            {Raz1Value::null(), false, 0},
            {Raz1Value::fromBool(true), false, 0},
        };
        for (const Case& c : cases) {
            // 99 is no expected index, so a call that succeeds without storing one is noticed.
            // After a refusal the index is not looked at.
            uint8_t index = 99;
            EXPECT_EQ(blendModeOfValue(player, c.value, &index), c.ok);
            if (c.ok) {
                EXPECT_EQ(index, c.index);
            }
        }
    });
}

}  // namespace
}  // namespace tuvo
