// A Video4Linux2 capture device as a camera: its name from the driver, the
// YUYV frame sizes and rates it lists as capture formats, the format set
// on the device (the driver may adjust it: the size it answers is the one
// used), and streaming through memory-mapped buffers on a thread of its
// own, each frame cropped (centred) and converted to 32-bit pixels.
//
// Every system call goes through a V4l2Io, so the negotiation can be
// tested against a device that exists only in the test.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "player/display/PlatformCamera.h"
#include "player/display/CameraRegistry.h"

namespace tuvo {

struct YuvConverter;

// The system calls of a V4L2 device.
class V4l2Io {
public:
    virtual ~V4l2Io() = default;
    virtual int openDevice(const char* path) = 0;
    virtual int closeDevice(int fd) = 0;
    // An ioctl, retried while interrupted; −1 with errno on failure.
    virtual int control(int fd, unsigned long request, void* arg) = 0;
    virtual void* mapBuffer(size_t length, int fd, off_t offset) = 0;
    virtual int unmapBuffer(void* address, size_t length) = 0;
    // Waits up to timeoutMs for a frame: > 0 ready, 0 none, < 0 failed.
    virtual int waitFrame(int fd, int timeoutMs) = 0;
};

// The kernel's.
V4l2Io& systemV4l2Io();

class V4l2Camera final : public PlatformCamera {
public:
    static constexpr int32_t kBufferCount = 4;

    V4l2Camera(std::string path, V4l2Io& io);
    ~V4l2Camera() override;

    // Whether the path is a device that captures video (and its card name).
    static bool probe(const std::string& path, V4l2Io& io, std::string* card);

    std::string displayName() const override { return card_; }
    std::vector<CaptureFormat> formats(const CaptureRequest& request) override;
    bool open(const CaptureFormat& format, int32_t width, int32_t height) override;
    void close() override;
    bool start(CoreCamera* camera) override;
    void stop() override;
    bool copyFrame(uint32_t* pixels, int32_t width, int32_t height) override;

    // The size the driver set, and the crop delivered.
    int32_t deviceWidth() const { return deviceWidth_; }
    int32_t deviceHeight() const { return deviceHeight_; }
    // Converts one YUYV frame (rows bytesPerLine apart) of the device size
    // into the delivered crop; public for the tests.
    void convertFrame(const uint8_t* yuyv, size_t bytes);
    // One round of the capture thread: waits for, converts and returns
    // one buffer; false when the stream failed.
    bool captureOnce(int timeoutMs);

private:
    struct Mapped {
        void* address = nullptr;
        size_t length = 0;
    };
    bool ensureOpen();
    void releaseBuffers();
    void captureLoop();

    std::string path_;
    V4l2Io& io_;
    int fd_ = -1;
    std::string card_;
    int32_t deviceWidth_ = 0, deviceHeight_ = 0, bytesPerLine_ = 0;
    int32_t width_ = 0, height_ = 0;
    std::vector<Mapped> buffers_;
    bool streaming_ = false;
    CoreCamera* camera_ = nullptr;
    std::thread thread_;
    std::atomic<bool> stopRequested_{false};
    YuvConverter* converter_ = nullptr;

    std::mutex frameLock_;
    std::vector<uint32_t> frame_;
    bool haveFrame_ = false;
};

// The desktop's cameras: every /dev/videoN (N < 64) that captures video.
class V4l2CameraEnumerator final : public CameraEnumerator {
public:
    explicit V4l2CameraEnumerator(V4l2Io& io = systemV4l2Io()) : io_(io) {}
    std::vector<std::unique_ptr<PlatformCamera>> enumerate() override;

private:
    V4l2Io& io_;
};

}  // namespace tuvo
