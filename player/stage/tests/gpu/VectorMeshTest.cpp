// Vector shapes on the GPU path: movies compiled by moviec, read into
// meshes, drawn on llvmpipe and compared with cairo filling and stroking the
// same paths (pixels cairo covers wholly or not at all must agree; partly
// covered edge pixels may go either way), the mesh builder's rules, morphs,
// re-flattening under zoom, meshes past 65535 vertices and the render cache.
#include <cairo.h>

#include <cmath>
#include <sstream>
#include <string>

#include "player/base/RenderState.h"
#include "player/base/geom/Scale9Mapping.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/moviemodel/ShapeMeshReader.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/MorphShape.h"
#include "player/render/gpu/RenderCache.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {
namespace {

// Absolute M, L, Q, Z commands in pixels, as the descriptions write them,
// traced into cairo (quadratics raised to cubics).
void tracePath(cairo_t* cr, const std::string& path, double scale) {
    std::istringstream in(path);
    std::string word;
    double x = 0, y = 0;
    while (in >> word) {
        char command = word[0];
        if (command == 'Z') {
            cairo_close_path(cr);
            continue;
        }
        if (command == 'M' || command == 'L') {
            in >> x >> y;
            if (command == 'M')
                cairo_move_to(cr, x * scale, y * scale);
            else
                cairo_line_to(cr, x * scale, y * scale);
        } else if (command == 'Q') {
            double cx, cy, ex, ey;
            in >> cx >> cy >> ex >> ey;
            cairo_curve_to(cr, (x + 2 * (cx - x) / 3) * scale, (y + 2 * (cy - y) / 3) * scale,
                           (ex + 2 * (cx - ex) / 3) * scale, (ey + 2 * (cy - ey) / 3) * scale, ex * scale, ey * scale);
            x = ex, y = ey;
        }
    }
}

// Cairo's coverage (0..255) of each pixel of a path filled or stroked.
struct CairoCoverage {
    enum class Paint : uint8_t { Fill, Stroke };
    CairoCoverage(int32_t w, int32_t h) : width(w), height(h) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    }
    ~CairoCoverage() { cairo_surface_destroy(surface); }
    void draw(const std::string& path, double scale, Paint paint, cairo_fill_rule_t rule, double lineWidth = 0,
              cairo_line_cap_t cap = CAIRO_LINE_CAP_ROUND, cairo_line_join_t join = CAIRO_LINE_JOIN_ROUND) {
        cairo_t* cr = cairo_create(surface);
        tracePath(cr, path, scale);
        cairo_set_fill_rule(cr, rule);
        if (paint == Paint::Fill) {
            cairo_fill(cr);
        } else {
            cairo_set_line_width(cr, lineWidth);
            cairo_set_line_cap(cr, cap);
            cairo_set_line_join(cr, join);
            cairo_set_miter_limit(cr, 3);
            cairo_stroke(cr);
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
    int at(int32_t x, int32_t y) const {
        return cairo_image_surface_get_data(surface)[y * cairo_image_surface_get_stride(surface) + x];
    }
    int32_t width, height;
    cairo_surface_t* surface;
};

struct Agreement {
    int wrongInside = 0;   // cairo covers the pixel wholly, the GPU left it
    int wrongOutside = 0;  // cairo leaves it wholly, the GPU painted it
    double cairoArea = 0;
    int gpuArea = 0;
};

// The GPU picture (painted pixels are those whose red channel is set) against
// cairo's coverage.
Agreement compare(const std::vector<uint8_t>& rgba, int32_t width, const CairoCoverage& cairo) {
    Agreement a;
    for (int32_t y = 0; y < cairo.height; ++y)
        for (int32_t x = 0; x < cairo.width; ++x) {
            bool painted = (pixelAt(rgba, width, x, y) >> 24) > 127;
            int c = cairo.at(x, y);
            a.cairoArea += c / 255.0;
            a.gpuArea += painted;
            if (c == 255 && !painted)
                ++a.wrongInside;
            if (c == 0 && painted)
                ++a.wrongOutside;
        }
    return a;
}

// A movie with one shape; the mesh cache entry of its definition.
ShapeCacheEntry* readShapeOf(const std::string& description, MeshBuilder& builder, std::vector<uint8_t>& bytes) {
    bytes = test::compileDescription(description);
    auto tags = test::walkTags(bytes, 0);
    // Past the header: the walk starts after the frame fields.
    SwfReader header;
    header.init(bytes.data(), 8, static_cast<int32_t>(bytes.size()));
    header.initBits();
    int n = static_cast<int>(header.getBits(5));
    int32_t start = 8 + (5 + 4 * n + 7) / 8 + 4;
    tags = test::walkTags(bytes, start);
    for (const test::TagRecord& t : tags) {

        if (t.code != 2 && t.code != 22 && t.code != 32 && t.code != 83)
            continue;
        SwfReader r;
        r.init(bytes.data(), t.bodyStart, t.bodyStart + t.length);
        ShapeParseContext context;
        context.reader = &r;
        LineStyleKind lines;
        if (!ShapeMeshReader::enterShapeBody(r, t.code, context, lines))
            return nullptr;
        ShapeMeshReader reader;
        return reader.readShape(builder, context, lines, CoordinateRange::Small);
    }
    return nullptr;
}

// Twips to pixels, times a zoom.
RenderState stateAt(float zoom) {
    RenderState state;
    state.matrix.mode = kMatrixFloat;
    state.matrix.setFloats(zoom / 20.0f, 0.0f, 0.0f, zoom / 20.0f);
    state.matrix.tx = state.matrix.ty = 0;
    return state;
}

// A node placed at 1.5 x 2 under a parent of twips to pixels, its source
// bounds 40 x 20 pixels and its grid 10 pixels in from the left and right
// and 5 from the top and bottom: the software's mapping, the same grid as
// the scale-9 program takes it (composite = inner matrix, cells, to-root =
// outer matrix) and the draw matrix of the placement.
struct Scale9Placement {
    Scale9Mapping software;
    Scale9Grid grid;
    RenderState state;
    bool build() {
        SMATRIX parent = stateAt(1.0f).matrix;
        SMATRIX node;
        node.mode = kMatrixFloat;
        node.setFloats(1.5f, 0.0f, 0.0f, 2.0f);
        node.tx = node.ty = 0;
        software.init(PlayerRules::Swf8, parent);
        if (!software.build(node, SRECT{0, 800, 0, 400}, SRECT{200, 600, 100, 300}, PlayerRules::Swf8, nullptr))
            return false;
        grid = Scale9Grid::of(software);
        SMATRIX::concat(node, parent, state.matrix);
        return true;
    }
};

class VectorMeshTest : public RendererTest {
protected:
    std::vector<uint8_t> drawEntry(ShapeCacheEntry* entry, float zoom) {
        EXPECT_TRUE(beginWholeFrame(0xff000000));
        EXPECT_TRUE(entry->draw(renderer, stateAt(zoom), nullptr));
        renderer->endFrame();
        EXPECT_TRUE(noGlErrorPending());
        return readDrawable(*display);
    }
    // One frame of an entry under a scale-9 placement.
    std::vector<uint8_t> drawPlaced(ShapeCacheEntry* entry, const Scale9Placement& placed) {
        EXPECT_TRUE(beginWholeFrame(0xff000000));
        EXPECT_TRUE(entry->draw(renderer, placed.state, &placed.grid));
        renderer->endFrame();
        EXPECT_TRUE(noGlErrorPending());
        return readDrawable(*display);
    }
    MeshBuilder builder;
};

TEST_F(VectorMeshTest, FilledShapesMatchCairo) {
    struct Case {
        const char* path;
        const char* winding;
        cairo_fill_rule_t rule;
    };
    const Case cases[] = {
        // A rectangle with one curved side.
        {"M 4 4 L 40 4 Q 60 20 40 40 L 4 40 Z", "evenodd", CAIRO_FILL_RULE_EVEN_ODD},
        // A self-intersecting star: its middle is empty under even-odd and
        // filled under non-zero.
        {"M 32 2 L 50 44 L 4 16 L 60 16 L 14 44 Z", "evenodd", CAIRO_FILL_RULE_EVEN_ODD},
        {"M 32 2 L 50 44 L 4 16 L 60 16 L 14 44 Z", "nonzero", CAIRO_FILL_RULE_WINDING},
        // Two crossing loops of curves.
        {"M 4 24 Q 32 -20 60 24 Q 32 68 4 24 M 20 4 Q 70 24 20 44 Q -10 24 20 4", "evenodd", CAIRO_FILL_RULE_EVEN_ODD},
    };
    for (const Case& c : cases) {
        std::string description = std::string("movie width=64 height=48\nshape s winding=") + c.winding +
                                  "\n fill red solid #ff0000\n path fill=red \"" + c.path + "\"\nend\n";
        std::vector<uint8_t> bytes;
        ShapeCacheEntry* entry = readShapeOf(description, builder, bytes);
        ASSERT_TRUE(entry) << c.path;
        std::vector<uint8_t> pixels = drawEntry(entry, 1.0f);
        CairoCoverage cairo(kWidth, kHeight);
        cairo.draw(c.path, 1.0, CairoCoverage::Paint::Fill, c.rule);
        Agreement a = compare(pixels, kWidth, cairo);
        EXPECT_EQ(a.wrongInside, 0) << c.path << " " << c.winding;
        EXPECT_EQ(a.wrongOutside, 0) << c.path << " " << c.winding;
        EXPECT_NEAR(a.gpuArea, a.cairoArea, 0.03 * a.cairoArea + 4) << c.path;
        delete entry;
    }
}

TEST_F(VectorMeshTest, StrokesMatchCairo) {
    struct Case {
        const char* path;
        const char* line;
        double width;
        cairo_line_cap_t cap;
        cairo_line_join_t join;
    };
    const Case cases[] = {
        {"M 6 40 L 20 8 L 34 40 Q 50 10 58 40", "width=6 color=#ff0000", 6, CAIRO_LINE_CAP_ROUND, CAIRO_LINE_JOIN_ROUND},
        {"M 8 8 L 56 8 L 56 40 L 8 40 Z", "width=5 color=#ff0000 joins=bevel", 5, CAIRO_LINE_CAP_ROUND,
         CAIRO_LINE_JOIN_BEVEL},
        {"M 8 30 L 30 10 L 52 30", "width=6 color=#ff0000 caps=square joins=miter miter=3", 6, CAIRO_LINE_CAP_SQUARE,
         CAIRO_LINE_JOIN_MITER},
        {"M 10 24 L 54 24", "width=8 color=#ff0000 caps=none", 8, CAIRO_LINE_CAP_BUTT, CAIRO_LINE_JOIN_ROUND},
    };
    for (const Case& c : cases) {
        std::string description = std::string("movie width=64 height=48\nshape s\n line l ") + c.line +
                                  "\n path line=l \"" + c.path + "\"\nend\n";
        std::vector<uint8_t> bytes;
        ShapeCacheEntry* entry = readShapeOf(description, builder, bytes);
        ASSERT_TRUE(entry) << c.path;
        std::vector<uint8_t> pixels = drawEntry(entry, 1.0f);
        CairoCoverage cairo(kWidth, kHeight);
        cairo.draw(c.path, 1.0, CairoCoverage::Paint::Stroke, CAIRO_FILL_RULE_WINDING, c.width, c.cap, c.join);
        Agreement a = compare(pixels, kWidth, cairo);
        // Round parts are polygons within half a pixel of the curve.
        EXPECT_LE(a.wrongInside, 2) << c.path << " " << c.line;
        EXPECT_LE(a.wrongOutside, 2) << c.path << " " << c.line;
        EXPECT_NEAR(a.gpuArea, a.cairoArea, 0.05 * a.cairoArea + 6) << c.path << " " << c.line;
        delete entry;
    }
}

TEST_F(VectorMeshTest, ZoomReflattensPastAFactorOfFour) {
    // A circle of eight quadratic curves around (80, 80) pixels, radius 60.
    std::ostringstream path;
    const double kPi = 3.14159265358979;
    for (int i = 0; i <= 8; ++i) {
        double a = i * kPi / 4, m = a - kPi / 8;
        double x = 80 + 60 * std::cos(a), y = 80 + 60 * std::sin(a);
        double r = 60 / std::cos(kPi / 8);
        if (i == 0)
            path << "M " << x << " " << y;
        else
            path << " Q " << 80 + r * std::cos(m) << " " << 80 + r * std::sin(m) << " " << x << " " << y;
    }
    std::string description =
        "movie width=200 height=200\nshape s\n fill red solid #ff0000\n path fill=red \"" + path.str() + "\"\nend\n";
    std::vector<uint8_t> bytes;
    ShapeCacheEntry* entry = readShapeOf(description, builder, bytes);
    ASSERT_TRUE(entry);
    VectorMesh* mesh = entry->first();
    drawEntry(entry, 0.25f);
    int32_t coarse = mesh->flattenTolerance();
    drawEntry(entry, 0.375f);  // x1.5: kept
    EXPECT_EQ(mesh->flattenTolerance(), coarse);
    size_t coarsePoints = mesh->points().size();
    std::vector<uint8_t> pixels = drawEntry(entry, 1.25f);  // x5: flattened again, finer
    EXPECT_LT(mesh->flattenTolerance(), coarse / 4);
    EXPECT_GT(mesh->points().size(), coarsePoints);
    // At the new zoom the picture (a corner of the circle) still matches.
    CairoCoverage cairo(kWidth, kHeight);
    cairo.draw(path.str(), 1.25, CairoCoverage::Paint::Fill, CAIRO_FILL_RULE_EVEN_ODD);
    Agreement a = compare(pixels, kWidth, cairo);
    EXPECT_EQ(a.wrongInside, 0);
    EXPECT_EQ(a.wrongOutside, 0);
    delete entry;
}

TEST_F(VectorMeshTest, AMeshPastSixtyFiveThousandVerticesStillDraws) {
    // 40,000 straight edges round a polygon of radius 20,000 twips drawn at
    // a fiftieth of a pixel a twip: one chain of trapezoids whose polygon
    // has 40,002 points under 16-bit indices.
    builder.begin(1, 0);
    builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
    const int kEdges = 40000;
    const double kPi = 3.14159265358979;
    for (int i = 0; i <= kEdges; ++i) {
        double a = 2 * kPi * i / kEdges;
        int32_t x = static_cast<int32_t>(std::lround(32000 + 20000 * std::cos(a)));
        int32_t y = static_cast<int32_t>(std::lround(24000 + 20000 * std::sin(a)));
        if (i == 0)
            builder.moveTo(x, y);
        else
            builder.lineTo(x, y);
    }
    std::unique_ptr<VectorMesh> mesh(builder.finish());
    auto* paint = new SolidColorPaint();
    paint->setColor(0xffff0000);
    mesh->setFillStyle(1, paint);
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    EXPECT_EQ(mesh->draw(renderer, stateAt(0.02f), nullptr, nullptr), 1);
    renderer->endFrame();
    EXPECT_TRUE(mesh->regions()[0]->swept);
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 32, 24), rgbaOf(0xff0000));
    EXPECT_EQ(pixelAt(pixels, kWidth, 32, 6), rgbaOf(0xff0000));
    EXPECT_EQ(pixelAt(pixels, kWidth, 2, 2), rgbaOf(0x000000));
}

