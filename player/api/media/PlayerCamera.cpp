/*
 * Runs one camera of a player on top of a CoreCamera. Each tick decides whether anyone wants
 * pictures, takes or gives back the capture accordingly, and carries a new frame through
 * publishing, motion measurement, optional loopback through an encoder and decoder, and display.
 * Frame and activity events follow once the frame is unlocked. Publishers and the motion
 * measurement have separate encoders, and encodedMotion_ brings the motion value of the latest
 * encoding back to tick().
 */
#include "player/api/media/PlayerCamera.h"

#include <algorithm>
#include <cmath>

#include "PlayerClassNumbers.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/media/CameraFrameDecoder.h"
#include "player/api/media/CameraObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/CoreCamera.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlatformCamera.h"
#include "player/display/SorensonVideoEncoder.h"
#include "player/display/VideoDecoder.h"
#include "player/display/VideoFrameSink.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/media/MediaMessage.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

// Activity from the encoder's motion value m (0..100, 100 for a still
// picture): full at 39 and below (and while there is none, −1), falling
// to 0 as the picture stills.
int32_t activityOfMotion(int32_t motion) { return motion <= 39 ? 100 : std::max(0, (100 - motion) * 100 / 60); }

}  // namespace

PlayerCamera::PlayerCamera(CorePlayer* player, CoreCamera* core, bool isDefault, SecurityContext* context,
                           uint64_t serial)
    : ExactRootRegion(player->collector()),
      player_(player),
      core_(core),
      isDefault_(isDefault),
      context_(context),
      serial_(serial) {
    // Called last, when the fields that trace() walks already hold their values.
    attach();
}

PlayerCamera::~PlayerCamera() {
    for (Display& d : displays_)
        if (d.node->mediaSource() == d.decoder)
            d.node->setMediaSource(nullptr);
    displays_.clear();
    // Time 0 makes updateActivity() change its state without calling any script, which must not
    // happen from a destructor. The peer and legacy object are let go afterwards.
    releaseCapture(0);
    setPeer(nullptr);
    setLegacyObject(nullptr);
}

// Nodes, peer and legacy object are plain pointers, so marking them here is what keeps them alive
// for the collector. A new collected field needs its own line.
bool PlayerCamera::trace(GC* gc, size_t) {
    for (const Display& d : displays_)
        gc->markObject(d.node);
    if (peer_)
        gc->markObject(peer_);
    if (legacy_)
        gc->markObject(legacy_);
    return false;
}

void PlayerCamera::setLegacyObject(Raz1Object* object) {
    barrier_detail::storeCounted(&legacy_, object);
}

void PlayerCamera::setPeer(CameraObject* peer) {
    // The new reference is taken before the old one is dropped, so setting the same peer again
    // can't bring its count to zero. The field is also switched first, so code run by the release
    // sees the new peer.
    if (peer)
        peer->incrementRef();
    CameraObject* old = peer_;
    peer_ = peer;
    if (old)
        old->decrementRef();
}

// Null and nodes already attached are ignored, so a node has one entry. The decoder is handed to
// the node; displays_ keeps a plain pointer for comparing and drawing.
void PlayerCamera::attachDisplay(DisplayNode* node) {
    if (!node || std::any_of(displays_.begin(), displays_.end(), [&](const Display& d) { return d.node == node; }))
        return;
    auto* decoder = new CameraFrameDecoder();
    node->setMediaSource(decoder);
    displays_.push_back({node, decoder});
}

void PlayerCamera::detachDisplay(DisplayNode* node) {
    auto it = std::find_if(displays_.begin(), displays_.end(), [&](const Display& d) { return d.node == node; });
    if (it == displays_.end())
        return;
    if (node->mediaSource() == it->decoder)
        node->setMediaSource(nullptr);
    displays_.erase(it);
    // The node must repaint, as its last camera picture would otherwise stay on screen.
    node->markDirty(DisplayNode::kDirty);
}

// Zero until a frame has been taken, and again after releaseCapture() empties lastFrame_.
int32_t PlayerCamera::decodedWidth() { return lastFrame_.empty() ? 0 : core_->width(); }

int32_t PlayerCamera::decodedHeight() { return lastFrame_.empty() ? 0 : core_->height(); }

