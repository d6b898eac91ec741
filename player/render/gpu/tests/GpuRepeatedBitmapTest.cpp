// Repeated smoothed bitmap fills on the GPU renderer against pixman's
// bilinear drawing of the same bitmap with normal repeat: the last column
// and row blend with the first across every wrap, and a texture padded past
// its bitmap never shows its padding.
#include <pixman.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "player/base/RenderState.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kBitmap = 5;  // texels a side
constexpr int32_t kPadded = 8;  // texels a side of the padded texture
constexpr uint32_t kPadding = 0xffff00ffu;

// Opaque texels of distinct colours; the first and last columns and rows
// differ most, so a missing blend across the wrap shows.
uint32_t texel(int32_t x, int32_t y) {
    return 0xff000000u | uint32_t(x * 55 + 10) << 16 | uint32_t(y * 55 + 10) << 8 | uint32_t((x + 2 * y) % 3 * 120);
}

class RepeatedBitmapTest : public RendererTest {};

TEST_F(RepeatedBitmapTest, SmoothedRepeatedFillsBlendAcrossTheWrapAsPixmanDoes) {
    // Pixels of a bitmap texel: 2.4 (12 pixels a repetition, about five
    // repetitions across), turned by 20 degrees.
    const double scale = 2.4, angle = 20 * M_PI / 180;
    const double a = scale * std::cos(angle), b = scale * std::sin(angle), c = -b, d = a, tx = 7.3, ty = -3.6;

    std::vector<uint32_t> bitmap(size_t(kBitmap) * kBitmap);
    for (int32_t y = 0; y < kBitmap; ++y)
        for (int32_t x = 0; x < kBitmap; ++x)
            bitmap[size_t(y) * kBitmap + size_t(x)] = texel(x, y);
    // pixman's picture: device pixel centres through the inverse of the
    // fill's map into texels, bilinear, repeated.
    std::vector<uint32_t> want(size_t(kWidth) * kHeight, 0xff000000u);
    {
        pixman_image_t* source =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kBitmap, kBitmap, bitmap.data(), kBitmap * 4);
        double det = a * d - b * c;
        pixman_f_transform_t f = {{{d / det, -c / det, (c * ty - d * tx) / det},
                                   {-b / det, a / det, (b * tx - a * ty) / det},
                                   {0, 0, 1}}};
        pixman_transform_t t;
        ASSERT_TRUE(pixman_transform_from_pixman_f_transform(&t, &f));
        pixman_image_set_transform(source, &t);
        pixman_image_set_repeat(source, PIXMAN_REPEAT_NORMAL);
        pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        pixman_image_t* destination =
            pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, want.data(), kWidth * 4);
        pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
        pixman_image_unref(destination);
        pixman_image_unref(source);
    }

    struct Case {
        const char* what;
        bool padded;
    } cases[] = {{"texture of the bitmap's size", false}, {"padded texture", true}};
    for (const Case& k : cases) {
        int32_t side = k.padded ? kPadded : kBitmap;
        std::vector<uint32_t> pixels(size_t(side) * side, kPadding);
        for (int32_t y = 0; y < kBitmap; ++y)
            for (int32_t x = 0; x < kBitmap; ++x)
                pixels[size_t(y) * side + size_t(x)] = texel(x, y);
        std::unique_ptr<GpuTexture> texture(renderer->createTexture(this));
        ASSERT_TRUE(texture->allocate(renderer, side, side, kTexelBgraPremultiplied));
        ASSERT_TRUE(texture->upload(renderer, 0, 0, side, side, reinterpret_cast<const uint8_t*>(pixels.data()),
                                    side * 4, kTexelBgraPremultiplied, nullptr));
        uint32_t flags = renderer->formatNeedsSwizzle(kTexelBgraPremultiplied) ? uint32_t{kSourceRedBlueSwapped} : 0u;
        if (k.padded)
            flags |= kSourceSmallerThanTexture;
        TextureImage image(texture.get(), flags, kBitmap, kBitmap);
        // The paint's matrix takes the source's width() in pixels across a
        // repetition: a padded source's width is its texture's, and its
        // allocated size the bitmap's.
        double s = double(kBitmap) / side;
        BitmapPaint paint;
        paint.image = &image;
        paint.smooth = 1;
        paint.repeat = 1;
        paint.setFloatMatrix({float(a * s), float(b * s), float(c * s), float(d * s), float(tx), float(ty)});
        ASSERT_TRUE(beginWholeFrame(0xff000000u));
        RenderState state;
        state.colorTransform.setIdentity();
        ASSERT_TRUE(renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNone, nullptr));
        ASSERT_TRUE(renderer->fillRect(0, 0, kWidth, kHeight));
        renderer->endFrame();
        std::vector<uint32_t> got = drawn();
        texture->release(renderer, GlNameRelease::Delete);
        EXPECT_TRUE(noGlErrorPending());

        // pixman weighs with 7 bits, GL in floats: within three levels.
        int worst = 0, wrong = 0;
        std::string first;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x) {
                uint32_t g = got[size_t(y) * kWidth + size_t(x)], w = want[size_t(y) * kWidth + size_t(x)];
                int d = 0;
                for (int shift = 0; shift < 32; shift += 8)
                    d = std::max(d, std::abs(int((g >> shift) & 0xff) - int((w >> shift) & 0xff)));
                worst = std::max(worst, d);
                if (d > 3 && ++wrong == 1)
                    first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ(wrong, 0) << k.what << ": first at " << first << ", worst " << worst;
    }
}

}  // namespace
}  // namespace tuvo
