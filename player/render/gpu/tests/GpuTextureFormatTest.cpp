// Each of the player's texel formats uploads into a GPU texture, draws and
// reads back like pixman's conversion of the same pixels; scaled uploads,
// palettes and the row codecs' dither.
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/base/RenderState.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlErrors.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/GpuTriangleMesh.h"
#include "player/render/gpu/PixelRowCodec.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kTexW = 16, kTexH = 8;

class TextureFormatTest : public RendererTest {
protected:
    // Draws the pixels of a format at (0, 0) over white and reads the
    // drawable back as 0xAARRGGBB words of the texture's area.
    std::vector<uint32_t> drawFormat(uint32_t format, const uint8_t* pixels, int32_t rowBytes,
                                     const uint32_t* palette, int32_t w = kTexW, int32_t h = kTexH) {
        std::unique_ptr<GpuTexture> texture(renderer->createTexture(this));
        EXPECT_TRUE(texture->allocate(renderer, w, h, format));
        EXPECT_TRUE(texture->upload(renderer, 0, 0, w, h, pixels, rowBytes, format, palette)) << format;
        uint32_t flags = kSourceTranslucent | (renderer->formatNeedsSwizzle(format) ? uint32_t{kSourceRedBlueSwapped} : 0u);
        TextureImage image(texture.get(), flags);
        EXPECT_TRUE(beginWholeFrame(0xffffffff));
        RenderState state;
        EXPECT_TRUE(renderer->drawImageRect(&image, state, 1, GpuRenderer::Flip::No));
        renderer->endFrame();
        std::vector<uint8_t> rgba = readDrawable(*display);
        std::vector<uint32_t> out;
        for (int32_t y = 0; y < kTexH; ++y)
            for (int32_t x = 0; x < kTexW; ++x) {
                uint32_t p = pixelAt(rgba, kWidth, x, y);
                out.push_back(p >> 8 | p << 24);
            }
        texture->release(renderer, GlNameRelease::Delete);
        EXPECT_TRUE(noGlErrorPending());
        return out;
    }
};

// pixman's picture of the same pixels composited over white.
std::vector<uint32_t> pixmanOverWhite(pixman_format_code_t format, const uint8_t* pixels, int32_t rowBytes) {
    std::vector<uint32_t> out(kTexW * kTexH, 0xffffffff);
    std::vector<uint32_t> source(static_cast<size_t>(rowBytes) * kTexH / 4 + 1);
    std::memcpy(source.data(), pixels, static_cast<size_t>(rowBytes) * kTexH);
    pixman_image_t* s = pixman_image_create_bits(format, kTexW, kTexH, source.data(), rowBytes);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kTexW, kTexH, out.data(), kTexW * 4);
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, kTexW, kTexH);
    pixman_image_unref(s);
    pixman_image_unref(d);
    return out;
}

int worstDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int k = 0; k < 32; k += 8)
            worst = std::max(worst, std::abs(static_cast<int>((a[i] >> k) & 0xff) - static_cast<int>((b[i] >> k) & 0xff)));
    return worst;
}

// Bytes that exercise every bit; for 32-bit premultiplied formats the
// colour bytes are kept at or under alpha.
std::vector<uint8_t> testBytes(int32_t bytesPerPixel, bool premultipliedWithAlphaAt3) {
    std::vector<uint8_t> b(static_cast<size_t>(kTexW) * kTexH * bytesPerPixel);
    uint32_t seed = 12345;
    for (uint8_t& v : b) {
        seed = seed * 1103515245u + 12345u;
        v = static_cast<uint8_t>(seed >> 16);
    }
    if (premultipliedWithAlphaAt3)
        for (size_t i = 0; i < b.size(); i += 4)
            for (int k = 0; k < 3; ++k)
                b[i + k] = std::min(b[i + k], b[i + 3]);
    return b;
}

