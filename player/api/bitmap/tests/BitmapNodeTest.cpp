// Bitmap nodes without script: a bitmap node painted by the render pass one
// pixel per pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/display/BitmapNode.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/tests/StagePainting.h"
#include "player/display/DisplayNode.h"
#include "player/display/RenderPass.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace tuvo {
namespace {

// Builds a display node by hand around a 9 x 6 bitmap, renders the display list into a surface and
// compares the surface with a blend computed here. The node, its definition and the bitmap source
// are made inside the player's enter call, and the painted pixels are copied out before the
// surface goes away. The comparison reads the bitmap again, so its release comes last, after the
// node has let go of the wrapper.
TEST(BitmapNode, PaintsOnePixelPerPixelOverTheStage) {
    test::MoviePlayer p;
    constexpr int32_t kWidth = 40, kHeight = 30, kFactor = 4;
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(9, 6, true, 0));
    // Alpha runs from 0x20 to 0xE0 across the columns, so each pixel is translucent and both the
    // bitmap and the white stage contribute to the result.
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 9; ++x)
            core->setPixel32(x, y, uint32_t(0x20 + 0x18 * x) << 24 | uint32_t(x * 28) << 16 | uint32_t(y * 40) << 8 | 0x90);
    BitmapDataRef* source = nullptr;
    CharacterDef* wrapper = nullptr;
    DisplayNode* node = nullptr;
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible;
        source = new BitmapDataRef(core, node);
        wrapper = makeBitmapWrapper(nullptr, source);
        node->setDefinition(wrapper);
        // The matrix counts in twips, 20 to a pixel: 200 and 100 place the bitmap at pixel (10,
        // 5), where the comparison below looks for it.
        node->matrix.tx = 10 * 20;
        node->matrix.ty = 5 * 20;
        insertChild(p.player, node, list->root, 0, TreeEvents::Skip);
        test::layOutTestStage(list, kWidth, kHeight, kFactor);
        list->root->markDirty(DisplayNode::kDirty);
        std::unique_ptr<CgOwnedBitmapSurface> surface(
            CgOwnedBitmapSurface::create(nullptr, kWidth, kHeight, kRaster32, kSurfaceCreatable));
        ASSERT_NE(surface, nullptr);
        RasterPlayerLink link;
        RasterGlobals globals;
        // The context points at the link and the globals, so it is declared after them and
        // destroyed before them.
        RasterContext context(&globals, &link);
        renderDisplayList(list, &context, surface.get());
        surface->lock(nullptr, 0);
        for (int32_t y = 0; y < kHeight; ++y)
            std::memcpy(&out[size_t(y) * kWidth], surface->pixels() + y * surface->rowBytes(), kWidth * 4);
        surface->unlock(kUnlockNoUpload);
    });
    // Inside: each premultiplied pixel over white (p + 255 - a per channel);
    // outside: white.
    int32_t worst = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t expected = 0xFFFFFFFF;
            if (x >= 10 && x < 19 && y >= 5 && y < 11) {
                uint32_t s = core->row(y - 5)[x - 10], a = s >> 24;
                expected = 0xFF000000u;
                // A premultiplied channel is at most its alpha, so the sum stays within 255 and
                // cannot spill into the next channel. At the bitmap's first pixel alpha is 32 and
                // blue 0x90 is stored as about 18, which gives 18 + 255 - 32 = 241.
                for (int shift = 0; shift < 24; shift += 8)
                    expected |= (((s >> shift) & 0xFF) + 255 - a) << shift;
            }
            uint32_t got = out[size_t(y) * kWidth + x];
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int32_t((got >> shift) & 0xFF) - int32_t((expected >> shift) & 0xFF)));
        }
    }
    EXPECT_LE(worst, 1);
    p.enter([&] {
        // The node drops its definition and render cache before the wrapper is destroyed, so it is
        // not left pointing at it.
        node->setDefinition(nullptr);
        node->freeRenderCache();
        destroyBitmapWrapper(wrapper);
    });
    core->release();
}

}  // namespace
}  // namespace tuvo
