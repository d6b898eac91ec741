#include <gtest/gtest.h>

#include <vector>

#include "player/fontengine/ScanConverter.h"

namespace tuvo {
namespace {

struct Polygon {
    std::vector<std::pair<double, double>> points;
};

// Hands closed polygons (pixel coordinates) to the converter as lines.
void addPolygons(const std::vector<Polygon>& polygons, ScanConverter* c) {
    ScanConverter::reset(c);
    for (const Polygon& p : polygons) {
        auto fx = [](double v) { return int32_t(v * 65536); };
        PathSegment move = {0, 0, fx(p.points[0].first), fx(p.points[0].second), 0, 0, 0, 0, kSegmentMove};
        c->sink.moveTo(&c->sink, &move);
        for (size_t i = 1; i <= p.points.size(); i++) {
            auto& q = p.points[i % p.points.size()];
            PathSegment line = {0, 0, fx(q.first), fx(q.second), 0, 0, 0, 0, kSegmentLine};
            c->sink.lineTo(&c->sink, &line);
        }
    }
    ScanConverter::finish(c);
}

// Renders closed polygons (pixel coordinates) and returns the bytes, rows
// from the bottom.
std::vector<uint8_t> render(const std::vector<Polygon>& polygons, ScanConverter* c, int32_t* err) {
    addPolygons(polygons, c);
    std::vector<uint8_t> bytes(ScanConverter::bytesNeeded(c));
    ScanConverter::render(c, bytes.data(), bytes.size(), c->x1 - c->x0);
    EXPECT_EQ(*err, 0);
    return bytes;
}

TEST(ScanConverter, ExactAreaCoverage) {
    int32_t err = 0;
    ScanConverter c;
    ScanConverter::init(&c, defaultEngineAllocator(), &err);
    struct Case {
        const char* name;
        std::vector<Polygon> polygons;
        std::vector<uint8_t> want;
    } cases[] = {
        {"aligned unit square", {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}}, {255}},
        {"square across four pixels", {{{{0.5, 0.5}, {1.5, 0.5}, {1.5, 1.5}, {0.5, 1.5}}}}, {64, 64, 64, 64}},
        {"right triangle", {{{{0, 0}, {2, 0}, {0, 2}}}}, {255, 128, 128, 0}},
        {"same-way overlap counts once",
         {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}},
         {255}},
        {"opposite overlap is empty",
         {{{{0, 0}, {2, 0}, {2, 1}, {0, 1}}}, {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}}},
         {0, 255}},
        {"thin sliver", {{{{0, 0}, {1, 0}, {1, 0.25}, {0, 0.25}}}}, {64}},
        // Four edges in one pixel, the outer ones going the same way: the
        // row is one the pair test sends to the exact sweep, the glyph
        // winds one way, and the cells give the ring's area (0.75).
        {"hole inside one pixel",
         {{{{0, 0}, {1, 0}, {1, 1}, {0, 1}}}, {{{0.25, 0.25}, {0.25, 0.75}, {0.75, 0.75}, {0.75, 0.25}}}},
         {191}},
        // Nonzero coverage is the union: half a pixel and a shifted half
        // cover three quarters (191), not their summed areas.
        {"same-way partial overlap covers the union",
         {{{{0, 0}, {0.5, 0}, {0.5, 1}, {0, 1}}}, {{{0.25, 0}, {0.75, 0}, {0.75, 1}, {0.25, 1}}}},
         {191}},
        // A bow-tie's two lobes wind oppositely; both are inside (128).
        {"bow-tie", {{{{0, 0}, {1, 1}, {1, 0}, {0, 1}}}}, {128}},
        {"bow-tie crossing at a pixel corner", {{{{0, 0}, {2, 2}, {2, 0}, {0, 2}}}}, {128, 128, 128, 128}},
    };
    for (const Case& k : cases) EXPECT_EQ(render(k.polygons, &c, &err), k.want) << k.name;
    ScanConverter::release(&c);
}

