// The layout's side of a text block, driven by a stand-in for the text
// engine: content of text, graphics and groups built into one run, shaped
// with a real font, cut into lines and replayed from their programs.

#include "player/fontengine/layout/TextBlockLayout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/fontengine/layout/tests/ShapingTestSupport.h"

namespace tuvo {
namespace {


// The text engine stand-in: a text with elements over ranges of it.
struct Content {
    std::u16string text;
    std::vector<LayoutElement> elements;
    LayoutFormat format = {};

    explicit Content(FontFile* font) {
        format.font = font;
        // The size and the widths the tests pass share the factor 2048, so a graphic of 30 * 2048
        // can be compared directly with a line of 150 * 2048.
        format.size = 12 * 2048;
        format.color = 0xFF000000;
        format.dominantBaseline = format.alignmentBaseline = 3;
        format.ligatureLevel = 3;
        format.kerning = 2;
    }
    // Start and end are read on either side of the append, so the element covers exactly the new
    // UTF-16 units. In the first test the opening sentence gets 0 to 45, the graphic 45 to 46 and
    // "grouped" 46 to 53. The text pointer stays null until table() fills it in.
    void addText(const std::u16string& t) {
        LayoutElement e = {};
        e.kind = kLayoutText;
        e.start = int32_t(text.size());
        text += t;
        e.end = int32_t(text.size());
        e.format = format;
        elements.push_back(e);
    }
    // A graphic takes one UTF-16 unit of the text, which keeps the ranges of the elements after it
    // in step with the string.
    void addGraphic(uint32_t id, int32_t width, int32_t height) {
        LayoutElement e = {};
        e.kind = kLayoutGraphic;
        e.graphicId = id;
        e.width = width;
        e.height = height;
        e.start = int32_t(text.size());
        text += u'\uFDEF';  // the graphic's place in the text
        e.end = int32_t(text.size());
        e.format = format;
        elements.push_back(e);
    }
    // Adds nothing to the text: the element carries only its kind, with a zero range and a zeroed
    // format.
    void mark(int32_t kind) {
        LayoutElement e = {};
        e.kind = kind;
        elements.push_back(e);
    }
    // Text pointers are set here rather than in addText, because a later append can move the
    // string's storage. Call it after the last element is added, and keep the Content alive and in
    // place while the table is used: the table holds only its address and two callbacks.
    LayoutContent table() {
        for (LayoutElement& e : elements) e.text = reinterpret_cast<const uint16_t*>(text.data());
        return {this, [](void* c) { return int32_t(static_cast<Content*>(c)->elements.size()); },
                [](void* c, int32_t k, LayoutElement* out) { *out = static_cast<Content*>(c)->elements[size_t(k)]; }};
    }
};

// Tallies of what the line programs play, summed over the lines. lastX starts below zero so that a
// first glyph at x 0 counts as ascending.
struct Played {
    int glyphs = 0, graphics = 0, groups = 0;
    std::vector<uint32_t> graphicIds;
    int32_t lastX = -1;
    bool ascending = true;
};

// The callbacks hold no state of their own and reach the tallies through the context pointer, so
// the Played must outlive the playback.
LineGlyphCallbacks recorder(Played* p) {
    LineGlyphCallbacks cb = {};
    cb.context = p;
    cb.glyph = [](void* c, FontFile*, uint32_t, int32_t, const uint8_t*, int32_t x, int32_t, int32_t) {
        auto* p = static_cast<Played*>(c);
        ++p->glyphs;
        // Only a step backwards clears the flag; glyphs that share an x, as after a zero advance,
        // still count as ascending.
        if (x < p->lastX) p->ascending = false;
        p->lastX = x;
    };
    cb.graphic = [](void* c, uint32_t id, const uint8_t*, int32_t, int32_t, int32_t) {
        auto* p = static_cast<Played*>(c);
        ++p->graphics;
        p->graphicIds.push_back(id);
    };
    cb.groupBegin = [](void* c, uint32_t, int32_t x, int32_t, int32_t, int32_t, int32_t) {
        ++static_cast<Played*>(c)->groups;
        return x;
    };
    return cb;
}

// Owns one layout and one justifier engine. err is declared first because members are initialised
// in order and both create calls are given its address; declared later, its own initialiser would
// wipe what they reported.
struct Block {
    int32_t err = 0;
    TextBlockLayout* layout = TextBlockLayout::create(defaultEngineAllocator(), &err);
    JustifierEngine* engine = JustifierEngine::createSpace(defaultEngineAllocator(), &err, nullptr);
    ~Block() {
        TextBlockLayout::destroy(layout);
        JustifierEngine::destroy(engine);
    }
    // Must follow a successful build and come before lines(). It uses the same justifier engine as
    // the line requests.
    int32_t shape() {
        LayoutShaping shaping = {engine, nullptr, 0, 1, 0};
        return layout->shape(&shaping);
    }
    // Every line at the width; the line ranges and what their programs play.
    std::vector<LineBreakResult> lines(int32_t width, Played* played) {
        std::vector<LineBreakResult> out;
        LayoutLineRequest request = {width, 0, engine, nullptr, nullptr, nullptr, false};
        LineGlyphCallbacks cb = recorder(played);
        for (;;) {
            LineBreakResult r;
            // Null ends the loop both when the content is used up and when a line fails. Only err
            // tells the two apart, so the tests check it after calling lines().
            LineGlyphProgram* program = layout->nextLine(&request, &r, &err);
            if (!program) break;
            // Each line places its glyphs from its own start, so the ascending check begins afresh
            // here; otherwise the second line would seem to step back from the end of the first.
            played->lastX = -1;
            playLineGlyphs(program, &cb);
            // Each program belongs to the caller and goes back to the allocator the layout was
            // created with. The line result is a separate value and outlives it.
            freeLineGlyphs(defaultEngineAllocator(), program);
            out.push_back(r);
        }
        return out;
    }
};

TEST(TextBlockLayout, TextGraphicsAndGroupsBecomeLines) {
    test::LoadedFont font(test::kDejaVuSans);
    ASSERT_NE(font.font, nullptr);
    Content content(font.font);
    content.addText(u"The quick brown fox jumps over the lazy dog; ");
    content.addGraphic(77, 30 * 2048, 10 * 2048);
    content.mark(kLayoutGroupBegin);
    content.addText(u"grouped");
    content.mark(kLayoutGroupEnd);
    content.addText(u" and the text goes on after the group for a while longer.");
    LayoutContent table = content.table();
    Block block;
    ASSERT_EQ(block.layout->build(&table, 0, kKeepSymbolFonts), 0);
    // The state goes from 1 after build to 2 after shape; the last test shows that a layout left
    // at 1 gives no lines.
    EXPECT_EQ(block.layout->state, 1);
    ASSERT_EQ(block.shape(), 0);
    EXPECT_EQ(block.layout->state, 2);
    GlyphRun* run = block.layout->run;
    uint32_t records = run->count;
    Played played;
    std::vector<LineBreakResult> lines = block.lines(150 * 2048, &played);
    EXPECT_EQ(block.err, 0);
    ASSERT_GE(lines.size(), 3u);
    // Each line has to end beyond the previous one, so none is empty, and the last has to end
    // where the layout does, so no content is left over.
    uint32_t at = 0;
    for (const LineBreakResult& r : lines) {
        EXPECT_EQ(r.lineEnd > at, true);
        at = r.lineEnd;
        EXPECT_LE(r.naturalWidth, 150 * 2048);
    }
    EXPECT_EQ(at, block.layout->end);
    // Every record is played once: glyphs, the graphic, the group (whose
    // nested glyphs are played inside it).
    GlyphRun* nested = nullptr;
    // The group is a single record of the outer run, and its slotA points to a run of its own that
    // holds the grouped text.
    for (uint32_t i = 0; i < run->count; ++i)
        if (GlyphRun::kind(run, i) == kGlyphGroup) nested = static_cast<GlyphRun*>(run->glyphs[i].slotA);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(played.graphics, 1);
    EXPECT_EQ(played.graphicIds, std::vector<uint32_t>{77});
    EXPECT_EQ(played.groups, 1);
    // The graphic and the group each take one outer record that is not played as a glyph, while
    // the nested records are. With 100 outer records and 7 nested ones, 105 glyphs would be
    // expected.
    EXPECT_EQ(played.glyphs, int(records - 2 + nested->count));
    EXPECT_TRUE(played.ascending);
    // No further line.
    LineBreakResult r;
    // Asking again once the lines are used up gives null with err still 0, so running out is not
    // reported as a failure.
    LayoutLineRequest request = {150 * 2048, 0, block.engine, nullptr, nullptr, nullptr, false};
    EXPECT_EQ(block.layout->nextLine(&request, &r, &block.err), nullptr);
    EXPECT_EQ(block.err, 0);
}

TEST(TextBlockLayout, EmptyContentHasNoLine) {
    // With no elements there is no text to shape, so a null font is enough.
    Content content(nullptr);
    LayoutContent table = content.table();
    Block block;
    ASSERT_EQ(block.layout->build(&table, -1, kKeepSymbolFonts), 0);
    EXPECT_EQ(block.layout->run->count, 0u);
    ASSERT_EQ(block.shape(), 0);
    Played played;
    EXPECT_TRUE(block.lines(100 * 2048, &played).empty());
    EXPECT_EQ(block.err, 0);
}

TEST(TextBlockLayout, GraphicAloneIsOneLine) {
    Content content(nullptr);
    content.addGraphic(5, 40 * 2048, 20 * 2048);
    LayoutContent table = content.table();
    Block block;
    ASSERT_EQ(block.layout->build(&table, 0, kKeepSymbolFonts), 0);
    ASSERT_EQ(block.shape(), 0);
    // A graphic's advance is its given width, here 81920, which fits the line of 204800.
    EXPECT_EQ(block.layout->run->glyphs[0].advance, 40 * 2048);
    Played played;
    std::vector<LineBreakResult> lines = block.lines(100 * 2048, &played);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].lineEnd, 1u);
    EXPECT_EQ(played.graphicIds, std::vector<uint32_t>{5});
}

