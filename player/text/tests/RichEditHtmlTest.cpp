// HTML import and export of the text field engine: markup into characters
// and formats, formats back into markup, over tables of snippets; round
// trips keep text and formats; attribute values that hold quotes and
// brackets are written escaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/text/HtmlTokenizer.h"
#include "player/text/TextFormatRecord.h"
#include "player/text/tests/TextFieldTestSupport.h"

namespace tuvo {
namespace {

using testing::TestField;
using testing::u16;

std::string ascii(const std::u16string& s) {
    std::string out;
    for (char16_t c : s)
        out.push_back(c < 128 ? char(c) : '?');
    return out;
}

// A multiline HTML field of a version in Times New Roman 12 black.
struct HtmlField : TestField {
    explicit HtmlField(uint32_t version, uint32_t extraFlags = kEditMultiline)
        : TestField(version, 4000, 4000, kEditUseOutlines | kEditHtml | extraFlags) {
        edit->charFormat.setFontName("Times New Roman", 10);
        edit->charFormat.size = -240;
        edit->charFormat.setColor(0);
        edit->tagCharFormat = edit->charFormat;
        edit->tagParaFormat = edit->paraFormat;
    }
    bool setHtml(const std::string& html) {
        std::u16string units = u16(html);
        return edit->setText(units.data(), int64_t(units.size()), TextMarkup::Html);
    }
    std::string text() { return ascii(edit->getTextUtf16(0, edit->length())); }
    std::string html() { return ascii(edit->htmlText()); }
    const ECharFormat& formatAt(int64_t i) { return edit->charFormatAt(edit->charAt(i)->charFormat); }
    const EParaFormat& paraAt(int64_t i) { return edit->paraFormatAt(edit->charAt(i)->paraFormat); }
};

TEST(HtmlTokenizer, TagsAttributesTextAndEntities) {
    std::u16string source = u"<p align='center' x=1 Y=\"a&quot;b\">a &lt;b&gt; &#65;&#x42;&unknown; < c<!-- no --><br/>";
    HtmlTokenizer tokens(source.data(), int64_t(source.size()), WhiteSpace::Keep);
    HtmlToken t;
    std::vector<std::string> seen;
    while (tokens.next(t)) {
        if (t.kind == HtmlToken::Kind::Text) {
            seen.push_back("text:" + ascii(t.text));
        } else {
            std::string s = "tag:" + ascii(t.name);
            for (auto& a : t.attributes)
                s += " " + ascii(a.first) + "=" + ascii(a.second);
            seen.push_back(s);
        }
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"tag:p align=center x=1 Y=a\"b", "text:a <b> AB&unknown; < c", "tag:br"}));
    std::u16string spaced = u"a \n\t b";
    HtmlTokenizer condensed(spaced.data(), int64_t(spaced.size()), WhiteSpace::Condense);
    ASSERT_TRUE(condensed.next(t));
    EXPECT_EQ(ascii(t.text), "a b");
}

TEST(HtmlImport, ElementsSetFormatsAndBreaks) {
    struct Case {
        const char* html;
        const char* text;  // paragraph breaks as \n (the getter writes CR)
    } cases[] = {
        {"<p align=\"center\">a</p><p>b</p>", "a\rb\r"},
        {"a<br>b", "a\rb"},
        {"a<sbr>b", "a\rb"},
        {"a<tab>b", "a\tb"},
        {"<li>one</li><li>two</li>", "one\rtwo\r"},
        {"<unknown>kept</unknown>", "kept"},
        {"<b>bold</b> plain", "bold plain"},
        {"&lt;&amp;&gt;", "<&>"},
    };
    for (const Case& c : cases) {
        HtmlField f(10);
        EXPECT_TRUE(f.setHtml(c.html)) << c.html;
        EXPECT_EQ(f.text(), c.text) << c.html;
    }
    HtmlField f(10);
    f.setHtml("<p align=\"center\">a</p><p>b</p>");
    EXPECT_EQ(f.paraAt(0).align, kAlignCenter);
    EXPECT_EQ(f.paraAt(1).align, kAlignCenter);  // the break closes the centered paragraph
    EXPECT_EQ(f.paraAt(2).align, kAlignLeft);
    // A single-line field from SWF 7 takes no break for br; sbr breaks in any field.
    HtmlField single(8, 0);
    single.setHtml("a<br>b<sbr>c");
    EXPECT_EQ(single.text(), "ab\rc");
}