// windsOneWay says yes only where the winding is 0 or one sign's 1
// everywhere: then signed areas are the union's coverage. Shapes that
// overlap, cross themselves, run along each other or wind both ways get no.
TEST(ScanConverter, WindsOneWayOnlyWithoutOverlaps) {
    int32_t err = 0;
    ScanConverter c;
    ScanConverter::init(&c, defaultEngineAllocator(), &err);
    Polygon square = {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}};
    Polygon hole = {{{1, 1}, {1, 3}, {3, 3}, {3, 1}}};      // wound against square
    Polygon sameHole = {{{1, 1}, {3, 1}, {3, 3}, {1, 3}}};  // wound with it
    Polygon beside = {{{5, 0.5}, {7, 0.5}, {6, 3.3}}};      // wound with it, apart
    Polygon besideReversed = {{{5, 0.5}, {6, 3.3}, {7, 0.5}}};
    Polygon shifted = {{{2, 2}, {6, 2}, {6, 6}, {2, 6}}};
    Polygon bowTie = {{{0, 0}, {4, 4}, {4, 0}, {0, 4}}};
    // An arch with steps (horizontal edges) and two legs: several chains
    // in y within one contour, none crossing.
    Polygon arch = {{{0, 0}, {1, 0}, {1, 2}, {2, 2}, {2, 0}, {3, 0}, {3, 3}, {2.5, 3}, {1.5, 3.6}, {0, 3}}};
    // A hole reaching across the square's edge.
    Polygon crossingHole = {{{1, 1}, {1, 3}, {5, 3}, {5, 1}}};
    // A notch cut in from the right, its tip past a hole's edge.
    Polygon notched = {{{0, 0}, {4, 0}, {4, 1.5}, {0.5, 2}, {4, 2.5}, {4, 4}, {0, 4}}};
    Polygon smallHole = {{{0.25, 0.25}, {0.25, 3.75}, {0.75, 3.75}, {0.75, 0.25}}};
    struct Case {
        const char* name;
        std::vector<Polygon> polygons;
        bool oneWay;
    } cases[] = {
        {"one square", {square}, true},
        {"square with a hole", {square, hole}, true},
        {"square and a triangle apart", {square, beside}, true},
        {"arch with steps and legs", {arch}, true},
        {"ring with a triangle apart", {square, hole, beside}, true},
        {"hole wound the same way", {square, sameHole}, false},
        {"triangle apart wound the other way", {square, besideReversed}, false},
        {"overlapping squares", {square, shifted}, false},
        {"the same square twice", {square, square}, false},
        {"bow-tie", {bowTie}, false},
        {"hole across the edge", {square, crossingHole}, false},
        {"notch across a hole", {notched, smallHole}, false},
    };
    for (const Case& k : cases) {
        addPolygons(k.polygons, &c);
        EXPECT_EQ(ScanConverter::windsOneWay(&c), k.oneWay) << k.name;
    }
    EXPECT_EQ(err, 0);
    ScanConverter::release(&c);
}

TEST(ScanConverter, EmptyOutlineNeedsNoBytes) {
    int32_t err = 0;
    ScanConverter c;
    ScanConverter::init(&c, defaultEngineAllocator(), &err);
    ScanConverter::finish(&c);
    EXPECT_EQ(ScanConverter::bytesNeeded(&c), 0u);
    ScanConverter::release(&c);
}

// A glyph's box is at most kMaxBitmapSide pixels a side: past it no bitmap
// is sized, drawn or tested for its winding, also when render is asked
// without bytesNeeded (the rows' arithmetic holds within the side only).
// A rectangle of 8192 by 1 pixels fills every pixel.
TEST(ScanConverter, BoxPastTheLargestSideIsRefused) {
    struct Case {
        double width, height;
        bool refused;
    };
    const Case cases[] = {{8192, 1, false}, {8193, 1, true}, {1, 8193, true}, {9000.5, 2, true}};
    for (const Case& k : cases) {
        for (bool sized : {true, false}) {
            int32_t err = 0;
            ScanConverter c;
            ScanConverter::init(&c, defaultEngineAllocator(), &err);
            addPolygons({{{{0, 0}, {k.width, 0}, {k.width, k.height}, {0, k.height}}}}, &c);
            uint64_t cells = uint64_t(c.x1 - c.x0) * uint64_t(c.y1 - c.y0);
            if (sized) EXPECT_EQ(ScanConverter::bytesNeeded(&c), k.refused ? 0u : cells) << k.width;
            EXPECT_EQ(ScanConverter::windsOneWay(&c), !k.refused) << k.width;
            std::vector<uint8_t> bytes(cells, 7);
            ScanConverter::render(&c, bytes.data(), bytes.size(), c.x1 - c.x0);
            EXPECT_EQ(err, k.refused ? kScanBitmapTooLarge : 0) << k.width << " sized " << sized;
            if (!k.refused) EXPECT_EQ(bytes, std::vector<uint8_t>(cells, 255));
            ScanConverter::release(&c);
        }
    }
}

TEST(ScanConverter, SmallBufferIsRefused) {
    int32_t err = 0;
    ScanConverter c;
    ScanConverter::init(&c, defaultEngineAllocator(), &err);
    render({}, &c, &err);
    PathSegment move = {0, 0, 0, 0, 0, 0, 0, 0, kSegmentMove};
    c.sink.moveTo(&c.sink, &move);
    for (auto [x, y] : {std::pair{3, 0}, {3, 3}, {0, 3}, {0, 0}}) {
        PathSegment line = {0, 0, x << 16, y << 16, 0, 0, 0, 0, kSegmentLine};
        c.sink.lineTo(&c.sink, &line);
    }
    ScanConverter::finish(&c);
    uint8_t small[4];
    ScanConverter::render(&c, small, sizeof(small), 3);
    EXPECT_EQ(err, kScanBufferTooSmall);
    ScanConverter::release(&c);
}

