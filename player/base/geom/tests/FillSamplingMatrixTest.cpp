#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "player/base/geom/FillSamplingMatrix.h"

namespace tuvo {
namespace {

// Where a sampling matrix sends a point given in its input units.
double mapX(const SMATRIX& m, double x, double y) { return m.getA() * x + m.getC() * y + m.tx; }
double mapY(const SMATRIX& m, double x, double y) { return m.getB() * x + m.getD() * y + m.ty; }

// The node's render matrix for pixels of size `scale` twips^-1 times the
// anti-alias factor: twips to raster units, in the rules' mode.
SMATRIX renderMatrix(PlayerRules rules, double rasterPerTwip, int32_t tx, int32_t ty) {
    SMATRIX m{0, 0, 0, 0, tx, ty, kMatrixFixed};
    if (rules == PlayerRules::Swf8)
        m.setFloatScale(static_cast<float>(rasterPerTwip), static_cast<float>(rasterPerTwip));
    else
        m.setFixedScale(static_cast<int32_t>(rasterPerTwip * 65536), static_cast<int32_t>(rasterPerTwip * 65536));
    m.tx = tx;
    m.ty = ty;
    return m;
}

std::string describe(int32_t translation, int32_t version, PlayerRules rules) {
    return "translation " + std::to_string(translation) + " version " + std::to_string(version) +
           (rules == PlayerRules::Swf8 ? " float" : " fixed");
}

// A bitmap whose fill matrix puts it at `translation` twips in its shape,
// drawn at `scale` pixels per texel on a node placed so that the bitmap's
// corner lands at pixel 10: pixel p shows texel (p - 10) / scale. The
// translations past 2^15 twips do not fit the 16.16 shift of the
// fixed-point combination. The translations past
// 2^15 twips do not fit the 16.16 shift of the fixed-point combination.
TEST(FillSamplingMatrix, BitmapPixelsMapToTheirTexels) {
    for (int32_t translation : {0, 2000, -2000, 32767, -32768, 40000, -40000, 300000, -300000}) {
        for (int32_t version : {6, 10}) {
            for (PlayerRules rules : {PlayerRules::BeforeSwf8, PlayerRules::Swf8}) {
                for (double scale : {1.0, 2.5}) {
                    FillMatrixSetup setup;
                    setup.swfVersion = version;
                    setup.rules = rules;
                    setup.antiAliasFactor = 4;
                    setup.render = renderMatrix(rules, 4.0 / 20.0, 0, 0);
                    // The placement that brings the corner to 10 pixels.
                    setup.render.tx = 40 - static_cast<int32_t>(std::lround(translation * setup.render.getA()));
                    setup.render.ty = 40 + static_cast<int32_t>(std::lround(translation * setup.render.getD()));
                    SMATRIX fill{static_cast<int32_t>(20 * scale * 65536), 0, 0, static_cast<int32_t>(20 * scale * 65536),
                                 translation, -translation, kMatrixFixed};
                    SMATRIX out;
                    ASSERT_TRUE(computeBitmapSamplingMatrix(fill, setup, out));
                    EXPECT_EQ(out.mode, kMatrixFixed);
                    // The pixel where the render matrix (as stored) puts a texel.
                    double k = setup.render.getA() / 4;
                    // Before SWF 7 the pixel scaling is rounded into the
                    // shape matrix: its translation to whole pixels, and in
                    // fixed point its coefficient to 16 bits, which the
                    // fill's translation multiplies.
                    double tolerance = 0.05;
                    if (version < 7)
                        tolerance += 0.5 / scale + (rules == PlayerRules::BeforeSwf8 ? std::abs(translation) * 2e-5 : 0);
                    for (double texel : {0.0, 7.5, 100.0}) {
                        double px = (translation * setup.render.getA() + setup.render.tx) / 4 + texel * scale * 20 * k;
                        double py = (-translation * setup.render.getD() + setup.render.ty) / 4 + texel * scale * 20 * k;
                        EXPECT_NEAR(mapX(out, px * 65536, py * 65536) / 65536, texel, tolerance)
                            << describe(translation, version, rules) << " scale " << scale;
                        EXPECT_NEAR(mapY(out, px * 65536, py * 65536) / 65536, texel, tolerance)
                            << describe(translation, version, rules) << " scale " << scale;
                    }
                }
            }
        }
    }
}

// A linear gradient whose square spans 200 pixels centred at `centre`
// twips of its shape, the node placed so that the centre lands at pixel
// 300: there it is ratio 128 (0 in gradient units), 100 pixels to the
// right is the square's edge (16384 units, 2^22 in 256ths).
TEST(FillSamplingMatrix, GradientPixelsMapToTheSquare) {
    for (int32_t centre : {2000, -2000, 40000, -40000, 300000, 9000000}) {
        for (int32_t version : {6, 10}) {
            for (PlayerRules rules : {PlayerRules::BeforeSwf8, PlayerRules::Swf8}) {
                FillMatrixSetup setup;
                setup.swfVersion = version;
                setup.rules = rules;
                setup.antiAliasFactor = 4;
                setup.render = renderMatrix(rules, 4.0 / 20.0, 0, 0);
                setup.render.tx = setup.render.ty = 1200 - static_cast<int32_t>(std::lround(centre * setup.render.getA()));
                // 32768 gradient units over 4000 twips.
                SMATRIX fill{8000, 0, 0, 8000, centre, centre, kMatrixFixed};
                SMATRIX out;
                ASSERT_TRUE(gradientSamplingMatrix(fill, setup, out));
                double k = setup.render.getA() / 4;  // pixels per twip as stored
                for (double offset : {0.0, 100.0, -50.0}) {
                    double p = ((centre * setup.render.getA() + setup.render.tx) / 4 + offset * 20 * k) * 256;
                    double expected = offset / 100.0 * 16384 * 256;
                    // Within 1/5 pixel (plus, before SWF 7, the roundings
                    // of the bitmap case).
                    double pixels = 0.2;
                    if (version < 7)
                        pixels += 0.5 + (rules == PlayerRules::BeforeSwf8 ? std::abs(centre) * 2e-5 : 0);
                    double tolerance = pixels * 16384 * 256 / 100;
                    EXPECT_NEAR(mapX(out, p, p), expected, tolerance) << describe(centre, version, rules);
                    EXPECT_NEAR(mapY(out, p, p), expected, tolerance) << describe(centre, version, rules);
                }
            }
        }
    }
}

TEST(FillSamplingMatrix, ExtraMatricesAndSingularFills) {
    FillMatrixSetup setup;
    setup.render = renderMatrix(PlayerRules::Swf8, 4.0 / 20.0, 0, 0);
    SMATRIX fill{20 * 65536, 0, 0, 20 * 65536, 0, 0, kMatrixFixed};
    // Halving the fill's space first doubles every texel a pixel shows;
    // doubling the result afterwards halves it, in fixed and in double
    // precision alike.
    SMATRIX half{0x8000, 0, 0, 0x8000, 0, 0, kMatrixFixed};
    SMATRIX twice{0x20000, 0, 0, 0x20000, 0, 0, kMatrixFixed};
    const struct {
        const SMATRIX* extra;
        ExtraMatrixOrder order;
        int32_t version;
        double texelAt10;
    } cases[] = {
        {nullptr, ExtraMatrixOrder::Before, 10, 10},
        {&half, ExtraMatrixOrder::Before, 10, 20},
        {&twice, ExtraMatrixOrder::After, 8, 5},   // fixed-point combination
        {&twice, ExtraMatrixOrder::After, 10, 5},  // double precision from SWF 9
    };
    for (const auto& k : cases) {
        setup.extra = k.extra;
        setup.extraOrder = k.order;
        setup.swfVersion = k.version;
        SMATRIX out;
        ASSERT_TRUE(computeBitmapSamplingMatrix(fill, setup, out));
        EXPECT_NEAR(mapX(out, 10 * 65536.0, 0) / 65536, k.texelAt10, 0.01) << k.version;
    }
    setup.extra = nullptr;
    SMATRIX flat{0, 0, 0, 0, 100, 100, kMatrixFixed};
    SMATRIX out;
    EXPECT_FALSE(computeBitmapSamplingMatrix(flat, setup, out));
    EXPECT_FALSE(gradientSamplingMatrix(flat, setup, out));
    SMATRIX far{0, 0, 0, 0, 100000, 100000, kMatrixFixed};
    EXPECT_FALSE(computeBitmapSamplingMatrix(far, setup, out));
}

}  // namespace
}  // namespace tuvo
