// A device for tests that keeps every level definition that reaches it,
// with its bytes; it draws nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo::testing {

class RecordingDevice final : public Context3DDevice {
public:
    // `formats`: the block codecs it takes; `maxCube`: its largest cube side.
    explicit RecordingDevice(uint32_t formats, int32_t maxCube = 1024) {
        compressedFormats_ = formats;
        setMaxCubeTextureSize(maxCube);
    }
    ~RecordingDevice() override { detachAllResources(); }
    bool initialize() override { return true; }
    std::string driverInfo() const override { return "recording"; }
    bool readBackBuffer(uint8_t*, int32_t, int32_t, int32_t) override { return false; }

    struct Store {
        int32_t side, level, width, height;
        uint32_t encoding;  // 0: 32-bit pixels
        std::vector<uint8_t> bytes;
    };
    std::vector<Store> stores;
    // Whether asynchronous uploads get a GL texture to go to (the device
    // makes no GL context for its loader thread).
    bool asyncDestination = false;

protected:
    bool prepareAsyncUpload(Context3DTextureBase*, TextureUploadDestination& destination) override {
        destination.texture = 1;
        return asyncDestination;
    }
    bool applyBackBuffer() override { return true; }
    void executeClear(float, float, float, float, float, uint32_t, uint32_t) override {}
    bool executeDraw(Context3DIndexBuffer*, int32_t, int32_t, int32_t) override { return true; }
    bool linkProgram(Context3DProgram*, const uint8_t*, size_t, const uint8_t*, size_t) override { return true; }
    bool storeTextureLevel(Context3DTextureBase*, int32_t side, int32_t level, int32_t width, int32_t height,
                           const uint8_t* rgba) override {
        stores.push_back({side, level, width, height, 0, {rgba, rgba + size_t(width) * size_t(height) * 4}});
        return true;
    }
    bool storeCompressedLevel(Context3DTextureBase*, int32_t side, int32_t level, int32_t width, int32_t height,
                              uint32_t encoding, const uint8_t* blocks, size_t size) override {
        stores.push_back({side, level, width, height, encoding, {blocks, blocks + size}});
        return true;
    }
    void releaseResource(Context3DResource*) override {}
};

}  // namespace tuvo::testing
