// The visual-order walk and the line glyph program: display order of mixed
// levels (checked against rule L2 as the bidi resolver's reordering gives
// it), trailing parts, the compact encoding, and replays that equal the
// walk they recorded.

#include "player/fontengine/layout/LineGlyphProgram.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "player/fontengine/layout/BidiResolver.h"

namespace tuvo {
namespace {

// Records of kind 1 with the given glyph ids, advance 100 each.
GlyphRun* runOf(const std::vector<uint32_t>& glyphs, const std::vector<uint8_t>& levels, bool rtl) {
    int32_t err = 0;
    GlyphRun* run = GlyphRun::create(defaultEngineAllocator(), &err, rtl ? 1 : 0);
    // An empty levels vector puts every record at level 0; otherwise it needs one entry per glyph.
    // The index passed with each record is the position that atoms later report.
    for (size_t i = 0; i < glyphs.size(); ++i) {
        int32_t k = GlyphRun::appendRecord(run, glyphs[i], kGlyphMapped, static_cast<uint32_t>(i));
        run->glyphs[k].advance = 100;
        run->clusters[k].word0 |= kClusterStart;
        GlyphRun::setLevel(run, static_cast<uint32_t>(k), levels.empty() ? 0 : levels[i]);
        if (rtl) run->glyphs[k].flags |= kGlyphParagraphRtl;
    }
    // One more cluster start goes past the last record, so the final cluster is closed and
    // clusters needs count + 1 entries.
    run->clusters[run->count].word0 |= kClusterStart;
    return run;
}

// Keeps the walk's callbacks in two forms: log fixes how glyphs, boundaries and atoms interleave,
// for whole-string comparison, while glyphs and xs allow checks by display index.
struct Recorder {
    std::ostringstream log;
    std::vector<uint32_t> glyphs;
    std::vector<int32_t> xs;
    static void glyph(void* c, FontFile*, uint32_t g, int32_t size, const uint8_t*, int32_t x, int32_t y, int32_t r) {
        auto* self = static_cast<Recorder*>(c);
        self->glyphs.push_back(g);
        self->xs.push_back(x);
        self->log << "g" << g << "@" << x << "," << y << "s" << size << "r" << r << " ";
    }
    // A nonzero component, an edge inside a ligature, is logged as a bar; zero, an edge at the end
    // of a glyph, as a slash.
    static void boundary(void* c, int32_t component) { static_cast<Recorder*>(c)->log << (component ? "| " : "/ "); }
    static void atom(void* c, const LineAtom* a) {
        static_cast<Recorder*>(c)->log << "[" << a->left << "," << a->middle << "," << a->right << " p" << a->position
                                       << "-" << a->nextPosition << " w" << a->wordStart << a->nextWordStart << " l"
                                       << a->level << "] ";
    }
    // The table holds a raw pointer to this recorder, which must outlive every walk or replay
    // using it. Entries are positional and must follow the field order of LineGlyphCallbacks.
    LineGlyphCallbacks table() { return {this, glyph, nullptr, nullptr, nullptr, boundary, atom}; }
};

// For levels 0 2 2 1 1 3 3 0, rule L2 gives the logical order 0 6 5 4 3 1 2 7, so the glyphs come
// out as 10 16 15 14 13 11 12 17.
TEST(LineGlyphProgram, MixedLevelsComeOutInDisplayOrder) {
    const std::vector<std::vector<uint8_t>> cases = {
        {0, 0, 1, 1, 1, 0}, {1, 1, 2, 2, 1, 1}, {0, 2, 2, 1, 1, 3, 3, 0}, {1, 1, 1, 1}, {2, 3, 4, 5, 4, 3, 2, 1}};
    for (const auto& levels : cases) {
        std::vector<uint32_t> glyphs;
        for (size_t i = 0; i < levels.size(); ++i) glyphs.push_back(static_cast<uint32_t>(10 + i));
        GlyphRun* run = runOf(glyphs, levels, false);
        Recorder r;
        LineGlyphCallbacks t = r.table();
        walkLine(run, 0, run->count, run->count, &t, 0);
        std::vector<int32_t> visual(levels.size());
        bidiVisualOrder(levels.data(), static_cast<int32_t>(levels.size()), visual.data());
        ASSERT_EQ(r.glyphs.size(), levels.size());
        for (size_t k = 0; k < levels.size(); ++k) {
            EXPECT_EQ(r.glyphs[k], glyphs[visual[k]]);
            EXPECT_EQ(r.xs[k], static_cast<int32_t>(100 * k));
        }
        GlyphRun::destroy(run);
    }
}

TEST(LineGlyphProgram, TrailingSpacesOfARightToLeftLineHangLeft) {
    GlyphRun* run = runOf({1, 2, 3, 4, 5}, {1, 1, 1, 1, 1}, true);
    Recorder r;
    LineGlyphCallbacks t = r.table();
    // Records 0 to 2 form the line and 3 to 4 trail it. The returned end covers the line alone, 3
    // x 100 = 300; the trailing 200 units lie left of x 0.
    int32_t end = walkLine(run, 0, 3, 5, &t, 0);
    // The two trailing records first (paragraph level, left of the start),
    // then the line's records reversed.
    EXPECT_EQ(r.glyphs, (std::vector<uint32_t>{5, 4, 3, 2, 1}));
    EXPECT_EQ(r.xs, (std::vector<int32_t>{-200, -100, 0, 100, 200}));
    EXPECT_EQ(end, 300);
    EXPECT_NE(run->glyphs[4].flags & kGlyphTrailing, 0u);
    EXPECT_EQ(run->glyphs[2].flags & kGlyphTrailing, 0u);
    GlyphRun::destroy(run);
}

// Compares raw bytes without decoding instructions, up to byteCount or the first byte equal to
// kOpEnd.
size_t countOpcode(const LineGlyphProgram* p, uint8_t op) {
    size_t n = 0;
    for (uint32_t i = 0; i < p->byteCount && p->bytes[i] != kOpEnd; ++i) n += p->bytes[i] == op;
    return n;
}

TEST(LineGlyphProgram, EncodingIsCompactAndReplaysTheWalk) {
    GlyphRun* run = runOf({5, 236, 237, 7, 7000}, {0, 0, 1, 1, 0}, false);
    for (uint32_t i = 0; i < run->count; ++i) run->glyphs[i].attributes[3] = 0x7F;  // equal content
    run->glyphs[4].fontSize = 4096;
    LineGlyphProgram* program = encodeLineGlyphs(run, 0, run->count, run->count, 42);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(run->err, 0);
    EXPECT_EQ(program->tag, 42u);
    EXPECT_EQ(countOpcode(program, kOpAttributes), 1u);
    // Small glyph ids are folded into the opcode byte: 236 lands on 255, the last value a byte
    // holds, so 237 needs the separate kOpGlyph form.
    EXPECT_EQ(countOpcode(program, 255), 1u);           // glyph 236
    EXPECT_EQ(countOpcode(program, kOpGlyph), 2u);      // 237 and 7000
    EXPECT_EQ(countOpcode(program, kOpSmallGlyph + 5), 1u);
    // Size is written only when it changes: once for the first four records, once for the fifth
    // with 4096.
    EXPECT_EQ(countOpcode(program, kOpSize), 2u);
    EXPECT_EQ(countOpcode(program, kOpAtom), 5u);
    Recorder walked, first, second;
    LineGlyphCallbacks t = walked.table();
    walkLine(run, 0, run->count, run->count, &t, 0);
    t = first.table();
    playLineGlyphs(program, &t);
    // A second replay shows that playing a program does not alter it.
    t = second.table();
    playLineGlyphs(program, &t);
    EXPECT_EQ(first.log.str(), walked.log.str());
    EXPECT_EQ(second.log.str(), first.log.str());
    freeLineGlyphs(defaultEngineAllocator(), program);
    GlyphRun::destroy(run);
}

TEST(LineGlyphProgram, LigatureComponentsShareTheGlyphWidth) {
    GlyphRun* run = runOf({1, 2, 3, 4}, {}, false);
    ASSERT_TRUE(GlyphRun::mergeRange(run, 1, 4, 99));  // three clusters become one glyph
    run->glyphs[1].advance = 300;
    Recorder r;
    LineGlyphCallbacks t = r.table();
    walkLine(run, 0, run->count, run->count, &t, 0);
    // The 300 units of glyph 99 are split evenly over its three clusters, 100 each. An atom is
    // logged after the boundary at its right edge, which is why the atom of glyph 1 follows glyph
    // 99. The last atom has no successor and repeats its own position, p3-3.
    EXPECT_EQ(r.log.str(),
              "g1@0,0s2048r0 / g99@100,0s2048r0 [0,50,100 p0-1 w00 l0] | [100,150,200 p1-2 w00 l0] | "
              "[200,250,300 p2-3 w00 l0] / [300,350,400 p3-3 w00 l0] ");
    GlyphRun::destroy(run);
}

TEST(LineGlyphProgram, UnmappedRecordIsAnErrorCode) {
    GlyphRun* run = runOf({1, 2}, {}, false);
    run->glyphs[1].flags &= ~kGlyphKindMask;
    LineGlyphProgram* program = encodeLineGlyphs(run, 0, 2, 2, 0);
    // The failure is read from run->err; the returned pointer is not checked.
    EXPECT_EQ(run->err, kLineProgramUnmapped);
    freeLineGlyphs(defaultEngineAllocator(), program);
    GlyphRun::destroy(run);
}

}  // namespace
}  // namespace tuvo