TEST(TextBlockLayout, BuildingTwiceGivesTheSameRecords) {
    test::LoadedFont font(test::kDejaVuSans);
    ASSERT_NE(font.font, nullptr);
    Content content(font.font);
    // The text mixes letter pairs that fonts often join or kern with Hebrew, which runs right to
    // left, so the comparison covers more than plain left-to-right glyphs.
    content.addText(u"office affine \u05E9\u05DC\u05D5\u05DD AVA");
    LayoutContent table = content.table();
    Block a, b;
    ASSERT_EQ(a.layout->build(&table, -1, kKeepSymbolFonts), 0);
    ASSERT_EQ(b.layout->build(&table, -1, kKeepSymbolFonts), 0);
    ASSERT_EQ(a.shape(), 0);
    ASSERT_EQ(b.shape(), 0);
    // This has to stop the test on a mismatch, since the loop indexes both runs by the first one's
    // count.
    ASSERT_EQ(a.layout->run->count, b.layout->run->count);
    for (uint32_t i = 0; i < a.layout->run->count; ++i) {
        const GlyphRecord &x = a.layout->run->glyphs[i], &y = b.layout->run->glyphs[i];
        EXPECT_EQ(x.code, y.code);
        EXPECT_EQ(x.flags, y.flags);
        EXPECT_EQ(x.advance, y.advance);
        EXPECT_EQ(a.layout->run->clusters[i].word0, b.layout->run->clusters[i].word0);
        EXPECT_EQ(a.layout->run->clusters[i].word1, b.layout->run->clusters[i].word1);
    }
}

