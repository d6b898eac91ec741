// Shape fills on the software rasterizer against cairo: the styles of
// moviec shapes, read for a node (render matrix, colour transform) and
// painted by the rasterizer, beside cairo painting the same gradient or
// bitmap through the same geometry.
#include <cairo.h>

#include <cmath>

#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/ShapeRasterFills.h"
#include "player/moviemodel/ShapeReader.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

constexpr int32_t kFillTargetWidth = 64;
constexpr int32_t kFillTargetHeight = 48;

// A node's placement: shape pixels to target pixels, as cairo takes it
// (x' = a x + c y + tx, y' = b x + d y + ty).
struct Placement {
    double a, b, c, d, tx, ty;
};

cairo_matrix_t cairoMatrixOf(const Placement& p) {
    cairo_matrix_t m;
    cairo_matrix_init(&m, p.a, p.b, p.c, p.d, p.tx, p.ty);
    return m;
}

// What the paint walk would hand the fills for the node: its render matrix
// (twips to raster units) in the float form of SWF 8 and later content.
ShapeFillSetup fillSetupFor(const Placement& p, int32_t factor, int32_t version, RasterContext* context) {
    ShapeFillSetup setup;
    SMATRIX& m = setup.matrices.render;
    m.mode = kMatrixFloat;
    double k = factor / 20.0;
    m.setFromDoubles(static_cast<int32_t>(std::lround(p.tx * factor)), static_cast<int32_t>(std::lround(p.ty * factor)),
                     p.a * k, p.b * k, p.c * k, p.d * k);
    setup.matrices.swfVersion = version;
    setup.matrices.antiAliasFactor = factor;
    setup.matrices.rules = PlayerRules::Swf8;
    setup.context = context;
    return setup;
}

// The first shape of a movie as the dictionary holds it.
const CharacterDef* shapeOf(test::MoviePlayer& player, uint16_t id) {
    const CharacterDef* def = player.root()->findCharacter(id);
    EXPECT_NE(def, nullptr) << "no character " << id;
    return def;
}

// Paints a shape's edges (read through the node's render matrix) with the
// fills the node's styles made.
// The target starts transparent, so that translucent fills show as they are.
void paintShape(Scene& scene, const CharacterDef* def, const ShapeRasterFills& fills, const SMATRIX& render) {
    scene.context->setBackground(0, BackgroundClear::Yes, nullptr, 0);
    ShapeEdgeBuilder& builder = scene.newBuilder();
    ShapeReader reader(def->owner, def->data, 0, def->dataLength, render);
    reader.configureForTag(def->tagCode);
    ASSERT_TRUE(reader.readStyles());
    ShapeCurve c;
    for (int result; (result = reader.readShapeRecord(c)) != kShapeRecordEnd;) {
        if (result != kShapeRecordEdge)
            continue;
        RasterFill* f0 = reader.fill0() ? fills.fillOf(static_cast<uint32_t>(reader.fill0()->id)) : nullptr;
        RasterFill* f1 = reader.fill1() ? fills.fillOf(static_cast<uint32_t>(reader.fill1()->id)) : nullptr;
        if (!f0)
            std::swap(f0, f1);
        if (!f0)
            continue;
        builder.setFill(f0, f1, kRuleTwoFills);
        SCURVE curve;
        curve.set({c.x1, c.y1}, {c.cx, c.cy}, {c.x2, c.y2});
        curve.straight = c.straight;
        builder.addCurve(curve);
    }
    EXPECT_FALSE(reader.failed());
    scene.context->addFills(builder.edges(), fills.list(), kNoClipChain, nullptr);
    scene.paint();
}

