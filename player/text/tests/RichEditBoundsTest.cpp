/*
 * Checks how an auto-sized text field fits its bounds to its text: each test sets bounds and a
 * mode, puts in text, calls syncAutoSize and compares layoutBounds, in twips, with sizes worked
 * out from a fixed letter width and line height.
 */
#include <gtest/gtest.h>

#include "player/text/RichEdit.h"
#include "player/text/tests/TextFieldTestSupport.h"

namespace tuvo {
namespace {

using testing::TestField;

// "abcd" is 400 twips wide and one 200-twip line high; the gutter adds 40
// on each side.
TEST(RichEditBounds, AutoSizeGrowsFromTheSideItKeeps) {
    // Rectangles are {xmin, xmax, ymin, ymax}. Right keeps 3000, giving 3000 - 480 = 2520; Center
    // keeps the middle, 2000, and goes 240 to each side; the italic extra is 280 / 4 = 70.
    struct Case {
        const char* what;
        AutoSizeMode mode;
        uint32_t flags;
        uint32_t caretStyle;
        SRECT expected;
    } cases[] = {
        {"left", AutoSizeMode::Left, kEditReadOnly, 0, {1000, 1480, 500, 780}},
        {"right", AutoSizeMode::Right, kEditReadOnly, 0, {2520, 3000, 500, 780}},
        {"center", AutoSizeMode::Center, kEditReadOnly, 0, {1760, 2240, 500, 780}},
        {"editable: half a tab unit wider", AutoSizeMode::Left, 0, 0, {1000, 1485, 500, 780}},
        {"italic: a quarter of the height wider", AutoSizeMode::Left, kEditReadOnly, kCharItalic, {1000, 1550, 500, 780}},
        {"none", AutoSizeMode::None, kEditReadOnly, 0, {1000, 3000, 500, 1500}},
    };
    for (const Case& c : cases) {
        TestField field(10, 100, 100, kEditUseOutlines | c.flags);
        field->charFormat.flags |= c.caretStyle;
        field->setBounds({1000, 3000, 500, 1500});
        field->autoSize = c.mode;
        field.set(u"abcd");
        field->syncAutoSize();
        EXPECT_EQ(field->layoutBounds(), c.expected) << c.what;
    }
}

TEST(RichEditBounds, WordWrapGrowsOnlyTheHeight) {
    TestField field(10, 100, 100, kEditUseOutlines | kEditReadOnly | kEditWordWrap | kEditMultiline);
    field->setBounds({0, 1080, 0, 300});  // a view of 1000: ten letters a line
    field->autoSize = AutoSizeMode::Left;
    // The lines break after "bbbb " and "dddd ", so they hold ten, ten and four characters, and
    // the height grows from 300 to 680.
    field.set(u"aaaa bbbb cccc dddd eeee");
    field->syncAutoSize();
    EXPECT_EQ(field->lineCount(), 3);
    SRECT b = field->layoutBounds();
    EXPECT_EQ(b.xmin, 0);
    EXPECT_EQ(b.xmax, 1080);
    EXPECT_EQ(b.ymax - b.ymin, 3 * 200 + 80);
    EXPECT_EQ(field->maxScrollV(), 0);
    EXPECT_EQ(field->viewRect.xmax - field->viewRect.xmin, 1000);
}

}  // namespace
}  // namespace tuvo