TEST_F(VectorMeshTest, MorphsInterpolateAndRebuildOnlyOnNewRatios) {
    MorphRecorder recorder(&builder);
    recorder.begin(1, 0);
    recorder.setFill0(1);
    // A square from 4..24 pixels growing to 4..44 (twips).
    recorder.moveTo(80, 80, 80, 80);
    recorder.lineTo(480, 80, 880, 80);
    recorder.lineTo(480, 480, 880, 880);
    recorder.lineTo(80, 480, 80, 880);
    recorder.lineTo(80, 80, 80, 80);
    std::unique_ptr<MorphShape> shape(recorder.finish());
    auto* paint = new MorphSolidPaint();
    paint->startColor = 0xffff0000;
    paint->endColor = 0xff0000ff;
    shape->setFillStyle(1, paint);
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    EXPECT_TRUE(shape->draw(renderer, stateAt(1.0f), nullptr, 0.5f));
    EXPECT_TRUE(shape->draw(renderer, stateAt(1.0f), nullptr, 0.5f));
    EXPECT_EQ(shape->meshBuilds(), 1u);
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);
    // Half way: 4..34 pixels, colour half way.
    uint32_t inside = pixelAt(pixels, kWidth, 30, 30);
    EXPECT_NEAR(static_cast<int>(inside >> 24), 128, 2);
    EXPECT_NEAR(static_cast<int>((inside >> 8) & 0xff), 127, 2);
    EXPECT_EQ(pixelAt(pixels, kWidth, 36, 36), rgbaOf(0x000000));
    // Fill index 300 is recorded in the long form.
    MorphRecorder long_(&builder);
    long_.begin(300, 0);
    long_.setFill0(300);
    std::unique_ptr<MorphShape> wide(long_.finish());
    EXPECT_EQ(wide->commands()[0], kMorphFill0Long);
}

