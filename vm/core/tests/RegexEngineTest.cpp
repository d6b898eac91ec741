/*
 * Checks RegexEngine's compile, match and patternInfo calls and the way it reports failure. The
 * first test replays a data table with one regex case per row: each row is split, unescaped,
 * compiled and matched, and the result is rendered as a string to compare with the expected one.
 * The engine works in UTF-8 byte offsets while the table counts UTF-16 units, so offsets are
 * converted in both directions. The other tests build small patterns by hand and inspect the
 * return code and the RegexMatchState that match fills.
 */
#include "vm/core/RegexEngine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "vm/gc/HeapInstance.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

// Borrows the string's bytes without copying them. A temporary argument lives only to the end of
// the full expression, which covers one compile or match call; a subject read again later needs a
// named string.
RegexText text(const std::string& s) { return RegexText{s.data(), s.size()}; }

// UTF-16 code units in the first `bytes` bytes of UTF-8 text.
size_t utf16Offset(const std::string& s, size_t bytes) {
    size_t units = 0;
    for (size_t i = 0; i < bytes; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        // Continuation bytes add nothing, since the lead byte has already counted the whole
        // character.
        if ((c & 0xC0) == 0x80)
            continue;
        // Characters with a four-byte form lie above U+FFFF and take a surrogate pair. For C3 A9
        // F0 9F 98 80 the result is 1 + 2 = 3 units.
        units += c >= 0xF0 ? 2 : 1;
    }
    return units;
}

// The inverse of utf16Offset: steps over whole characters until the units are used up or the text
// ends. The units must end on a whole character. With C3 A9 62 and 1 unit it returns 2, the offset
// of the "b".
size_t byteOffset(const std::string& s, size_t units) {
    size_t i = 0;
    while (units > 0 && i < s.size()) {
        auto c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
        units -= c >= 0xF0 ? 2 : 1;
        i += n;
    }
    return i;
}

// Renders a match result in the table's notation: start:end in UTF-16 units for each group, group
// 0 first, and "-" for a group that took no part. A result of 4 with only groups 0 and 1 set at
// bytes 1 to 2 of "xa" gives "1:2 1:2 - -".
std::string describe(const std::string& subject, const RegexMatchState& state, int rc) {
    // Must come before the test for negative codes, because "no match" is itself negative and
    // would otherwise print as an error.
    if (rc == kRegexNoMatch)
        return "null";
    if (rc < 0)
        return "error " + std::to_string(rc);
    std::string out;
    for (int i = 0; i < rc; ++i) {
        if (i)
            out += ' ';
        size_t s = state.offsets[2 * i], e = state.offsets[2 * i + 1];
        if (s == kRegexUnset)
            out += '-';
        else
            out += std::to_string(utf16Offset(subject, s)) + ':' + std::to_string(utf16Offset(subject, e));
    }
    return out;
}

// Turns \t, \n and \r into the control characters, which could not stand raw in a table split on
// tabs and newlines. Any other escaped character stands for itself, so a regex backslash has to be
// doubled in the table: \\d becomes \d, but \d becomes d. A lone backslash at the end is kept.
std::string unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// UTF mode is set for every row, whatever its flags. Letters other than i, m and s add no option.
uint32_t optionsOf(const std::string& flags) {
    uint32_t o = kRegexUtf;
    for (char f : flags)
        o |= f == 'i' ? uint32_t(kRegexCaseless)
             : f == 'm' ? uint32_t(kRegexMultiline)
             : f == 's' ? uint32_t(kRegexDotAll)
                        : 0u;
    return o;
}

std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> out;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, sep))
        out.push_back(field);
    // getline yields no field after a final separator, so the empty last column is added here. "a"
    // followed by one tab gives two fields, "a" and "".
    if (!line.empty() && line.back() == sep)
        out.push_back("");
    return out;
}

