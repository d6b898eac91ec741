// The views of the native video road, below the stream's NativeVideoSurface:
// - CTVideoView: the video plane's picture below the stage (the platform
//   player's planes converted to 32-bit pixels), hidden or shown, and the
//   frame layout gave it (points);
// - CTStageViewController: the stage's side: its video view lies behind
//   the stage's view, which is opaque while no video shows; it ties the
//   StageVideo's plane to the video view;
// - CTVideoViewController: the player itself: it opens the file on the
//   platform's movie player, keeps the clock (the sound the mixer played,
//   else the player's milliseconds), hands the sound to a mixer channel and
//   the picture due to its view, and calls its stage view back with what
//   happens;
// - CTUtilities: the screen's scale.
// Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "player/api/media/StageVideoObject.h"
#include "player/api/net/GLSurface.h"
#include "player/net/netstream/StreamAudioOutput.h"

namespace tuvo {

class CorePlayer;
class FileDataSource;
class PlatformMoviePlayer;
struct PlatformMoviePicture;
class RasterBitmap;
struct YuvConverter;

struct CTUtilities {
    // Pixels per point of the screen the stage shows on: the stage's
    // pixels are the screen's here.
    static double scale() { return 1.0; }
};

// The view's place, in points.
struct VideoViewFrame {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const VideoViewFrame&) const = default;
};

class CTVideoView final : public StageVideoSurface {
public:
    CTVideoView();
    ~CTVideoView();
    CTVideoView(const CTVideoView&) = delete;
    CTVideoView& operator=(const CTVideoView&) = delete;

    // Converts the player's picture into the view's pixels (the revision
    // moves on); false when it has no size or no converter can take it.
    bool showPicture(const PlatformMoviePicture& picture);
    const uint32_t* pixels() const { return pixels_.data(); }
    bool hidden() const { return hidden_; }
    // True when it changed.
    bool setHidden(bool hidden);
    VideoViewFrame frame;
    // The vertical translation of the view's transform (points).
    double translationY = 0;

    // ---- StageVideoSurface ----
    RasterBitmap* surfacePicture() override { return hidden_ ? nullptr : bitmap_.get(); }
    uint64_t surfaceSerial() const override { return serial_; }
    uint32_t surfaceRevision() const override { return revision_; }
    int32_t surfaceWidth() const override { return width_; }
    int32_t surfaceHeight() const override { return height_; }
    // The stage's rectangles go to the surface the view belongs to.
    void surfacePlaced(const SRECT& destination, const PlaneRect& source) override;
    void setSurface(GLSurface* surface) { surface_ = surface; }

private:
    GLSurface* surface_ = nullptr;
    std::vector<uint32_t> pixels_;
    std::unique_ptr<RasterBitmap> bitmap_;
    YuvConverter* converter_ = nullptr;
    int32_t matrix_ = -1;
    bool fullRange_ = false;
    uint64_t serial_;
    uint32_t revision_ = 0;
    int32_t width_ = 0, height_ = 0;
    bool hidden_ = true;
};

class CTStageViewController {
public:
    explicit CTStageViewController(StageVideoObject* stageVideo) : stageVideo_(stageVideo) {}
    ~CTStageViewController() { setVideoView(nullptr); }
    CTStageViewController(const CTStageViewController&) = delete;
    CTStageViewController& operator=(const CTStageViewController&) = delete;

    // The StageVideo's plane shows the view from now on (null: none).
    void setVideoView(CTVideoView* view);
    // The view moves to another StageVideo's plane.
    void setStageVideo(StageVideoObject* stageVideo, CTVideoView* view) {
        setVideoView(nullptr);
        stageVideo_ = stageVideo;
        setVideoView(view);
    }
    CTVideoView* videoView() const { return link_ ? static_cast<CTVideoView*>(link_->surface) : nullptr; }
    // The StageVideo (null once it went, or before a view was set).
    StageVideoObject* stageVideo() const { return link_ ? link_->stageVideo : nullptr; }
    // The stage's view hides what lies behind it unless a video shows.
    bool stageOpaque() const { return stageOpaque_; }
    void setStageOpaque(bool opaque) { stageOpaque_ = opaque; }

private:
    StageVideoObject* stageVideo_;
    std::shared_ptr<StageVideoSurfaceLink> link_;
    bool stageOpaque_ = true;
};