// GL error codes handed out in turn by the renderer's error seam (0 past
// the end): the driver never runs out of memory on its own.
std::vector<uint32_t> gFakeErrors;
size_t gFakeErrorAt = 0;
uint32_t fakeGlError() { return gFakeErrorAt < gFakeErrors.size() ? gFakeErrors[gFakeErrorAt++] : 0; }

// Two gradient-filled regions (a gradient does not join the solid batch,
// so the fills go through the paint setup and the mesh's buffers). Red is
// full throughout, so the painted pixels compare with cairo's coverage.
const char* kTwoGradientRegions =
    "movie width=64 height=48\nshape s\n"
    " fill a linear stops=0:#ff0000,255:#ff00ff box=0,0,64,48\n"
    " fill b linear stops=0:#ff8000,255:#ffff00 box=0,0,64,48\n"
    " path fill=a \"M 4 4 L 28 4 Q 34 24 28 44 L 4 44 Z\"\n"
    " path fill=b \"M 36 4 L 60 4 L 60 44 L 36 44 Z\"\nend\n";
const char* kLeftPath = "M 4 4 L 28 4 Q 34 24 28 44 L 4 44 Z";
const char* kRightPath = "M 36 4 L 60 4 L 60 44 L 36 44 Z";

TEST_F(VectorMeshTest, FillsDrawFromBuffersMadeOnceAndRemadeAfterContextLoss) {
    std::vector<uint8_t> bytes;
    ShapeCacheEntry* entry = readShapeOf(kTwoGradientRegions, builder, bytes);
    ASSERT_TRUE(entry);
    VectorMesh* mesh = entry->first();
    ASSERT_FALSE(mesh->clientArrays());
    uint64_t before = renderer->bufferUploads();
    std::vector<uint8_t> first = drawEntry(entry, 1.0f);
    uint64_t made = renderer->bufferUploads() - before;
    EXPECT_GE(made, 4u);  // a position and an index buffer per region at least
    CairoCoverage cairo(kWidth, kHeight);
    cairo.draw(std::string(kLeftPath) + " " + kRightPath, 1.0, CairoCoverage::Paint::Fill, CAIRO_FILL_RULE_EVEN_ODD);
    Agreement a = compare(first, kWidth, cairo);
    EXPECT_EQ(a.wrongInside, 0);
    EXPECT_EQ(a.wrongOutside, 0);
    EXPECT_NEAR(a.gpuArea, a.cairoArea, 0.03 * a.cairoArea + 4);

    // Later frames at the same scale reuse the buffers.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(drawEntry(entry, 1.0f), first);
    EXPECT_EQ(renderer->bufferUploads() - before, made);

    // The same mesh drawn from arrays in memory gives the same pixels.
    std::vector<uint8_t> clientBytes;
    builder.setClientArrays(true);
    ShapeCacheEntry* client = readShapeOf(kTwoGradientRegions, builder, clientBytes);
    builder.setClientArrays(false);
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->first()->clientArrays());
    uint64_t clientBefore = renderer->bufferUploads();
    EXPECT_EQ(drawEntry(client, 1.0f), first);
    EXPECT_EQ(renderer->bufferUploads(), clientBefore);
    delete client;

    // A lost context drops the buffer names; the next frame remakes the
    // buffers from the arrays without flattening again.
    int32_t tolerance = mesh->flattenTolerance();
    std::vector<float> points = mesh->points();
    renderer->releaseResources();
    uint64_t lost = renderer->bufferUploads();
    EXPECT_EQ(drawEntry(entry, 1.0f), first);
    EXPECT_EQ(renderer->bufferUploads() - lost, made);
    EXPECT_EQ(mesh->flattenTolerance(), tolerance);
    EXPECT_EQ(mesh->points(), points);

    // Released buffers: the mesh goes on drawing, from memory.
    uint32_t keptNames = renderer->keptBufferNames();
    mesh->releaseGpuBuffers();
    EXPECT_TRUE(mesh->clientArrays());
    EXPECT_EQ(renderer->keptBufferNames(), keptNames + made);
    uint64_t released = renderer->bufferUploads();
    EXPECT_EQ(drawEntry(entry, 1.0f), first);
    EXPECT_EQ(renderer->bufferUploads(), released);
    delete entry;
}

