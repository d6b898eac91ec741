// One camera of the process, shared by every player: the capture settings
// scripts give it (mode, quality, key-frame interval, motion level and
// time-out, loopback), the choice of the device format that best fits a
// requested mode, two frame buffers the player flips under reader and
// writer counts, the pacing of frames to the frame rate (adaptive to the
// device's load), and capture that runs while players use the camera.
//
// Settings are the main thread's; onFrameAvailable may come on the
// device's thread. `lock` guards the settings, the format and the state.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "player/display/PlatformCamera.h"
#include "player/display/FrameRateMeter.h"

namespace tuvo {

class CoreCamera {
public:
    // name: the index text ("0", "1", ...).
    CoreCamera(std::string name, std::unique_ptr<PlatformCamera> platform);
    ~CoreCamera();
    CoreCamera(const CoreCamera&) = delete;
    CoreCamera& operator=(const CoreCamera&) = delete;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    PlatformCamera* platform() const { return platform_.get(); }

    void setMode(int32_t width, int32_t height, bool favorArea, double fps);
    void setQuality(int32_t bandwidth, int32_t quality);
    void setMotionLevel(int32_t level, int32_t timeoutMs);
    void setKeyFrameInterval(int32_t frames);
    void setLoopback(bool loopback);

    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    double targetFps() const { return targetFps_; }
    double currentFps() const { return currentFps_; }
    bool favorArea() const { return favorArea_; }
    int32_t bandwidth() const { return bandwidth_; }
    int32_t quality() const { return quality_; }
    int32_t motionLevel() const { return motionLevel_; }
    int32_t motionTimeout() const { return motionTimeout_; }
    int32_t keyFrameInterval() const { return keyFrameInterval_; }
    bool loopback() const { return loopback_; }
    int64_t modeChanges() const { return modeChanges_; }
    // The codec a published camera is encoded with (Sorenson Spark) and
    // the codec of the local display decoder (raw frames).
    uint8_t codecId() const { return codecId_; }
    uint8_t displayCodecId() const { return displayCodecId_; }
    // The request the last setMode handed the device, and the format chosen.
    const CaptureRequest& lastRequest() const { return request_; }
    const CaptureFormat& chosenFormat() const { return chosen_; }
    bool running() const { return running_; }
    int32_t users() const { return users_; }

    // Players that start or stop using the camera.
    void addUsers(int32_t delta);

    // The device captured a frame: taken when it keeps the frame rate. In
    // adaptive mode the rate follows the device's load.
    void onFrameAvailable(uint64_t nowMs, bool adaptive);
    // The time of the newest frame taken (0: none).
    int64_t lastAccepted() const { return lastAccepted_; }
    // The player's side: copies the device's newest frame into the back
    // buffer and makes it the front one, when a frame newer than
    // `seenAccepted` was taken; answers whether it did.
    bool takeNewFrame(int64_t* seenAccepted);
    // The front buffer (width x height 32-bit pixels) under a read hold;
    // null when there is none. *index names the buffer to unlock.
    const uint32_t* lockFront(int32_t* index);
    void unlockFront(int32_t index);
    // The buffer the player reads (0 or 1; the other is the back buffer),
    // a buffer's users (0 free, n readers, −1 a writer), whether both
    // buffers exist, and their pixel layout (4: rows of width x 4 bytes).
    int32_t frontBuffer() const;
    int32_t bufferUsers(int32_t index) const;
    bool buffersValid() const { return buffersValid_.load(std::memory_order_acquire); }
    int32_t bufferFormat() const { return bufferFormat_; }

    // A scoped try-lock on one frame buffer: a writer is granted a free
    // buffer, a reader one without a writer; `acquired` tells whether it
    // was. Released when it goes.
    class BufferLock {
    public:
        BufferLock(CoreCamera& camera, bool writer, int32_t index);
        ~BufferLock();
        BufferLock(const BufferLock&) = delete;
        BufferLock& operator=(const BufferLock&) = delete;
        bool acquired() const { return acquired_; }
        // Keeps the hold past the scope (a reader's front buffer handed out).
        void keep() { acquired_ = false; }

    private:
        CoreCamera& camera_;
        bool writer_;
        int32_t index_;
        bool acquired_;
    };

    // Format choice, exposed for its tests: the score (lower is better)
    // of a format for a request by one criterion, and the area of the
    // format cropped to the request's aspect (the cropped size in *width,
    // *height).
    enum class CaptureCriterion { Rate, Area };
    static double scoreCaptureFormat(const CaptureFormat& f, const CaptureRequest& r, CaptureCriterion criterion);
    static int64_t cropToAspect(const CaptureFormat& f, const CaptureRequest& r, int32_t* width, int32_t* height);
    // The format setMode takes (null for an empty list).
    static const CaptureFormat* chooseFormat(std::vector<CaptureFormat>& formats, const CaptureRequest& r);

private:
    // Under `lock_`. startCapture starts the platform's pipeline and
    // resets the capture (meter cleared, buffers made); stopCapture stops
    // the pipeline and frees the buffers.
    void startCapture();
    void resetCapture();
    void stopCapture();
    void allocateBuffers(size_t pixels);
    void freeBuffers();

    std::string name_;
    std::unique_ptr<PlatformCamera> platform_;
    mutable std::mutex lock_;
    // One per buffer, guarding its users count; the first also guards
    // which buffer is the front one.
    mutable std::mutex bufferLock_[2];
    // The pacing's state: the device's thread takes only this lock, so
    // that stopping it (under `lock_`) never waits on itself.
    std::mutex paceLock_;

    int32_t keyFrameInterval_ = 15;
    int32_t bandwidth_ = 16384;
    int32_t motionLevel_ = 50;
    int32_t motionTimeout_ = 2000;
    int32_t quality_ = 0;
    bool loopback_ = false;
    int64_t modeChanges_ = 0;
    uint8_t codecId_ = 2;
    uint8_t displayCodecId_ = 0;
    CaptureRequest request_;
    CaptureFormat chosen_;
    bool opened_ = false;
    int32_t width_ = 0, height_ = 0;
    double targetFps_ = 0;
    bool favorArea_ = true;
    std::atomic<double> currentFps_{0};
    FrameRateMeter meter_;
    std::atomic<int64_t> lastAccepted_{0};
    std::vector<uint32_t> buffers_[2];
    std::atomic<bool> buffersValid_{false};
    int32_t bufferFormat_ = 4;
    int32_t bufferUsers_[2] = {0, 0};  // 0 free, n readers, −1 a writer
    int32_t frontBuffer_ = 0;
    std::atomic<bool> running_{false};
    int32_t users_ = 0;
};

}  // namespace tuvo