// cairo's premultiplied words of a pattern (released here) painted over
// the whole target.
std::vector<uint32_t> cairoPaint(cairo_pattern_t* pattern, double alpha = 1.0) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kFillTargetWidth, kFillTargetHeight);
    cairo_t* cr = cairo_create(s);
    cairo_set_source(cr, pattern);
    cairo_paint_with_alpha(cr, alpha);
    cairo_surface_flush(s);
    std::vector<uint32_t> out(static_cast<size_t>(kFillTargetWidth) * kFillTargetHeight);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < kFillTargetHeight; ++y)
        std::memcpy(out.data() + static_cast<size_t>(y) * kFillTargetWidth, data + static_cast<size_t>(y) * stride,
                    kFillTargetWidth * 4);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    cairo_pattern_destroy(pattern);
    return out;
}

// ---- gradients ----

struct Stop {
    int ratio;
    uint32_t argb;
};

// sRGB and linear light on a 0..1 scale (the sRGB transfer function).
double toLinearLight(double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); }
double toSrgb(double c) { return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055; }

struct GradientCase {
    std::string name;
    const char* kind;          // linear, radial, focal
    const char* spread;        // pad, reflect, repeat
    const char* interpolation; // rgb, linear
    double focal;              // -1..1
    double box[5];             // x, y, width, height, degrees (shape pixels)
    std::vector<Stop> stops;
    Placement placement;
    // The node's colour transform: multipliers and offsets of red, green
    // and blue (alpha stays).
    double mul[3];
    int add[3];
};

std::string hexColour(uint32_t argb) {
    char text[16];
    std::snprintf(text, sizeof text, "#%06x", argb & 0xffffff);
    return text;
}

// One shape per case (id = case index + 1): a square far larger than the
// target, filled with the case's gradient.
std::string gradientShape(const GradientCase& g, int id) {
    std::string stops;
    for (const Stop& s : g.stops)
        stops += (stops.empty() ? "" : ",") + std::to_string(s.ratio) + ":" + hexColour(s.argb);
    char box[96];
    std::snprintf(box, sizeof box, "%g,%g,%g,%g,%g", g.box[0], g.box[1], g.box[2], g.box[3], g.box[4]);
    std::string focal = std::string(g.kind) == "focal" ? " focal=" + std::to_string(g.focal) : "";
    return "shape s" + std::to_string(id) + " id=" + std::to_string(id) + "\n  fill g " + g.kind + " stops=" + stops +
           " box=" + box + " spread=" + g.spread + " interpolation=" + g.interpolation + focal +
           "\n  path fill=g \"M -2000 -2000 L 2000 -2000 L 2000 2000 L -2000 2000 Z\"\nend\n";
}

SCXFORM colourTransformOf(const double mul[3], const int add[3]) {
    SCXFORM x;
    x.redMultiplier = static_cast<int16_t>(std::lround(mul[0] * 256));
    x.greenMultiplier = static_cast<int16_t>(std::lround(mul[1] * 256));
    x.blueMultiplier = static_cast<int16_t>(std::lround(mul[2] * 256));
    x.redOffset = static_cast<int16_t>(add[0]);
    x.greenOffset = static_cast<int16_t>(add[1]);
    x.blueOffset = static_cast<int16_t>(add[2]);
    x.updateFlags();
    return x;
}

// The colour of a stop under the node's colour transform, as cairo takes it.
void transformedStop(const GradientCase& g, uint32_t argb, double rgb[3]) {
    for (int k = 0; k < 3; ++k) {
        int channel = static_cast<int>((argb >> (16 - 8 * k)) & 0xff);
        rgb[k] = std::clamp(std::floor(channel * g.mul[k]) + g.add[k], 0.0, 255.0) / 255.0;
    }
}

