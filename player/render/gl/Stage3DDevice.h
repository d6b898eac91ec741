// The GL device of a Stage3D context as its display target sees it: the
// size of its back buffer, the texture behind it when it draws into one,
// and the reading of its pixels.
#pragma once

#include <cstdint>

namespace tuvo {

class Stage3DDevice {
public:
    virtual ~Stage3DDevice() = default;
    virtual int32_t backBufferWidth() const = 0;
    virtual int32_t backBufferHeight() const = 0;
    // 0 when the device draws into the window's framebuffer.
    virtual uint32_t backBufferTexture() const { return 0; }
    // Reads the back buffer into 32-bit rows (top row first), opaque for a
    // destination of pixel format 1; false when it cannot.
    virtual bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes, bool opaque) = 0;
};

}  // namespace tuvo
