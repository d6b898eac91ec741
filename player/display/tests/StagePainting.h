// The software paint of a test player's display list through the render
// pass into a 32-bit memory surface, for pictures compared with cairo's.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/RenderPass.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace tuvo::test {

// Paints the stage (20 twips to a pixel, `factor` times supersampled) over
// a white background and returns its pixels (premultiplied A R G B words,
// rows top-down).
inline std::vector<uint32_t> paintStagePixels(MoviePlayer& p, int32_t width, int32_t height, int32_t factor) {
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->aaFactor = factor;
        SMATRIX stage{};
        stage.setFloats(factor / 20.0f, 0, 0, factor / 20.0f);
        stage.mode = kMatrixFloat;
        list->stageMatrix = stage;
        list->backgroundColor = 0xffffffff;
        list->setStageSize(width, height);
        list->root->markDirty(DisplayNode::kDirty);
        std::unique_ptr<CgOwnedBitmapSurface> surface(
            CgOwnedBitmapSurface::create(nullptr, width, height, kRaster32, kSurfaceCreatable));
        ASSERT_NE(surface, nullptr);
        RasterPlayerLink link;
        RasterGlobals globals;
        RasterContext context(&globals, &link);
        renderDisplayList(list, &context, surface.get());
        EXPECT_EQ(list->dirty.count, 0);
        EXPECT_GT(list->screenRects.count, 0);
        surface->lock(nullptr, 0);
        for (int32_t y = 0; y < height; ++y)
            std::memcpy(&out[static_cast<size_t>(y) * width], surface->pixels() + y * surface->rowBytes(),
                        static_cast<size_t>(width) * 4);
        surface->unlock(kUnlockNoUpload);
    });
    return out;
}

}  // namespace tuvo::test
