// Lengths at the ends of their range: markup and formats may give any
// 32-bit margin, indent, leading or letter spacing, and a view may span more
// than 31 bits. Layout bounds each length (RichEdit::kMaxLayoutLength) and
// saturates what it sums, so a line starts inside the view, widths and
// heights keep their sign, and nothing overflows (the sanitizer builds stop
// on any overflow these cases once met).
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

#include "player/text/TextFormatRecord.h"
#include "player/text/tests/TextFieldTestSupport.h"

namespace tuvo {
namespace {

using testing::TestField;
using testing::u16;

constexpr int32_t kMax = RichEdit::kMaxLayoutLength;

// A view from x 40 to 1040, as TestField makes it.
struct HtmlCase {
    const char* what;
    uint32_t version;
    uint32_t flags;
    std::string html;
    std::function<void(RichEdit&)> check;
};

class RichEditMarkupLengths : public ::testing::TestWithParam<HtmlCase> {};

TEST_P(RichEditMarkupLengths, LayoutStaysInRange) {
    const HtmlCase& c = GetParam();
    TestField field(c.version, 1000, 2000, kEditUseOutlines | kEditHtml | kEditMultiline | c.flags);
    std::u16string units = u16(c.html);
    ASSERT_TRUE(field->setText(units.data(), int64_t(units.size()), TextMarkup::Html));
    c.check(*field.edit);
}

const HtmlCase kCases[] = {
    {"IndentPastTheViewsEdge", 10, 0, "<textformat indent=\"2147483647\">ab</textformat>",
     [](RichEdit& e) {
         LineFrame f = e.lineFrame(0);
         EXPECT_EQ(f.firstLineOffset, kMax);
         EXPECT_EQ(f.startX, 1040);
         EXPECT_EQ(f.availableWidth, 0);
     }},
    {"BlockIndentAndMarginTogether", 10, 0,
     "<textformat blockindent=\"100000000\" leftmargin=\"100000000\" indent=\"100000000\">ab</textformat>",
     [](RichEdit& e) {
         LineFrame f = e.lineFrame(0);
         EXPECT_EQ(f.firstLineOffset, 2 * kMax);
         EXPECT_EQ(f.leftMargin, kMax);
         EXPECT_EQ(f.startX, 1040);
         EXPECT_EQ(f.availableWidth, 0);
     }},
    {"NegativeIndentBeforeSwf8", 7, 0, "<textformat indent=\"-2147483648\">ab</textformat>",
     [](RichEdit& e) {
         // Before SWF 8 a line may start left of the view.
         LineFrame f = e.lineFrame(0);
         EXPECT_EQ(f.startX, 40 - kMax);
         EXPECT_EQ(f.availableWidth, 1000 + kMax);
     }},
    {"LeadingTallerThanTheRange", 10, 0,
     "<textformat leading=\"2147483647\">a<br>b<br>c<br>d<br>e<br>f<br>g<br>h<br>i<br>j</textformat>",
     [](RichEdit& e) {
         ASSERT_EQ(e.lineCount(), 10);
         EXPECT_EQ(e.lineMetrics(0).height, 160 + 40 + kMax);
         // Nine lines of 2^28 and more sum past 31 bits.
         e.scrollV = 9;
         EXPECT_EQ(e.heightAboveScroll(), INT32_MAX);
         EXPECT_EQ(e.textHeight(), INT32_MAX);
     }},
    {"LetterSpacingWiderThanTheRange", 10, kEditWordWrap,
     "<font letterspacing=\"200000000\">ab</font>",
     [](RichEdit& e) {
         // Each unit is wider than 31 bits of layout units: the run's width
         // and the text's saturate.
         ASSERT_GE(e.lineCount(), 1);
         EXPECT_EQ(e.lineRuns(0).front().width, INT32_MAX);
         EXPECT_EQ(e.textWidth(), INT32_MAX);
     }},
};

INSTANTIATE_TEST_SUITE_P(Extremes, RichEditMarkupLengths, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.what); });

// A view whose edges a script put more than 2^31 apart keeps them within
// +-2^30 and wraps a short text on one line.
TEST(RichEditLengthLimits, ViewWiderThan31Bits) {
    TestField field(10);
    field.set(u"hello world");
    field->setViewRect({-(3 << 29), 3 << 29, 0, 4000});
    EXPECT_EQ(field->lineCount(), 1);
    EXPECT_EQ(field->viewRect.xmin, -(1 << 30));
    EXPECT_EQ(field->viewRect.xmax, (1 << 30) - 1);
    LineFrame f = field->lineFrame(0);
    EXPECT_EQ(f.startX, -(1 << 30));
    EXPECT_EQ(f.availableWidth, INT32_MAX);
}

// Formats a script sets go through the same bounds: a tab stop and a
// negative right margin of the int32 extremes.
TEST(RichEditLengthLimits, ScriptFormatsAtTheExtremes) {
    TestField field(10, 1000, 2000, kEditUseOutlines | kEditMultiline);
    field.set(u"a\tb");
    TextFormatRecord r;
    r.tabStops = {INT32_MAX};
    r.rightMargin = INT32_MIN;
    r.mark(kFormatTabStops);
    r.mark(kFormatRightMargin);
    r.applyToRange(*field.edit, 0, field->length(), FontSizeCap::Cap127);
    LineFrame f = field->lineFrame(0);
    EXPECT_EQ(f.rightMargin, -kMax);
    EXPECT_EQ(f.availableWidth, 1000 + kMax);
    // The tab ends at its stop, bounded as every length is.
    EXPECT_EQ(field->lineRuns(0)[1].width, 40 + kMax - 140);
}

}  // namespace
}  // namespace tuvo
