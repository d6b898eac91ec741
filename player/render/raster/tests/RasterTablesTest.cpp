// The process-wide tables and the procedures that move spans between span
// buffers and target rows of the three pixel formats.
#include "player/render/raster/RasterTables.h"
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

// A context pointed at row `row` of its target, as the scan converter sets
// it before writing.
void pointAtRow(Scene& scene, int32_t row) {
    RasterContext& c = *scene.context;
    c.pixelRow = row;
    c.rowPixels = c.pixels + static_cast<intptr_t>(row) * c.rowBytes;
    c.columnOffset = 0;
}

TEST(RasterTables, ReciprocalAndUnpremultiplyTables) {
    initRasterTables();
    EXPECT_EQ(unpremultiplyTable[0], 0u);
    EXPECT_EQ(unpremultiplyTable[1], 65280u);
    EXPECT_EQ(unpremultiplyTable[255], 256u);
    EXPECT_EQ(reciprocal24Table[0], 0u);
    EXPECT_EQ(reciprocal24Table[3], 16777216u / 3);
    EXPECT_EQ(reciprocal24Table[512], 32768u);
    EXPECT_EQ(reciprocalFloatTable[0], 0.0f);
    EXPECT_EQ(reciprocalFloatTable[7], 1.0f / 7.0f);
    // Un-premultiplying a premultiplied value comes back within the step
    // that the premultiplied byte loses (255 / alpha) and one rounding.
    for (uint32_t a = 1; a < 256; ++a)
        for (uint32_t c = 0; c <= 255; c += 5) {
            uint32_t premultiplied = c * a / 255;
            uint32_t back = premultiplied * unpremultiplyTable[a] >> 8;
            EXPECT_NEAR(static_cast<double>(back), c, 255.0 / a + 2) << "alpha " << a << " value " << c;
        }
    int32_t n = paintThreadCount();
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 15);
}