// cairo's gradient over the gradient square, mapped by the box into shape
// pixels and by the placement onto the target. The square is -1..1 here
// (the file's -16384..16384 twips; cairo's pixman backend draws nothing
// for repeated patterns that large). Our colour of a pixel is the gradient
// at its corner, cairo's at its centre: the pattern is looked up half a
// pixel back. Ratio r sits at r / 256 of the square.
cairo_pattern_t* cairoGradient(const GradientCase& g) {
    double r = g.box[4] * M_PI / 180, sx = g.box[2] / 2, sy = g.box[3] / 2;
    cairo_matrix_t box;
    cairo_matrix_init(&box, sx * std::cos(r), sx * std::sin(r), -sy * std::sin(r), sy * std::cos(r),
                      g.box[0] + g.box[2] / 2, g.box[1] + g.box[3] / 2);
    cairo_matrix_t place = cairoMatrixOf(g.placement), toTarget, back, halfBack, m;
    cairo_matrix_multiply(&toTarget, &box, &place);
    back = toTarget;
    cairo_matrix_invert(&back);
    cairo_matrix_init_translate(&halfBack, -0.5, -0.5);
    cairo_matrix_multiply(&m, &halfBack, &back);

    cairo_pattern_t* p;
    std::string kind = g.kind;
    if (kind == "linear")
        p = cairo_pattern_create_linear(-1, 0, 1, 0);
    else
        p = cairo_pattern_create_radial(kind == "focal" ? g.focal : 0, 0, 0, 0, 0, 1);
    cairo_pattern_set_matrix(p, &m);
    std::string spread = g.spread;
    cairo_pattern_set_extend(p, spread == "reflect"  ? CAIRO_EXTEND_REFLECT
                                : spread == "repeat" ? CAIRO_EXTEND_REPEAT
                                                     : CAIRO_EXTEND_PAD);
    bool linearLight = std::string(g.interpolation) == "linear";
    for (size_t i = 0; i < g.stops.size(); ++i) {
        double c0[3];
        transformedStop(g, g.stops[i].argb, c0);
        if (!linearLight || i + 1 == g.stops.size()) {
            cairo_pattern_add_color_stop_rgb(p, g.stops[i].ratio / 256.0, c0[0], c0[1], c0[2]);
            continue;
        }
        // Mixed in linear light: dense sRGB stops along the interval.
        double c1[3];
        transformedStop(g, g.stops[i + 1].argb, c1);
        const int steps = 32;
        for (int s = 0; s < steps; ++s) {
            double t = static_cast<double>(s) / steps, mixed[3];
            for (int k = 0; k < 3; ++k)
                mixed[k] = toSrgb(toLinearLight(c0[k]) * (1 - t) + toLinearLight(c1[k]) * t);
            double at = (g.stops[i].ratio + t * (g.stops[i + 1].ratio - g.stops[i].ratio)) / 256.0;
            cairo_pattern_add_color_stop_rgb(p, at, mixed[0], mixed[1], mixed[2]);
        }
    }
    return p;
}

const std::vector<Stop> kThreeStops = {{0, 0xffff2000}, {100, 0xff20e040}, {255, 0xff2040ff}};
// Repeating gradients end on their first colour, so that the seam where
// cairo blends back to the first stop and our ramp keeps the last matches.
const std::vector<Stop> kSeamless = {{0, 0xffe03010}, {90, 0xff20d0f0}, {255, 0xffe03010}};
const Placement kPlain = {1, 0, 0, 1, 0, 0};
const Placement kTurned = {0.8, 0.45, -0.45, 0.8, 20, 4};
const Placement kShifted = {1.25, 0, 0, 1.25, -7, 9};
const Placement kCentred = {1.25, 0, 0, 1.25, 30, 22};
const Placement kQuarterTurn = {0, 1.25, -1.25, 0, 59, 3};

