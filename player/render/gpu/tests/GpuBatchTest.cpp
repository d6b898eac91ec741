// Batching of solid fills: a region whose fan covers it once joins the
// renderer's batch, and consecutive ones go to GL in one draw whose result
// is the in-order blend of each (against pixman compositing the same
// colours); outlines the fan does not cover once keep the stencil.
#include <pixman.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "player/base/RenderState.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {
namespace {

using Outline = std::vector<std::vector<std::pair<int32_t, int32_t>>>;  // subpaths of points, twips

std::unique_ptr<VectorMesh> fillMesh(const Outline& outline, uint32_t argb) {
    MeshBuilder builder;
    builder.begin(1, 0);
    builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
    for (const auto& path : outline) {
        builder.moveTo(path[0].first, path[0].second);
        for (size_t i = 1; i < path.size(); ++i)
            builder.lineTo(path[i].first, path[i].second);
        builder.lineTo(path[0].first, path[0].second);
    }
    std::unique_ptr<VectorMesh> mesh(builder.finish());
    auto* paint = new SolidColorPaint();
    paint->setColor(argb);
    mesh->setFillStyle(1, paint);
    return mesh;
}

// A square of side s (pixels) at (x, y), in twips.
std::vector<std::pair<int32_t, int32_t>> square(int32_t x, int32_t y, int32_t s) {
    return {{x * 20, y * 20}, {(x + s) * 20, y * 20}, {(x + s) * 20, (y + s) * 20}, {x * 20, (y + s) * 20}};
}

RenderState pixelState() {
    RenderState state;
    state.matrix.mode = kMatrixFloat;
    state.matrix.setFloats(0.05f, 0, 0, 0.05f);
    return state;
}

// pixman's OVER of straight colours onto an opaque white pixel, in order.
uint32_t pixmanOverWhite(const std::vector<uint32_t>& layers) {
    uint32_t dst = 0xffffffffu;
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &dst, 4);
    for (uint32_t argb : layers) {
        uint32_t a = argb >> 24;
        auto ch = [&](int shift) { return (((argb >> shift) & 0xff) * a + 127) / 255; };
        uint32_t src = a << 24 | ch(16) << 16 | ch(8) << 8 | ch(0);
        pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, 1, 1, &src, 4);
        pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 0, 0, 1, 1);
        pixman_image_unref(s);
    }
    pixman_image_unref(d);
    return dst;
}

int farthestChannel(uint32_t argb, uint32_t rgba) {
    uint32_t read = rgba >> 8 | rgba << 24;
    int worst = 0;
    for (int shift = 0; shift < 32; shift += 8)
        worst = std::max(worst, std::abs(static_cast<int>(argb >> shift & 0xff) - static_cast<int>(read >> shift & 0xff)));
    return worst;
}

TEST(GpuBatchRegions, WhichOutlinesTheFanCoversOnce) {
    struct Case {
        const char* what;
        Outline outline;
        bool once;
    } cases[] = {
        {"square", {square(0, 0, 10)}, true},
        {"convex hexagon", {{{0, 100}, {60, 0}, {180, 0}, {240, 100}, {180, 200}, {60, 200}}}, true},
        {"star crossing itself", {{{100, 0}, {160, 190}, {0, 70}, {200, 70}, {40, 190}}}, false},
        {"square with a hole", {square(0, 0, 10), square(3, 3, 4)}, false},
        {"two squares apart", {square(0, 0, 4), square(8, 8, 4)}, false},
        {"an L, seen whole from its outer corner", {{{0, 0}, {40, 0}, {40, 10}, {10, 10}, {10, 40}, {0, 40}}},
         true},
        {"a C, which no point of its outline sees whole",
         {{{0, 0}, {100, 0}, {100, 20}, {20, 20}, {20, 80}, {100, 80}, {100, 100}, {0, 100}}}, false},
    };
    for (const Case& c : cases) {
        std::unique_ptr<VectorMesh> mesh = fillMesh(c.outline, 0xff000000u);
        mesh->buildVertices(1.0f);
        ASSERT_EQ(mesh->regions().size(), 1u) << c.what;
        FillRegion* region = mesh->regions()[0];
        region->buildFans(*mesh);
        EXPECT_EQ(region->coversOnce, c.once) << c.what;
    }
}

class GpuBatch : public RendererTest {};

