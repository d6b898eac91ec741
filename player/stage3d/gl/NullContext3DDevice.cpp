// The device of a disposed context: every call is accepted and does
// nothing. A readback gives the same picture every time: each row one
// colour, blue and alpha full, red none, green from a generator of its own
// seeded 0 for each readback (the process's rand() stays untouched).
#include <cstring>
#include <random>

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {

namespace {

class NullContext3DDevice final : public Context3DDevice {
public:
    // No profile, and the limits of the weakest device.
    NullContext3DDevice() {
        profile_ = -1;
        maxTextureSize_ = 2048;
        maxBackBufferSize_ = 2048;
    }
    ~NullContext3DDevice() override { detachAllResources(); }
    bool initialize() override { return true; }
    // A readback's pixels as 32-bit words: B 0xff, R 0, A 0xff.
    static constexpr uint32_t noiseBaseColor = 0xff0000ff;
    bool isNull() const override { return true; }
    std::string driverInfo() const override { return "Invalid"; }
    bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) override {
        std::minstd_rand noise(0);
        for (int32_t y = 0; y < height; ++y) {
            // The base colour with its second byte (green) drawn.
            uint32_t pixel = (noiseBaseColor & ~0xff00u) | (uint32_t(noise()) << 8 & 0xff00u);
            uint8_t* row = pixels + size_t(y) * size_t(rowBytes);
            for (int32_t x = 0; x < width; ++x, row += 4)
                std::memcpy(row, &pixel, 4);
        }
        return true;
    }

protected:
    bool applyBackBuffer() override { return true; }
    void executeClear(float, float, float, float, float, uint32_t, uint32_t) override {}
    bool executeDraw(Context3DIndexBuffer*, int32_t, int32_t, int32_t) override { return true; }
    bool linkProgram(Context3DProgram*, const uint8_t*, size_t, const uint8_t*, size_t) override { return true; }
    bool storeTextureLevel(Context3DTextureBase*, int32_t, int32_t, int32_t, int32_t, const uint8_t*) override {
        return true;
    }
    void releaseResource(Context3DResource*) override {}
};

}  // namespace

std::unique_ptr<Context3DDevice> createNullContext3DDevice() { return std::make_unique<NullContext3DDevice>(); }

}  // namespace tuvo
