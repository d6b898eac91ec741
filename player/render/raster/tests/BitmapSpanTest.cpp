// Bitmap fills against pixman drawing the same bitmap through the same
// target-to-texel mapping: nearest and bilinear sampling, repeat and clamp,
// magnified, shrunk and rotated.
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

// An opaque bitmap of distinct, smoothly varying and abruptly changing
// colours, as premultiplied words A<<24 | R<<16 | G<<8 | B.
std::vector<uint32_t> testImage(int32_t w, int32_t h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint32_t r = (x * 255) / (w - 1), g = (y * 255) / (h - 1), b = ((x ^ y) & 1) ? 230 : 20;
            px[static_cast<size_t>(y) * w + x] = 0xff000000u | r << 16 | g << 8 | b;
        }
    return px;
}

struct Mapping {
    const char* name;
    double a, b, c, d, tx, ty;  // texel = (a x + c y + tx, b x + d y + ty) for a target position (x, y)
};

// pixman's drawing: the transform maps destination positions to source
// positions, as the texel matrix does.
std::vector<uint32_t> pixmanBitmap(std::vector<uint32_t>& image, int32_t iw, int32_t ih, const Mapping& m,
                                   pixman_filter_t filter, pixman_repeat_t repeat, int32_t w, int32_t h) {
    pixman_image_t* source = pixman_image_create_bits(PIXMAN_a8r8g8b8, iw, ih, image.data(), iw * 4);
    pixman_transform_t t = {{{pixman_double_to_fixed(m.a), pixman_double_to_fixed(m.c), pixman_double_to_fixed(m.tx)},
                             {pixman_double_to_fixed(m.b), pixman_double_to_fixed(m.d), pixman_double_to_fixed(m.ty)},
                             {0, 0, pixman_fixed_1}}};
    pixman_image_set_transform(source, &t);
    pixman_image_set_filter(source, filter, nullptr, 0);
    pixman_image_set_repeat(source, repeat);
    return pixmanRender(source, w, h);
}

int32_t fixed(double v) { return static_cast<int32_t>(std::lround(v * 65536.0)); }

TEST(BitmapSpans, BitmapsMatchPixman) {
    const int32_t iw = 13, ih = 11, w = 80, h = 60;
    std::vector<uint32_t> image = testImage(iw, ih);
    const Mapping mappings[] = {
        {"magnified", 0.37, 0, 0, 0.41, -3.3, -2.2},
        {"shrunk", 1.73, 0, 0, 1.61, -9.1, -7.7},
        {"rotated", 0.29, 0.17, -0.17, 0.29, 1.3, -4.9},
    };
    struct Sampling {
        const char* name;
        RasterFill::Smoothing smoothing;
        pixman_filter_t filter;
        int32_t tolerance;
    } samplings[] = {
        // Nearest takes the same texel; bilinear weights of 8 bits against
        // pixman's 7 differ by a little.
        {"nearest", RasterFill::Smoothing::Off, PIXMAN_FILTER_NEAREST, 0},
        {"bilinear", RasterFill::Smoothing::On, PIXMAN_FILTER_BILINEAR, 4},
    };
    struct Wrap {
        const char* name;
        uint32_t flags;
        pixman_repeat_t repeat;
    } wraps[] = {{"repeat", 0, PIXMAN_REPEAT_NORMAL}, {"clamp", kBitmapClamp, PIXMAN_REPEAT_PAD}};
    for (const Mapping& m : mappings) {
        for (const Sampling& s : samplings) {
            for (const Wrap& wrap : wraps) {
                RasterBitmap bitmap(kBitmap8888, iw, ih, iw * 4, reinterpret_cast<uint8_t*>(image.data()));
                bitmap.hasTransparency = false;
                Scene scene(w, h, kRaster32Alpha, 4);
                scene.context->qualityFlags = kQualitySmoothBitmaps;
                auto fill = std::make_unique<RasterFill>();
                SMATRIX identity = {kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
                fill->setBitmap(nullptr, &bitmap, identity, wrap.flags, s.smoothing);
                fill->setTexelMatrix(
                    {fixed(m.a), fixed(m.b), fixed(m.c), fixed(m.d), fixed(m.tx), fixed(m.ty), kMatrixFixed});
                RasterFill* built = scene.adopt(std::move(fill));
                scene.fillPath(rectanglePath(0, 0, w, h), built);
                scene.paint();
                // pixman samples the mapping at pixel centres; the fill adds
                // its own sampling offsets to the mapping at pixel corners
                // (the same for axis-aligned mappings, a little off for
                // rotated ones), and pixman is given those. The bilinear
                // positions put texel centres on whole numbers, where pixman
                // takes off the half texel itself.
                const BitmapFillData* data = built->bitmapData();
                double half = s.filter == PIXMAN_FILTER_BILINEAR ? 0.5 : 0.0;
                Mapping shifted = m;
                shifted.tx += data->offsetX / 65536.0 - 0.5 * (m.a + m.c) + half;
                shifted.ty += data->offsetY / 65536.0 - 0.5 * (m.b + m.d) + half;
                if (m.b == 0 && m.c == 0) {
                    EXPECT_NEAR(shifted.tx, m.tx, 1.0 / 65536) << m.name << " " << s.name;
                    EXPECT_NEAR(shifted.ty, m.ty, 1.0 / 65536) << m.name << " " << s.name;
                }
                std::vector<uint32_t> expected = pixmanBitmap(image, iw, ih, shifted, s.filter, wrap.repeat, w, h);
                WordDifference r = compareWords(scene.target, expected, s.tolerance);
                EXPECT_EQ(r.over, 0)
                    << m.name << " " << s.name << " " << wrap.name << ": worst " << r.worst << " at " << r.worstAt;
            }
        }
    }
}

}  // namespace
}  // namespace tuvo
