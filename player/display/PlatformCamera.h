// One capture device of the platform as a camera sees it: the formats it
// offers, a pipeline opened for one of them at a delivered size, and the
// newest frame it captured, copied out as 32-bit pixels. The desktop's
// devices capture through Video4Linux2; the headless shell's is a
// synthetic pattern (SyntheticCamera).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

class CoreCamera;

struct CaptureFormat {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    bool excluded = false;
};

struct CaptureRequest {
    int32_t width = 0;
    int32_t height = 0;
    int32_t fps = 0;
    bool favorArea = false;
};

class PlatformCamera {
public:
    virtual ~PlatformCamera() = default;
    virtual std::string displayName() const = 0;
    // The formats the device offers for a request (a device may list more
    // once it knows what is asked).
    virtual std::vector<CaptureFormat> formats(const CaptureRequest& request) = 0;
    // Opens the pipeline for a format, delivering frames cropped to
    // width x height (centred); false when the device refuses.
    virtual bool open(const CaptureFormat& format, int32_t width, int32_t height) = 0;
    virtual void close() = 0;
    // Capture runs between start and stop; the device tells the camera
    // of each frame it captured (CoreCamera::onFrameAvailable), from its
    // own thread or from poll.
    virtual bool start(CoreCamera* camera) = 0;
    virtual void stop() = 0;
    // Called by the player every tick: a device without a thread of its own
    // captures here.
    virtual void poll(uint64_t nowMs) { (void)nowMs; }
    // Copies the newest frame as width x height 32-bit pixels (0xAARRGGBB,
    // opaque), rows top down; false when there is none.
    virtual bool copyFrame(uint32_t* pixels, int32_t width, int32_t height) = 0;
    // The device's load in percent, for the adaptive frame rate (−1: not
    // known).
    virtual int32_t loadPercent() const { return -1; }
};

}  // namespace tuvo