TEST(ShapeFills, GradientsMatchCairo) {
    const GradientCase cases[] = {
        {"linear pad", "linear", "pad", "rgb", 0, {10, 0, 40, 40, 0}, kThreeStops, kPlain, {1, 1, 1}, {0, 0, 0}},
        {"linear turned box", "linear", "pad", "rgb", 0, {5, 5, 50, 30, 30}, kThreeStops, kShifted, {1, 1, 1}, {0, 0, 0}},
        {"linear reflect", "linear", "reflect", "rgb", 0, {12, 0, 20, 20, 0}, kThreeStops, kTurned, {1, 1, 1}, {0, 0, 0}},
        {"linear repeat", "linear", "repeat", "rgb", 0, {12, 0, 20, 20, 0}, kSeamless, kPlain, {1, 1, 1}, {0, 0, 0}},
        {"linear light", "linear", "pad", "linear", 0, {4, 0, 56, 20, 0}, kThreeStops, kPlain, {1, 1, 1}, {0, 0, 0}},
        {"colour transform", "linear", "pad", "rgb", 0, {10, 0, 40, 40, 0}, kThreeStops, kTurned,
         {0.5, 1, 0.75}, {0, 40, -20}},
        {"radial", "radial", "pad", "rgb", 0, {8, 4, 44, 36, 0}, kThreeStops, kPlain, {1, 1, 1}, {0, 0, 0}},
        {"radial reflect", "radial", "reflect", "rgb", 0, {-12, -12, 24, 24, 0}, kThreeStops, kCentred,
         {1, 1, 1}, {0, 0, 0}},
        {"radial repeat", "radial", "repeat", "rgb", 0, {-12, -12, 24, 24, 0}, kSeamless, kCentred,
         {1, 1, 1}, {0, 0, 0}},
        {"focal", "focal", "pad", "rgb", 0.6, {6, 2, 48, 40, 0}, kThreeStops, kPlain, {1, 1, 1}, {0, 0, 0}},
        {"focal turned", "focal", "pad", "rgb", -0.7, {6, 2, 48, 40, 0}, kThreeStops, kTurned, {1, 1, 1}, {0, 0, 0}},
    };
    // The same gradients far along the shape, the placement bringing them
    // back onto the target: a pixel's colour depends on its place in the
    // gradient square only, whatever the spread and wherever the square
    // sits in its shape.
    std::vector<GradientCase> all(std::begin(cases), std::end(cases));
    for (double x : {100.0, 500.0, 900.0, 1900.0}) {
        const Placement back = {1.25, 0, 0, 1.25, 32 - 1.25 * x, 24 - 1.25 * 60};
        std::string at = " at " + std::to_string(static_cast<int>(x));
        for (const char* spread : {"pad", "reflect", "repeat"}) {
            const std::vector<Stop>& stops = std::string(spread) == "repeat" ? kSeamless : kThreeStops;
            all.push_back({std::string("radial ") + spread + at, "radial", spread, "rgb", 0,
                           {x - 10, 50, 20, 20, 0}, stops, back, {1, 1, 1}, {0, 0, 0}});
            all.push_back({std::string("linear ") + spread + at, "linear", spread, "rgb", 0,
                           {x - 8, 52, 16, 16, 0}, stops, back, {1, 1, 1}, {0, 0, 0}});
        }
    }
    std::string description = "movie width=100 height=100 version=10\n";
    for (size_t i = 0; i < all.size(); ++i)
        description += gradientShape(all[i], static_cast<int>(i) + 1);
    test::MoviePlayer player;
    ASSERT_TRUE(player.launched);
    player.load(test::compileDescription(description));
    for (size_t i = 0; i < all.size(); ++i) {
        const GradientCase& g = all[i];
        for (int32_t factor : {4, 16}) {
            Scene scene(kFillTargetWidth, kFillTargetHeight, kRaster32Alpha, factor, 10);
            ShapeFillSetup setup = fillSetupFor(g.placement, factor, 10, scene.context.get());
            ShapeStyleOptions options;
            options.colorTransform = colourTransformOf(g.mul, g.add);
            ShapeRasterFills fills;
            player.enter([&] {
                const CharacterDef* def = shapeOf(player, static_cast<uint16_t>(i + 1));
                ASSERT_NE(def, nullptr);
                EXPECT_TRUE(fills.build(def, options, setup));
                ASSERT_EQ(fills.count(), 1);
                paintShape(scene, def, fills, setup.matrices.render);
            });
            // One ramp entry of the steepest interval moves a channel by
            // about 2, the float ramp's dither by one more. The
            // integer ramp (factors below 8) mixes linear light in 8 bits,
            // which takes steps out of the darks.
            bool integerLinearLight = std::string(g.interpolation) == "linear" && factor < 8;
            WordDifference d = compareWords(scene.target, cairoPaint(cairoGradient(g)), integerLinearLight ? 10 : 6);
            EXPECT_EQ(d.over, 0) << g.name << " factor " << factor << ": worst " << d.worst << " at " << d.worstAt;
        }
    }
}