// What the controller tells its stage view (in this order at a start:
// onPicture, onStarted, setVideoSize and onVideoSize, then the buffer's
// status).
class CTVideoViewDelegate {
public:
    virtual void sendStatus(const char* code, const char* level, std::string description) = 0;
    // The item is ready and plays.
    virtual void onStarted() = 0;
    // The item failed (ok false).
    virtual void onRenderState(bool ok) = 0;
    virtual void setVideoSize(int32_t width, int32_t height) = 0;
    virtual void onVideoSize() = 0;
    virtual void onPlaybackEnded() = 0;
    // The view shows a new picture.
    virtual void onPicture() = 0;

protected:
    ~CTVideoViewDelegate() = default;
};

class CTVideoViewController {
public:
    // Sound is read this far ahead of the clock.
    static constexpr int64_t kSoundLeadMs = 1000;
    // Frames of one sound message handed to the mixer.
    static constexpr int32_t kSoundBlockFrames = 2048;

    explicit CTVideoViewController(CorePlayer* player);
    ~CTVideoViewController();
    CTVideoViewController(const CTVideoViewController&) = delete;
    CTVideoViewController& operator=(const CTVideoViewController&) = delete;

    void setView(CTVideoView* view) { view_ = view; }
    void setStageView(CTVideoViewDelegate* stageView) { stageView_ = stageView; }

    // Plays the open file (the controller keeps it); a file the player
    // cannot read fails at once (onRenderState(false), then
    // "NetStream.Play.Failed"). Null: nothing plays (the item was not
    // found).
    void initAndPlayMovie(std::unique_ptr<FileDataSource> file);
    // The item starts at the first tick after the request.
    void startIfRequested();
    // The tick's picture and sound; the end of the item.
    void update();
    void pause(bool paused);
    // "NetStream.Seek.Notify", or "NetStream.Seek.InvalidTime" (false)
    // for a time at or past the end.
    bool seek(int64_t ms);
    void stop();
    // The clock as the last update read it (ms), 0 before the start.
    int64_t getTime() const;
    int64_t getBytesTotal() const { return bytes_; }
    int64_t durationMs() const;
    bool shown() const { return state_ == State::Shown; }
    bool requested() const { return state_ == State::Requested; }
    bool pictureExpected() const;
    uint32_t decodedFrames() const { return decodedFrames_; }
    uint32_t droppedFrames() const { return droppedFrames_; }
    int64_t videoBytesRead() const;
    int64_t soundBytesRead() const;
    void setSoundTransform(const CoreSoundTransform& t) { audio_.setTransform(t); }

private:
    enum class State { Created, Requested, Shown, Stopped, Failed };
    void fail();
    int64_t currentTime();
    void startClock(int64_t atMs);
    void feedSound(int64_t nowMs);
    // The player's picture into the view, and the counts of the pictures
    // decoded and passed.
    void showPicture();

    CorePlayer* player_;
    CTVideoView* view_ = nullptr;
    CTVideoViewDelegate* stageView_ = nullptr;
    State state_ = State::Created;
    std::unique_ptr<FileDataSource> file_;
    std::unique_ptr<PlatformMoviePlayer> movie_;
    int64_t bytes_ = 0;

    StreamAudioOutput audio_;
    // Sound a pause took back from the mixer, played first on resume.
    std::deque<std::unique_ptr<MediaMessage>> heldSound_;
    bool soundInputEnded_ = false;
    std::vector<int16_t> soundBlock_;

    bool paused_ = false;
    bool clockRunning_ = false;
    uint32_t clockStart_ = 0;
    int64_t clockBase_ = 0;
    int64_t playhead_ = 0;
    // Where the first picture and sound start (a seek before the start).
    int64_t startAt_ = 0;

    uint32_t decodedFrames_ = 0;
    uint32_t droppedFrames_ = 0;
    // The platform picture's sequence number last shown (0: none since
    // the file was opened or sought).
    uint64_t shownSequence_ = 0;
};

}  // namespace tuvo