TEST_F(TextureFormatTest, EveryDirectFormatReadsBackLikePixman) {
    struct Case {
        uint32_t format;
        pixman_format_code_t pixman;
        int32_t bytes;
        bool premultiplied;
        int tolerance;  // 16-bit fields widen differently in GL and pixman
    };
    const Case cases[] = {
        {kTexel5551, PIXMAN_a1r5g5b5, 2, false, 8},       {kTexel5551b, PIXMAN_a1r5g5b5, 2, false, 8},
        {kTexel555, PIXMAN_x1r5g5b5, 2, false, 8},        {kTexel565, PIXMAN_r5g6b5, 2, false, 8},
        {kTexelRgb24, PIXMAN_b8g8r8, 3, false, 1},        {kTexelBgrx, PIXMAN_x8r8g8b8, 4, false, 1},
        {kTexelBgraPremultiplied, PIXMAN_a8r8g8b8, 4, true, 1}, {kTexelBgraPremultipliedB, PIXMAN_a8r8g8b8, 4, true, 1},
        {kTexelRgbx, PIXMAN_x8b8g8r8, 4, false, 1},       {kTexelAlpha8, PIXMAN_a8, 1, false, 1},
        {kTexelRgba, PIXMAN_a8b8g8r8, 4, true, 1},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = testBytes(c.bytes, c.premultiplied);
        if (c.format == kTexel5551 || c.format == kTexel5551b) {
            // Alpha is one bit: premultiplied means a clear pixel is black.
            for (size_t i = 0; i < bytes.size(); i += 2)
                if (!(bytes[i + 1] & 0x80))
                    bytes[i] = 0, bytes[i + 1] = 0;
        }
        std::vector<uint32_t> got = drawFormat(c.format, bytes.data(), kTexW * c.bytes, nullptr);
        std::vector<uint32_t> want = pixmanOverWhite(c.pixman, bytes.data(), kTexW * c.bytes);
        EXPECT_LE(worstDifference(got, want), c.tolerance) << "format " << c.format;
    }
}

TEST_F(TextureFormatTest, PalettesAndFourBitChannelsExpand) {
    // Palette entries are B, G, R, A bytes, premultiplied.
    const uint32_t palette[4] = {0xff0000ffu, 0xff00ff00u, 0x80800000u, 0xffffffffu};
    for (uint32_t format : {kTexelPalette1, kTexelPalette2, kTexelPalette4, kTexelPalette8}) {
        int32_t bits = 1 << format;
        std::vector<uint8_t> indices(static_cast<size_t>(kTexW) * kTexH * bits / 8);
        std::vector<uint32_t> want;
        for (int32_t y = 0; y < kTexH; ++y) {
            for (int32_t x = 0; x < kTexW; ++x) {
                uint32_t index = static_cast<uint32_t>(x + y) % (bits == 1 ? 2 : 4);
                int64_t bit = (static_cast<int64_t>(y) * kTexW + x) * bits;
                indices[bit >> 3] |= static_cast<uint8_t>(index << (8 - bits - (bit & 7)));
                uint8_t e[4];
                std::memcpy(e, &palette[index], 4);
                // Over white: premultiplied colour plus white times (1 - alpha).
                auto over = [&](uint8_t c) { return static_cast<uint32_t>(c + (255 - e[3])); };
                want.push_back(0xff000000u | over(e[2]) << 16 | over(e[1]) << 8 | over(e[0]));
            }
        }
        std::vector<uint32_t> got = drawFormat(format, indices.data(), kTexW * bits / 8, palette);
        EXPECT_LE(worstDifference(got, want), 1) << "palette of " << bits << " bits";
    }
    // 4-4-4-4: each nibble times 17.
    std::vector<uint8_t> bytes = testBytes(2, false);
    std::vector<uint32_t> want;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        uint32_t v = static_cast<uint32_t>(bytes[i] | bytes[i + 1] << 8);
        uint32_t a = (v & 15) * 17;
        uint32_t r = std::min(a, (v >> 12 & 15) * 17), g = std::min(a, (v >> 8 & 15) * 17),
                 b = std::min(a, (v >> 4 & 15) * 17);
        // Kept premultiplied: channels at most alpha.
        v = (r / 17) << 12 | (g / 17) << 8 | (b / 17) << 4 | (a / 17);
        bytes[i] = static_cast<uint8_t>(v), bytes[i + 1] = static_cast<uint8_t>(v >> 8);
        want.push_back(0xff000000u | (r + 255 - a) << 16 | (g + 255 - a) << 8 | (b + 255 - a));
    }
    EXPECT_LE(worstDifference(drawFormat(kTexelRgba4444, bytes.data(), kTexW * 2, nullptr), want), 1);
}

