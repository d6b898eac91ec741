// A destination of the GPU renderer's draws: the display's back buffer, a
// texture-backed surface, or one of the renderer's off-screen targets. The
// target keeps its clip stacks, its pending clears and its depth and stencil
// state; the renderer turns them into GL state when the target is on top of
// its stack.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"
#include "player/render/gl/RenderArray.h"

namespace tuvo {

class GpuRenderer;

// Buffers, as the target's bit sets name them (the GL clear bits).
enum TargetBuffers : uint32_t {
    kBufferDepth = 0x100,
    kBufferStencil = 0x400,
    kBufferColor = 0x4000,
};

// Clip kinds.
enum ClipKind : uint8_t {
    kClipScissor = 0,
    kClipStencil = 1,
};

class GpuTarget {
public:
    GpuTarget() = default;
    virtual ~GpuTarget() = default;
    GpuTarget(const GpuTarget&) = delete;
    GpuTarget& operator=(const GpuTarget&) = delete;

    // Clears the depth flag and both clip stacks and sets the bounds.
    virtual bool begin(GpuRenderer* renderer, uint8_t flag);
    virtual bool end() { return true; }
    // Restores the target's scissor and its depth and stencil state.
    virtual bool activate(GpuRenderer* renderer);
    virtual int32_t width() const = 0;
    virtual int32_t height() const = 0;
    // The window's back buffer.
    virtual bool isWindow() const { return false; }

    SRECT topClip() const { return clipRects.empty() ? bounds : clipRects[clipRects.size() - 1]; }

    uint8_t depthFlag = 0;
    SRECT bounds = {0, 0, 0, 0};
    RenderArray<SRECT> clipRects;
    RenderArray<uint8_t> clipKinds;
    uint32_t dirtyBits = 1;
    uint32_t clearColor = 0;
    uint8_t depthClearFlag = 0;
    uint32_t stencilClearMask = 0;
    uint32_t inUseBits = 0;
    uint32_t requestedBits = 0;
    SRECT colorClearRect = {0, 0, 0, 0};
    SRECT depthClearRect = {0, 0, 0, 0};
    SRECT stencilClearRect = {0, 0, 0, 0};
    float depth = 0.999f;
    float depthStep = 0.001f;
    int32_t maskCount = 0;
    uint32_t levelBit = 0;
    uint32_t stencilRef = 0;
    uint32_t stencilTestBits = 0;
    uint32_t stencilWriteBits = 0;
    uint32_t stencilCoverBits = 0;
};

}  // namespace tuvo
