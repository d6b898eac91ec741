// Lines cut from glyph runs: where they end, what counts toward their width,
// how tabs take their width, how soft hyphens are tried, and how the space
// and East Asian justifiers distribute the room left on a line.

#include "player/fontengine/layout/LineBreaker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/fontengine/UnicodeProperties.h"
#include "player/fontengine/layout/LayoutPasses.h"
#include "player/fontengine/layout/TextShaper.h"

namespace tuvo {
namespace {

constexpr int32_t kEm = 12 * 2048;  // a 12-pixel font in layout units

// Allocator whose behaviour answers come from a bit set: bit n answers
// behaviour n (0: odd bands are skipped when testing fit; 1: the East Asian
// composition mode).
int queryBits(const EngineAllocator* table, int behaviour) {
    return static_cast<int>((reinterpret_cast<uintptr_t>(table->host) >> behaviour) & 1);
}

EngineAllocator allocatorWith(uintptr_t bits) {
    EngineAllocator a = *defaultEngineAllocator();
    a.query = queryBits;
    a.host = reinterpret_cast<void*>(bits);
    return a;
}

// A run of the text, analysed and given break opportunities by the engine;
// every character's advance comes from the width function (layout units).
struct Line {
    const EngineAllocator* allocator;
    int32_t error = 0;
    GlyphRun* run = nullptr;
    std::u16string text;

