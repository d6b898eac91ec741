#include <gtest/gtest.h>

#include "player/text/RichEdit.h"
#include "player/text/tests/TextFieldTestSupport.h"

namespace tuvo {
namespace {

using testing::TestField;

// Lines of the fixed font are 200 twips high (ascent 160, descent 40).
TEST(RichEditScroll, VerticalLimits) {
    struct Case {
        const char* what;
        uint32_t version;
        uint32_t flags;
        int32_t leading;
        const char16_t* text;
        int32_t viewHeight;
        int32_t maxScrollV;
        int32_t textHeight;
    } cases[] = {
        {"3 of 10 lines", 10, kEditMultiline, 0, u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9", 600, 7, 2000},
        {"one line", 10, kEditMultiline, 0, u"0", 600, 0, 200},
        {"all fit", 10, kEditMultiline, 0, u"0\n1", 600, 0, 400},
        {"last leading need not fit", 10, kEditMultiline, 40, u"0\n1\n2\n3", 680, 1, 4 * 240 - 40},
        {"editable: empty last line counts", 10, kEditMultiline, 0, u"0\n1\n2\n", 600, 1, 800},
        {"read-only: it does not", 10, kEditMultiline | kEditReadOnly, 0, u"0\n1\n2\n", 600, 0, 600},
    };
    for (const auto& c : cases) {
        TestField field(c.version, 1000, c.viewHeight, c.flags | kEditUseOutlines);
        field->paraFormat.leading = c.leading;
        field.set(c.text);
        EXPECT_EQ(field->maxScrollV(), c.maxScrollV) << c.what;
        EXPECT_EQ(field->textHeight(), c.textHeight) << c.what;
    }
}

TEST(RichEditScroll, ScrollVClampsAndCountsVisibleLines) {
    TestField field(10, 1000, 600, kEditMultiline | kEditUseOutlines);
    field.set(u"0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
    field->setScrollV(100);
    EXPECT_EQ(field->scrollV, 7);
    EXPECT_EQ(field->visibleLineCount(), 3);
    field->scrollVBy(-10);
    EXPECT_EQ(field->scrollV, 0);
    field->setScrollV(2);
    EXPECT_EQ(field->heightAboveScroll(), 400);
    // The caret below the view scrolls it so that its line is the last one
    // shown.
    field->selectionEnd = field->lineOffset(6);
    field->scrollToCaret();
    EXPECT_EQ(field->scrollV, 4);
    field->selectionEnd = 0;
    field->scrollToCaret();
    EXPECT_EQ(field->scrollV, 0);
}

TEST(RichEditScroll, HorizontalLimits) {
    // 400 twips of text in an editable single-line field 300 wide: the
    // slack (16 for a narrow view... here a quarter of 300) is added.
    TestField field(10, 300, 600, kEditUseOutlines);
    field.set(u"abcd");
    EXPECT_EQ(field->maxScrollH(), 400 + 75 - 300);
    field->setScrollH(1000);
    EXPECT_EQ(field->scrollH, 175);
    TestField readOnly(10, 300, 600, kEditUseOutlines | kEditReadOnly);
    readOnly.set(u"abcd");
    EXPECT_EQ(readOnly->maxScrollH(), 100);
    TestField fits(10, 1000, 600, kEditUseOutlines);
    fits.set(u"abcd");
    EXPECT_EQ(fits->maxScrollH(), 0);
    TestField wrapping(10, 300);
    wrapping.set(u"abcdefgh");
    EXPECT_EQ(wrapping->maxScrollH(), 0);
}

TEST(RichEditScroll, TypingPastTheRightEdgeScrollsByAQuarter) {
    // 400 pixels wide (8000 twips): steps of 2000 twips.
    TestField field(10, 8000, 600, kEditUseOutlines);
    field.set(std::u16string(85, u'a'));
    field->selectionEnd = 85;
    field->scrollToCaret();
    // The caret at 40 + 8500 lies 8500 - 8036 = 464 past the edge: one step.
    EXPECT_EQ(field->scrollH, 2000);
}

TEST(RichEditScroll, PointQueries) {
    TestField field(10, 1000, 2000, kEditMultiline | kEditUseOutlines);
    field.set(u"abc\nde");
    // Pixels of the field: the view starts at 2 px, the query shifts the
    // point by (-1, -2) px. Character 'b' spans x 140..240 twips.
    auto px = [](double twips) { return twips / 20.0; };
    EXPECT_EQ(field->charIndexAtPoint(px(190) + 1, px(100) + 2), 1);
    EXPECT_EQ(field->charIndexAtPoint(px(40 + 350) + 1, px(100) + 2), -1);  // right of the last character
    EXPECT_EQ(field->insertionIndexAtPoint(px(40 + 350) + 1, px(100) + 2), 3);
    EXPECT_EQ(field->lineIndexAtPoint(px(100) + 1, px(250) + 2), 1);
    EXPECT_EQ(field->charIndexAtPoint(px(100) + 1, px(250) + 2), 4);
    EXPECT_EQ(field->lineIndexAtPoint(px(100) + 1, -5), -1);
    EXPECT_EQ(field->lineIndexAtPoint(px(100) + 1, px(3000)), -1);
}

TEST(RichEditScroll, CharacterBoxesAndLineMetrics) {
    TestField field(10, 1000, 2000, kEditMultiline | kEditUseOutlines);
    field.set(u"abc\nde");
    TextBox box;
    ASSERT_TRUE(field->charBoundaries(4, BoundsMode::Character, &box));
    EXPECT_EQ(box.left, 40);
    EXPECT_EQ(box.right, 140);
    EXPECT_EQ(box.top, 240);
    EXPECT_EQ(box.bottom, 440);
    EXPECT_FALSE(field->charBoundaries(6, BoundsMode::Character, &box));
    EXPECT_TRUE(field->charBoundaries(6, BoundsMode::Caret, &box));
    EXPECT_EQ(box.left, 240);
    field->definedByTag = true;
    ASSERT_TRUE(field->charBoundaries(0, BoundsMode::Character, &box));
    EXPECT_EQ(box.left, 80);  // the gutter of a DefineEditText field from SWF 9

    TestField lines(10, 1000, 600, kEditMultiline | kEditUseOutlines);
    lines.set(u"0\n1\n2\n3\n4\n5");
    lines->setScrollV(3);
    EXPECT_FALSE(lines->charBoundaries(0, BoundsMode::Character, &box));  // above the scroll

    for (uint32_t version : {9u, 10u}) {
        TestField negative(version);
        negative->paraFormat.leading = -40;
        negative.set(u"ab");
        LineMetricsPixels m;
        ASSERT_TRUE(negative->lineMetricsPixels(0, &m));
        EXPECT_EQ(m.leading, version >= 10 ? -2 : 2);
        EXPECT_EQ(m.width, 10);
        EXPECT_EQ(m.x, 2);
        EXPECT_EQ(m.ascent, 8);
    }
}

}  // namespace
}  // namespace tuvo