// ---- bitmaps ----

constexpr int32_t kBitmapWidth = 9;
constexpr int32_t kBitmapHeight = 7;
constexpr uint16_t kBitmapId = 50;

// A bitmap of distinct colours, smooth runs, sharp steps and translucent
// pixels, drawn by cairo (premultiplied words, as a 32-bit target holds
// them).
cairo_surface_t* makeTestBitmap() {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kBitmapWidth, kBitmapHeight);
    cairo_surface_flush(s);
    uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x) {
            uint32_t a = (x + y) % 4 == 3 ? 140 : 255;
            uint32_t r = x * 255 / (kBitmapWidth - 1), g = y * 255 / (kBitmapHeight - 1), b = ((x ^ y) & 1) ? 230 : 30;
            uint32_t word = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
            std::memcpy(data + static_cast<size_t>(y) * stride + 4 * x, &word, 4);
        }
    cairo_surface_mark_dirty(s);
    return s;
}

// The bitmap layer's pixels of the one bitmap definition, or none.
class TestBitmapSource : public ShapeBitmapSource {
public:
    explicit TestBitmapSource(cairo_surface_t* s)
        : bitmap_(kBitmap8888, kBitmapWidth, kBitmapHeight, cairo_image_surface_get_stride(s),
                  cairo_image_surface_get_data(s)) {}
    RasterBitmap* bitmapOf(const CharacterDef* def) override {
        asked = def;
        return withPixels && def->kind == kCharBitmap && def->id == kBitmapId ? &bitmap_ : nullptr;
    }
    bool withPixels = true;
    const CharacterDef* asked = nullptr;

private:
    RasterBitmap bitmap_;
};

struct BitmapCase {
    const char* name;
    const char* flags;  // moviec's clip / nosmooth words
    double matrix[6];   // bitmap pixels to shape pixels
    Placement placement;
    double alpha;       // the node's alpha multiplier
    bool forceSmooth;
};

std::string bitmapShape(const BitmapCase& b, int id) {
    char matrix[160];
    std::snprintf(matrix, sizeof matrix, "%g,%g,%g,%g,%g,%g", b.matrix[0], b.matrix[1], b.matrix[2], b.matrix[3],
                  b.matrix[4], b.matrix[5]);
    return "shape s" + std::to_string(id) + " id=" + std::to_string(id) + "\n  fill b bitmap pic " + b.flags +
           " matrix=" + matrix + "\n  path fill=b \"M -2000 -2000 L 2000 -2000 L 2000 2000 L -2000 2000 Z\"\nend\n";
}