TEST_F(VectorMeshTest, OutOfMemoryOnUploadFailsTheDrawOrSkipsTheRemainingRegions) {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> whole = [&] {
        ShapeCacheEntry* entry = readShapeOf(kTwoGradientRegions, builder, bytes);
        std::vector<uint8_t> pixels = drawEntry(entry, 1.0f);
        delete entry;
        return pixels;
    }();
    auto painted = [&](const std::vector<uint8_t>& rgba, int32_t x, int32_t y) {
        return (pixelAt(rgba, kWidth, x, y) >> 24) > 127;
    };
    ASSERT_TRUE(painted(whole, 10, 24));
    ASSERT_TRUE(painted(whole, 50, 24));
    renderer->setGlErrorSource(&fakeGlError);
    struct Case {
        std::vector<uint32_t> errors;  // per read after each upload, in order
        int32_t drawResult;
        bool left, right;
    };
    const Case cases[] = {
        // The first position upload runs out: nothing is drawn, the draw fails.
        {{GL_OUT_OF_MEMORY, 0}, 0, false, false},
        // The second region's index upload runs out: the first region is
        // drawn, the rest skipped; the draw itself succeeds.
        {{0, 0, 0, GL_OUT_OF_MEMORY, 0}, 1, true, false},
        // An error other than out-of-memory does not stop the drawing.
        {{GL_INVALID_OPERATION, 0}, 1, true, true},
    };
    for (const Case& c : cases) {
        ShapeCacheEntry* entry = readShapeOf(kTwoGradientRegions, builder, bytes);
        ASSERT_TRUE(entry);
        gFakeErrors = c.errors;
        gFakeErrorAt = 0;
        ASSERT_TRUE(beginWholeFrame(0xff000000));
        EXPECT_EQ(entry->first()->draw(renderer, stateAt(1.0f), nullptr, nullptr), c.drawResult);
        renderer->endFrame();
        std::vector<uint8_t> pixels = readDrawable(*display);
        EXPECT_EQ(painted(pixels, 10, 24), c.left) << c.drawResult;
        EXPECT_EQ(painted(pixels, 50, 24), c.right) << c.drawResult;
        // With the memory back, the next frame makes the missing buffers
        // and draws the whole shape.
        gFakeErrors.clear();
        EXPECT_EQ(drawEntry(entry, 1.0f), whole);
        delete entry;
    }
    renderer->setGlErrorSource(nullptr);
}