// Every row of the table node wrote: the same groups at the same offsets.
// A row may carry a tag and the engine's own answer where the engine's
// (PCRE) rules and ECMAScript's differ; see generate-regex-table.js.
TEST(RegexEngine, MatchesAsNodeDoes) {
    std::ifstream in(tuvo::test::testDataPath("TUVO_CORE_TEST_DATA") + "/regex-table.tsv");
    ASSERT_TRUE(in) << "regex-table.tsv missing";
    std::string line;
    int rows = 0;
    while (std::getline(in, line)) {
        if (line.empty())
            continue;
        auto f = split(line, '\t');
        // Columns: 0 pattern, 1 flags, 2 subject, 3 start offset in UTF-16 units, 4 node's answer,
        // then optionally 5 the tag and 6 the engine's own answer.
        ASSERT_GE(f.size(), 5u) << line;
        std::string pattern = unescape(f[0]), subject = unescape(f[2]);
        std::string expected = f.size() >= 7 ? f[6] : f[4];
        RegexEngine engine;
        int error = 0;
        size_t offset = 0;
        ASSERT_TRUE(engine.compile(text(pattern), optionsOf(f[1]), &error, &offset))
            << "pattern /" << pattern << "/ error " << error << " at " << offset;
        RegexMatchState state;
        // The table's start offset counts UTF-16 units, but match takes bytes.
        size_t start = byteOffset(subject, std::stoul(f[3]));
        int rc = engine.match(text(subject), start, 0, state);
        EXPECT_EQ(describe(subject, state, rc), expected)
            << "/" << f[0] << "/" << f[1] << " on \"" << f[2] << "\" from " << f[3]
            << (f.size() >= 7 ? " (" + f[5] + ")" : std::string());
        ++rows;
    }
    // A table without rows would otherwise pass with nothing checked.
    EXPECT_GT(rows, 0);
}

TEST(RegexEngine, DefaultOptionsAreAddedToEveryCompile) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("a"), 0, nullptr, nullptr));
    uint32_t options = 0;
    ASSERT_EQ(engine.patternInfo(0 /* PCRE2_INFO_ALLOPTIONS */, &options), 0);
    // Masked, because the effective options may hold further bits that the pattern itself brought
    // in; the argument options below are compared exactly.
    EXPECT_EQ(options & kRegexDefaultCompileOptions, kRegexDefaultCompileOptions);
    uint32_t argOptions = 0;
    ASSERT_EQ(engine.patternInfo(1 /* PCRE2_INFO_ARGOPTIONS */, &argOptions), 0);
    EXPECT_EQ(argOptions, kRegexDefaultCompileOptions);
}

TEST(RegexEngine, CompileOptionsChangeMatching) {
    struct Case {
        const char* pattern;
        uint32_t options;
        const char* subject;
        bool matches;
    } cases[] = {
        {"ABC", 0, "abc", false},
        {"ABC", kRegexCaseless, "abc", true},
        {"^b", 0, "a\nb", false},
        {"^b", kRegexMultiline, "a\nb", true},
        {"a.b", 0, "a\nb", false},
        {"a.b", kRegexDotAll, "a\nb", true},
        {"a b # comment", 0, "ab", false},
        {"a b # comment", kRegexExtended, "ab", true},
        // Class escapes follow Unicode properties (UCP) in UTF mode.
        {"^\\w$", kRegexUtf, "\xc3\xa9", true},
        {"^\\d$", kRegexUtf, "\xd9\xa3", true},
    };
    for (const Case& c : cases) {
        RegexEngine engine;
        ASSERT_TRUE(engine.compile(text(c.pattern), c.options, nullptr, nullptr)) << c.pattern;
        RegexMatchState state;
        int rc = engine.match(text(c.subject), 0, 0, state);
        EXPECT_EQ(rc >= 0, c.matches) << c.pattern << " options " << c.options;
        // A negative result alone could also be an error, so the exact code is checked too.
        if (!c.matches) {
            EXPECT_EQ(rc, kRegexNoMatch) << c.pattern;
        }
    }
}

TEST(RegexEngine, DuplicateNamesOnlyWithTheOption) {
    RegexEngine engine;
    EXPECT_FALSE(engine.compile(text("(?<n>a)|(?<n>b)"), 0, nullptr, nullptr));
    EXPECT_TRUE(engine.compile(text("(?<n>a)|(?<n>b)"), kRegexDupNames, nullptr, nullptr));
}

TEST(RegexEngine, ThreeGroupsOnlyFirstTakesPart) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("(a)|(b)(c)"), 0, nullptr, nullptr));
    RegexMatchState state;
    std::string subject = "xa";
    // The result counts every group in the pattern, even trailing ones that are unset: the whole
    // match plus three groups makes 4.
    ASSERT_EQ(engine.match(text(subject), 0, 0, state), 4);
    EXPECT_EQ(state.pairCount, 4);
    EXPECT_EQ(state.offsets[0], 1u);
    EXPECT_EQ(state.offsets[1], 2u);
    EXPECT_EQ(state.offsets[2], 1u);
    EXPECT_EQ(state.offsets[3], 2u);
    // Slots 4 to 7 are the start and end of groups 2 and 3.
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(state.offsets[i], kRegexUnset) << i;
}