// 5-5-5 writes with the ordered dither: (channel + dither) >> 3, index 32
// saturating at 31.
TEST(RasterTables, DitheredWritesInto555) {
    Scene scene(8, 4, kRaster555, 1);
    struct Case {
        uint16_t value;
        int32_t row, column;  // dither 7 at (0, 0), 0 at (0, 1), 1 at (0, 3)
        uint16_t expected5;
    } cases[] = {
        {255, 0, 0, 31}, {255, 0, 1, 31}, {8, 0, 0, 1}, {8, 0, 1, 1}, {7, 0, 1, 0}, {7, 0, 3, 1}, {0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        pointAtRow(scene, c.row);
        SpanPixel span[8];
        std::fill(span, span + 8, spanPixel(c.value, c.value, c.value, 255));
        scene.context->ditherEnabled = 1;
        writeSpan555(scene.context.get(), 0, 8, span, AlphaWrite::Keep);
        uint16_t p = scene.target.pixel555(c.column, c.row);
        EXPECT_EQ(p & 31, c.expected5) << c.value << " at " << c.column;
        EXPECT_EQ((p >> 5) & 31, c.expected5);
        EXPECT_EQ((p >> 10) & 31, c.expected5);
        EXPECT_EQ(p & 0x8000, 0);
    }
    // Every dither position of white is 0x7FFF.
    for (int32_t row = 0; row < 4; ++row) {
        pointAtRow(scene, row);
        SpanPixel white[8];
        std::fill(white, white + 8, spanPixel(255, 255, 255, 255));
        writeSpan555(scene.context.get(), 0, 8, white, AlphaWrite::Keep);
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(scene.target.pixel555(x, row), 0x7fff);
    }
    // Without dither the top five bits.
    pointAtRow(scene, 1);
    scene.context->ditherEnabled = 0;
    SpanPixel one = spanPixel(0x17, 0x2f, 0xff, 255);
    writeSpan555(scene.context.get(), 2, 3, &one, AlphaWrite::Keep);
    EXPECT_EQ(scene.target.pixel555(2, 1), (31 << 10) | (5 << 5) | 2);
}

TEST(RasterTables, ReadsOf555And8888) {
    Scene s555(4, 1, kRaster555, 1);
    pointAtRow(s555, 0);
    SpanPixel in[2] = {spanPixel(255, 255, 255, 255), spanPixel(8, 8, 8, 255)};
    s555.context->ditherEnabled = 0;
    writeSpan555(s555.context.get(), 0, 2, in, AlphaWrite::Keep);
    ASSERT_EQ(s555.target.pixel555(0, 0), 0x7fff);
    ASSERT_EQ(s555.target.pixel555(1, 0), 0x0421);
    SpanPixel out[2];
    readSpan555(s555.context.get(), 0, 2, out);
    EXPECT_EQ(lanesOf(out[0]), lanesOf(spanPixel(255, 255, 255, 255)));
    EXPECT_EQ(lanesOf(out[1]), lanesOf(spanPixel(15, 15, 15, 255)));

    for (int32_t format : {kRaster32, kRaster32Alpha}) {
        Scene s(4, 1, format, 1);
        pointAtRow(s, 0);
        SpanPixel px = spanPixel(0x10, 0x20, 0x30, 0x40);
        writeSpan8888(s.context.get(), 1, 2, &px, AlphaWrite::Keep);
        EXPECT_EQ(s.target.pixel32(1, 0), 0x40302010u);
        writeSpan8888(s.context.get(), 2, 3, &px, AlphaWrite::Opaque);
        EXPECT_EQ(s.target.pixel32(2, 0), 0xff302010u);
        SpanPixel back;
        s.context->hasLayersOrText = 1;
        readSpan8888(s.context.get(), 1, 2, &back);
        // With layers or text an opaque target reads as opaque.
        EXPECT_EQ(back.alpha, format == kRaster32Alpha ? 0x40 : 0xff);
        EXPECT_EQ(back.red, 0x30);
        s.context->hasLayersOrText = 0;
        readSpan8888(s.context.get(), 1, 2, &back);
        EXPECT_EQ(back.alpha, 0x40);
    }
}

// Writes stop at the end of the pixel memory.
TEST(RasterTables, WritesStopAtTheEndOfPixels) {
    Scene s(4, 2, kRaster32Alpha, 1);
    pointAtRow(s, 1);
    SpanPixel span[8];
    std::fill(span, span + 8, spanPixel(1, 2, 3, 4));
    writeSpan8888(s.context.get(), 2, 10, span, AlphaWrite::Keep);
    EXPECT_EQ(s.target.pixel32(3, 1), 0x04030201u);
    EXPECT_EQ(s.target.pixel32(1, 1), 0u);
    Scene t(4, 2, kRaster555, 1);
    pointAtRow(t, 1);
    std::fill(span, span + 8, spanPixel(255, 255, 255, 255));
    writeSpan555(t.context.get(), 2, 10, span, AlphaWrite::Keep);
    EXPECT_EQ(t.target.pixel555(3, 1), 0x7fff);
    EXPECT_EQ(t.target.pixel555(1, 1), 0);
}

// The 4 x 4 pattern of a solid 5-5-5 fill equals span writes of its colour.
TEST(RasterTables, SolidPatternMatchesDitheredSpans) {
    for (uint32_t v : {0u, 7u, 100u, 129u, 250u}) {
        uint16_t pattern[4][8];
        makeDitherPattern555(v, 255 - v, v / 2, pattern);
        Scene s(4, 4, kRaster555, 1);
        for (int32_t row = 0; row < 4; ++row) {
            pointAtRow(s, row);
            SpanPixel span[4];
            std::fill(span, span + 4, spanPixel(v / 2, 255 - v, v, 255));
            writeSpan555(s.context.get(), 0, 4, span, AlphaWrite::Keep);
            for (int32_t x = 0; x < 4; ++x) {
                EXPECT_EQ(pattern[row][x], s.target.pixel555(x, row));
                EXPECT_EQ(pattern[row][x + 4], pattern[row][x]);
            }
        }
    }
}

}  // namespace
}  // namespace tuvo