    Line(const EngineAllocator* a, const std::u16string& t, JustifierEngine* engine, int32_t (*width)(uint32_t))
        : allocator(a), text(t) {
        run = GlyphRun::create(a, &error, 0);
        GlyphRun::appendText(run, reinterpret_cast<const uint16_t*>(text.data()), 0, int32_t(text.size()),
                             nextCodePointUtf16, 0);
        analyzeText(run, 0, run->count);
        for (uint32_t i = 0; i < run->count; ++i) {
            run->glyphs[i].fontSize = kEm;
            run->glyphs[i].advance = run->glyphs[i].boxWidth = width(run->glyphs[i].code);
        }
        assignBreakOpportunities(run, 0, run->count, engine);
    }
    ~Line() { GlyphRun::destroy(run); }
    int32_t spaceBefore(uint32_t i) const { return GlyphRun::adjustments(run, i)->spaceBefore; }
    // Advances and justification spacing of [first, end).
    int64_t drawnWidth(uint32_t first, uint32_t end) const {
        int64_t w = 0;
        for (uint32_t i = first; i < end; ++i) w += run->glyphs[i].advance + run->glyphs[i].spaceAfter + spaceBefore(i);
        return w;
    }
};

// Letters 1000, spaces 500, soft hyphens 0.
int32_t latinWidth(uint32_t c) { return c == ' ' ? 500 : c == 0xAD ? 0 : c == '\t' ? 0 : 1000; }
int32_t emWidth(uint32_t) { return kEm; }

struct SpaceEngine {
    int32_t error = 0;
    JustifierEngine* engine;
    SpaceEngine(const EngineAllocator* a, int32_t mode, const char* language = "en") {
        LocaleRecord locale = {};
        std::snprintf(locale.language, sizeof locale.language, "%s", language);
        engine = JustifierEngine::createSpace(a, &error, &locale);
        engine->setLineJustification(mode);
    }
    ~SpaceEngine() { JustifierEngine::destroy(engine); }
};

TEST(LineBreaker, WhereLinesEnd) {
    struct Case {
        const char16_t* text;
        int32_t width;
        uint32_t flags;
        uint32_t lineEnd, trailingStart;
        int32_t natural;
    } cases[] = {
        {u"aaa bbb ccc", 7500, 0, 8, 7, 6500},        // greedy: the last break that fits
        {u"aaa   bbb", 3000, 0, 6, 3, 3000},          // trailing spaces never overflow
        {u"abcdefgh", 3500, 0, 3, 3, 3000},           // a word wider than the line: its last fitting stop
        {u"abcdefgh", 500, 0, 8, 8, 8000},            // nothing fits: the word overflows whole
        {u"abcdefgh", 500, kLineAlwaysFits, 1, 1, 1000},  // ... or gives its first cluster
        {u"aa\nbb", 100000, 0, 3, 2, 2000},           // a mandatory break ends the line
        {u"aaa bbb", 100000, 0, 7, 7, 6500},          // the end of the text
        {u"aa-bb", 3500, 0, 3, 3, 3000},              // break after a hyphen
    };
    for (const Case& c : cases) {
        SpaceEngine space(defaultEngineAllocator(), kJustifyNone);
        Line line(defaultEngineAllocator(), c.text, space.engine, latinWidth);
        LineBreakResult r;
        uint32_t end = breakLine(line.run, 0, line.run->count, c.width, c.flags, space.engine, nullptr, nullptr,
                                 nullptr, &r);
        EXPECT_EQ(line.error, 0);
        EXPECT_EQ(end, line.run->count);
        EXPECT_EQ(r.lineEnd, c.lineEnd) << std::string(c.text, c.text + 8);
        EXPECT_EQ(r.trailingStart, c.trailingStart);
        EXPECT_EQ(r.naturalWidth, c.natural);
        EXPECT_TRUE(line.run->clusters[r.lineEnd].word1 & kJunctionLineEnd);
    }
}

TEST(LineBreaker, BreaksAParagraphIntoLinesThatFit) {
    SpaceEngine space(defaultEngineAllocator(), kJustifyAllButLast);
    Line line(defaultEngineAllocator(),
              u"The quick brown fox jumps over the lazy dog and keeps running far away from here.", space.engine,
              latinWidth);
    uint32_t start = 0, end = line.run->count;
    std::vector<uint32_t> ends;
    while (start < end) {
        LineBreakResult r;
        end = breakLine(line.run, start, end, 12000, 0, space.engine, nullptr, nullptr, nullptr, &r);
        ASSERT_GT(r.lineEnd, start);
        EXPECT_LE(line.drawnWidth(start, r.trailingStart), 12000);
        if (r.lineEnd < end) {
            // Justified: the measured part fills the line exactly.
            EXPECT_EQ(line.drawnWidth(start, r.trailingStart), 12000) << "line " << ends.size();
            EXPECT_EQ(r.width, 12000);
        } else {
            EXPECT_EQ(r.width, r.naturalWidth);  // the last line keeps its natural width
        }
        ends.push_back(r.lineEnd);
        start = r.lineEnd;
    }
    // Each line takes every word that fits even with its spaces shrunk to 0.75.
    EXPECT_EQ(ends, (std::vector<uint32_t>{10, 20, 31, 44, 54, 66, 76, 81}));
}

// The space justifier's distribution: word spaces stretch to 1.5 of their
// advance first, then fill; they shrink to 0.75; letters stretch only for
// Thai and Lao.
TEST(LineBreaker, SpaceJustifierDistribution) {
    struct Case {
        const char16_t* text;
        int32_t width, mode;
        const char* language;
        uint32_t lineEnd;
        std::vector<int32_t> spaceAfter;  // per record of the line
        int32_t reached;
    } cases[] = {
        // "aaa bbb " at 7500: slack 1000 = 250 of stretch + 750 of fill on the one space.
        {u"aaa bbb ccc", 7500, kJustifyAll, "en", 8, {0, 0, 0, 1000, 0, 0, 0, 0}, 7500},
        // Stretch alone: slack 250 is all of the band.
        {u"aaa bbb ccc", 6750, kJustifyAll, "en", 8, {0, 0, 0, 250, 0, 0, 0, 0}, 6750},
        // The whole text fits only by shrinking its two spaces (0.8 of their band).
        {u"aaa bbb ccc", 9800, kJustifyAllButLast, "en", 11, {0, 0, 0, -100, 0, 0, 0, -100, 0, 0, 0}, 9800},
        // The last line stays natural with mode 1, stretches with mode 2.
        {u"aaa bbb", 10000, kJustifyAllButLast, "en", 7, {0, 0, 0, 0, 0, 0, 0}, 6500},
        {u"aaa bbb", 10000, kJustifyAll, "en", 7, {0, 0, 0, 3500, 0, 0, 0}, 10000},
        // Unjustified lines keep every space as it is.
        {u"aaa bbb ccc", 7500, kJustifyNone, "en", 8, {0, 0, 0, 0, 0, 0, 0, 0}, 6500},
        // Thai letters stretch (up to an em at priority 2) once word spaces are used up: eight
        // junction sides share 3500 - 250, each getting 396 (the band position is kept in
        // 1/2048 of a priority, 12 units of a 12-pixel em here).
        {u"aaa bbb", 10000, kJustifyAll, "th", 7, {396, 396, 396, 250 + 396, 396, 396, 0}, 10000},
    };
    for (const Case& c : cases) {
        SpaceEngine space(defaultEngineAllocator(), c.mode, c.language);
        Line line(defaultEngineAllocator(), c.text, space.engine, latinWidth);
        LineBreakResult r;
        breakLine(line.run, 0, line.run->count, c.width, 0, space.engine, nullptr, nullptr, nullptr, &r);
        ASSERT_EQ(r.lineEnd, c.lineEnd) << c.width;
        EXPECT_EQ(r.width, c.reached) << c.width;
        std::vector<int32_t> after;
        for (uint32_t i = 0; i < r.lineEnd; ++i) after.push_back(line.run->glyphs[i].spaceAfter);
        EXPECT_EQ(after, c.spaceAfter) << c.width;
        std::vector<int32_t> before;
        for (uint32_t i = 0; i < r.lineEnd; ++i) before.push_back(line.spaceBefore(i));
        // Between a space and a letter both sides take letter spacing.
        if (std::string(c.language) == "th")
            EXPECT_EQ(before, (std::vector<int32_t>{0, 0, 0, 396, 396, 0, 0}));
        else
            EXPECT_EQ(before, std::vector<int32_t>(r.lineEnd, 0));
    }
}

TEST(LineBreaker, FrenchSpaceBeforeGuillemetKeepsItsWord) {
    for (const char* language : {"fr", "en"}) {
        SpaceEngine space(defaultEngineAllocator(), kJustifyNone, language);
        Line line(defaultEngineAllocator(), u"aa \u00AB bb \u00BB", space.engine, latinWidth);
        // "aa « " fits in 4000; with French its space is fixed to the next word.
        LineBreakResult r;
        breakLine(line.run, 0, line.run->count, 4200, 0, space.engine, nullptr, nullptr, nullptr, &r);
        EXPECT_EQ(r.lineEnd, std::string(language) == "fr" ? 3u : 5u) << language;
        EXPECT_EQ((line.run->glyphs[4].flags & kGlyphJustifyMask) >> kGlyphJustifyShift,
                  std::string(language) == "fr" ? 6u : 5u);
    }
}

struct Stops {
    std::vector<TabStop> stops;
    bool pixel = false;
    static bool next(void* context, int32_t pen, TabStop* stop) {
        for (const TabStop& s : static_cast<Stops*>(context)->stops)
            if (s.position > pen) {
                *stop = s;
                return true;
            }
        return false;
    }
    static bool zeroWidthTakesPixel(void* context) { return static_cast<Stops*>(context)->pixel; }
};

int32_t findPoint(void*, const GlyphRun* run, uint32_t first, uint32_t end) {
    for (uint32_t i = first; i < end; ++i)
        if (run->glyphs[i].code == '.') return static_cast<int32_t>(i);
    return -1;
}

TEST(LineBreaker, TabsTakeTheirWidthFromTheStops) {
    struct Case {
        const char16_t* text;
        TabStop stop;
        int32_t width;
        int32_t tabAdvance;
        uint32_t lineEnd;
    } cases[] = {
        {u"a\tbb", {4000, kTabStart}, 10000, 3000, 4},
        {u"a\tbb", {8000, kTabEnd}, 10000, 5000, 4},       // the text after it ends at the stop
        {u"a\tbb", {8000, kTabCenter}, 10000, 6000, 4},    // ... is centred on it
        {u"a\t12.5", {8000, kTabDecimal}, 10000, 4500, 6}, // ... has its point on it
        {u"a\t125", {8000, kTabDecimal}, 10000, 4000, 5},  // no point: aligned at its end
        {u"a\tbb", {12000, kTabStart}, 3500, 2500, 2},     // stop past the line: to the line end, break after
    };
    for (const Case& c : cases) {
        SpaceEngine space(defaultEngineAllocator(), kJustifyNone);
        Line line(defaultEngineAllocator(), c.text, space.engine, latinWidth);
        Stops stops;
        stops.stops = {c.stop};
        TabStopProvider tabs = {&stops, Stops::next, Stops::zeroWidthTakesPixel};
        DecimalTokenProvider decimals = {nullptr, findPoint};
        LineBreakResult r;
        breakLine(line.run, 0, line.run->count, c.width, 0, space.engine, &tabs, &decimals, nullptr, &r);
        EXPECT_EQ(line.run->glyphs[1].advance, c.tabAdvance) << c.stop.alignment;
        EXPECT_EQ(r.lineEnd, c.lineEnd) << c.stop.alignment;
        EXPECT_EQ(r.hasTabs, 1);
    }
    // The decimal shares: digits before the point whole, the point half.
    SpaceEngine space(defaultEngineAllocator(), kJustifyNone);
    Line line(defaultEngineAllocator(), u"a\t12.5", space.engine, latinWidth);
    Stops stops;
    stops.stops = {{8000, kTabDecimal}};
    TabStopProvider tabs = {&stops, Stops::next, nullptr};
    DecimalTokenProvider decimals = {nullptr, findPoint};
    LineBreakResult r;
    breakLine(line.run, 0, line.run->count, 10000, 0, space.engine, &tabs, &decimals, nullptr, &r);
    std::vector<uint32_t> shares;
    for (uint32_t i = 2; i < 6; ++i) shares.push_back((line.run->glyphs[i].flags >> kGlyphDecimalShift) & 3);
    EXPECT_EQ(shares, (std::vector<uint32_t>{1, 1, 2, 0}));
}

TEST(LineBreaker, TabWithoutRoomTakesAPixelWhenAsked) {
    for (bool pixel : {false, true}) {
        SpaceEngine space(defaultEngineAllocator(), kJustifyNone);
        Line line(defaultEngineAllocator(), u"aaa\tb", space.engine, latinWidth);
        Stops stops;
        stops.pixel = pixel;
        TabStopProvider tabs = {&stops, Stops::next, Stops::zeroWidthTakesPixel};
        LineBreakResult r;
        breakLine(line.run, 0, line.run->count, 3000, 0, space.engine, &tabs, nullptr, nullptr, &r);
        EXPECT_EQ(line.run->glyphs[3].advance, pixel ? 2048 : 0);
        // A tab of one pixel no longer fits after "aaa": the line breaks before it.
        EXPECT_EQ(r.lineEnd, pixel ? 3u : 4u);
    }
}

// Soft hyphens: the provider re-shapes "bbb" + hyphen for the part before
// the soft hyphen (records b b b SHY become b b b - and one more mark, so
// that the run grows by one).
struct Hyphenator {
    int calls = 0;
    static int32_t softHyphens(void*, const GlyphRun* run, uint32_t first, uint32_t end, uint32_t* out, int32_t max) {
        int32_t n = 0;
        for (uint32_t i = first; i < end && n < max; ++i)
            if (run->glyphs[i].code == 0xAD) out[n++] = i;
        return n;
    }
    static GlyphRun* hyphenate(void* context, const GlyphRun* run, uint32_t first, uint32_t hyphen) {
        ++static_cast<Hyphenator*>(context)->calls;
        int32_t error = 0;
        GlyphRun* part = GlyphRun::create(run->allocator, &error, 0);
        for (uint32_t i = first; i < hyphen; ++i) {
            int32_t k = GlyphRun::appendRecord(part, run->glyphs[i].code, kGlyphMapped, GlyphRun::position(run, i));
            part->glyphs[k].advance = run->glyphs[i].advance;
            part->glyphs[k].fontSize = run->glyphs[i].fontSize;
            part->clusters[k].word0 |= kClusterStart;
        }
        for (uint32_t code : {uint32_t('-'), 0x200Bu}) {
            int32_t k = GlyphRun::appendRecord(part, code, kGlyphMapped, GlyphRun::position(run, hyphen));
            part->glyphs[k].advance = code == '-' ? 1000 : 0;
            part->glyphs[k].fontSize = kEm;
            if (code == '-') part->clusters[k].word0 |= kClusterStart;
        }
        return part;
    }
};

TEST(LineBreaker, SoftHyphenBreaksAreTriedAndUndone) {
    SpaceEngine space(defaultEngineAllocator(), kJustifyAllButLast);
    Line line(defaultEngineAllocator(), u"aaa bbb\u00ADccc ddd", space.engine, latinWidth);
    uint32_t count = line.run->count;  // 15
    Hyphenator h;
    HyphenationProvider provider = {&h, Hyphenator::softHyphens, Hyphenator::hyphenate};
    LineBreakResult r;
    uint32_t end = breakLine(line.run, 0, count, 8000, 0, space.engine, nullptr, nullptr, &provider, &r);
    // "aaa bbb-" (7500) beats "aaa " (3000) at 8000.
    EXPECT_EQ(end, count + 1);
    EXPECT_EQ(line.run->count, count + 1);
    EXPECT_EQ(r.lineEnd, 9u);
    EXPECT_EQ(r.replay, 1);
    EXPECT_EQ(line.run->glyphs[7].code, uint32_t('-'));
    EXPECT_EQ(line.drawnWidth(0, r.lineEnd), 8000);

    // Breaking the same line again, wider and without hyphenation, puts the word back.
    end = breakLine(line.run, 0, end, 20000, kLineNoHyphenation, space.engine, nullptr, nullptr, &provider, &r);
    EXPECT_EQ(end, count);
    EXPECT_EQ(line.run->count, count);
    EXPECT_EQ(line.run->glyphs[7].code, 0xADu);
    EXPECT_EQ(line.run->lastSubstitution, -1);
    EXPECT_EQ(r.replay, 0);

    // Without a provider, or forced, the line ends before the word.
    end = breakLine(line.run, 0, end, 8000, kLineNoHyphenation, space.engine, nullptr, nullptr, &provider, &r);
    EXPECT_EQ(r.lineEnd, 4u);
    EXPECT_EQ(end, count);
}

TEST(LineBreaker, EmptyRangeGivesNoLine) {
    SpaceEngine space(defaultEngineAllocator(), kJustifyAll);
    Line line(defaultEngineAllocator(), u"", space.engine, latinWidth);
    LineBreakResult r;
    EXPECT_EQ(breakLine(line.run, 0, 0, 1000, 0, space.engine, nullptr, nullptr, nullptr, &r), 0u);
    EXPECT_EQ(r.lineEnd, 0u);
    EXPECT_EQ(line.run->err, 0);
}

TEST(LineBreaker, RunWithErrorIsLeftAlone) {
    SpaceEngine space(defaultEngineAllocator(), kJustifyAll);
    Line line(defaultEngineAllocator(), u"aaa bbb", space.engine, latinWidth);
    line.run->err = 1;
    LineBreakResult r;
    EXPECT_EQ(breakLine(line.run, 0, 7, 1000, 0, space.engine, nullptr, nullptr, nullptr, &r), 7u);
    EXPECT_EQ(r.lineEnd, 0u);
    line.run->err = 0;
    // A range outside the run is an error, not an access.
    EXPECT_EQ(breakLine(line.run, 0, 99, 1000, 0, space.engine, nullptr, nullptr, nullptr, &r), 99u);
    EXPECT_NE(line.run->err, 0);
}

// East Asian composition mode 1 (the allocator's behaviour 1), fit tests
// over every band (behaviour 0 off).
TEST(LineBreaker, EastAsianJustifierDistribution) {
    EngineAllocator allocator = allocatorWith(1u << 1);
    struct Case {
        const char16_t* text;
        int32_t width, mode;
        std::vector<int32_t> spaceAfter;
    } cases[] = {
        // Ideographs stretch at every junction (up to an em each, priority 0):
        // three junctions share 1.5 em.
        {u"\u6F22\u5B57\u6F22\u5B57", 4 * kEm + 3 * kEm / 2, kJustifyAll, {kEm / 2, kEm / 2, kEm / 2, 0}},
        // A closing bracket keeps half an em after it (optimum) when not justified ...
        {u"\u6F22\u300D\u6F22", 10 * kEm, kJustifyNone, {0, kEm / 2, 0}},
        // ... and gives up half of it (priority 3 shrink) to fit 3.25 em.
        {u"\u6F22\u300D\u6F22", 3 * kEm + kEm / 4, kJustifyAll, {0, kEm / 4, 0}},
    };
    for (const Case& c : cases) {
        int32_t error = 0;
        JustifierEngine* engine = JustifierEngine::createEastAsian(&allocator, &error, nullptr);
        ASSERT_EQ(engine->compositionMode, 1);
        engine->setLineJustification(c.mode);
        Line line(&allocator, c.text, engine, emWidth);
        LineBreakResult r;
        breakLine(line.run, 0, line.run->count, c.width, 0, engine, nullptr, nullptr, nullptr, &r);
        EXPECT_EQ(r.lineEnd, line.run->count) << c.width;
        std::vector<int32_t> after;
        for (uint32_t i = 0; i < r.lineEnd; ++i) after.push_back(line.run->glyphs[i].spaceAfter);
        EXPECT_EQ(after, c.spaceAfter) << c.width;
        JustifierEngine::destroy(engine);
    }
}

// A group is one cluster of the line; its nested run is broken on its own,
// unjustified and unbounded, and the engine's mode is back afterwards.
TEST(LineBreaker, GroupsAreBrokenOnTheirOwn) {
    SpaceEngine space(defaultEngineAllocator(), kJustifyAll);
    Line line(defaultEngineAllocator(), u"aa b b cc dd", space.engine, latinWidth);
    ASSERT_TRUE(GlyphRun::makeGroup(line.run, 3, 6));  // "b b"
    GlyphRecord& group = line.run->glyphs[3];
    group.advance = 2500;
    auto* nested = static_cast<GlyphRun*>(group.slotA);
    ASSERT_EQ(nested->count, 3u);
    LineBreakResult r;
    breakLine(line.run, 0, line.run->count, 9000, 0, space.engine, nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(space.engine->getLineJustification(), kJustifyAll);
    EXPECT_EQ(r.lineEnd, 8u);  // "aa [b b] cc " at 7500; "dd" does not fit
    EXPECT_TRUE(nested->clusters[3].word1 & kJunctionLineEnd);
    EXPECT_EQ(nested->glyphs[1].spaceAfter, 0);  // the group's own space keeps its width
    EXPECT_EQ(line.drawnWidth(0, r.trailingStart), 9000);
}

// Breaking a line again leaves one line-end mark after its start: the new one.
TEST(LineBreaker, BreakingAgainMovesTheLineEndMark) {
    SpaceEngine space(defaultEngineAllocator(), kJustifyNone);
    Line line(defaultEngineAllocator(), u"aaa bbb ccc ddd", space.engine, latinWidth);
    auto marks = [&] {
        std::vector<uint32_t> at;
        for (uint32_t i = 0; i <= line.run->count; ++i)
            if (line.run->clusters[i].word1 & kJunctionLineEnd) at.push_back(i);
        return at;
    };
    LineBreakResult r;
    breakLine(line.run, 0, line.run->count, 12000, 0, space.engine, nullptr, nullptr, nullptr, &r);
    breakLine(line.run, r.lineEnd, line.run->count, 12000, 0, space.engine, nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(marks(), (std::vector<uint32_t>{12, 15}));
    breakLine(line.run, 0, line.run->count, 7500, 0, space.engine, nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(marks(), (std::vector<uint32_t>{8}));
    breakLine(line.run, 8, line.run->count, 100000, 0, space.engine, nullptr, nullptr, nullptr, &r);
    EXPECT_EQ(marks(), (std::vector<uint32_t>{8, 15}));
}

}  // namespace
}  // namespace tuvo
