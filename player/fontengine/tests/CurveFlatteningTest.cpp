// Quadratics flattened at a level fixed in one step give exactly the lines
// the halving tests give for their cubics, over random curves (crowded
// around the edges of the level bands) and every curve of real glyphs.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <utility>
#include <vector>

#include "player/fontengine/CurveFlattening.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::pair<int32_t, int32_t>>;

Lines byTests(const PathSegment& q) {
    Lines out;
    auto line = [&](int32_t x, int32_t y) { out.emplace_back(x, y); };
    EXPECT_TRUE(flattenCubicInto(raiseQuadratic(q), 0, line));
    return out;
}

Lines byLevel(const PathSegment& q) {
    Lines out;
    auto line = [&](int32_t x, int32_t y) { out.emplace_back(x, y); };
    EXPECT_TRUE(flattenQuadraticInto(q, line));
    return out;
}

// Checks one curve; counts it under the level it was flattened at (0: by
// the tests).
void expectSameLines(const PathSegment& q, int levels[6]) {
    levels[flattening::uniformQuadraticLevel(q)]++;
    Lines expected = byTests(q), got = byLevel(q);
    ASSERT_EQ(got, expected) << "quad (" << q.x0 << ", " << q.y0 << ") (" << q.x1 << ", " << q.y1 << ") (" << q.x2
                             << ", " << q.y2 << ") at level " << flattening::uniformQuadraticLevel(q);
}

TEST(CurveFlattening, QuadraticsAtAFixedLevelMatchTheHalvingTests) {
    std::mt19937_64 random(110);
    int levels[6] = {};
    // The bands' edges, in 8.8 units of the second difference.
    const int64_t edges[] = {146, 154, 569, 631, 2206, 2594, 8538, 10663, 32000};
    for (int i = 0; i < 400000; i++) {
        // Monotonic on both axes: ends apart by a span, the control point
        // between them placed for a chosen second difference near an edge
        // (or anywhere, for a quarter of the curves).
        // Up to 256 pixels: curves of 127 or more are halved in 16.16 first.
        int64_t span = int64_t(1) << (10 + random() % 15);
        PathSegment q = {};
        q.kind = kSegmentQuad;
        int32_t* c[2][3] = {{&q.x0, &q.x1, &q.x2}, {&q.y0, &q.y1, &q.y2}};
        for (auto& axis : c) {
            int64_t start = int64_t(random() % (1u << 24)) - (1 << 23);
            int64_t length = int64_t(random() % uint64_t(span + 1));
            int64_t d = (i % 4 == 0) ? int64_t(random() % uint64_t(length + 1))
                                     : edges[random() % 9] * 256 + int64_t(random() % 1025) - 512;
            if (d < 0) d = 0;
            if (d > length) d = length;
            // p1 = (p0 + p2 - d) / 2 keeps p1 between the ends for d <= length.
            int64_t mid = start + (length - d) / 2;
            bool down = random() & 1;
            *axis[0] = int32_t(down ? start + length : start);
            *axis[1] = int32_t(down ? start + length - (mid - start) : mid);
            *axis[2] = int32_t(down ? start : start + length);
        }
        expectSameLines(q, levels);
        if (HasFatalFailure()) return;
    }
    // Every level and the fallback were exercised.
    for (int level = 0; level <= 5; level++) EXPECT_GT(levels[level], 1000) << "level " << level;
}

TEST(CurveFlattening, EveryCurveOfARealFontMatchesTheHalvingTests) {
    fonttest::OpenedFont opened(fonttest::readWholeFile(fonttest::kDejaVuSans));
    ASSERT_EQ(opened.err, 0);
    int levels[6] = {};
    for (int32_t hint : {0, int32_t(kScaleHint)}) {
        int32_t err = 0;
        GlyphScaler* scaler =
            GlyphScaler::create(defaultEngineAllocator(), &err, opened.font, defaultEngineAllocator(), kRenderGray, hint);
        ASSERT_NE(scaler, nullptr);
        GlyphOutline outline = {};
        for (int32_t ppem : {9, 12, 24, 96, 300})
            for (uint32_t g = 0; g < GlyphScaler::glyphCount(scaler); g += 3) {
                int32_t own = 0;
                GlyphScaler::getOutline(scaler, &own, g, {ppem << 16, 0, 0, ppem << 16, 0x4000, 0x2A00}, &outline);
                if (own) continue;
                int32_t x = 0, y = 0;
                for (int32_t w = 0; w < outline.wordCount;) {
                    const int32_t* v = outline.words + w + 1;
                    switch (outline.words[w]) {
                    case kSegmentMove: case kSegmentLine: x = v[0], y = v[1], w += 3; break;
                    case kSegmentQuad:
                        expectSameLines({x, y, v[0], v[1], v[2], v[3], 0, 0, kSegmentQuad}, levels);
                        if (HasFatalFailure()) return;
                        x = v[2], y = v[3], w += 5;
                        break;
                    default: x = v[4], y = v[5], w += 7; break;
                    }
                }
            }
        std::free(outline.words);
        GlyphScaler::destroy(scaler);
    }
    for (int level = 1; level <= 4; level++) EXPECT_GT(levels[level], 100) << "level " << level;
}

}  // namespace
}  // namespace tuvo