// Called on every wanted tick, but this camera counts as one user: the first call adds 1, later
// ones add 0.
void PlayerCamera::acquireCapture() {
    if (capturing_) {
        core_->addUsers(0);
        return;
    }
    capturing_ = true;
    core_->addUsers(1);
    // Times from before a pause would stretch the span and make currentFps() too low.
    shownTimes_.clear();
}

void PlayerCamera::releaseCapture(uint64_t nowMs) {
    // Makes repeated calls harmless to the user count: the one user is given back once.
    if (!capturing_)
        return;
    capturing_ = false;
    core_->addUsers(-1);
    activityLevel_ = -1;
    // With the last active time at 0, the quiet period counts from the clock's start, so an active
    // camera normally turns inactive at once in the call below. At 500000 ms with a timeout of
    // 2000, the timeout has long passed.
    lastActiveTime_ = 0;
    lastFrameTime_ = 0;
    lastFrame_.clear();
    updateActivity(false, nowMs);
}

double PlayerCamera::currentFps() const {
    if (shownTimes_.size() < 2)
        return 0;
    // N times enclose N - 1 intervals: 1000, 1100 and 1200 give 2 * 1000 / 200 = 10. The result is
    // cut to one decimal, so 29.85 becomes 29.8. Fewer than two times, or a span of 0, give 0.
    double span = double(shownTimes_.back() - shownTimes_.front());
    double fps = span > 0 ? double(shownTimes_.size() - 1) * 1000 / span : 0;
    return std::floor(fps * 10) / 10;
}

void PlayerCamera::addStream(const std::shared_ptr<CameraPublisher>& publisher) {
    // Removing first keeps a publisher from being listed twice and receiving each frame twice. The
    // list holds weak pointers, so the camera doesn't keep a publisher alive.
    removeStream(publisher.get());
    publishers_.push_back(publisher);
}

void PlayerCamera::removeStream(const CameraPublisher* publisher) {
    std::erase_if(publishers_, [&](const std::weak_ptr<CameraPublisher>& p) {
        std::shared_ptr<CameraPublisher> held = p.lock();
        return !held || held.get() == publisher;
    });
}

std::unique_ptr<MediaMessage> PlayerCamera::encodeFrame(SorensonVideoEncoder& encoder, const uint32_t* frame,
                                                       int32_t width, int32_t height, uint64_t nowMs) {
    CameraFrame picture;
    // The encoder gets the caller's pixels without a copy, so the frame must stay locked until
    // encode() returns.
    picture.pixels = reinterpret_cast<const uint8_t*>(frame);
    picture.width = width;
    picture.height = height;
    picture.format = CameraFrame::kFormat32;
    picture.topDown = true;
    VideoEncodeSettings settings;
    settings.bandwidth = core_->bandwidth();
    settings.quality = core_->quality();
    settings.keyFrameInterval = core_->keyFrameInterval();
    // Rounded to the nearest whole rate and at least 1: 29.97 becomes 30, 0.4 becomes 1.
    settings.fps = std::max(1, int32_t(std::lround(core_->targetFps())));
    int32_t motion = -1;
    std::unique_ptr<MediaMessage> message = encoder.encode(picture, settings, int64_t(nowMs), &motion);
    // Stored even when no message came back, so the motion of a frame that wasn't sent still
    // counts.
    encodedMotion_ = motion;
    return message;
}

void PlayerCamera::publish(const uint32_t* frame, int32_t width, int32_t height, uint64_t nowMs) {
    std::erase_if(publishers_, [](const std::weak_ptr<CameraPublisher>& p) { return p.expired(); });
    // Dropping the encoder with the last publisher lets the next one start with a fresh encoder
    // rather than in the middle of an old stream.
    if (publishers_.empty()) {
        publishEncoder_.reset();
        return;
    }
    if (!publishEncoder_)
        publishEncoder_ = std::make_unique<SorensonVideoEncoder>();
    std::unique_ptr<MediaMessage> message = encodeFrame(*publishEncoder_, frame, width, height, nowMs);
    if (!message)
        return;
    // The frame is encoded once for all. Each publisher but the last gets a clone and the last
    // takes the original: three publishers cost two clones.
    for (size_t i = 0; i < publishers_.size(); ++i)
        if (std::shared_ptr<CameraPublisher> p = publishers_[i].lock())
            p->addVideo(i + 1 < publishers_.size() ? message->clone() : std::move(message));
}