TEST(TextBlockLayout, FailuresNameTheirScriptError) {
    test::LoadedFont font(test::kDejaVuSans);
    ASSERT_NE(font.font, nullptr);
    {
        Content content(font.font);
        content.addText(std::u16string(u"ab") + char16_t(0xD800) + u"c");  // a lone surrogate
        LayoutContent table = content.table();
        Block block;
        int32_t err = block.layout->build(&table, 0, kKeepSymbolFonts);
        EXPECT_EQ(layoutFailureOf(err), kLayoutInvalidText);
    }
    {
        Content content(font.font);
        content.mark(kLayoutGroupEnd);  // a group that never began
        LayoutContent table = content.table();
        Block block;
        EXPECT_EQ(layoutFailureOf(block.layout->build(&table, 0, kKeepSymbolFonts)), kLayoutFailed);
    }
    {
        // Lines before shaping are refused.
        Content content(font.font);
        content.addText(u"text");
        LayoutContent table = content.table();
        Block block;
        // The build must succeed, so that the refusal below can come only from the missing
        // shape().
        ASSERT_EQ(block.layout->build(&table, 0, kKeepSymbolFonts), 0);
        LayoutLineRequest request = {100 * 2048, 0, block.engine, nullptr, nullptr, nullptr, false};
        LineBreakResult r;
        EXPECT_EQ(block.layout->nextLine(&request, &r, &block.err), nullptr);
        EXPECT_EQ(layoutFailureOf(block.err), kLayoutFailed);
    }
    // The code is composed directly, which tests the mapping without making an allocation fail.
    EXPECT_EQ(layoutFailureOf(engineErrorCode(9, 29, kEngineOutOfMemory)), kLayoutOutOfMemory);
    EXPECT_EQ(layoutFailureOf(0), kLayoutOk);
}

}  // namespace
}  // namespace tuvo
