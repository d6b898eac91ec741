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

// Lays a test stage out: 20 twips to a pixel, `factor` times supersampled,
// a white background, width by height pixels.
inline void layOutTestStage(DisplayList* list, int32_t width, int32_t height, int32_t factor) {
    list->aaFactor = factor;
    SMATRIX stage{};
    stage.setFloats(factor / 20.0f, 0, 0, factor / 20.0f);
    stage.mode = kMatrixFloat;
    list->stageMatrix = stage;
    list->backgroundColor = 0xffffffff;
    list->setStageSize(width, height);
}

// A stage painted frame after frame into one surface (20 twips to a pixel,
// `factor` times supersampled, over a white background): each frame paints
// only what the calculation pass marked dirty over what the frames before
// left, as a window's back buffer keeps it.
// With PictureCopies::Off every cached picture is drawn through the
// rasterizer's bitmap fill, none copied straight onto the surface.
enum class PictureCopies : uint8_t { Allowed, Off };
class StageCanvas {
public:
    StageCanvas(MoviePlayer& p, int32_t width, int32_t height, int32_t factor,
                PictureCopies copies = PictureCopies::Allowed)
        : player_(p), width_(width), height_(height), factor_(factor) {
        p.enter([&] {
            surface_.reset(CgOwnedBitmapSurface::create(nullptr, width, height, kRaster32, kSurfaceCreatable));
            EXPECT_NE(surface_, nullptr);
            context_ = std::make_unique<RasterContext>(&globals_, &link_);
            context_->allowBlits = copies == PictureCopies::Allowed ? 1 : 0;
            DisplayList* list = p.player->displayList();
            layOutTestStage(list, width, height, factor);
            list->root->markDirty(DisplayNode::kDirty);
        });
    }
    ~StageCanvas() {
        player_.enter([&] {
            context_.reset();
            surface_.reset();
        });
    }
    StageCanvas(const StageCanvas&) = delete;
    StageCanvas& operator=(const StageCanvas&) = delete;
    // Paints the dirty part of the stage; the whole surface's pixels
    // (premultiplied A R G B words, rows top-down).
    std::vector<uint32_t> paint() {
        std::vector<uint32_t> out(static_cast<size_t>(width_) * height_);
        if (!surface_)
            return out;
        player_.enter([&] {
            DisplayList* list = player_.player->displayList();
            renderDisplayList(list, context_.get(), surface_.get());
            EXPECT_EQ(list->dirty.count, 0);
            surface_->lock(nullptr, 0);
            for (int32_t y = 0; y < height_; ++y)
                std::memcpy(&out[static_cast<size_t>(y) * width_], surface_->pixels() + y * surface_->rowBytes(),
                            static_cast<size_t>(width_) * 4);
            surface_->unlock(kUnlockNoUpload);
        });
        return out;
    }
    int32_t factor() const { return factor_; }
    // The pictures copied straight onto the surface so far.
    uint32_t pictureBlits() const { return context_ ? context_->pictureBlits : 0; }
    // Whether the rasterizer may paint small shapes on their own, and how
    // many it has.
    void allowSmallShapes(bool allow) {
        if (context_)
            context_->allowSmallShapes = allow ? 1 : 0;
    }
    int64_t smallShapesPainted() const { return context_ ? context_->smallShapesPainted : 0; }

private:
    MoviePlayer& player_;
    int32_t width_, height_, factor_;
    RasterPlayerLink link_;
    RasterGlobals globals_;
    std::unique_ptr<CgOwnedBitmapSurface> surface_;
    std::unique_ptr<RasterContext> context_;
};

// Paints the whole stage once into a fresh surface and returns its pixels.
inline std::vector<uint32_t> paintStagePixels(MoviePlayer& p, int32_t width, int32_t height, int32_t factor,
                                              PictureCopies copies = PictureCopies::Allowed) {
    StageCanvas canvas(p, width, height, factor, copies);
    std::vector<uint32_t> out = canvas.paint();
    p.enter([&] { EXPECT_GT(p.player->displayList()->screenRects.count, 0); });
    return out;
}

}  // namespace tuvo::test