TEST_F(TextureFormatTest, UploadsShrinkToTheMaximumTextureSize) {
    display->context()->maxTextureSize = kTexW / 2;
    ASSERT_TRUE(renderer->initialize());
    std::unique_ptr<GpuTexture> texture(renderer->createTexture(this));
    ASSERT_TRUE(texture->allocate(renderer, kTexW, kTexH, kTexelRgba));
    EXPECT_EQ(texture->allocatedWidth(), kTexW / 2);
    EXPECT_EQ(texture->allocatedHeight(), kTexH);
    EXPECT_EQ(texture->width(), kTexW);
    // Each pixel's colour is its column: every second column survives.
    std::vector<uint32_t> rows(static_cast<size_t>(kTexW) * kTexH);
    for (int32_t y = 0; y < kTexH; ++y)
        for (int32_t x = 0; x < kTexW; ++x)
            rows[static_cast<size_t>(y) * kTexW + x] = 0xff000000u | static_cast<uint32_t>(x * 16);
    ASSERT_TRUE(texture->upload(renderer, 0, 0, kTexW, kTexH, reinterpret_cast<const uint8_t*>(rows.data()),
                                kTexW * 4, kTexelRgba, nullptr));
    // Same format and size again: the name stays.
    uint32_t name = texture->name();
    ASSERT_TRUE(texture->allocate(renderer, kTexW, kTexH, kTexelRgba));
    EXPECT_EQ(texture->name(), name);
    TextureImage image(texture.get(), kSourceTranslucent);
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    RenderState state;
    ASSERT_TRUE(renderer->drawImageRect(&image, state, 1, GpuRenderer::Flip::No));
    renderer->endFrame();
    std::vector<uint8_t> rgba = readDrawable(*display);
    // Drawn over the requested 16 x 8 from 8 texels a row, sampled
    // linearly: texel k holds column 2k (32 k), pixel x samples texel
    // position x / 2 - 1/4, so it reads 16 x - 8 (twice the slope of the
    // unscaled row).
    for (int32_t x = 1; x < kTexW - 1; ++x)
        EXPECT_NEAR(static_cast<int>(pixelAt(rgba, kWidth, x, 3) >> 24), 16 * x - 8, 1) << x;
    texture->release(renderer, GlNameRelease::Delete);
    // Uploading to a texture without a name fails at once.
    EXPECT_FALSE(texture->upload(renderer, 0, 0, 1, 1, reinterpret_cast<const uint8_t*>(rows.data()), 4, kTexelRgba,
                                 nullptr));
}

TEST(PixelRowCodec, DitherAndScaledCopies) {
    uint8_t white[4] = {255, 255, 255, 255};
    addDitherNoise(white, 0, 0, 1);
    EXPECT_EQ(white[0], 255);
    uint8_t px[8] = {250, 250, 250, 250, 10, 20, 30, 40};
    // Column 1 of row 0 adds 8: 250 saturates, 10 becomes 18.
    addDitherNoise(px, 0, 0, 2);
    EXPECT_EQ(px[0], 250);
    EXPECT_EQ(px[4], 18);
    uint8_t px2[4] = {250, 0, 0, 0};
    addDitherNoise(px2, 1, 0, 1);
    EXPECT_EQ(px2[0], 255);
    // 4 x 2 to 2 x 1: columns 0 and 2 of row 0.
    uint32_t source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint32_t destination[2] = {};
    auto from = pixelRowCodec(kTexelRgba, reinterpret_cast<const uint8_t*>(source), 16, 4, 2, nullptr);
    auto to = pixelRowCodec(kTexelRgba, reinterpret_cast<const uint8_t*>(destination), 8, 2, 1, nullptr);
    copyScaledRows(*from, *to);
    EXPECT_EQ(destination[0], 1u);
    EXPECT_EQ(destination[1], 3u);
    EXPECT_EQ(pixelRowCodec(16, nullptr, 0, 0, 0, nullptr), nullptr);
}

