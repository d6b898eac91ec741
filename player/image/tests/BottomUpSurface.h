// For tests: a surface factory whose surfaces store their rows bottom-up in
// memory the factory sees too (row y at height - 1 - y), as a display that
// keeps bitmaps its own way would make them.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/render/gl/PixelSurface.h"

namespace tuvo::test {

using SurfaceMemory = std::shared_ptr<std::vector<uint32_t>>;

class BottomUpSurface final : public PixelSurface {
public:
    BottomUpSurface(int32_t width, int32_t height, int32_t format, uint32_t flags, SurfaceMemory memory)
        : PixelSurface(nullptr, width, height, format, flags), memory_(std::move(memory)) {
        setPixelMemory(reinterpret_cast<uint8_t*>(memory_->data()), width * 4);
    }
    bool isBottomUp() const override { return true; }

private:
    SurfaceMemory memory_;
};

class BottomUpFactory final : public PixelSurfaceFactory {
public:
    PixelSurface* createPixelSurface(int32_t width, int32_t height, int32_t format, uint32_t flags) override {
        made += 1;
        last = std::make_shared<std::vector<uint32_t>>(size_t(width) * size_t(height));
        lastWidth = width;
        return new BottomUpSurface(width, height, format, flags, last);
    }
    int32_t made = 0;
    // The memory of the last surface made, and its width.
    SurfaceMemory last;
    int32_t lastWidth = 0;
};

}  // namespace tuvo::test