TEST(RegexEngine, NoMatchLeavesTheStateAlone) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("(b)"), 0, nullptr, nullptr));
    RegexMatchState state;
    ASSERT_EQ(engine.match(text("ab"), 0, 0, state), 2);
    const size_t* offsets = state.offsets;
    // Offset 2 is the end of "ab", a valid place to start, but no "b" is left there. The state
    // still holds the pairs of the earlier match.
    EXPECT_EQ(engine.match(text("ab"), 2, 0, state), kRegexNoMatch);
    EXPECT_EQ(state.pairCount, 2);
    EXPECT_EQ(state.offsets, offsets);
    EXPECT_EQ(state.offsets[0], 1u);
}

TEST(RegexEngine, AnchoredMatchOption) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("b"), 0, nullptr, nullptr));
    RegexMatchState state;
    EXPECT_EQ(engine.match(text("ab"), 0, kRegexAnchored, state), kRegexNoMatch);
    EXPECT_EQ(engine.match(text("ab"), 1, kRegexAnchored, state), 1);
}

TEST(RegexEngine, StateReusedForAPatternWithMoreGroups) {
    RegexEngine one, three;
    ASSERT_TRUE(one.compile(text("a"), 0, nullptr, nullptr));
    ASSERT_TRUE(three.compile(text("(a)(b)(c)"), 0, nullptr, nullptr));
    RegexMatchState state;
    ASSERT_EQ(one.match(text("a"), 0, 0, state), 1);
    // The state was first used with one pair and now needs four, so match has to make room for the
    // larger pattern.
    ASSERT_EQ(three.match(text("abc"), 0, 0, state), 4);
    EXPECT_EQ(state.offsets[6], 2u);
    EXPECT_EQ(state.offsets[7], 3u);
}

TEST(RegexEngine, CopySubstring) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("(\\d+)-(x)?(\\w*)"), 0, nullptr, nullptr));
    RegexMatchState state;
    // The copies are read from the subject, which must outlive them.
    const std::string subject = "ab 123-";
    // The match covers bytes 3 to 7: group 1 is "123", group 2 is unset, and group 3 is empty at
    // the very end.
    ASSERT_EQ(engine.match(text(subject), 0, 0, state), 4);
    char* buffer = nullptr;
    // Returns the length and hands over a NUL-terminated buffer, which the caller releases with
    // systemFree.
    EXPECT_EQ(RegexEngine::copySubstring(state, 1, &buffer), 3);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "123");
    systemFree(buffer);
    // An unset group and a group the pattern does not have.
    EXPECT_EQ(RegexEngine::copySubstring(state, 2, &buffer), -1);
    // Failure also clears the pointer, so the buffer freed above is no longer reachable through
    // it.
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(RegexEngine::copySubstring(state, 9, &buffer), -1);
    // A group that matched the empty string.
    EXPECT_EQ(RegexEngine::copySubstring(state, 3, &buffer), 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_STREQ(buffer, "");
    systemFree(buffer);
    RegexMatchState fresh;
    // A state that has never been through a match has not even group 0.
    EXPECT_EQ(RegexEngine::copySubstring(fresh, 0, &buffer), -1);
}

TEST(RegexEngine, NamedGroupInformation) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("(?<year>\\d{4})-(?<mo>\\d\\d)"), 0, nullptr, nullptr));
    uint32_t count = 0, entrySize = 0;
    const unsigned char* table = nullptr;
    ASSERT_EQ(engine.patternInfo(kRegexInfoNameCount, &count), 0);
    // The entry size is the stride between names, set by the longest: 2 number bytes + 4 for
    // "year" + 1 NUL = 7.
    ASSERT_EQ(engine.patternInfo(kRegexInfoNameEntrySize, &entrySize), 0);
    ASSERT_EQ(engine.patternInfo(kRegexInfoNameTable, &table), 0);
    ASSERT_EQ(count, 2u);
    // Entries: a big-endian 16-bit group number, then the NUL-terminated
    // name; sorted by name.
    EXPECT_EQ(table[0] * 256 + table[1], 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(table + 2), "mo");
    EXPECT_EQ(table[entrySize] * 256 + table[entrySize + 1], 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(table + entrySize + 2), "year");
    EXPECT_EQ(engine.captureCount(), 2u);
}