TEST_F(VectorMeshTest, Scale9FillsLandWhereTheSoftwareMappingPutsThemAndKeepTheirPaint) {
    // Source bounds 40 x 20 pixels with the grid 10 pixels in from the left
    // and right and 5 from the top and bottom, placed at 1.5 x 2: the
    // corners keep their size. A gradient region in the top-left corner, a
    // solid one in the bottom-right corner.
    const char* description =
        "movie width=64 height=48\nshape s\n"
        " fill g linear stops=0:#ff0000,255:#ff00ff box=0,0,8,4\n"
        " fill c solid #00ff00\n"
        " path fill=g \"M 0 0 L 8 0 L 8 4 L 0 4 Z\"\n"
        " path fill=c \"M 32 16 L 40 16 L 40 20 L 32 20 Z\"\nend\n";
    std::vector<uint8_t> bytes;
    ShapeCacheEntry* entry = readShapeOf(description, builder, bytes);
    ASSERT_TRUE(entry);
    Scale9Placement placed;
    ASSERT_TRUE(placed.build());
    const Scale9Mapping& software = placed.software;
    std::vector<uint8_t> pixels = drawPlaced(entry, placed);

    // Footprints: every pixel wholly inside the software-mapped rectangle
    // is painted, none a pixel outside it.
    auto footprint = [&](const SRECT& twips, uint32_t mask, const char* what) {
        SRECT r = software.mapRectBounds(twips);
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                bool painted = (pixelAt(pixels, kWidth, x, y) & mask) != 0;
                bool inside = x >= r.xmin && x + 1 <= r.xmax && y >= r.ymin && y + 1 <= r.ymax;
                bool outside = x + 1 <= r.xmin - 1 || x >= r.xmax + 1 || y + 1 <= r.ymin - 1 || y >= r.ymax + 1;
                if (inside) {
                    EXPECT_TRUE(painted) << what << " " << x << "," << y;
                }
                if (outside) {
                    EXPECT_FALSE(painted) << what << " " << x << "," << y;
                }
            }
        return r;
    };
    SRECT corner = footprint(SRECT{0, 160, 0, 80}, 0xff000000u, "gradient");
    SRECT far = footprint(SRECT{640, 800, 320, 400}, 0x00ff0000u, "solid");
    // The corner cells keep their size: 8 x 4 and 8 x 4 pixels, at the
    // stretched corners.
    EXPECT_EQ(corner.xmax - corner.xmin, 8);
    EXPECT_EQ(far.xmin, 52);
    EXPECT_EQ(far.ymin, 36);

    // The gradient spans the region as placed, not the placement's larger
    // box: from the first stop at its left to the last at its right.
    uint32_t left = pixelAt(pixels, kWidth, 0, 2), right = pixelAt(pixels, kWidth, 7, 2);
    EXPECT_LT((left >> 8) & 0xff, 40u) << std::hex << left;
    EXPECT_GT((right >> 8) & 0xff, 215u) << std::hex << right;
    delete entry;
}

