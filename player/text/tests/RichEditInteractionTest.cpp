// A field between edits: input-method composition, focus and the saved
// selection, the link styles of a style sheet under the pointer, scrolling
// while a drag is held outside the view, and scroll-change notices.
#include <gtest/gtest.h>

#include <string>

#include "player/text/TextFormatRecord.h"
#include "player/text/TextFormatRecords.h"
#include "player/text/tests/TextFieldTestSupport.h"

namespace tuvo {
namespace {

using testing::TestField;
using testing::u16;

using testing::textOf;

// A sheet with a red "a:hover" and an underlined "a:active" (when asked).
class LinkStyles : public TextStyleSource {
public:
    bool withRules = true;
    bool findStyle(const std::string& key, TextFormatRecord* style) override {
        if (!withRules)
            return false;
        if (key == "a:hover") {
            style->color = 0xFF0000;
            style->mark(kFormatColor);
            return true;
        }
        if (key == "a:active") {
            style->underline = 1;
            style->mark(kFormatUnderline);
            return true;
        }
        return false;
    }
};

TEST(RichEditInteraction, CompositionReplacesItselfThenCommits) {
    TestField f(10, 4000, 1000, kEditUseOutlines | kEditMultiline);
    f.set(u"hello");
    f->setSelection(5, 5, SelectionScroll::Quiet, CaretFormat::Take);
    f->setComposition(u"ka", 1, 1);
    EXPECT_EQ(textOf(*f.edit), "helloka");
    EXPECT_EQ(f->compositionStart, 5);
    EXPECT_EQ(f->compositionEnd, 7);
    EXPECT_EQ(f->selectionStart, 6);
    f->setComposition(u"k", 1, 1);
    EXPECT_EQ(textOf(*f.edit), "hellok");
    EXPECT_EQ(f->compositionEnd, 6);
    f->commitComposition(u"KA!");
    EXPECT_EQ(textOf(*f.edit), "helloKA!");
    EXPECT_EQ(f->compositionStart, f->compositionEnd);
    EXPECT_EQ(f->selectionStart, 8);  // after the committed text
    EXPECT_EQ(f->selectionEnd, 8);

    TestField readOnly(10, 4000, 1000, kEditUseOutlines | kEditReadOnly);
    readOnly.set(u"fixed");
    readOnly->setComposition(u"x", 0, 0);
    EXPECT_EQ(textOf(*readOnly.edit), "fixed");
}

TEST(RichEditInteraction, FocusSavesAndRestoresTheSelection) {
    TestField f(10);
    f.set(u"some text");
    f->restoreSelection();  // nothing saved: everything
    EXPECT_EQ(f->selectionStart, 0);
    EXPECT_EQ(f->selectionEnd, 9);
    f->setSelection(2, 6, SelectionScroll::Quiet, CaretFormat::Take);
    f->setFocus(false);
    EXPECT_EQ(f->selectionStart, 0);
    EXPECT_EQ(f->selectionEnd, 0);
    f->restoreSelection();
    EXPECT_EQ(f->selectionStart, 2);
    EXPECT_EQ(f->selectionEnd, 6);
    f->alwaysShowSelection = true;
    f->setFocus(false);
    EXPECT_EQ(f->selectionEnd, 6);
}

TEST(RichEditInteraction, LinkStylesFollowThePointer) {
    TestField f(10, 4000, 1000, kEditUseOutlines | kEditMultiline | kEditHtml);
    LinkStyles styles;
    f->hasStyleSheet = true;
    f->styleSource = &styles;
    std::u16string html = u"<a href=\"u1\">ab</a><a href=\"u1\"><b>cd</b></a>ef<a href=\"u2\">gh</a>";
    ASSERT_TRUE(f->setText(html.data(), int64_t(html.size()), TextMarkup::Html));
    ASSERT_EQ(textOf(*f.edit), "abcdefgh");
    auto color = [&](int64_t i) { return f->charFormatAt(f->charAt(i)->charFormat).color & 0xFFFFFF; };
    auto underlined = [&](int64_t i) { return (f->charFormatAt(f->charAt(i)->charFormat).flags & kCharUnderline) != 0; };
    auto bold = [&](int64_t i) { return (f->charFormatAt(f->charAt(i)->charFormat).flags & kCharBold) != 0; };
    uint32_t plain = color(0);
    // Over "b": both links of URL u1 are one styled range.
    EXPECT_TRUE(f->updateLinkHover(190, 100, LinkPress::Up));
    EXPECT_EQ(f->linkHover(), RichEdit::LinkHover::Hover);
    for (int64_t i = 0; i < 4; ++i)
        EXPECT_EQ(color(i), 0xFF0000u) << i;
    EXPECT_EQ(color(4), plain);
    EXPECT_TRUE(bold(2));
    EXPECT_FALSE(f->updateLinkHover(250, 100, LinkPress::Up));  // still over that link
    // Pressed: the active style replaces the hover style.
    EXPECT_TRUE(f->updateLinkHover(250, 100, LinkPress::Down));
    EXPECT_EQ(color(1), plain);
    EXPECT_TRUE(underlined(1));
    // Onto the other link: the first gets its own formats back.
    EXPECT_TRUE(f->updateLinkHover(690, 100, LinkPress::Up));
    EXPECT_EQ(color(1), plain);
    EXPECT_FALSE(underlined(1));
    EXPECT_TRUE(bold(2));
    EXPECT_EQ(color(6), 0xFF0000u);
    EXPECT_EQ(color(5), plain);
    // Off the text and out of the view: nothing styled.
    EXPECT_TRUE(f->updateLinkHover(90000, 100, LinkPress::Up));
    EXPECT_EQ(f->linkHover(), RichEdit::LinkHover::None);
    EXPECT_EQ(color(6), plain);
    // Without hover rules the range is still tracked, nothing changes.
    styles.withRules = false;
    EXPECT_TRUE(f->updateLinkHover(190, 100, LinkPress::Up));
    EXPECT_EQ(color(0), plain);
}

TEST(RichEditInteraction, DragHeldBelowScrollsALineAtATime) {
    TestField f(10, 4000, 400, kEditUseOutlines | kEditMultiline);
    f.set(u"l0\nl1\nl2\nl3\nl4\nl5\nl6\nl7\nl8\nl9");
    ASSERT_GT(f->maxScrollV(), 2);
    EXPECT_TRUE(f->takeScrollChange());  // the scroll range is new
    EXPECT_FALSE(f->takeScrollChange());
    EXPECT_FALSE(f->dragAutoScroll(1000));  // no drag
    f->pointerEvent(100, 100, PointerKind::Down, 1);
    f->pointerEvent(100, 900, PointerKind::Move, 1);
    EXPECT_TRUE(f->dragAutoScroll(1000));
    EXPECT_EQ(f->scrollV, 1);
    EXPECT_FALSE(f->dragAutoScroll(1099));  // within 100 ms
    EXPECT_TRUE(f->dragAutoScroll(1100));
    EXPECT_EQ(f->scrollV, 2);
    EXPECT_TRUE(f->takeScrollChange());
    EXPECT_GT(f->selectionEnd, f->selectionStart);  // the drag went on selecting
    f->pointerEvent(100, 900, PointerKind::Up, 1);
    EXPECT_FALSE(f->dragAutoScroll(2000));
    EXPECT_EQ(f->scrollV, 2);
}

}  // namespace
}  // namespace tuvo
