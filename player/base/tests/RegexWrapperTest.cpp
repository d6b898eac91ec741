// The regular-expression toolkit over PCRE2: match, groups, split, replace
// and quote (a quoted pattern is checked by PCRE2 itself: it matches its
// text literally).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/RegexWrapper.h"

namespace tuvo {
namespace {

// Copies by begin and end, so zero bytes inside a piece survive, and one vector comparison checks
// count, order and content.
std::vector<std::string> texts(const std::vector<RegexPiece>& pieces) {
    std::vector<std::string> out;
    for (const RegexPiece& p : pieces)
        out.emplace_back(p.bytes.begin(), p.bytes.end());
    return out;
}

TEST(RegexWrapper, MatchAndGroups) {
    RegexMatch m;
    const char* s = "key=Value";
    // The pattern is a printf-style format: "KEY" replaces %s and matches "key" through the "i"
    // flag. The result 3 counts the whole match and its two groups.
    EXPECT_EQ(regexMatch(s, 9, m, "i", "^(%s)=(\\w+)$", "KEY"), 3);
    RegexPiece g;
    EXPECT_EQ(regexGroup(s, m, 2, g), 5);
    EXPECT_EQ(std::string(g.bytes.begin(), g.bytes.end()), "Value");
    // Only groups 0 to 2 exist, and a number past them gives -1, not an empty piece.
    EXPECT_EQ(regexGroup(s, m, 7, g), -1);
    // No match is 0, kept apart from the -1 of a bad flag or pattern.
    EXPECT_EQ(regexMatch(s, 9, m, "", "nothing"), 0);
    EXPECT_EQ(regexMatch(s, 0, m, "", "x"), 0);
    EXPECT_EQ(regexMatch(s, 9, m, "g", "k"), -1);   // an unknown flag
    EXPECT_EQ(regexMatch(s, 9, m, "", "(k"), -1);   // does not compile
    // With "x" the blanks in the pattern are ignored, leaving ^b$. It can match the second line
    // only once "m" lets ^ stand after a line break.
    EXPECT_EQ(regexMatch("A\nb", 3, m, "ix", "^ b $"), 0);
    EXPECT_EQ(regexMatch("A\nb", 3, m, "ixm", "^ b $"), 1);
}

TEST(RegexWrapper, SplitAndReplace) {
    std::vector<RegexPiece> pieces;
    EXPECT_EQ(regexSplit("a--b--c", 7, pieces, "", "--"), 3);
    EXPECT_EQ(texts(pieces), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(regexSplit("abc", 3, pieces, "", "x"), 1);
    EXPECT_EQ(texts(pieces), (std::vector<std::string>{"abc"}));
    EXPECT_EQ(regexSplit("", 0, pieces, "", "x"), 1);
    EXPECT_EQ(texts(pieces), (std::vector<std::string>{""}));
    // A pattern that matches the empty string advances one byte at a time.
    EXPECT_EQ(regexSplit("abc", 3, pieces, "", "x*"), 3);
    EXPECT_EQ(texts(pieces), (std::vector<std::string>{"a", "b", "c"}));
    // The run "xx" is taken as one separator; b and c are then parted by an empty match.
    EXPECT_EQ(regexSplit("axxbc", 5, pieces, "", "x*"), 3);
    EXPECT_EQ(texts(pieces), (std::vector<std::string>{"a", "b", "c"}));
    RegexPiece out;
    EXPECT_EQ(regexReplaceAll("a--b--c", 7, ", ", 2, out, "", "--"), 2);
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), "a, b, c");
    // With nothing replaced the output still receives the whole text.
    EXPECT_EQ(regexReplaceAll("abc", 3, "!", 1, out, "", "z"), 0);
    EXPECT_EQ(std::string(out.bytes.begin(), out.bytes.end()), "abc");
    EXPECT_EQ(regexReplaceAll("abc", 3, "!", 1, out, "q", "z"), -1);
}

TEST(RegexWrapper, QuoteMatchesTheTextLiterally) {
    ZarvelString q;
    EXPECT_EQ(regexQuote("a.b", 3, q), 1);
    EXPECT_STREQ(q.c_str(), "a\\.b");
    EXPECT_EQ(regexQuote("\xE9", 1, q), 1);
    EXPECT_STREQ(q.c_str(), "\\xE9");
    EXPECT_EQ(regexQuote(" ", 1, q), 1);
    EXPECT_STREQ(q.c_str(), "\\ ");
    EXPECT_EQ(regexQuote(nullptr, 1, q), -1);
    // Mixes pattern metacharacters with a control byte, a byte above ASCII and a blank.
    const std::string tricky = "(a+b)*[c]{2}|^$\\?.\x01\xFF end";
    ASSERT_EQ(regexQuote(tricky.data(), int32_t(tricky.size()), q), 1);
    RegexMatch m;
    // The anchors force the quoted pattern to cover the whole text, so a partial match cannot
    // pass.
    std::string anchored = std::string("^") + q.c_str() + "$";
    // Passed as an argument to "%s", so the quoted text is never itself read as a format.
    EXPECT_EQ(regexMatch(tricky.data(), int32_t(tricky.size()), m, "", "%s", anchored.c_str()), 1);
    EXPECT_EQ(regexMatch("(a+b)", 5, m, "", "%s", anchored.c_str()), 0);
}

}  // namespace
}  // namespace tuvo