bool PlayerCamera::tick(uint64_t nowMs) {
    // Done before the wish is computed, so a publisher that has gone doesn't keep the camera
    // capturing.
    std::erase_if(publishers_, [](const std::weak_ptr<CameraPublisher>& p) { return p.expired(); });
    bool wanted = !displays_.empty() || !publishers_.empty();
    // A changed mode ends the current capture; if pictures are still wanted, acquireCapture()
    // below starts it again within the same tick.
    if (core_->modeChanges() != seenModeChanges_) {
        releaseCapture(nowMs);
        seenModeChanges_ = core_->modeChanges();
    }
    if (!wanted) {
        releaseCapture(nowMs);
        return false;
    }
    acquireCapture();
    // Polled before takeNewFrame(), so a frame that arrives now is handled in this tick.
    if (PlatformCamera* platform = core_->platform())
        platform->poll(nowMs);
    if (!core_->takeNewFrame(&lastFrameTime_))
        return false;
    int32_t index = 0;
    // From here to unlockFront() the function must not return, or the front frame would stay
    // locked. A null frame returns without unlocking.
    const uint32_t* front = core_->lockFront(&index);
    if (!front)
        return false;
    int32_t width = core_->width(), height = core_->height();
    lastFrame_.assign(front, front + size_t(width) * size_t(height));
    // The motion value is the publishers' encoder's when one ran.
    encodedMotion_ = -1;
    publish(front, width, height, nowMs);
    // Still -1 when no publisher's encoder supplied a value; motionAndLoopback() then measures it
    // itself.
    int32_t motion = encodedMotion_;
    bool failed = false;
    // A null picture without failure means the camera's own frame is shown. With failure, no
    // display is updated for this frame.
    const uint32_t* picture = motionAndLoopback(front, width, height, nowMs, &motion, &failed);
    // Motion 70 gives (100 - 70) * 100 / 60 = 50, motion 40 gives 100, and a still picture at 100
    // gives 0.
    activityLevel_ = activityOfMotion(motion);
    bool shown = false;
    for (Display& d : displays_) {
        if (failed)
            break;
        // Something else replaced the node's source. The camera takes the node back with a new
        // decoder and doesn't touch the old pointer, which may no longer be valid.
        if (d.node->mediaSource() != d.decoder) {
            d.decoder = new CameraFrameDecoder();
            d.node->setMediaSource(d.decoder);
        }
        if (d.decoder->showPixels(d.node, picture ? picture : front, width, height)) {
            d.node->markDirty(DisplayNode::kDirty);
            shown = true;
            if (VideoFrameSink* sink = videoFrameSinkOf(d.node))
                sink->pictureDecoded(d.node, d.decoder);
        }
    }
    // Unlocked before the events below, so their handlers don't run while the frame is held.
    core_->unlockFront(index);
    // Recorded even if no display showed the frame, so publishing alone also yields a rate. At 15
    // frames a second 16 times are kept, which enclose 15 intervals.
    shownTimes_.push_back(nowMs);
    // A second's worth at the rate.
    while (shownTimes_.size() > size_t(std::max(2.0, core_->targetFps() + 1)))
        shownTimes_.erase(shownTimes_.begin());
    // A motion level of 100 turns activity reports off. At level 50, an activity of exactly 50
    // still counts as active.
    if (core_->motionLevel() != 100)
        updateActivity(activityLevel_ >= core_->motionLevel(), nowMs);
    if (shown && peer_ && player_->vmCore())
        peer_->dispatchSimpleEvent(player_->vmCore()->constantString(kPlayerStrVideoFrame), EventBubbles::No,
                                   EventCancelable::No);
    // The hidden nodes' receivers (Stage3D video textures) hear of the new
    // frame; a listener may detach any of them, so the list is copied.
    if (shown) {
        std::vector<DisplayNode*> nodes;
        for (const Display& d : displays_)
            if (videoFrameSinkOf(d.node))
                nodes.push_back(d.node);
        // The copied pointers are compared with the current list before use, because a detached
        // node is no longer marked by trace() and may be gone.
        for (DisplayNode* node : nodes)
            if (std::any_of(displays_.begin(), displays_.end(), [&](const Display& d) { return d.node == node; }))
                if (VideoFrameSink* sink = videoFrameSinkOf(node))
                    sink->notifyFrameReady(VideoFrameOrigin::Camera);
    }
    return shown;
}