TEST_F(VectorMeshTest, Scale9StrokesKeepTheirPaintAcrossTheStretchedLine) {
    // A gradient line in the top-left corner cell of a grid placed at
    // 1.5 x 2: the cell keeps its size, the line's paint spans the line as
    // drawn (its right end near the last stop), not the larger placed box.
    const char* description =
        "movie width=64 height=48\nshape s\n"
        " fill g linear stops=0:#ff0000,255:#ff00ff box=0,0,8,4\n"
        " line l width=2 fill=g caps=none\n"
        " path line=l \"M 1 2 L 7 2\"\nend\n";
    std::vector<uint8_t> bytes;
    ShapeCacheEntry* entry = readShapeOf(description, builder, bytes);
    ASSERT_TRUE(entry);
    Scale9Placement placed;
    ASSERT_TRUE(placed.build());
    std::vector<uint8_t> pixels = drawPlaced(entry, placed);
    // The line stays where the cell puts it: 1 to 7 pixels across.
    EXPECT_EQ(pixelAt(pixels, kWidth, 4, 2) >> 24, 0xffu);
    EXPECT_EQ(pixelAt(pixels, kWidth, 9, 2) >> 24, 0u);
    uint32_t left = pixelAt(pixels, kWidth, 1, 2), right = pixelAt(pixels, kWidth, 6, 2);
    EXPECT_LT((left >> 8) & 0xff, 90u) << std::hex << left;
    EXPECT_GT((right >> 8) & 0xff, 175u) << std::hex << right;
    delete entry;
}

