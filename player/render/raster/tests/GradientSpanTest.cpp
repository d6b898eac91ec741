// Gradient fills against pixman's gradients of the same geometry: linear
// gradients with the three spreads, radial gradients, and radial gradients
// with a focal point, through the integer ramp (factor 4) and the float
// ramp with its dither (factor 16).
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

// Opaque stops, so that interpolating before or after premultiplying agree.
// Repeating gradients end on their first colour: between the last stop and
// the period's end pixman blends toward the first stop where the ramp keeps
// the last, and equal colours take that seam out of the comparison. The
// middle stop sits off centre, so a reflected period differs from a
// repeated one.
struct Stops {
    uint32_t colours[3];
    uint8_t ratios[3];
};
const Stops kPlainStops = {{0xffff0000, 0xff10e020, 0xff2040ff}, {0, 128, 255}};
const Stops kSeamlessStops = {{0xffff0000, 0xff10e020, 0xffff0000}, {0, 64, 255}};

GradientRecord recordOf(const Stops& stops) {
    GradientRecord r{};
    r.count = 3;
    for (int i = 0; i < 3; ++i) {
        r.ratios[i] = stops.ratios[i];
        r.colors[i] = stops.colours[i];
    }
    return r;
}

// The ramp's entry i stands for position i / 256.
std::vector<pixman_gradient_stop_t> pixmanStops(const Stops& s) {
    std::vector<pixman_gradient_stop_t> stops;
    for (int i = 0; i < 3; ++i) {
        uint32_t c = s.colours[i];
        auto wide = [](uint32_t byte) { return static_cast<uint16_t>(byte * 257); };
        stops.push_back({pixman_double_to_fixed(s.ratios[i] / 256.0),
                         {wide((c >> 16) & 0xff), wide((c >> 8) & 0xff), wide(c & 0xff), wide(c >> 24)}});
    }
    return stops;
}

enum class Shape { Linear, Radial, Focal };

struct GradientCase {
    const char* name;
    Shape shape;
    uint8_t spread;
    double cx, cy, size;  // linear: centre and length along x; radial: centre and radius
    int32_t focal;        // 1/256 of the radius
};

// The matrix from (pixel * 256) to gradient space, where 2^23 units span
// the linear gradient and 2^22 the radius.
SMATRIX gradientMatrix(const GradientCase& g) {
    double scale = (g.shape == Shape::Linear ? 8388608.0 : 4194304.0) / g.size;
    return {static_cast<int32_t>(std::lround(scale * 256)), 0, 0, static_cast<int32_t>(std::lround(scale * 256)),
            static_cast<int32_t>(std::lround(-g.cx * scale)), static_cast<int32_t>(std::lround(-g.cy * scale)), kMatrixFixed};
}

const Stops& stopsOf(const GradientCase& g) { return g.spread == kSpreadRepeat ? kSeamlessStops : kPlainStops; }

// pixman's rendering. Our colour of pixel (x, y) is the gradient at the
// pixel's corner; pixman samples pixel centres, so its geometry moves by
// half a pixel.
std::vector<uint32_t> pixmanGradient(const GradientCase& g, int32_t w, int32_t h) {
    std::vector<pixman_gradient_stop_t> stops = pixmanStops(stopsOf(g));
    pixman_image_t* source;
    double cx = g.cx + 0.5, cy = g.cy + 0.5;
    if (g.shape == Shape::Linear) {
        pixman_point_fixed_t p1 = {pixman_double_to_fixed(cx - g.size / 2), pixman_double_to_fixed(cy)};
        pixman_point_fixed_t p2 = {pixman_double_to_fixed(cx + g.size / 2), pixman_double_to_fixed(cy)};
        source = pixman_image_create_linear_gradient(&p1, &p2, stops.data(), static_cast<int>(stops.size()));
    } else {
        double fx = g.shape == Shape::Focal ? cx + g.focal / 256.0 * g.size : cx;
        pixman_point_fixed_t inner = {pixman_double_to_fixed(fx), pixman_double_to_fixed(cy)};
        pixman_point_fixed_t outer = {pixman_double_to_fixed(cx), pixman_double_to_fixed(cy)};
        source = pixman_image_create_radial_gradient(&inner, &outer, 0, pixman_double_to_fixed(g.size), stops.data(),
                                                     static_cast<int>(stops.size()));
    }
    pixman_repeat_t repeat = g.spread == kSpreadReflect  ? PIXMAN_REPEAT_REFLECT
                             : g.spread == kSpreadRepeat ? PIXMAN_REPEAT_NORMAL
                                                         : PIXMAN_REPEAT_PAD;
    pixman_image_set_repeat(source, repeat);
    return pixmanRender(source, w, h);
}

TEST(GradientSpans, GradientsMatchPixman) {
    const int32_t w = 96, h = 64;
    const GradientCase cases[] = {
        {"linear pad", Shape::Linear, kSpreadPad, 48, 0, 60, 0},
        {"linear reflect", Shape::Linear, kSpreadReflect, 40, 0, 30, 0},
        {"linear repeat", Shape::Linear, kSpreadRepeat, 40, 0, 30, 0},
        {"radial", Shape::Radial, kSpreadPad, 45, 30, 28, 0},
        {"radial reflect", Shape::Radial, kSpreadReflect, 45, 30, 20, 0},
        {"radial repeat", Shape::Radial, kSpreadRepeat, 45, 30, 20, 0},
        {"focal right", Shape::Focal, kSpreadPad, 45, 30, 28, 160},
        {"focal left", Shape::Focal, kSpreadPad, 50, 34, 26, -200},
        {"focal repeat", Shape::Focal, kSpreadRepeat, 45, 30, 18, 100},
    };
    for (int32_t factor : {4, 16}) {
        for (const GradientCase& g : cases) {
            Scene scene(w, h, kRaster32Alpha, factor);
            auto fill = std::make_unique<RasterFill>();
            SCXFORM identity{};
            fill->setGradient(identity,
                              g.shape == Shape::Linear ? RasterFill::GradientShape::Linear
                                                       : RasterFill::GradientShape::Radial,
                              gradientMode(g.spread, 0), g.focal, gradientMatrix(g), recordOf(stopsOf(g)));
            scene.fillPath(rectanglePath(0, 0, w, h), scene.adopt(std::move(fill)));
            scene.paint();
            WordDifference r = compareWords(scene.target, pixmanGradient(g, w, h), 5);
            // One ramp entry of the steepest stop interval moves a channel
            // by about 2, the float path's dither by 1 more.
            EXPECT_EQ(r.over, 0) << g.name << " factor " << factor << ": worst " << r.worst << " at " << r.worstAt;
        }
    }
}

}  // namespace
}  // namespace tuvo