TEST(GpuTriangleMesh, BuildRules) {
    TriangleMeshFill fill;
    std::vector<float> xy(2 * 70000, 1.0f);
    // Indices stop at the first one out of range, whole triangles only.
    const int32_t list[6] = {0, 1, 2, 3, 1, 7};
    TriangleMeshInput input;
    input.setVertices(xy.data(), 5);
    input.setIndices(list, 6);
    input.setFill(&fill);
    auto mesh = buildMesh(input);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->indexCount(), 3);
    EXPECT_EQ(input.vertices, nullptr);
    // No uvt: u = v = 0, t = 1, and the fill's matrix.
    EXPECT_EQ(mesh->vertices()[4].u, 0.0f);
    EXPECT_EQ(mesh->vertices()[4].t, 1.0f);
    EXPECT_FALSE(mesh->material()->hasMatrix4x4);
    EXPECT_EQ(mesh->memorySize(), 5u * 20 + 3u * 2);
    // Past 16-bit indices the triangles are unrolled.
    std::vector<int32_t> many(30);
    for (int i = 0; i < 30; ++i)
        many[i] = 69990 + i % 10;
    input.setVertices(xy.data(), 70000);
    input.setIndices(many.data(), 30);
    input.setFill(&fill);
    mesh = buildMesh(input);
    ASSERT_TRUE(mesh);
    EXPECT_EQ(mesh->vertexCount(), 30);
    EXPECT_EQ(mesh->indices(), nullptr);
    input.setVertices(xy.data(), 3);
    EXPECT_EQ(buildMesh(input), nullptr);  // no fill
}

TEST(GpuTriangleMesh, KeyFrames) {
    const uint8_t vp6Key[1] = {0x00}, vp6Inter[1] = {0x80};
    EXPECT_TRUE(isKeyFrame(4, vp6Key, 1));
    EXPECT_FALSE(isKeyFrame(4, vp6Inter, 1));
    EXPECT_FALSE(isKeyFrame(4, vp6Key, 0));
    const uint8_t sparkKey[6] = {0, 0, 0x84, 0x00, 0x00, 0x10};
    const uint8_t sparkShort[4] = {0, 0, 0, 0};
    EXPECT_TRUE(isKeyFrame(2, sparkKey, 6));
    EXPECT_FALSE(isKeyFrame(2, sparkShort, 4));
    EXPECT_TRUE(isKeyFrame(7, nullptr, 0));
}

TEST_F(TextureFormatTest, TexturedTrianglesMapTheirCoordinates) {
    // A 2 x 2 texture of four colours stretched over a 32 x 32 square by u, v.
    const uint32_t texels[4] = {0xff0000ffu, 0xff00ff00u, 0xffff0000u, 0xffffffffu};  // bytes R, G, B, A
    std::unique_ptr<GpuTexture> texture(renderer->createTexture(this));
    ASSERT_TRUE(texture->allocate(renderer, 2, 2, kTexelRgba));
    ASSERT_TRUE(texture->upload(renderer, 0, 0, 2, 2, reinterpret_cast<const uint8_t*>(texels), 8, kTexelRgba, nullptr));
    TextureImage image(texture.get(), 0);
    TriangleMeshFill fill;
    fill.bitmap = &image;
    const float xy[8] = {0, 0, 32, 0, 32, 32, 0, 32};
    const float uv[8] = {0, 0, 1, 0, 1, 1, 0, 1};
    const int32_t indices[6] = {0, 1, 2, 0, 2, 3};
    TriangleMeshInput input;
    input.setVertices(xy, 4);
    input.setUvt(uv, 2);
    input.setIndices(indices, 6);
    input.setFill(&fill);
    auto mesh = buildMesh(input);
    ASSERT_TRUE(mesh);
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    RenderState state;
    ASSERT_TRUE(mesh->draw(renderer, state));
    renderer->endFrame();
    std::vector<uint8_t> rgba = readDrawable(*display);
    EXPECT_EQ(pixelAt(rgba, kWidth, 8, 8), 0xff0000ffu);
    EXPECT_EQ(pixelAt(rgba, kWidth, 24, 8), 0x00ff00ffu);
    EXPECT_EQ(pixelAt(rgba, kWidth, 8, 24), 0x0000ffffu);
    EXPECT_EQ(pixelAt(rgba, kWidth, 24, 24), 0xffffffffu);
    EXPECT_EQ(pixelAt(rgba, kWidth, 40, 8), 0x000000ffu);
    texture->release(renderer, GlNameRelease::Delete);
}

}  // namespace
}  // namespace tuvo
