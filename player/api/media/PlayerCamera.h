// One player's use of a camera: the object behind a script Camera, bound
// to a process-wide CoreCamera. It holds the camera's capture while Video
// nodes show it, shows each new frame on them, measures the activity level
// from how much of the picture changed, and dispatches "activity" and, for
// each frame shown, "videoFrame" on its script peer (legacy content hears
// "onActivity" on the camera's legacy Camera object). With the camera's
// loopback on, what the nodes show is the frame as a publishing stream
// would send it: encoded by a Sorenson encoder at the camera's settings and
// decoded again. Main thread only; a root of the player's collector (the
// nodes and the peer).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/display/VideoDisplaySource.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CameraFrameDecoder;
class CameraObject;
class CorePlayer;
class CoreCamera;
class DisplayNode;
class MediaMessage;
class Raz1Object;
class SecurityContext;
class SorensonVideoEncoder;
class VideoDecoder;

// A publishing stream's side of a camera: each new picture encoded as the
// stream sends it (main thread).
class CameraPublisher {
public:
    virtual ~CameraPublisher() = default;
    virtual void addVideo(std::unique_ptr<MediaMessage> message) = 0;
};

class PlayerCamera final : public VideoDisplaySource, public ExactRootRegion {
public:
    PlayerCamera(CorePlayer* player, CoreCamera* core, bool isDefault, SecurityContext* context, uint64_t serial);
    ~PlayerCamera() override;

    CoreCamera* core() const { return core_; }
    bool isDefault() const { return isDefault_; }
    SecurityContext* context() const { return context_; }
    uint64_t serial() const { return serial_; }
    CameraObject* peer() const { return peer_; }
    void setPeer(CameraObject* peer);
    // The legacy Camera object (null until legacy content asks); held
    // counted while the camera lives.
    Raz1Object* legacyObject() const { return legacy_; }
    void setLegacyObject(Raz1Object* object);

    // VideoDisplaySource.
    void attachDisplay(DisplayNode* node) override;
    void detachDisplay(DisplayNode* node) override;
    int32_t decodedWidth() override;
    int32_t decodedHeight() override;

    // The streams that publish the camera: the capture runs while one is
    // there (or a Video shows it); a publisher that is gone is dropped.
    void addStream(const std::shared_ptr<CameraPublisher>& publisher);
    void removeStream(const CameraPublisher* publisher);

    // The player's tick: polls the device, shows a new frame, measures
    // activity. Answers whether a frame was shown.
    bool tick(uint64_t nowMs);
    // −1 while not measured, else 0..100.
    int32_t activityLevel() const { return activityLevel_; }
    // Frames shown a second, to one decimal.
    double currentFps() const;
    // The shown frame (null before the first), its size the core's.
    const std::vector<uint32_t>& lastFrame() const { return lastFrame_; }

    bool trace(GC* gc, size_t cursor) override;

private:
    void acquireCapture();
    void releaseCapture(uint64_t nowMs);
    void updateActivity(bool active, uint64_t nowMs);
    // Follows the camera's loopback setting: while loopback is shown the
    // display decoder is a Sorenson decoder of the motion encoder's
    // pictures (the camera's codec); without it the nodes show raw frames
    // and there is none.
    void updateDisplayDecoder();
    // One frame (rows top down) through a Sorenson encoder at the camera's
    // bandwidth, quality, key-frame interval and rate; null when it sends
    // none. The encoder's motion value goes to encodedMotion_.
    std::unique_ptr<MediaMessage> encodeFrame(SorensonVideoEncoder& encoder, const uint32_t* frame, int32_t width,
                                              int32_t height, uint64_t nowMs);
    // Encodes the frame for the publishers (rows top down).
    void publish(const uint32_t* frame, int32_t width, int32_t height, uint64_t nowMs);
    // The motion encoder's turn (it measures motion when no publisher's
    // encoder did, and makes the loopback picture): the loopback picture
    // of the frame, null when loopback is off or the encoder dropped the
    // frame (the frame itself is then shown), else the decoded picture
    // (width x height, rows top down); *failed when it could not be
    // decoded. *motion is the encoder's value when it was still −1.
    const uint32_t* motionAndLoopback(const uint32_t* frame, int32_t width, int32_t height, uint64_t nowMs,
                                      int32_t* motion, bool* failed);

    CorePlayer* player_;
    CoreCamera* core_;
    bool isDefault_;
    SecurityContext* context_;
    uint64_t serial_;
    CameraObject* peer_ = nullptr;
    Raz1Object* legacy_ = nullptr;
    struct Display {
        DisplayNode* node;
        CameraFrameDecoder* decoder;  // the node's media source while it is ours
    };
    std::vector<Display> displays_;
    bool capturing_ = false;
    bool active_ = false;
    uint64_t lastActiveTime_ = 0;
    int64_t lastFrameTime_ = 0;
    int64_t seenModeChanges_ = -1;
    int32_t activityLevel_ = -1;
    std::vector<uint32_t> lastFrame_;
    std::vector<uint64_t> shownTimes_;
    std::unique_ptr<SorensonVideoEncoder> motionEncoder_;
    std::unique_ptr<VideoDecoder> displayDecoder_;
    // The loopback setting the display decoder was last made for.
    bool loopbackShown_ = false;
    // The motion value of the last frame encoded (0..100, 100 for a still
    // picture; −1 when none was).
    int32_t encodedMotion_ = -1;
    std::vector<std::weak_ptr<CameraPublisher>> publishers_;
    std::unique_ptr<SorensonVideoEncoder> publishEncoder_;
};

}  // namespace tuvo