TEST_F(GpuBatch, ConsecutiveConvexFillsGoOutInOneDrawBlendedInOrder) {
    const uint32_t colours[3] = {0x80ff0000u, 0x8000ff00u, 0x800000ffu};
    std::vector<std::unique_ptr<VectorMesh>> meshes;
    for (int i = 0; i < 3; ++i)
        meshes.push_back(fillMesh({square(10 + 6 * i, 8 + 4 * i, 24)}, colours[i]));
    std::unique_ptr<VectorMesh> star =
        fillMesh({{{800, 0}, {1120, 760}, {560, 280}, {1280, 280}, {640, 760}}}, 0xff202020u);
    ASSERT_TRUE(beginWholeFrame(0xffffffff));
    uint64_t before = renderer->drawCalls();
    RenderState state = pixelState();
    for (auto& mesh : meshes)
        mesh->draw(renderer, state, nullptr, nullptr);
    EXPECT_EQ(renderer->drawCalls(), before);  // gathered, not drawn yet
    // A self-intersecting outline is cut into triangles that cover it once
    // too: it joins the same batch.
    star->draw(renderer, state, nullptr, nullptr);
    EXPECT_EQ(renderer->drawCalls(), before);
    renderer->endFrame();
    EXPECT_EQ(renderer->drawCalls(), before + 1);
    std::vector<uint8_t> pixels = readDrawable(*display);
    // Where all three overlap, and where only the first two do.
    EXPECT_LE(farthestChannel(pixmanOverWhite({colours[0], colours[1], colours[2]}), pixelAt(pixels, kWidth, 30, 26)),
              2);
    EXPECT_LE(farthestChannel(pixmanOverWhite({colours[0], colours[1]}), pixelAt(pixels, kWidth, 18, 14)), 2);
    EXPECT_LE(farthestChannel(pixmanOverWhite({colours[0]}), pixelAt(pixels, kWidth, 12, 9)), 2);
    EXPECT_EQ(pixelAt(pixels, kWidth, 50, 5), rgbaOf(0xffffff));
}

TEST_F(GpuBatch, AMaskOrAStencilFillEndsTheBatch) {
    std::unique_ptr<VectorMesh> a = fillMesh({square(4, 4, 20)}, 0xffff0000u);
    std::unique_ptr<VectorMesh> b = fillMesh({square(30, 4, 20)}, 0xff0000ffu);
    ASSERT_TRUE(beginWholeFrame(0xffffffff));
    RenderState state = pixelState();
    a->draw(renderer, state, nullptr, nullptr);
    uint64_t before = renderer->drawCalls();
    // Mask content writes the stencil only (never colour): it never joins a
    // batch, and what was gathered before goes out first, unclipped.
    renderer->beginMask(SRECT{0, kWidth, 0, kHeight});
    EXPECT_EQ(renderer->drawCalls(), before + 1);
    b->draw(renderer, state, nullptr, nullptr);
    renderer->endMaskContent();
    a->draw(renderer, state, nullptr, nullptr);  // inside the mask: clipped away
    renderer->popMask();
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 10, 10), rgbaOf(0xff0000));
    EXPECT_EQ(pixelAt(pixels, kWidth, 40, 10), rgbaOf(0xffffff));
}

TEST_F(GpuBatch, AStyleGroupPastSixtyFiveThousandEdgesDrawsWhole) {
    // A square of 70,000 twips whose top side is 70,000 one-twip edges: its
    // other three sides come after the 65,535th edge of the one style group.
    MeshBuilder builder;
    builder.begin(1, 0);
    builder.setLargeCoordinates(true);
    builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
    builder.moveTo(0, 0);
    for (int32_t x = 1; x <= 70000; ++x)
        builder.lineTo(x, (x & 1));
    builder.lineTo(70000, 70000);
    builder.lineTo(0, 70000);
    builder.lineTo(0, 0);
    std::unique_ptr<VectorMesh> mesh(builder.finish());
    ASSERT_GT(mesh->edges().size(), 70000u);
    // Too many edges for one sweep: the region is drawn through the stencil.
    EXPECT_FALSE(mesh->regions()[0]->swept);
    auto* paint = new SolidColorPaint();
    paint->setColor(0xff0000ffu);
    mesh->setFillStyle(1, paint);
    ASSERT_TRUE(beginWholeFrame(0xffffffff));
    RenderState state;
    state.matrix.mode = kMatrixFloat;
    state.matrix.setFloats(0.0005f, 0, 0, 0.0005f);  // 70,000 twips to 35 pixels
    mesh->draw(renderer, state, nullptr, nullptr);
    renderer->endFrame();
    std::vector<uint8_t> pixels = readDrawable(*display);
    EXPECT_EQ(pixelAt(pixels, kWidth, 17, 17), rgbaOf(0x0000ff));
    EXPECT_EQ(pixelAt(pixels, kWidth, 2, 32), rgbaOf(0x0000ff));
    EXPECT_EQ(pixelAt(pixels, kWidth, 40, 17), rgbaOf(0xffffff));
}

