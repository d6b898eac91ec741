// What the GPU filter tests share: a texture as a filter source, and a run
// of a filter over an image placed on a transparent frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/render/gl/GlErrors.h"
#include "player/render/gpu/GpuFilter.h"
#include "player/render/gpu/GpuTexture.h"
#include "player/render/gpu/GpuTextureSource.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {

class FilterTest : public RendererTest {
protected:
    // Runs a filter over a size x size image of premultiplied R, G, B, A
    // bytes placed at (x, y) on a transparent frame, over the input
    // rectangle (xmin, xmax, ymin, ymax; the whole image when null); the
    // drawable back as R, G, B, A bytes (rows in the image's order).
    std::vector<uint8_t> runFilter(GpuFilter& filter, const std::vector<uint8_t>& image, int32_t size, float x,
                                   float y, const int32_t* input = nullptr) {
        std::unique_ptr<GpuTexture> texture(renderer->createTexture(this));
        EXPECT_TRUE(texture->allocate(renderer, size, size, kTexelRgba));
        EXPECT_TRUE(texture->upload(renderer, 0, 0, size, size, image.data(), size * 4, kTexelRgba, nullptr));
        TextureImage source(texture.get(), kSourceTranslucent);
        EXPECT_TRUE(beginWholeFrame(0));
        const int32_t whole[4] = {0, size, 0, size};
        const int32_t* rect = input ? input : whole;
        float position[4] = {x, y, x + static_cast<float>(rect[1] - rect[0]), y + static_cast<float>(rect[3] - rect[2])};
        EXPECT_TRUE(filter.apply(&source, GpuFilter::Final::IntoDestination, rect, position, nullptr, 1, 1));
        renderer->endFrame();
        EXPECT_TRUE(noGlErrorPending());
        std::vector<uint8_t> out = readDrawable(*display);
        texture->release(renderer, GlNameRelease::Delete);
        return out;
    }
};

}  // namespace tuvo