TEST(HtmlImport, FontAttributesAndTheirLimits) {
    HtmlField f(13);
    f.setHtml("x<font size=\"+2\" color=\"#ff8000\" face=\"Arial\" letterspacing=\"1.5\" kerning=\"1\">y</font>z"
              "<font size=\"200\">L</font><font size=\"0\">s</font><font size=\"99999999999999\">h</font>"
              "<font size=\"-99999999999\">n</font><font size=\"abc\">u</font>");
    EXPECT_EQ(f.text(), "xyzLshnu");
    const ECharFormat& y = f.formatAt(1);
    EXPECT_EQ(y.size, -280);
    EXPECT_EQ(y.color, 0xFFFF8000u);
    EXPECT_EQ(y.font.faceName(), "Arial");
    EXPECT_EQ(y.letterSpacing, 30);
    EXPECT_TRUE(y.flags & kCharKerning);
    EXPECT_EQ(f.formatAt(2).size, -240);
    // The cap of 127 pixels holds before SWF 12; at least 1 pixel; huge
    // and negative values saturate instead of overflowing.
    HtmlField old(10);
    old.setHtml("<font size=\"200\">L</font>");
    EXPECT_EQ(old.formatAt(0).size, -2540);
    EXPECT_EQ(f.formatAt(3).size, -4000);
    EXPECT_EQ(f.formatAt(4).size, -20);
    EXPECT_EQ(f.formatAt(5).size, -kMaxFontSizePixels * 20);
    EXPECT_EQ(f.formatAt(6).size, -20);
    EXPECT_EQ(f.formatAt(7).size, -240);
}

TEST(HtmlImport, TextFormatElementsAndLinks) {
    HtmlField f(10);
    f.setHtml("<textformat leftmargin=\"10\" rightmargin=\"-5\" indent=\"-3\" leading=\"2\" blockindent=\"4\" "
              "tabstops=\"10,x20\">a</textformat><a href=\"http://x/?a=1&amp;b\" target=\"_blank\">l</a>");
    const EParaFormat& p = f.paraAt(0);
    EXPECT_EQ(p.leftMargin, 200);
    EXPECT_EQ(p.rightMargin, 0);
    EXPECT_EQ(p.indent, -60);
    EXPECT_EQ(p.leading, 40);
    EXPECT_EQ(p.blockIndent, 80u);
    EXPECT_EQ(p.tabStops, (std::vector<int32_t>{10, 20}));
    EXPECT_EQ(f.formatAt(1).url, "http://x/?a=1&b");
    EXPECT_STREQ(f.formatAt(1).target, "_blank");
}

TEST(HtmlExport, WrittenFormOfFormatsAndParagraphs) {
    struct Case {
        uint32_t version;
        const char* in;
        const char* out;
    } cases[] = {
        {10, "", ""},
        {10, "ab",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">ab</FONT></P>"},
        {10, "<p>a</p><p>b</p>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">a</FONT></P><P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" "
         "LETTERSPACING=\"0\" KERNING=\"0\">b</FONT></P>"},
        // A change of link alone writes no FONT element.
        {10, "a<a href=\"u\">c</a>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">a<A HREF=\"u\" TARGET=\"\">c</A></FONT></P>"},
        // Faces differing in case only are the same face.
        {10, "a<font color=\"#0a0b0c\" face=\"times new roman\">b</font>&#160;",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" "
         "KERNING=\"0\">a<FONT COLOR=\"#0A0B0C\">b</FONT>&nbsp;</FONT></P>"},
        {10, "<textformat leftmargin=\"10\"><li><b>x</b></li></textformat>",
         "<TEXTFORMAT LEFTMARGIN=\"10\"><LI><FONT FACE=\"Times New Roman\" SIZE=\"12\" COLOR=\"#000000\" "
         "LETTERSPACING=\"0\" KERNING=\"0\"><B>x</B></FONT></LI></TEXTFORMAT>"},
        // Quotes and brackets in faces, links and targets stay inside their
        // attributes.
        {10, "<font face='A\"B'><a href='x\"><script>' target='t&apos;'>q</a></font>",
         "<P ALIGN=\"LEFT\"><FONT FACE=\"A&quot;B\" SIZE=\"12\" COLOR=\"#000000\" LETTERSPACING=\"0\" KERNING=\"0\">"
         "<A HREF=\"x&quot;&gt;&lt;script&gt;\" TARGET=\"t&apos;\">q</A></FONT></P>"},
    };
    for (const Case& c : cases) {
        HtmlField f(c.version);
        f.setHtml(c.in);
        EXPECT_EQ(f.html(), c.out) << c.in;
        // Reading the written form back gives the same written form, and
        // the same text but for the break the last paragraph's close adds
        // in a multiline field.
        HtmlField again(c.version);
        again.setHtml(f.html());
        EXPECT_EQ(again.html(), f.html()) << c.in;
        std::string text = f.text();
        if (!text.empty() && text.back() != '\r')
            text += '\r';
        EXPECT_EQ(again.text(), text) << c.in;
        // A single-line field reads the paragraphs without breaks.
        HtmlField single(c.version, 0);
        single.setHtml(f.html());
        std::string plain = f.text();
        plain.erase(std::remove(plain.begin(), plain.end(), '\r'), plain.end());
        EXPECT_EQ(single.text(), plain) << c.in;
    }
}