// A curved outline filled and stroked wide with an opaque colour, in twips.
std::unique_ptr<VectorMesh> strokedMesh(int32_t cx, int32_t cy, int32_t r, uint32_t fill, uint32_t line,
                                        uint32_t widthTwips) {
    MeshBuilder builder;
    builder.begin(1, 1);
    builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
    builder.setLine(1);
    builder.moveTo(cx + r, cy);
    builder.curveTo(cx + r, cy + r, cx, cy + r);
    builder.curveTo(cx - r, cy + r, cx - r, cy);
    builder.lineTo(cx, cy - r);
    builder.lineTo(cx + r, cy);
    std::unique_ptr<VectorMesh> mesh(builder.finish());
    auto* paint = new SolidColorPaint();
    paint->setColor(fill);
    mesh->setFillStyle(1, paint);
    auto* style = new GpuLineStyle();
    style->setWidth(widthTwips);
    style->join = kJoinMiter;
    auto* linePaint = new SolidColorPaint();
    linePaint->setColor(line);
    style->setFill(linePaint);
    mesh->setLineStyle(1, style);
    return mesh;
}

TEST_F(GpuBatch, OpaqueWideStrokesJoinTheBatchAndDrawAsTheStrokeProgramDoes) {
    std::vector<std::unique_ptr<VectorMesh>> meshes;
    meshes.push_back(strokedMesh(300, 300, 200, 0xffe0c000u, 0xff102080u, 80));
    meshes.push_back(strokedMesh(700, 400, 260, 0xff20a040u, 0xff800000u, 120));
    meshes.push_back(strokedMesh(1000, 600, 150, 0xff4060ffu, 0xff000000u, 60));
    RenderState state = pixelState();
    // Drawn within a mask that covers everything, nothing joins a batch:
    // each stroke goes through the stroke program.
    ASSERT_TRUE(beginWholeFrame(0xffffffff));
    renderer->pushRectMask(SRECT{0, kWidth, 0, kHeight}, nullptr);
    for (auto& mesh : meshes)
        mesh->draw(renderer, state, nullptr, nullptr);
    renderer->popMask();
    renderer->endFrame();
    std::vector<uint8_t> unbatched = readDrawable(*display);
    ASSERT_TRUE(beginWholeFrame(0xffffffff));
    uint64_t before = renderer->drawCalls();
    for (auto& mesh : meshes)
        mesh->draw(renderer, state, nullptr, nullptr);
    EXPECT_EQ(renderer->drawCalls(), before);  // fills and strokes gathered
    renderer->endFrame();
    EXPECT_EQ(renderer->drawCalls(), before + 1);
    std::vector<uint8_t> batched = readDrawable(*display);
    int differing = 0;
    for (size_t i = 0; i < batched.size(); ++i)
        differing += std::abs(batched[i] - unbatched[i]) > 2 ? 1 : 0;
    EXPECT_EQ(differing, 0);
    // The strokes are there: the first outline's lowest point, 1 pixel
    // below its curve, is stroke colour.
    EXPECT_EQ(pixelAt(batched, kWidth, 15, 25), rgbaOf(0x102080));
}

TEST_F(GpuBatch, ImagesOfOneTextureGoOutInOneDraw) {
    // Premultiplied R, G, B, A texels: opaque red, half-transparent green,
    // opaque blue, transparent.
    const uint8_t texels[16] = {255, 0, 0, 255, 0, 128, 0, 128, 0, 0, 255, 255, 0, 0, 0, 0};
    std::unique_ptr<GpuTexture> texture(renderer->createTexture(this));
    ASSERT_TRUE(texture->allocate(renderer, 2, 2, kTexelRgba));
    ASSERT_TRUE(texture->upload(renderer, 0, 0, 2, 2, texels, 8, kTexelRgba, nullptr));
    GpuTextureView image(texture.get(), kSourceTranslucent);
    ASSERT_TRUE(beginWholeFrame(0xffffffff));
    uint64_t before = renderer->drawCalls();
    for (int i = 0; i < 3; ++i) {
        RenderState at;
        at.matrix.tx = 10 + 20 * i;  // world units (the anti-alias factor is 1)
        at.matrix.ty = 10;
        EXPECT_TRUE(renderer->drawImageRect(&image, at, 4, GpuRenderer::Flip::No));  // 8 x 8 pixels each
    }
    EXPECT_EQ(renderer->drawCalls(), before);
    renderer->endFrame();
    EXPECT_EQ(renderer->drawCalls(), before + 1);
    std::vector<uint8_t> pixels = readDrawable(*display);
    for (int i = 0; i < 3; ++i) {
        int32_t x = 10 + 20 * i;
        EXPECT_EQ(pixelAt(pixels, kWidth, x + 1, 11), rgbaOf(0xff0000)) << i;
        EXPECT_LE(farthestChannel(pixmanOverWhite({0x8000ff00u}), pixelAt(pixels, kWidth, x + 6, 11)), 2) << i;
        EXPECT_EQ(pixelAt(pixels, kWidth, x + 1, 16), rgbaOf(0x0000ff)) << i;
        EXPECT_EQ(pixelAt(pixels, kWidth, x + 6, 16), rgbaOf(0xffffff)) << i;
    }
    texture->release(renderer, GlNameRelease::Delete);
}

}  // namespace
}  // namespace tuvo
