#include <gtest/gtest.h>

#include "player/text/RichEdit.h"
#include "player/text/tests/FixedAdvanceRenderer.h"
#include "player/text/tests/TextFieldTestSupport.h"

namespace tuvo {
namespace {

using testing::linesOf;
using testing::TestField;
using Lines = std::vector<std::string>;

// Advance 100 twips; the view is 1000 twips wide, so ten units fit a line.
struct WrapCase {
    const char* what;
    uint32_t version;
    int32_t width;
    const char16_t* text;
    Lines lines;
};

TEST(RichEditWrap, WrapsAtGivenWidths) {
    const WrapCase cases[] = {
        {"fits", 10, 1000, u"hello", {"hello"}},
        {"two words", 10, 1000, u"hello world foo", {"hello ", "world foo"}},
        {"exact fit", 10, 1000, u"abcdefghij", {"abcdefghij"}},
        {"spaces hang", 10, 1000, u"abcdefghij    k", {"abcdefghij    ", "k"}},
        {"word longer than the line, SWF 9", 9, 1000, u"abcdefghijklmno", {"abcdefghij", "klmno"}},
        {"paragraphs", 10, 1000, u"a\nb", {"a|", "b"}},
        {"final break", 10, 1000, u"a\n", {"a|", ""}},
        {"narrow", 10, 300, u"ab cd ef", {"ab ", "cd ", "ef"}},
        {"hyphen ends a line", 10, 600, u"well-known", {"well-", "known"}},
        {"SWF 7 breaks before a hyphen", 7, 500, u"ab cd-ef", {"ab cd", "-ef"}},
        {"SWF 8 does not", 8, 500, u"ab cd-ef", {"ab ", "cd-ef"}},
        {"SWF 7 keeps one space", 7, 500, u"abcde  fg", {"abcde ", " fg"}},
    };
    for (const WrapCase& c : cases) {
        TestField field(c.version, c.width);
        field.set(c.text);
        EXPECT_EQ(linesOf(*field.edit), c.lines) << c.what;
    }
}

// Units of three widths: i 50 twips, m 300, everything else 100.
class NarrowAndWideRenderer final : public testing::FixedAdvanceRenderer {
public:
    double measureText(const char16_t* text, char16_t, int32_t count, double) override {
        double width = 0;
        for (int32_t k = 0; k < count; ++k)
            width += text[k] == 'i' ? 50 : text[k] == 'm' ? 300 : 100;
        return width;
    }
};

// SWF 7 and earlier wrap from a guess of how many characters fit, made
// from the average width of the paragraph's characters, where later
// versions take the longest stretch that fits. Ten narrow characters and
// five wide ones, 2000 twips, average 133: a line of 1000 twips is guessed
// to hold 1000 / 133 - 1 = 6, the index of the seventh. Without a break
// opportunity that guess fits (350 twips) and no word follows to extend
// it, so SWF 7 breaks there; the next line's guess (the same average) is
// too long and steps back a character at a time to the five that fit.
// SWF 8 breaks a word without opportunities at its guess too; SWF 9 fills
// each line.
TEST(RichEditWrap, Swf7WrapsFromTheGuessOfAnAverageCharacter) {
    const struct {
        uint32_t version;
        Lines lines;
    } cases[] = {
        {5, {"iiiiiii", "iiimm", "mmm"}},
        {6, {"iiiiiii", "iiimm", "mmm"}},
        {7, {"iiiiiii", "iiimm", "mmm"}},
        {8, {"iiiiiii", "iiimm", "mmm"}},
        {9, {"iiiiiiiiiim", "mmm", "m"}},
    };
    for (const auto& c : cases) {
        NarrowAndWideRenderer renderer;
        RichEdit edit(&renderer, c.version);
        edit.flags = kEditUseOutlines | kEditWordWrap | kEditMultiline;
        edit.setViewRect({40, 1040, 40, 2040});
        std::u16string text = u"iiiiiiiiiimmmmm";
        edit.setPlainText(text.data(), int64_t(text.size()));
        EXPECT_EQ(linesOf(edit), c.lines) << "SWF " << c.version;
    }
}

TEST(RichEditWrap, NoWrapSplitsOnlyAtParagraphBreaks) {
    TestField field(10, 300, 2000, kEditUseOutlines | kEditMultiline);
    field.set(u"a long line\nb\n");
    EXPECT_EQ(linesOf(*field.edit), (Lines{"a long line|", "b|", ""}));
}

TEST(RichEditWrap, DeletingAParagraphBreakPullsTheNextParagraphUp) {
    TestField field(10, 1000);
    field.set(u"abc def\nghi jkl mno");
    ASSERT_EQ(linesOf(*field.edit), (Lines{"abc def|", "ghi jkl ", "mno"}));
    field->replaceText(7, 8, nullptr, 0);
    EXPECT_EQ(linesOf(*field.edit), (Lines{"abc defghi ", "jkl mno"}));
}

TEST(RichEditWrap, BeforeSwf7ADeletionKeepsUnitsThatStartLeftOfTheLimit) {
    // 1050 twips: the eleventh unit starts at 1000, left of the limit, and
    // ends past it. Laid out whole it goes to the next line; after a
    // deletion a SWF 6 field rewraps by the old rule (the rest of the
    // paragraph pulled up, a paragraph break ending the work) and keeps it,
    // a SWF 7 field moves it again.
    struct Case {
        uint32_t version;
        const char16_t* text;
        Lines laidOut;
        int64_t start, end;
        Lines edited;
    } cases[] = {
        {6, u"abcdefghijkXY", {"abcdefghij", "kXY"}, 11, 13, {"abcdefghijk"}},
        {7, u"abcdefghijkXY", {"abcdefghij", "kXY"}, 11, 13, {"abcdefghij", "k"}},
        {6, u"abcdefghij k\npq", {"abcdefghij ", "k|", "pq"}, 0, 1, {"bcdefghij k|", "pq"}},
        {7, u"abcdefghij k\npq", {"abcdefghij ", "k|", "pq"}, 0, 1, {"bcdefghij ", "k|", "pq"}},
        {6, u"abcdefghij klmno\npq", {"abcdefghij ", "klmno|", "pq"}, 0, 1, {"bcdefghij ", "klmno|", "pq"}},
    };
    for (const Case& c : cases) {
        TestField field(c.version, 1050);
        field.set(c.text);
        ASSERT_EQ(linesOf(*field.edit), c.laidOut) << c.version;
        field->replaceText(c.start, c.end, nullptr, 0);
        EXPECT_EQ(linesOf(*field.edit), c.edited) << c.version;
    }
}

TEST(RichEditWrap, ViewChangesRelayOutOnlyWhenTheSizeChanges) {
    TestField field(10, 1000);
    field.set(u"hello world foo");
    EXPECT_FALSE(field->setViewRect({40, 1040, 40, 2040}));
    EXPECT_FALSE(field->setViewRect({140, 1140, 40, 2040}));  // origin only, SWF 8 and later
    EXPECT_TRUE(field->setViewRect({140, 740, 40, 2040}));
    EXPECT_EQ(linesOf(*field.edit), (Lines{"hello ", "world ", "foo"}));
    TestField old(7, 1000);
    old.set(u"hello world foo");
    EXPECT_TRUE(old->setViewRect({140, 1140, 40, 2040}));  // SWF 7 lays out again
}

TEST(RichEditGeometry, TabsAdvanceToTabUnitsOrStops) {
    struct Case {
        int32_t xmin;
        std::vector<int32_t> stops;
        const char16_t* text;
        int32_t width;  // of the tab's run
    } cases[] = {
        {95, {}, u"\t", 25},   // tab unit 10 twips: the next multiple of 40 right of 95 is 120
        {80, {}, u"\t", 40},   // strictly right of 80 is 120
        {40, {50, 100}, u"\t", 1000},  // the stop at 50 px lies 1000 twips right of the view's left
        {40, {50, 100}, u"aaaaaaaaaaaaaaaaaaaaa\t", 0},  // beyond every stop: no width
    };
    for (const Case& c : cases) {
        TestField field(10, 4000, 2000, kEditUseOutlines | kEditMultiline);
        field->setViewRect({c.xmin, c.xmin + 4000, 40, 2040});
        field->paraFormat.tabStops = c.stops;
        field.set(c.text);
        const auto& runs = field->lineRuns(0);
        ASSERT_FALSE(runs.empty());
        EXPECT_EQ(runs.back().width, c.width) << c.xmin;
    }
}

TEST(RichEditGeometry, AlignmentAndTrailingSpaces) {
    // Right-aligned, SWF 8: the letters end one unit left of the margin and
    // the trailing spaces hang beyond it; in SWF 7 the spaces count.
    for (uint32_t version : {7u, 8u}) {
        TestField field(version, 1000, 2000, kEditUseOutlines | kEditMultiline);
        field->paraFormat.align = kAlignRight;
        field.set(u"ab  ");
        double end = 0;
        double afterB = field->charX(0, 2, &end, Alignment::Apply);
        if (version >= 8) {
            EXPECT_EQ(afterB, 1040 - 1);
            EXPECT_EQ(end, 1040 - 1 + 200);
        } else {
            EXPECT_EQ(end, 1040 - 1);
        }
    }
    TestField centered(10, 1000, 2000, kEditUseOutlines | kEditMultiline);
    centered->paraFormat.align = kAlignCenter;
    centered.set(u"abcd");
    EXPECT_EQ(centered->charX(0, 0, nullptr, Alignment::Apply), 40 + 300);
    EXPECT_EQ(centered->charX(0, 0, nullptr, Alignment::Ignore), 40);
}

TEST(RichEditGeometry, JustifiesAllButTheLastLineOfAParagraph) {
    TestField field(8, 1000);
    field->paraFormat.align = kAlignJustify;
    field.set(u"aa bb cc dd ee");
    ASSERT_EQ(linesOf(*field.edit), (Lines{"aa bb cc ", "dd ee"}));
    double end = 0;
    // Line 0: "aa bb cc " is 900 wide with one trailing space (800 without);
    // two inner spaces share the 200 left.
    EXPECT_EQ(field->charX(0, 3, &end, Alignment::Apply), 40 + 300 + 100);
    EXPECT_EQ(field->charX(0, 6, nullptr, Alignment::Apply), 40 + 600 + 200);
    EXPECT_EQ(field->charX(1, 3, nullptr, Alignment::Apply), 40 + 300);  // last line: not justified
    TestField one(8, 1000);
    one->paraFormat.align = kAlignJustify;
    one.set(u"aa bb");
    EXPECT_EQ(one->charX(0, 3, nullptr, Alignment::Apply), 40 + 300);
    TestField swf7(7, 1000);
    swf7->paraFormat.align = kAlignJustify;
    swf7.set(u"aa bb cc dd ee");
    EXPECT_EQ(swf7->charX(0, 3, nullptr, Alignment::Apply), 40 + 300);
}

TEST(RichEditGeometry, PasswordMeasuresAsterisksAndIgnoresTabs) {
    struct StarRenderer : testing::FixedAdvanceRenderer {
        double measureText(const char16_t* units, char16_t, int32_t count, double) override {
            double w = 0;
            for (int32_t i = 0; i < count; ++i)
                w += units[i] == u'*' ? 70 : 100;
            return w;
        }
    };
    StarRenderer renderer;
    RichEdit edit(&renderer, 10);
    edit.flags = kEditUseOutlines | kEditPassword;
    edit.setViewRect({40, 1040, 40, 2040});
    std::u16string text = u"a\tbc";
    edit.setPlainText(text.data(), 4);
    EXPECT_EQ(edit.charX(0, 3, nullptr, Alignment::Apply), 40 + 3 * 70);
}

TEST(RichEditGeometry, OffsetsAtX) {
    TestField field(10, 1000, 2000, kEditUseOutlines | kEditMultiline);
    field.set(u"abcd");
    EXPECT_EQ(field->findOffsetAtX(0, 0, Alignment::Apply), 0);
    EXPECT_EQ(field->findOffsetAtX(0, 40 + 150, Alignment::Apply), 2);
    EXPECT_EQ(field->findOffsetAtX(0, 40 + 200, Alignment::Apply), 2);
    EXPECT_EQ(field->findOffsetAtX(0, 5000, Alignment::Apply), 4);
    EXPECT_EQ(field->textWidth(), 400);
}

TEST(RichEditGeometry, EmptyViewMeasuresFromZero) {
    TestField field(10, 1000, 2000, kEditUseOutlines | kEditMultiline);
    field->setViewRect(SRECT::empty());
    field.set(u"ab");
    EXPECT_EQ(field->charX(0, 1, nullptr, Alignment::Apply), 100);
}

TEST(RichEditGeometry, IndentsMarginsAndBulletsMoveTheStart) {
    TestField field(10, 4000);
    field->paraFormat.indent = 100;
    field->paraFormat.leftMargin = 200;
    field->paraFormat.blockIndent = 50;
    field->paraFormat.bullet = 1;
    field.set(u"a\nb");
    EXPECT_EQ(field->lineFrame(0).startX, 40 + 100 + 50 + 720 + 200);
    TestField wrapped(10, 1000);
    wrapped->paraFormat.indent = 300;
    wrapped.set(u"aaaa bbbb cc");
    ASSERT_EQ(linesOf(*wrapped.edit), (Lines{"aaaa ", "bbbb cc"}));
    EXPECT_EQ(wrapped->lineFrame(1).startX, 40);  // the indent is the first line's only
}

}  // namespace
}  // namespace tuvo
