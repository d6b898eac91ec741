// The dirty region: the merge rule against a reference computed here with
// exact (double) areas, coverage kept by the band reshaping, and the
// acceptance rules of an invalidation.
#include <algorithm>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "player/display/DirtyRegion.h"

namespace tuvo {
namespace {

double exactArea(const SRECT& r) {
    return r.isEmpty() ? 0.0 : (static_cast<double>(r.xmax) - r.xmin) * (static_cast<double>(r.ymax) - r.ymin);
}

SRECT box(const SRECT& a, const SRECT& b) {
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return {std::min(a.xmin, b.xmin), std::max(a.xmax, b.xmax), std::min(a.ymin, b.ymin), std::max(a.ymax, b.ymax)};
}

// The list a region must hold after each invalidation, kept with doubles.
struct ReferenceRegion {
    std::vector<SRECT> rects;
    SRECT area;

    void add(SRECT r) {
        r = {std::max(r.xmin, area.xmin), std::min(r.xmax, area.xmax), std::max(r.ymin, area.ymin),
             std::min(r.ymax, area.ymax)};
        for (const SRECT& held : rects)
            if (box(held, r) == held)
                return;
        rects.push_back(r);
        bool force = rects.size() == 4;
        size_t bi = 0, bj = 1;
        double best = 0;
        bool have = false;
        for (size_t i = 0; i < rects.size(); ++i) {
            for (size_t j = i + 1; j < rects.size(); ++j) {
                double cost = exactArea(box(rects[i], rects[j])) - exactArea(rects[i]) - exactArea(rects[j]);
                if (!have || cost < best) {
                    best = cost;
                    bi = i;
                    bj = j;
                    have = true;
                }
            }
        }
        if (have && (force || best < 0)) {
            rects[bi] = box(rects[bi], rects[bj]);
            rects.erase(rects.begin() + static_cast<long>(bj));
        }
    }
};

// Each invalidation against the reference's list, rectangles drawn by
// `next`.
template <typename Next>
void followReference(int32_t extent, int rounds, int steps, Next&& next) {
    for (int round = 0; round < rounds; ++round) {
        DirtyRegion region;
        region.area = {0, extent, 0, extent};
        ReferenceRegion reference{{}, region.area};
        for (int k = 0; k < steps; ++k) {
            SRECT r = next(k);
            region.invalidate(r, 4, DirtyExpand::No);
            reference.add(r);
            ASSERT_EQ(region.count, static_cast<int32_t>(reference.rects.size())) << round << " " << k;
            ASSERT_LE(region.count, 3);
            for (int32_t i = 0; i < region.count; ++i) {
                ASSERT_EQ(region.rects[i], reference.rects[static_cast<size_t>(i)]) << round << " " << k;
                ASSERT_EQ(static_cast<double>(region.areas[i]), exactArea(region.rects[i]));
            }
        }
    }
}

TEST(DirtyRegion, MergesTheCheapestPairWithWideAreas) {
    // Areas of up to 2^36 square units: a 32-bit cost would wrap and pick
    // the wrong pair.
    std::mt19937 random(17);
    std::uniform_int_distribution<int32_t> coordinate(0, 262144);
    followReference(262144, 300, 12, [&](int) {
        int32_t x0 = coordinate(random), x1 = coordinate(random), y0 = coordinate(random), y1 = coordinate(random);
        return SRECT{std::min(x0, x1), std::max(x0, x1), std::min(y0, y1), std::max(y0, y1)};
    });
}

TEST(DirtyRegion, SmallRectanglesAmongLargeOnesFollowTheMergeRule) {
    // Many small objects' rectangles, most inside one already listed, some
    // of no area, among a few large ones that leave pairs which would save
    // area by merging.
    struct Case {
        uint32_t seed;
        int32_t largeEvery;  // every so many rectangles is a large one
        int32_t smallSize;   // the small ones' largest width and height
    };
    const Case cases[] = {{3, 5, 24}, {5, 9, 4}, {11, 3, 60}, {13, 40, 12}};
    for (const Case& c : cases) {
        std::mt19937 random(c.seed);
        std::uniform_int_distribution<int32_t> place(0, 4000), size(0, c.smallSize), large(200, 2500);
        followReference(4096, 200, 60, [&](int k) {
            int32_t x = place(random), y = place(random);
            bool big = k % c.largeEvery == 0;
            int32_t w = big ? large(random) : size(random), h = big ? large(random) : size(random);
            return SRECT{x, x + w, y, y + h};
        });
        if (HasFatalFailure())
            FAIL() << "seed " << c.seed;
    }
}

TEST(DirtyRegion, AcceptsTouchingAndIgnoresOutside) {
    DirtyRegion region;
    region.area = {0, 100, 0, 100};
    region.invalidate({100, 120, 10, 20}, 1, DirtyExpand::No);  // touches the right edge
    ASSERT_EQ(region.count, 1);
    EXPECT_EQ(region.rects[0], (SRECT{100, 100, 10, 20}));
    region.invalidate({101, 120, 10, 20}, 1, DirtyExpand::No);
    EXPECT_EQ(region.count, 1);
    region.invalidate(SRECT::empty(), 1, DirtyExpand::Yes);
    EXPECT_EQ(region.count, 1);
    // Expansion by twice the factor reaches the area from outside.
    region.invalidate({104, 120, 50, 60}, 2, DirtyExpand::Yes);
    EXPECT_EQ(region.count, 2);
    EXPECT_EQ(region.rects[1], (SRECT{100, 100, 46, 64}));
    region.frozen = true;
    region.invalidate({10, 20, 10, 20}, 1, DirtyExpand::No);
    EXPECT_EQ(region.count, 2);
    region.frozen = false;
    region.active = false;
    region.invalidate({10, 20, 10, 20}, 1, DirtyExpand::No);
    EXPECT_EQ(region.count, 2);
    EXPECT_EQ(region.bounds, (SRECT{100, 100, 10, 64}));

    // Overlapping rectangles merge only when their union is smaller than
    // the two together.
    DirtyRegion overlap;
    overlap.area = {0, 1000, 0, 1000};
    overlap.invalidate({0, 100, 0, 100}, 1, DirtyExpand::No);
    overlap.invalidate({10, 110, 10, 110}, 1, DirtyExpand::No);  // union 12100 < 20000
    EXPECT_EQ(overlap.count, 1);
    overlap.invalidate({500, 600, 0, 100}, 1, DirtyExpand::No);  // far: kept apart
    EXPECT_EQ(overlap.count, 2);
    overlap.invalidate({0, 10, 900, 910}, 1, DirtyExpand::No);
    overlap.invalidate({900, 910, 900, 910}, 1, DirtyExpand::No);  // the fourth always leaves three
    EXPECT_EQ(overlap.count, 3);
}

// Bands are listed apart from the four rectangles, as many as come, each
// clipped and grown as a rectangle is; a band inside a listed rectangle is
// not listed, and a display that paints only rectangles folds them in.
TEST(DirtyRegion, BandsStayApartFromTheFourRectangles) {
    DirtyRegion region;
    region.area = {0, 1000, 0, 1000};
    region.invalidate({0, 100, 0, 100}, 1, DirtyExpand::No);
    struct Case {
        SRECT band;
        DirtyExpand expand;
        bool listed;
        SRECT held;
    };
    const Case cases[] = {
        {{10, 20, 10, 20}, DirtyExpand::No, false, {}},                         // inside the rectangle
        {{200, 240, 0, 16}, DirtyExpand::No, true, {200, 240, 0, 16}},          // beside it
        {{990, 1200, 500, 516}, DirtyExpand::No, true, {990, 1000, 500, 516}},  // clipped
        {{300, 340, 300, 316}, DirtyExpand::Yes, true, {296, 344, 296, 320}},   // grown by twice the factor
        {{2000, 2100, 0, 10}, DirtyExpand::No, false, {}},                      // outside
    };
    size_t listed = 0;
    for (const Case& c : cases) {
        region.invalidateBand(c.band, 2, c.expand);
        if (c.listed) {
            ASSERT_EQ(region.bands.size(), ++listed);
            EXPECT_EQ(region.bands.back(), c.held);
        }
        EXPECT_EQ(region.bands.size(), listed);
    }
    for (int i = 0; i < 40; ++i)
        region.invalidateBand({0, 640, 400 + 6 * i, 406 + 6 * i}, 1, DirtyExpand::No);
    EXPECT_EQ(region.bands.size(), listed + 40);
    EXPECT_EQ(region.count, 1);
    EXPECT_FALSE(region.empty());
    DirtyRegion folded = region;
    folded.foldBands(1);
    EXPECT_TRUE(folded.bands.empty());
    EXPECT_GE(folded.count, 1);
    // The folded rectangles cover every band.
    for (const SRECT& band : region.bands) {
        bool covered = false;
        for (int32_t i = 0; i < folded.count; ++i)
            covered = covered || box(folded.rects[i], band) == folded.rects[i];
        EXPECT_TRUE(covered);
    }
    region.frozen = true;
    region.invalidateBand({500, 600, 100, 116}, 1, DirtyExpand::No);
    EXPECT_EQ(region.bands.size(), listed + 40);
    region.clear();
    EXPECT_TRUE(region.empty());
}

TEST(DirtyRegion, OptimiseKeepsCoverage) {
    std::mt19937 random(23);
    std::uniform_int_distribution<int32_t> coordinate(0, 63);
    for (int round = 0; round < 500; ++round) {
        DirtyRegion region;
        region.area = {0, 64, 0, 64};
        std::vector<uint8_t> covered(64 * 64, 0);
        for (int k = 0; k < 2 + round % 2; ++k) {
            int32_t x0 = coordinate(random), x1 = coordinate(random), y0 = coordinate(random), y1 = coordinate(random);
            SRECT r{std::min(x0, x1), std::max(x0, x1) + 1, std::min(y0, y1), std::max(y0, y1) + 1};
            region.invalidate(r, 1, DirtyExpand::No);
        }
        for (int32_t i = 0; i < region.count; ++i) {
            const SRECT& r = region.rects[i];
            for (int32_t y = r.ymin; y < r.ymax; ++y)
                for (int32_t x = r.xmin; x < r.xmax; ++x)
                    covered[static_cast<size_t>(y * 64 + x)] = 1;
        }
        region.optimise();
        std::vector<uint8_t> after(64 * 64, 0);
        for (int32_t i = 0; i < region.count; ++i) {
            const SRECT& r = region.rects[i];
            if (r.isEmpty())
                continue;
            // Two rectangles always end apart; with three a later reshape
            // may overlap an earlier one.
            for (int32_t j = 0; j < i && region.count == 2; ++j) {
                const SRECT& q = region.rects[j];
                if (q.isEmpty())
                    continue;
                bool overlap = r.xmin < q.xmax && q.xmin < r.xmax && r.ymin < q.ymax && q.ymin < r.ymax;
                ASSERT_FALSE(overlap) << round;
            }
            for (int32_t y = r.ymin; y < r.ymax; ++y)
                for (int32_t x = r.xmin; x < r.xmax; ++x)
                    after[static_cast<size_t>(y * 64 + x)] = 1;
        }
        for (size_t p = 0; p < covered.size(); ++p)
            ASSERT_TRUE(!covered[p] || after[p]) << round << " pixel " << p;
    }
}

}  // namespace
}  // namespace tuvo