TEST(MeshBuilderRules, CapsJoinsAndRegions) {
    MeshBuilder b;
    b.begin(2, 1);
    b.setLine(1);
    b.setFill0(1, MeshBuilder::EvenOdd::Yes);
    b.moveTo(0, 0);
    b.lineTo(100, 0);
    b.lineTo(100, 0);  // a repeated point makes no edge
    b.lineTo(100, 100);
    b.lineTo(0, 0);  // back to the start: closed
    std::unique_ptr<VectorMesh> mesh(b.finish());
    ASSERT_EQ(mesh->edges().size(), 3u);
    for (const MeshEdge& e : mesh->edges())
        EXPECT_EQ(e.flags & (kEdgeStartCap | kEdgeEndCap), 0);
    StrokeSet* stroke = mesh->strokes()[1];
    ASSERT_TRUE(stroke);
    EXPECT_EQ(stroke->joins.size(), 3u);  // two corners and the closing one
    // An open path has caps at both ends.
    b.begin(0, 1);
    b.setLine(1);
    b.moveTo(0, 0);
    b.lineTo(10, 0);
    b.curveTo(20, 0, 20, 0);  // a control on the end: a line
    mesh.reset(b.finish());
    ASSERT_EQ(mesh->edges().size(), 2u);
    EXPECT_TRUE(mesh->edges()[0].flags & kEdgeStartCap);
    EXPECT_TRUE(mesh->edges()[1].flags & kEdgeEndCap);
    EXPECT_TRUE(mesh->edges()[1].flags & kEdgeStraight);
    // The same fill on both sides: in no region, still stroked.
    b.begin(1, 1);
    b.setFill0(1, MeshBuilder::EvenOdd::Yes);
    b.setFill1(1, MeshBuilder::EvenOdd::Yes);
    b.setLine(1);
    b.moveTo(0, 0);
    b.lineTo(50, 50);
    mesh.reset(b.finish());
    EXPECT_TRUE(mesh->regions()[0]->edges.empty());
    EXPECT_EQ(mesh->strokes()[1]->edges.size(), 1u);
    // A curve bulging left splits into x-monotonic halves with a vertical
    // tangent where they meet.
    b.begin(1, 0);
    b.setFill0(1, MeshBuilder::EvenOdd::Yes);
    b.moveTo(100, 0);
    b.curveTo(-100, 100, 100, 200);
    mesh.reset(b.finish());
    ASSERT_EQ(mesh->edges().size(), 2u);
    for (const MeshEdge& e : mesh->edges()) {
        EXPECT_LE(e.x0, e.x1);
        EXPECT_TRUE(e.cx == e.x0 || e.cx == e.x1);
    }
    // Single-fill mode: every fill is region 1, no strokes.
    b.setSingleFill(true);
    b.begin(3, 1);
    b.setFill0(3, MeshBuilder::EvenOdd::Yes);
    b.setLine(1);
    b.moveTo(0, 0);
    b.lineTo(10, 10);
    mesh.reset(b.finish());
    b.setSingleFill(false);
    ASSERT_EQ(mesh->regions().size(), 1u);
    EXPECT_EQ(mesh->regions()[0]->fillIndex, 1u);
    EXPECT_FALSE(mesh->hasStrokes());
}