TEST(RegexEngine, InvalidPatternsGiveAnErrorAndMessage) {
    struct Case {
        const char* pattern;
        size_t offset;
    } cases[] = {
        {"(abc", 4}, {"abc)", 3}, {"a**", 2}, {"[z-a]", 3}, {"(?<n>a)\\k<m>", 10}, {"a{2,1}", 5},
    };
    for (const Case& c : cases) {
        RegexEngine engine;
        int error = 0;
        // No case expects 99, so an offset that compile failed to write would show up.
        size_t offset = 99;
        EXPECT_FALSE(engine.compile(text(c.pattern), 0, &error, &offset)) << c.pattern;
        EXPECT_GT(error, 0) << c.pattern;
        EXPECT_EQ(offset, c.offset) << c.pattern;
        EXPECT_EQ(engine.compiledPattern(), nullptr);
        char message[256];
        int n = RegexEngine::errorMessage(error, message, sizeof message);
        // The returned length leaves out the terminating NUL.
        EXPECT_GT(n, 0) << c.pattern;
        EXPECT_EQ(std::strlen(message), static_cast<size_t>(n));
        EXPECT_FALSE(engine.compileHitStackLimit());
        // Matching without a pattern is an error, not "no match".
        RegexMatchState state;
        EXPECT_EQ(engine.match(text("abc"), 0, 0, state), kRegexNoPattern);
    }
    char message[256];
    RegexEngine engine;
    int error = 0;
    ASSERT_FALSE(engine.compile(text("(abc"), 0, &error, nullptr));
    RegexEngine::errorMessage(error, message, sizeof message);
    EXPECT_STREQ(message, "missing closing parenthesis");
    // An unknown code returns a negative value yet still writes a readable text.
    EXPECT_LT(RegexEngine::errorMessage(123456, message, sizeof message), 0);
    EXPECT_STREQ(message, "unknown error");
    // A buffer too short for the text keeps a terminated prefix.
    char tiny[8];
    EXPECT_EQ(RegexEngine::errorMessage(error, tiny, sizeof tiny), 7);
    EXPECT_STREQ(tiny, "missing");
}

TEST(RegexEngine, RecompileReplacesThePattern) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("a"), 0, nullptr, nullptr));
    // A failed compile drops the earlier pattern instead of keeping it.
    EXPECT_FALSE(engine.compile(text("("), 0, nullptr, nullptr));
    EXPECT_EQ(engine.compiledPattern(), nullptr);
    ASSERT_TRUE(engine.compile(text("b"), 0, nullptr, nullptr));
    RegexMatchState state;
    EXPECT_EQ(engine.match(text("ab"), 0, 0, state), 1);
    EXPECT_EQ(state.offsets[0], 1u);
}

TEST(RegexEngine, InvalidUtf8SubjectIsAnErrorNotNoMatch) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("a"), kRegexUtf, nullptr, nullptr));
    RegexMatchState state;
    int rc = engine.match(text("x\xff"), 0, 0, state);
    EXPECT_LT(rc, 0);
    EXPECT_NE(rc, kRegexNoMatch);
}

TEST(RegexEngine, StartOffsetBeyondTheSubjectIsAnError) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(text("a"), 0, nullptr, nullptr));
    RegexMatchState state;
    // One past the end: the subject has 2 bytes, and a start of 2 would still be valid.
    int rc = engine.match(text("aa"), 3, 0, state);
    EXPECT_LT(rc, 0);
    EXPECT_NE(rc, kRegexNoMatch);
}

// Catastrophic backtracking ends with a limit error, neither a hang nor a
// "no match" that would let a script believe the text does not match.
TEST(RegexEngine, CatastrophicPatternsHitALimit) {
    struct Case {
        const char* pattern;
        std::string subject;
    } cases[] = {
        {"^(a+)+$", std::string(40, 'a') + "!"},
        {"(a|aa)+$", std::string(60, 'a') + "!"},
        {"^(x+x+)+$", std::string(50, 'x') + "y"},
        {"^(\\w+\\s?)*$", std::string(40, 'w') + "!"},
    };
    // The last character of each subject defeats the $, so the matcher goes on to try every way of
    // dividing the run. For the first case, 40 letters can be split among the repeats in 2^39
    // ways.
    for (const Case& c : cases) {
        RegexEngine engine;
        ASSERT_TRUE(engine.compile(text(c.pattern), 0, nullptr, nullptr));
        RegexMatchState state;
        int rc = engine.match(text(c.subject), 0, 0, state);
        EXPECT_TRUE(RegexEngine::isLimitError(rc)) << c.pattern << " gave " << rc;
        EXPECT_EQ(state.pairCount, 0);
    }
}