// A contour that is not closed back to its move point: its first line starts
// two pixels left of every point that a line ends at. The bitmap must cover
// that line too (the row buffer is sized from the box), and the region
// between the two lines is the triangle (-2,0) (1,1) (1,0): a sixth, a half
// and five sixths of the three pixels. The contour comes first, or after a
// closed square (whose last line ends where the square began, not at the
// open contour's start), or its move is never made (the path starts at the
// origin, the triangle (0,0) (1,1) (1,0): half a pixel).
TEST(ScanConverter, OpenContourStartingOutsideItsEndPoints) {
    struct Case {
        bool squareFirst, moved;
        int32_t x0;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {false, true, -2, {43, 128, 213}},
        {true, true, -2, {43, 128, 213, 0, 0, 255}},
        {false, false, 0, {128}},
    };
    for (const Case& k : cases) {
        int32_t err = 0;
        ScanConverter c;
        ScanConverter::init(&c, defaultEngineAllocator(), &err);
        auto lineTo = [&](int32_t x, int32_t y) {
            PathSegment line = {0, 0, x << 16, y << 16, 0, 0, 0, 0, kSegmentLine};
            c.sink.lineTo(&c.sink, &line);
        };
        if (k.squareFirst) {
            PathSegment move = {0, 0, 3 << 16, 0, 0, 0, 0, 0, kSegmentMove};
            c.sink.moveTo(&c.sink, &move);
            for (auto [x, y] : {std::pair{4, 0}, {4, 1}, {3, 1}, {3, 0}})
                lineTo(x, y);
        }
        if (k.moved) {
            PathSegment move = {0, 0, -2 << 16, 0, 0, 0, 0, 0, kSegmentMove};
            c.sink.moveTo(&c.sink, &move);
        }
        for (auto [x, y] : {std::pair{1, 1}, {1, 0}})
            lineTo(x, y);
        ScanConverter::finish(&c);
        EXPECT_EQ(c.x0, k.x0);
        std::vector<uint8_t> bytes(ScanConverter::bytesNeeded(&c));
        ScanConverter::render(&c, bytes.data(), bytes.size(), c.x1 - c.x0);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(bytes, k.bytes) << "square first " << k.squareFirst << ", moved " << k.moved;
        ScanConverter::release(&c);
    }
}

// A bitmap past kMaxAccumulatedCells is swept row by row over sorted lines,
// a smaller one in one pass over its cells; both must give every pixel the
// same coverage, and a render must leave no trace in the next one. The
// shapes have overlaps, a self-crossing contour, a sliver and slanted edges
// across several pixels; the far dot makes the large bitmap.
TEST(ScanConverter, OnePassAndRowByRowSweepsAgree) {
    int32_t err = 0;
    ScanConverter c;
    ScanConverter::init(&c, defaultEngineAllocator(), &err);
    std::vector<Polygon> shapes = {
        {{{0.2, 0.1}, {7.7, 0.6}, {4.1, 6.9}}},
        {{{1.5, 1.25}, {6.5, 1.25}, {6.5, 3.75}, {1.5, 3.75}}},
        {{{0.3, 4.4}, {3.8, 7.6}, {3.8, 4.4}, {0.3, 7.6}}},
        {{{5.1, 5.05}, {7.9, 5.05}, {7.9, 5.3}, {5.1, 5.3}}},
    };
    std::vector<uint8_t> small = render(shapes, &c, &err);
    int32_t smallWidth = c.x1 - c.x0, smallHeight = c.y1 - c.y0;
    ASSERT_EQ(c.x0, 0);
    ASSERT_EQ(c.y0, 0);
    std::vector<Polygon> withDot = shapes;
    withDot.push_back({{{300.25, 300.25}, {300.75, 300.25}, {300.75, 300.75}, {300.25, 300.75}}});
    std::vector<uint8_t> large = render(withDot, &c, &err);
    int32_t largeWidth = c.x1 - c.x0;
    ASSERT_GT(uint64_t(largeWidth) * uint64_t(c.y1 - c.y0), kMaxAccumulatedCells);
    EXPECT_EQ(large.back(), 64);
    for (int32_t y = 0; y < smallHeight; y++)
        for (int32_t x = 0; x < smallWidth; x++)
            EXPECT_EQ(large[size_t(y) * size_t(largeWidth) + size_t(x)], small[size_t(y) * size_t(smallWidth) + size_t(x)])
                << "pixel " << x << "," << y;
    EXPECT_EQ(render(shapes, &c, &err), small);
    ScanConverter::release(&c);
}

}  // namespace
}  // namespace tuvo