TEST(MeshBuilderRules, FlatteningAndTolerance) {
    MeshEdge curve{0, 0, 2000, 0, 1000, 1000, 0, 0, 0};
    std::vector<float> fine, coarse;
    flattenEdge(curve, 1.0f, fine, nullptr);
    flattenEdge(curve, 16777216.0f, coarse, nullptr);
    EXPECT_LE(fine.size() / 2, 256u);
    EXPECT_GT(fine.size() / 2, 16u);
    EXPECT_EQ(coarse.size() / 2, 2u);
    SMATRIX zero{0, 0, 0, 0, 0, 0, kMatrixFixed};
    EXPECT_EQ(flattenToleranceFor(zero, 1), 16777216);
    // 1/16 pixel a twip, factor 1: (0.5 * 16)^2 = 64 square twips.
    EXPECT_EQ(flattenToleranceFor(stateAt(1.25f).matrix, 1), 64);
}

class CountedEntry final : public RenderCacheEntry {
public:
    explicit CountedEntry(uint32_t bytes) { cost = bytes; }
};

TEST(RenderCache, EvictsLeastRecentlyUsedPastTheBudget) {
    RenderCache cache;
    cache.setCostLimit(RenderCache::kRendererBudget);
    int evicted = 0;
    auto count = [](void* argument, RenderCacheEntry*) { ++*static_cast<int*>(argument); };
    auto* a = new CountedEntry(8u << 20);
    auto* b = new CountedEntry(8u << 20);
    a->setEvictionCallback(count, &evicted);
    b->setEvictionCallback(count, &evicted);
    cache.insert(a);
    cache.insert(b);
    a->touch();  // b is now the least recently used
    EXPECT_EQ(cache.leastRecent(), b);
    auto* c = new CountedEntry(8u << 20);
    cache.insert(c);
    EXPECT_EQ(evicted, 1);
    EXPECT_EQ(cache.leastRecent(), a);
    EXPECT_EQ(cache.totalCost(), 16u << 20);
    // One entry above the whole budget stays and evicts the others.
    auto* huge = new CountedEntry(25u << 20);
    cache.insert(huge);
    EXPECT_EQ(cache.mostRecent(), huge);
    EXPECT_EQ(cache.leastRecent(), huge);
    EXPECT_EQ(evicted, 2);  // c had no callback
    // Destroying an entry directly does not call its callback.
    int direct = 0;
    huge->setEvictionCallback(count, &direct);
    delete huge;
    EXPECT_EQ(direct, 0);
    EXPECT_EQ(cache.totalCost(), 0u);
    cache.clear();
}

TEST(ShapeMeshReaderRules, UnknownFillTypesAndBitmaps) {
    // A fill style array of one bitmap fill naming nothing (red), then an
    // unknown type.
    const uint8_t styles[] = {1, 0x41, 7, 0, 0x00, 0, 0, 0x00};
    SwfReader r;
    r.init(styles, 0, sizeof styles);
    ShapeParseContext context;
    context.reader = &r;
    MeshBuilder builder;
    ShapeMeshReader reader;
    ShapeCacheEntry* entry = reader.readShape(builder, context, LineStyleKind::Basic, CoordinateRange::Small);
    ASSERT_TRUE(entry);
    auto* red = static_cast<SolidColorPaint*>(entry->first()->fillStyle(1));
    ASSERT_TRUE(red);
    EXPECT_EQ(red->color, 0xffff0000u);
    delete entry;
    const uint8_t unknown[] = {1, 0x11, 0, 0, 0, 0};
    SwfReader u;
    u.init(unknown, 0, sizeof unknown);
    context.reader = &u;
    EXPECT_EQ(reader.readShape(builder, context, LineStyleKind::Basic, CoordinateRange::Small), nullptr);
}

}  // namespace
}  // namespace tuvo