TEST(RegexEngine, TighterLimitsAreApplied) {
    RegexEngine engine;
    RegexLimits limits;
    limits.match = 1000;
    engine.setLimits(limits);
    ASSERT_TRUE(engine.compile(text("^(a+)+$"), 0, nullptr, nullptr));
    RegexMatchState state;
    // Twenty letters allow 2^19 = 524288 divisions, far more than the 1000 match steps allowed.
    EXPECT_EQ(engine.match(text(std::string(20, 'a') + "!"), 0, 0, state), kRegexMatchLimit);

    // Deep backtracking over a long subject runs into the depth or the heap
    // limit.
    RegexEngine deep;
    // Back to the defaults, so that each engine has just one limit tightened.
    limits = RegexLimits{};
    limits.depth = 1000;
    deep.setLimits(limits);
    ASSERT_TRUE(deep.compile(text("^(?:a|b)*$"), 0, nullptr, nullptr));
    std::string subject(5000, 'a');
    subject += '!';
    EXPECT_EQ(deep.match(text(subject), 0, 0, state), kRegexDepthLimit);

    RegexEngine heap;
    limits = RegexLimits{};
    limits.heapKiB = 64;
    heap.setLimits(limits);
    ASSERT_TRUE(heap.compile(text("^(?:(a)|b)*$"), 0, nullptr, nullptr));
    EXPECT_EQ(heap.match(text(std::string(20000, 'a') + "!"), 0, 0, state), kRegexHeapLimit);

    // The same match within the default limits succeeds.
    RegexEngine normal;
    ASSERT_TRUE(normal.compile(text("^(?:a|b)*$"), 0, nullptr, nullptr));
    // With "b" in place of "!" the whole subject matches. The pattern has no groups, so the result
    // is 1.
    subject.back() = 'b';
    EXPECT_EQ(normal.match(text(subject), 0, 0, state), 1);
}

// Counts the engine's queries and reports exhaustion once they exceed the limit: with 5, the first
// five pass and the sixth stops the compile.
class ExhaustedStack final : public RegexStackCheck {
public:
    bool stackExhausted() override {
        ++calls;
        return calls > limit;
    }
    int calls = 0;
    int limit = 0;
};

TEST(RegexEngine, StackCheckStopsADeepCompile) {
    ExhaustedStack check;
    check.limit = 5;
    setRegexThreadStackCheck(&check);
    RegexEngine engine;
    int error = 0;
    std::string deep = std::string(50, '(') + "a" + std::string(50, ')');
    EXPECT_FALSE(engine.compile(text(deep), 0, &error, nullptr));
    EXPECT_TRUE(engine.compileHitStackLimit());
    EXPECT_GT(check.calls, 5);
    // A shallow pattern passes the same check.
    check.calls = 0;
    EXPECT_TRUE(engine.compile(text("(a)"), 0, nullptr, nullptr));
    EXPECT_FALSE(engine.compileHitStackLimit());
    // The registered check is a local object, so it must be taken off the thread before it goes
    // out of scope.
    setRegexThreadStackCheck(nullptr);
    EXPECT_EQ(regexThreadStackCheck(), nullptr);
    // The same nesting now compiles, which shows that the check, not the pattern, caused the
    // failure above.
    EXPECT_TRUE(engine.compile(text(deep), 0, nullptr, nullptr));
}

TEST(RegexEngine, HeapEngineAndReconstructionInPlace) {
    auto* engine = new RegexEngine;
    ASSERT_TRUE(engine->compile(text("(x)"), 0, nullptr, nullptr));
    // Another pattern in the same memory: destroy, then construct anew.
    engine->destroy();
    // Ends the object's lifetime but keeps its memory for the placement new that follows.
    engine->~RegexEngine();
    ::new (static_cast<void*>(engine)) RegexEngine;
    ASSERT_TRUE(engine->compile(text("y"), 0, nullptr, nullptr));
    RegexMatchState state;
    EXPECT_EQ(engine->match(text("xy"), 0, 0, state), 1);
    EXPECT_EQ(state.offsets[0], 1u);
    // Destroys the second object and releases the memory that the first new obtained.
    delete engine;
}

TEST(RegexEngine, DestroyTwiceAndEmptyTexts) {
    RegexEngine engine;
    ASSERT_TRUE(engine.compile(RegexText{nullptr, 0}, 0, nullptr, nullptr));
    RegexMatchState state;
    // An empty pattern matches the empty subject at offset 0, even with null data pointers.
    EXPECT_EQ(engine.match(RegexText{nullptr, 0}, 0, 0, state), 1);
    EXPECT_EQ(state.offsets[0], 0u);
    engine.destroy();
    engine.destroy();
    EXPECT_EQ(engine.compiledPattern(), nullptr);
    EXPECT_EQ(engine.match(text("a"), 0, 0, state), kRegexNoPattern);
    // destroy is final: unlike after a failed compile, the engine takes no new pattern until it is
    // constructed anew, as in the test above.
    EXPECT_FALSE(engine.compile(text("a"), 0, nullptr, nullptr));
}

}  // namespace
}  // namespace tuvo