const uint32_t* PlayerCamera::motionAndLoopback(const uint32_t* frame, int32_t width, int32_t height, uint64_t nowMs,
                                                int32_t* motion, bool* failed) {
    updateDisplayDecoder();
    bool loopback = loopbackShown_;
    // Without loopback, a motion value from the publishers' encoder saves the second encoding.
    // Loopback needs its own encoding regardless, as its decoder follows this encoder's stream.
    if (!loopback && *motion != -1)
        return nullptr;
    if (!motionEncoder_)
        motionEncoder_ = std::make_unique<SorensonVideoEncoder>();
    std::unique_ptr<MediaMessage> message = encodeFrame(*motionEncoder_, frame, width, height, nowMs);
    // A value from the publishers' encoder is kept; this one just fills the gap.
    if (*motion == -1)
        *motion = encodedMotion_;
    if (!loopback || !message)
        return nullptr;
    RasterBitmap* decoded = nullptr;
    if (displayDecoder_ && displayDecoder_->decodeMessage(nullptr, *message, VideoSurfaceUse::No, VideoOutput::Paint))
        decoded = displayDecoder_->picture();
    // The caller reads the picture as width * height pixels without gaps, so size and row length
    // must match exactly: a width of 320 needs rows of 1280 bytes. Anything else counts as failed.
    if (!decoded || !decoded->pixels() || decoded->width() != width || decoded->height() != height ||
        decoded->rowBytes() != width * 4) {
        *failed = true;
        return nullptr;
    }
    // The pixels belong to displayDecoder_'s picture, so use them before the next decoding or a
    // reset of the decoder.
    return reinterpret_cast<const uint32_t*>(decoded->pixels());
}

void PlayerCamera::updateDisplayDecoder() {
    bool loopback = core_->loopback();
    // Nothing to do while the state matches, but loopback without a decoder goes on, so a creation
    // that gave none is tried again at the next frame.
    if (loopback == loopbackShown_ && (!loopback || displayDecoder_))
        return;
    // The motion encoder starts afresh with the decoder, so the loopback
    // picture begins with a key frame.
    motionEncoder_.reset();
    if (loopback)
        displayDecoder_ = VideoDecoder::create(core_->codecId());
    else
        displayDecoder_.reset();
    loopbackShown_ = loopback;
}

void PlayerCamera::updateActivity(bool active, uint64_t nowMs) {
    if (active) {
        // Refreshed on every active frame, not just on the change, so the timeout runs from the
        // last movement.
        lastActiveTime_ = nowMs;
        if (active_)
            return;
        active_ = true;
    } else {
        // Inactivity waits for the timeout: last active at 10000 with a timeout of 2000, the
        // camera stays active at 11500 and turns inactive at 12000. Time 0 skips the wait.
        if (!active_ || (nowMs != 0 && int64_t(nowMs - lastActiveTime_) < core_->motionTimeout()))
            return;
        active_ = false;
    }
    if (nowMs == 0)
        return;
    if (legacy_ && !(context_ && context_->isAs3())) {
        // Legacy content hears the change through its own method, and the
        // actions the handler queued run at once.
        SecurityContextScope scope(player_, legacy_->securityContext());
        Raz1Value activating = Raz1Value::fromBool(active_);
        Raz1Value result;
        if (player_->raz1()->callMethodByName(legacy_, player_->raz1()->newString("onActivity"), 1, &activating,
                                              &result))
            player_->raz1()->processActionQueues(0);
        return;
    }
    if (!peer_ || !player_->vmCore())
        return;
    PlayerVMCore* core = player_->vmCore();
    String* type = core->constantString(kPlayerStrActivity);
    // Copied so that the event reports this change, even if a handler alters active_ before the
    // event is built.
    bool activating = active_;
    deliverGuarded(peer_, type, DeliveryForm::WithPath, nullptr, [&](String* t) {
        // Slot 0 is the receiver, left null and not counted, so five values go with a count of 4:
        // type, bubbles, cancelable and activating.
        ScriptValue args[5] = {kNullObject, stringToValue(t), kFalseValue, kFalseValue,
                               activating ? kTrueValue : kFalseValue};
        return constructPlayerEvent(peer_, kPlayerActivityEvent, args, 4);
    });
}

}  // namespace tuvo
