// The device of a disposed context: every call is accepted and does
// nothing; a readback gives noise from a generator of its own, seeded 0 (the
// process's rand() stays untouched).
#include <random>

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {

namespace {

class NullContext3DDevice final : public Context3DDevice {
public:
    NullContext3DDevice() { profile_ = 1; }
    ~NullContext3DDevice() override { detachAllResources(); }
    bool initialize() override { return true; }
    bool isNull() const override { return true; }
    std::string driverInfo() const override { return "Disposed"; }
    bool readBackBuffer(uint8_t* pixels, int32_t width, int32_t height, int32_t rowBytes) override {
        for (int32_t y = 0; y < height; ++y)
            for (int32_t x = 0; x < width * 4; ++x)
                pixels[size_t(y) * rowBytes + x] = uint8_t(noise_());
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

private:
    std::minstd_rand noise_{0};
};

}  // namespace

std::unique_ptr<Context3DDevice> createNullContext3DDevice() { return std::make_unique<NullContext3DDevice>(); }

}  // namespace tuvo