// Returning to the format of the outermost of four open FONT elements.
TEST(HtmlExport, ReturningToAnOuterFontClosesByVersion) {
    const char* html = "a<font size=\"13\">b<font size=\"14\">c<font size=\"15\">d</font></font></font>a";
    auto fontsClosedBeforeLastA = [&](uint32_t version) {
        HtmlField f(version);
        f.setHtml(html);
        std::string out = f.html();
        size_t d = out.find(">d");
        size_t a = out.find('a', d);
        std::string between = out.substr(d, a - d);
        int closed = 0;
        for (size_t at = between.find("</FONT>"); at != std::string::npos; at = between.find("</FONT>", at + 1))
            ++closed;
        return closed;
    };
    EXPECT_EQ(fontsClosedBeforeLastA(8), 3);
    EXPECT_EQ(fontsClosedBeforeLastA(7), 2);
}

// More than 256 nested format changes: only 256 FONT elements are tracked
// and closed at the paragraph's end.
TEST(HtmlExport, NestingBeyondTheTrackedFontElements) {
    std::string html;
    for (int i = 0; i < 300; ++i)
        html += "<font size=\"" + std::to_string(10 + i % 290) + "\" color=\"#" + std::to_string(100000 + i) + "\">x";
    HtmlField f(10);
    f.setHtml(html);
    std::string out = f.html();
    size_t opened = 0, closed = 0;
    for (size_t at = out.find("<FONT"); at != std::string::npos; at = out.find("<FONT", at + 1))
        ++opened;
    for (size_t at = out.find("</FONT>"); at != std::string::npos; at = out.find("</FONT>", at + 1))
        ++closed;
    EXPECT_EQ(opened, 300u);
    EXPECT_EQ(closed, 256u);
}

// Import, export and import again: the same text, character formats and
// paragraph formats, over snippets of every written element and the
// escapes of text and attributes.
TEST(HtmlRoundTrip, TextAndFormatsSurviveExportAndImport) {
    std::string deep;
    for (int i = 0; i < 300; ++i)
        deep += "<font size=\"" + std::to_string(10 + i % 40) + "\">" + char('a' + i % 26);
    const std::string snippets[] = {
        "plain",
        "&lt;tag&gt; &amp; &quot;q&quot; &apos;s&apos; &#65;&#x42; &nbsp;x",
        "<b>bold <i>both <u>all</u></i></b> none",
        "<font face=\"Courier New\" size=\"20\" color=\"#123456\" letterspacing=\"2\" kerning=\"1\">f</font>g",
        "<font face='A\"B&gt;C'>quoted face</font>",
        "<a href=\"http://x/?a=1&amp;b=&quot;2&quot;\" target=\"_bl&lt;ank\">link</a> after",
        "<a href='event:\"&gt;&lt;/A&gt;'>evil</a>",
        "<li>one</li><li>two</li>three",
        "<p align=\"center\">c</p><p align=\"right\">r</p><p align=\"justify\">j j</p>",
        "<textformat leftmargin=\"5\" rightmargin=\"6\" indent=\"7\" blockindent=\"8\" leading=\"-2\" "
        "tabstops=\"10,20\">tf\ttab</textformat>",
        "a<br>b<br/>c",
        "<img src='pic&quot;&gt;.png' width='10' height='12' id='i' align='right'>beside",
        "<a href='u'><img src='Symbol'></a> linked",
        deep,
    };
    for (uint32_t version : {8u, 10u}) {
        for (const std::string& snippet : snippets) {
            HtmlField first(version);
            first.setHtml(snippet);
            std::u16string written = first.edit->htmlText();
            HtmlField second(version);
            second.edit->setText(written.data(), int64_t(written.size()), TextMarkup::Html);
            std::u16string a = first.edit->getTextUtf16(0, first.edit->length());
            std::u16string b = second.edit->getTextUtf16(0, second.edit->length());
            // The last paragraph's close adds one break in a multiline field.
            if (!a.empty() && a.back() != u'\r')
                a += u'\r';
            ASSERT_EQ(b, a) << snippet;
            for (int64_t i = 0; i < first.edit->length(); ++i) {
                EXPECT_TRUE(first.formatAt(i).sameFormat(second.formatAt(i))) << snippet << " at " << i;
                EXPECT_TRUE(first.paraAt(i).sameFormat(second.paraAt(i))) << snippet << " at " << i;
            }
            // And the written form is a fixed point.
            EXPECT_EQ(second.html(), ascii(written)) << snippet;
        }
    }
}

TEST(HtmlImport, UnchangedTextAndPlainFields) {
    HtmlField f(10);
    EXPECT_TRUE(f.setHtml("<b>a</b>"));
    std::u16string written = f.edit->htmlText();
    EXPECT_FALSE(f.edit->setText(written.data(), int64_t(written.size()), TextMarkup::Html));
    // Without the html flag markup is plain text.
    TestField plain(10);
    std::u16string markup = u"<b>a</b>";
    plain->setText(markup.data(), int64_t(markup.size()), TextMarkup::Html);
    EXPECT_EQ(ascii(plain->getTextUtf16(0, plain->length())), "<b>a</b>");
    EXPECT_EQ(ascii(plain->htmlText()), "<b>a</b>");
}

}  // namespace
}  // namespace tuvo
