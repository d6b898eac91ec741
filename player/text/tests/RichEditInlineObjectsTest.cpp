// Inline objects of img elements over the fixed-advance font (lines of 200
// twips): their records and placeholders, the margins of the lines beside
// them, their positions, the written form of their markup, and their
// anchors across edits, with a host that records what it is asked.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/text/RichEdit.h"
#include "player/text/tests/TextFieldTestSupport.h"

namespace tuvo {
namespace {

using testing::TestField;
using testing::u16;

struct RecordingHost : InlineObjectHost {
    std::vector<std::string> log;
    int32_t made = 0;
    bool allowsImage(const std::u16string& src) override { return src.find(u"forbidden") == std::u16string::npos; }
    void load(InlineObject& o) override {
        o.clip = reinterpret_cast<void*>(intptr_t(++made));
        log.push_back("load " + std::string(o.src.begin(), o.src.end()));
    }
    void place(InlineObject& o, double x, double y) override {
        log.push_back("place " + std::string(o.src.begin(), o.src.end()) + " " + std::to_string(int(x)) + " " +
                      std::to_string(int(y)));
    }
    void remove(InlineObject& o) override { log.push_back("remove " + std::string(o.src.begin(), o.src.end())); }
};

struct ImageField : TestField {
    RecordingHost host;
    explicit ImageField(uint32_t version, int32_t viewWidth = 8000)
        : TestField(version, viewWidth, 8000, kEditUseOutlines | kEditWordWrap | kEditMultiline | kEditHtml) {
        edit->objectHost = &host;
        edit->setBounds({0, viewWidth + 80, 0, 8080});
    }
    void html(const std::string& text) {
        std::u16string units = u16(text);
        edit->setText(units.data(), int64_t(units.size()), TextMarkup::Html);
    }
    std::string written() {
        std::string out;
        for (char16_t c : edit->htmlText())
            out.push_back(char(c));
        return out;
    }
};

TEST(InlineObjects, AnImageBeforeTheTextFloatsLeftAndTheLinesBesideItMoveOver) {
    ImageField f(10, 3000);
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word ";
    // 100 x 100 pixels with the default spaces of 8.
    f.html("<img src=\"pic.png\" width=\"100\" height=\"100\">" + words);
    ASSERT_EQ(f->inlineObjects().size(), 1u);
    const InlineObject& o = *f->inlineObjects()[0];
    EXPECT_EQ(o.anchor, 0);
    EXPECT_TRUE(o.atStart);
    EXPECT_TRUE(o.loadable);
    EXPECT_EQ(o.hspace, 8);
    EXPECT_EQ(f->charAt(0)->code, ' ');
    EXPECT_EQ(f->charFormatAt(f->charAt(0)->charFormat).size, -40);
    // The block is 100 + 2 x 8 pixels high: every line whose top lies less
    // than 116 pixels down is moved right by 100 + 2 x 8 pixels.
    int64_t top = 0;
    int beside = 0;
    for (int32_t i = 0; i < f->lineCount(); ++i) {
        LineFrame frame = f->lineFrame(i);
        EXPECT_EQ(frame.leftMargin, top < 116 * 20 ? 116 * 20 : 0) << "line " << i;
        beside += top < 116 * 20;
        top += f->lineMetrics(i).height;
    }
    EXPECT_EQ(beside, 12);
    EXPECT_GT(f->lineCount(), 12);
    f->placeInlineObjects();
    EXPECT_EQ(f.host.log, (std::vector<std::string>{"load pic.png", "place pic.png 10 10"}));
}

TEST(InlineObjects, RightImagesStackFromVersionNineAndOverlapBefore) {
    for (uint32_t version : {8u, 9u}) {
        ImageField f(version, 4000);
        f.html("<img src=\"a.png\" align=\"right\" width=\"20\" height=\"30\">"
               "<img src=\"b.png\" align=\"right\" width=\"20\" height=\"30\">text");
        ASSERT_EQ(f->inlineObjects().size(), 2u);
        f->placeInlineObjects();
        const InlineObject& a = *f->inlineObjects()[0];
        const InlineObject& b = *f->inlineObjects()[1];
        // The second is anchored after the first: below the first line,
        // inside the first image's block before SWF 9, below it from 9.
        if (version >= 9)
            EXPECT_EQ(b.y, a.y + (30 * 20 + 16 * 20)) << version;
        else
            EXPECT_EQ(b.y, f->lineMetrics(0).height) << version;
        double x = 0, y = 0;
        f->inlineObjectPosition(b, &x, &y);
        // At the right edge: the field's width less the image and its space.
        EXPECT_EQ(int(x), version >= 9 ? 4080 / 20 - 20 - 8 : 4080 / 20 - 20 - 8 - 4);
    }
}

TEST(InlineObjects, MarkupIsWrittenEscapedAndReadsBackTheSame) {
    ImageField f(10);
    f.html("a<img src='x\"><b>.png' id='i&lt;1' width='12' hspace='-5' align='right' checkpolicyfile='true'>b");
    ASSERT_EQ(f->inlineObjects().size(), 1u);
    const InlineObject& o = *f->inlineObjects()[0];
    EXPECT_EQ(o.src, u"x\"><b>.png");
    EXPECT_EQ(o.hspace, 8);  // a negative space is refused
    EXPECT_TRUE(o.checkPolicyFile);
    std::string written = f.written();
    EXPECT_NE(written.find("<IMG SRC=\"x&quot;&gt;&lt;b&gt;.png\" WIDTH=\"12\" ID=\"i&lt;1\" ALIGN=\"right\" "
                           "HSPACE=\"8\" CHECKPOLICYFILE=\"true\">"),
              std::string::npos)
        << written;
    EXPECT_EQ(written.find("\"><b>"), std::string::npos) << written;
    ImageField again(10);
    again.html(written);
    ASSERT_EQ(again->inlineObjects().size(), 1u);
    EXPECT_EQ(again->inlineObjects()[0]->src, o.src);
    EXPECT_EQ(again->inlineObjects()[0]->id, o.id);
    EXPECT_EQ(again.written(), written);
    // Less the break that closing the last paragraph adds.
    EXPECT_EQ(again->length(), f->length() + 1);
}

TEST(InlineObjects, EditsMoveAnchorsAndDeleteThePlaceholdersObject) {
    ImageField f(9);
    f.html("abc<img src=\"one.png\">def<img src=\"two.png\">gh<img src=\"forbidden.png\">");
    ASSERT_EQ(f->inlineObjects().size(), 2u);  // the host refuses the third
    f->placeInlineObjects();
    EXPECT_EQ(f->inlineObjects()[0]->anchor, 3);
    EXPECT_EQ(f->inlineObjects()[1]->anchor, 7);
    // Two characters in front of both.
    f->replaceText(1, 1, u"XY", 2);
    EXPECT_EQ(f->inlineObjects()[0]->anchor, 5);
    EXPECT_EQ(f->inlineObjects()[1]->anchor, 9);
    // Deleting [4, 7) takes the first placeholder and moves the second.
    f.host.log.clear();
    f->deleteRange(4, 7);
    ASSERT_EQ(f->inlineObjects().size(), 1u);
    EXPECT_EQ(f->inlineObjects()[0]->anchor, 6);
    EXPECT_EQ(f.host.log, std::vector<std::string>{"remove one.png"});
    // New text removes the rest.
    f.host.log.clear();
    f->setPlainText(u"plain", 5);
    EXPECT_TRUE(f->inlineObjects().empty());
    EXPECT_EQ(f.host.log, std::vector<std::string>{"remove two.png"});
}

TEST(InlineObjects, AClickOnAnImageWithALinkFindsTheLink) {
    ImageField f(10, 4000);
    f.html("<a href=\"event:pic\" target=\"t\"><img src=\"p.png\" width=\"50\" height=\"50\"></a>plain text");
    f->placeInlineObjects();
    std::string url, target;
    // Inside the image's box (its spaces included), over text with no link.
    EXPECT_TRUE(f->linkAtPoint(40 + 30 * 20, 40 + 30 * 20, &url, &target));
    EXPECT_EQ(url, "event:pic");
    EXPECT_EQ(target, "t");
    // Right of it, over the plain text: none.
    EXPECT_FALSE(f->linkAtPoint(40 + 80 * 20, 40 + 5 * 20, &url, &target));
}

TEST(InlineObjects, ALoadedImageWithoutASizeAdoptsItsOwn) {
    ImageField f(10);
    std::string words;
    for (int i = 0; i < 30; ++i)
        words += "word ";
    f.html("<img src=\"pic.jpg\" width=\"50\">" + words);
    f->placeInlineObjects();
    const InlineObject& o = *f->inlineObjects()[0];
    // Without a height no line moves over.
    EXPECT_EQ(f->lineFrame(0).leftMargin, 0);
    // A natural size of 0 divides nothing and changes no line.
    f->inlineObjectLoaded(o.clip, 0, 0);
    EXPECT_EQ(f->lineFrame(0).leftMargin, 0);
    f->inlineObjectLoaded(o.clip, 80, 40);
    EXPECT_TRUE(o.loaded);
    EXPECT_EQ(o.width, 50);  // the given width stays
    EXPECT_EQ(o.height, 40);
    EXPECT_EQ(f->lineFrame(0).leftMargin, (50 + 16) * 20);
}

// Hostile img markup: more images than a field keeps, sizes past any
// screen, attributes without values, a source of ten thousand characters.
// Nothing grows without bound and the written form reads back the same.
TEST(InlineObjects, HostileMarkupStaysBounded) {
    std::string many;
    for (int i = 0; i < 1500; ++i)
        many += "<img src='s" + std::to_string(i) + ".png' width='1' height='1'>x";
    const std::string inputs[] = {
        many,
        "<img src='a.png' width='99999999999' height='-5' hspace='2147483648' vspace='-2147483649'>t",
        "<img src>no value<img>no source<img src=''>empty",
        "<img src='" + std::string(10000, 'q') + ".gif'>long",
        "<a href='x'><img src='p.png' id='\"'><img src='p.png' id='\"'></a>",
    };
    for (const std::string& input : inputs) {
        ImageField f(10, 2000);
        f.html(input);
        EXPECT_LE(f->inlineObjects().size(), 1000u);
        for (const auto& o : f->inlineObjects()) {
            EXPECT_GE(o->width, 0);
            EXPECT_LE(o->width, 8192);
            EXPECT_GE(o->height, 0);
            EXPECT_LE(o->height, 8192);
            EXPECT_GE(o->hspace, 0);
            EXPECT_GE(o->vspace, 0);
        }
        f->placeInlineObjects();
        std::string written = f.written();
        ImageField again(10, 2000);
        again.html(written);
        EXPECT_EQ(again.written(), written) << input.substr(0, 60);
    }
}

}  // namespace
}  // namespace tuvo