cairo_pattern_t* cairoBitmap(const BitmapCase& b, cairo_surface_t* image) {
    cairo_matrix_t toShape, place = cairoMatrixOf(b.placement), toTarget;
    cairo_matrix_init(&toShape, b.matrix[0], b.matrix[1], b.matrix[2], b.matrix[3], b.matrix[4], b.matrix[5]);
    cairo_matrix_multiply(&toTarget, &toShape, &place);
    cairo_matrix_invert(&toTarget);
    cairo_pattern_t* p = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_matrix(p, &toTarget);
    std::string flags = b.flags;
    bool smooth = b.forceSmooth || flags.find("nosmooth") == std::string::npos;
    cairo_pattern_set_filter(p, smooth ? CAIRO_FILTER_BILINEAR : CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(p, flags.find("clip") != std::string::npos ? CAIRO_EXTEND_PAD : CAIRO_EXTEND_REPEAT);
    return p;
}

TEST(ShapeFills, BitmapsMatchCairo) {
    // Texel edges fall at least a tenth of a pixel from pixel centres, and
    // turns are quarter turns: the sampler steps to a pixel's centre along
    // the axes of the mapping, which is exact only then.
    const BitmapCase cases[] = {
        {"repeat smooth", "", {2.5, 0, 0, 3, 0.2, 0.8}, kPlain, 1, false},
        {"repeat nearest", "nosmooth", {2.5, 0, 0, 3, 0.2, 0.8}, kPlain, 1, false},
        {"clip smooth", "clip", {2, 0, 0, 2.4, 9.4, 5.3}, kShifted, 1, false},
        {"clip nearest", "clip nosmooth", {2, 0, 0, 2.4, 9.4, 5.3}, kShifted, 1, false},
        {"turned nearest", "nosmooth", {2, 0, 0, 2, 0.2, 0.6}, kQuarterTurn, 1, false},
        {"turned bitmap nearest", "nosmooth", {0, 2.5, -2, 0, 20.2, 3.3}, kPlain, 1, false},
        {"turned clip smooth", "clip", {0, 2.5, -2, 0, 20.2, 3.3}, kQuarterTurn, 1, false},
        {"half alpha", "", {2.5, 0, 0, 3, 0.2, 0.8}, kPlain, 0.5, false},
        {"smoothing forced", "nosmooth", {2.5, 0, 0, 3, 0.2, 0.8}, kPlain, 1, true},
    };
    cairo_surface_t* image = makeTestBitmap();
    test::MoviePlayer player;
    ASSERT_TRUE(player.launched);
    std::string png = player.app.path + "/fill.png";
    ASSERT_EQ(cairo_surface_write_to_png(image, png.c_str()), CAIRO_STATUS_SUCCESS);
    std::string description = "movie width=100 height=100 version=10\nbitmap pic id=" + std::to_string(kBitmapId) +
                              " file=" + png + "\n";
    for (size_t i = 0; i < std::size(cases); ++i)
        description += bitmapShape(cases[i], static_cast<int>(i) + 1);
    player.load(test::compileDescription(description));
    TestBitmapSource source(image);
    for (size_t i = 0; i < std::size(cases); ++i) {
        const BitmapCase& b = cases[i];
        Scene scene(kFillTargetWidth, kFillTargetHeight, kRaster32Alpha, 4, 10);
        scene.context->qualityFlags = kQualitySmoothBitmaps;
        ShapeFillSetup setup = fillSetupFor(b.placement, 4, 10, scene.context.get());
        setup.bitmaps = &source;
        ShapeStyleOptions options;
        options.forceSmooth = b.forceSmooth;
        options.colorTransform.alphaMultiplier = static_cast<int16_t>(std::lround(b.alpha * 256));
        options.colorTransform.updateFlags();
        ShapeRasterFills fills;
        source.asked = nullptr;
        player.enter([&] {
            const CharacterDef* def = shapeOf(player, static_cast<uint16_t>(i + 1));
            ASSERT_NE(def, nullptr);
            EXPECT_TRUE(fills.build(def, options, setup));
            paintShape(scene, def, fills, setup.matrices.render);
        });
        ASSERT_NE(source.asked, nullptr) << b.name;
        EXPECT_EQ(source.asked->id, kBitmapId);
        // Nearest sampling takes the same texel; bilinear weights of 8 bits
        // against pixman's 7 differ by a little, and the alpha fade
        // truncates where cairo rounds.
        std::string flags = b.flags;
        bool smooth = b.forceSmooth || flags.find("nosmooth") == std::string::npos;
        int32_t tolerance = (smooth ? 4 : 0) + (b.alpha < 1 ? 1 : 0);
        WordDifference d = compareWords(scene.target, cairoPaint(cairoBitmap(b, image), b.alpha), tolerance);
        EXPECT_EQ(d.over, 0) << b.name << ": worst " << d.worst << " at " << d.worstAt;
    }

    // A bitmap definition without pixels draws as opaque red.
    source.withPixels = false;
    Scene scene(kFillTargetWidth, kFillTargetHeight, kRaster32Alpha, 4, 10);
    ShapeFillSetup setup = fillSetupFor(kPlain, 4, 10, scene.context.get());
    setup.bitmaps = &source;
    ShapeRasterFills fills;
    player.enter([&] {
        const CharacterDef* def = shapeOf(player, 1);
        ASSERT_NE(def, nullptr);
        EXPECT_TRUE(fills.build(def, ShapeStyleOptions(), setup));
        paintShape(scene, def, fills, setup.matrices.render);
    });
    EXPECT_EQ(scene.target.pixel32(0, 0), 0xffff0000u);
    EXPECT_EQ(scene.target.pixel32(kFillTargetWidth - 1, kFillTargetHeight - 1), 0xffff0000u);
    cairo_surface_destroy(image);
}

// ---- style ids ----

std::array<uint32_t, 4> lanesOfFill(const RasterFill* f) {
    return {f->colour.red, f->colour.green, f->colour.blue, f->colour.alpha};
}

// A definition over bytes of our own (no movie: no bitmap fills).
struct HandMadeShape {
    std::vector<uint8_t> bytes;
    CharacterDef* def;
    HandMadeShape(std::vector<uint8_t> body, uint32_t kind, uint16_t tag) : bytes(std::move(body)) {
        def = CharacterDef::create();
        def->init(nullptr, 1, kind, tag);
        def->data = bytes.data();
        def->dataLength = static_cast<int32_t>(bytes.size());
    }
    ~HandMadeShape() { CharacterDef::destroy(def); }
};

// The fills of every style table of a shape, found by the ids the outline
// gives its edges: a second table brought by a style-change record, line
// styles after the fills of their table, morph styles at the node's ratio.
TEST(ShapeFills, EveryStyleTableGetsItsFillsById) {
    // Table 1: one fill, one line; a style-change record brings table 2
    // with two fills.
    SwfWriter w;
    w.putU8(1);
    w.putU8(0);
    w.putColor(0xff102030u, Alpha::Without);
    w.putU8(1);
    w.putU16(20);
    w.putColor(0xff405060u, Alpha::Without);
    w.putBits(1, 4);
    w.putBits(1, 4);
    w.putBits(0, 1);
    w.putBits(kChangeNewStyles | kChangeFill0, 5);
    w.putBits(1, 1);
    w.flushBits();
    w.putU8(2);
    w.putU8(0);
    w.putColor(0xff708090u, Alpha::Without);
    w.putU8(0);
    w.putColor(0xffa0b0c0u, Alpha::Without);
    w.putU8(0);
    w.putBits(2, 4);
    w.putBits(0, 4);
    w.putBits(0, 6);
    w.flushBits();
    HandMadeShape shape(std::vector<uint8_t>(w.buffer, w.buffer + w.length), kCharShape, kTagDefineShape);

    ShapeFillSetup setup;
    ShapeStyleOptions options;
    ShapeRasterFills fills;
    ASSERT_TRUE(fills.build(shape.def, options, setup));
    ASSERT_EQ(fills.count(), 4);
    const std::array<uint32_t, 4> expected[] = {
        {0x10, 0x20, 0x30, 255}, {0x40, 0x50, 0x60, 255}, {0x70, 0x80, 0x90, 255}, {0xa0, 0xb0, 0xc0, 255}};
    const RasterFill* listed = fills.list();
    for (uint32_t id = 1; id <= 4; ++id) {
        const RasterFill* f = fills.fillOf(id);
        ASSERT_NE(f, nullptr) << id;
        EXPECT_EQ(lanesOfFill(f), expected[id - 1]) << id;
        EXPECT_EQ(f->depthKey, id);
        EXPECT_EQ(listed, f) << "the list runs in id order";
        listed = listed ? listed->nextFill : nullptr;
    }
    EXPECT_EQ(listed, nullptr);
    EXPECT_EQ(fills.fillOf(0), nullptr);
    EXPECT_EQ(fills.fillOf(5), nullptr);

    // A colour transform reaches every table; translucent colours are
    // premultiplied: alpha 255 * 128 >> 8 = 127, channels (127 + 1) c >> 8.
    options.colorTransform.alphaMultiplier = 128;
    options.colorTransform.redOffset = 16;
    options.colorTransform.updateFlags();
    ASSERT_TRUE(fills.build(shape.def, options, setup));
    EXPECT_EQ(lanesOfFill(fills.fillOf(3)), (std::array<uint32_t, 4>{0x80 / 2, 0x80 / 2, 0x90 / 2, 127}));
    EXPECT_EQ(fills.fillOf(3)->blend, kFillTranslucent);

    // A definition of another kind makes no fills.
    HandMadeShape sprite(shape.bytes, kCharSprite, kTagDefineSprite);
    EXPECT_FALSE(fills.build(sprite.def, options, setup));
    EXPECT_EQ(fills.count(), 0);
    EXPECT_EQ(fills.list(), nullptr);
}

TEST(ShapeFills, MorphFillsMixByTheNodesRatio) {
    std::vector<uint8_t> movie = test::compileDescription(R"(movie width=100 height=100 version=10
morph m id=1
  fill f solid #204060 #a0c0e0
  line l width=1>3 color=#000000>#ff0000
  from fill=f line=l "M 0 0 L 10 0 L 10 10 Z"
  to "M 0 0 L 20 0 L 20 20 Z"
end
)");
    std::vector<test::TagRecord> tags = test::walkTags(movie, test::readMovieHeader(movie).firstTag);
    const test::TagRecord* morph = test::findTag(tags, kTagDefineMorphShape);
    ASSERT_NE(morph, nullptr);
    // The body from the end-edges offset on, as the dictionary keeps it.
    SwfReader head;
    head.init(movie.data(), morph->bodyStart + 2, static_cast<int32_t>(movie.size()));
    SRECT rect;
    head.readRect(rect);
    head.readRect(rect);
    std::vector<uint8_t> body(movie.begin() + head.position, movie.begin() + morph->bodyStart + morph->length);
    HandMadeShape shape(body, kCharMorphShape, kTagDefineMorphShape);
    struct Case {
        uint16_t ratio;
        std::array<uint32_t, 4> fill, line;
    };
    const Case cases[] = {
        {0, {0x20, 0x40, 0x60, 255}, {0, 0, 0, 255}},
        {65535, {0xa0, 0xc0, 0xe0, 255}, {255, 0, 0, 255}},
        {32768, {0x60, 0x80, 0xa0, 255}, {128, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        ShapeStyleOptions options;
        options.morphRatio = c.ratio;
        ShapeRasterFills fills;
        ASSERT_TRUE(fills.build(shape.def, options, ShapeFillSetup()));
        ASSERT_EQ(fills.count(), 2);
        EXPECT_EQ(lanesOfFill(fills.fillOf(1)), c.fill) << c.ratio;
        EXPECT_EQ(lanesOfFill(fills.fillOf(2)), c.line) << c.ratio;
    }
}

// The focal field holds ±1.0 (256), which the samplers' 9-bit focal ratio
// would read as the opposite side: a focus on the circle stops one step
// inside it, on its own side.
TEST(ShapeFills, AFocusOnTheCircleStaysOnItsSide) {
    for (int16_t focal : {256, -256, 255, -100, 0}) {
        ShapeFillStyle style;
        style.id = 1;
        style.kind = kShapeFillGradient;
        style.type = kFillTypeFocal;
        style.matrix = {0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
        style.stopCount = 2;
        style.ratios[1] = 255;
        style.stopColors[0] = 0xff000000u;
        style.stopColors[1] = 0xffffffffu;
        style.focalPoint = focal;
        RasterFill fill;
        ASSERT_TRUE(prepareFill(style, ShapeFillSetup(), fill));
        ASSERT_EQ(fill.kind, kFillGradient);
        EXPECT_EQ(fill.gradientData()->focal, std::clamp<int16_t>(focal, -255, 255)) << focal;
    }
}

}  // namespace
}  // namespace tuvo
