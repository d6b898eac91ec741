/*
 * Paints a display list once into a temporary 32-bit surface and copies the result, with alpha
 * divided back out, into a PixelFrame. The matrix and anti-alias factor are set by a separate
 * function; the paint uses whatever layout the list already carries.
 */
#include "player/core/StagePicture.h"

#include <memory>

#include "player/core/PixelFrame.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/RenderPass.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"

namespace tuvo {

namespace {

// A premultiplied A R G B word made straight.
uint32_t unpremultiplied(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255 || a == 0)
        return a == 0 ? 0 : p;
    auto channel = [&](int shift) {
        // Adding a / 2 rounds to nearest: 0x80400000 has a = 128, so red is (64 * 255 + 64) / 128
        // = 128 and the result 0x80800000. The clamp keeps a channel larger than its alpha from
        // spilling into its neighbour.
        uint32_t c = (((p >> shift) & 0xff) * 255 + a / 2) / a;
        return (c > 255 ? 255 : c) << shift;
    };
    return a << 24 | channel(16) | channel(8) | channel(0);
}

}  // namespace

void setSoftwareStageLayout(DisplayList* list) {
    list->aaFactor = kSoftwareStageAntiAlias;
    SMATRIX stage{};
    // 4 / 20 = 0.2, so the 20 twips of one stage pixel span 4 device pixels.
    stage.setFloats(kSoftwareStageAntiAlias / 20.0f, 0, 0, kSoftwareStageAntiAlias / 20.0f);
    stage.mode = kMatrixFloat;
    list->stageMatrix = stage;
    list->needsCalc = true;
}

bool paintStagePicture(DisplayList* list, int32_t width, int32_t height, PixelFrame& out) {
    // Filled before anything can fail, so a missing surface still leaves an opaque background.
    out.fill(width, height, list->backgroundColor | 0xff000000u);
    if (width <= 0 || height <= 0)
        return true;
    std::unique_ptr<CgOwnedBitmapSurface> surface(
        CgOwnedBitmapSurface::create(nullptr, width, height, kRaster32, kSurfaceCreatable));
    if (!surface)
        return false;
    list->setStageSize(width, height);
    // Each picture is new, so the whole stage is painted.
    list->root->markDirty(DisplayNode::kDirty);
    RasterPlayerLink link;
    RasterGlobals globals;
    RasterContext context(&globals, &link);
    renderDisplayList(list, &context, surface.get());
    surface->lock(nullptr, 0);
    for (int32_t y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(surface->pixels() + int64_t(y) * surface->rowBytes());
        for (int32_t x = 0; x < width; ++x)
            out.pixels[size_t(y) * size_t(width) + size_t(x)] = unpremultiplied(row[x]);
    }
    surface->unlock(kUnlockNoUpload);
    return true;
}

}  // namespace tuvo
