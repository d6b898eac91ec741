// The native video road of a NetStream on the local connection: a file of
// the MP4 family shown on a StageVideo or a Stage3D video texture is played
// by the platform's movie player, outside the stream engine's pipeline. The
// surface ties one StageVideo or one texture to one such player: it opens
// the file of the stream's URL (local files only, app:/ and app-storage:/
// confined to their roots), hands it to its video view's controller
// (NativeVideoViews.h: the player, its clock and its sound), shows the
// view's picture on the StageVideo's plane below the stage or hands it to
// the texture as 32-bit pixels, and turns the controller's callbacks into
// the stream's status events and the "renderState" of the StageVideo
// ("accelerated" once the picture shows, "unavailable" when the file
// fails) or of the texture ("accelerated" and "RGB" once the picture
// shows, then "textureReady" for every picture shown).
//
// States: created, requested (the URL handed over), shown (playing or
// paused), stopped (played out or stopped), failed. Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "player/api/net/GLSurface.h"
#include "player/api/net/NativeVideoViews.h"
#include "player/net/netstream/NativeStreamPlayer.h"

namespace tuvo {

class CorePlayer;
class StageVideoObject;
class VideoFrameSink;
struct VideoFrameSinkLink;

// Whether a stream name plays on the native road (when a StageVideo shows
// the stream): cut at its first "?", ending in ".m3u8" (6 characters or
// more) or in ".mov", ".m4v", ".mp4", ".f4v", ".3gp", ".3g2" or ".m4a"
// (5 or more), without regard to ASCII case.
bool nativeVideoName(const std::string& name);

// Where the video view goes for a surface's rectangles: destination in
// stage pixels, source in the video's pixels, on a screen of that scale
// (pixels per point), the view's current vertical translation ty (points);
// the frame in points. An empty destination gives nothing (the view hides).
bool videoViewFrame(const SurfaceRect& destination, const SurfaceRect& source, int32_t videoWidth,
                    int32_t videoHeight, double scale, double ty, VideoViewFrame* frame);

class NativeVideoSurface final : public NativeStreamPlayer, public GLSurface, private CTVideoViewDelegate {
public:
    NativeVideoSurface(CorePlayer* player, StageVideoObject* stageVideo);
    // Shows on a video texture's hidden node (its sink) instead.
    NativeVideoSurface(CorePlayer* player, VideoFrameSink* texture);
    ~NativeVideoSurface() override;
    NativeVideoSurface(const NativeVideoSurface&) = delete;
    NativeVideoSurface& operator=(const NativeVideoSurface&) = delete;

    // ---- NativeStreamPlayer ----
    void play(const std::string& url, NativeStreamHost* host) override;
    void update() override;
    void pause(bool paused) override { controller_.pause(paused); }
    bool seek(int64_t ms) override { return controller_.seek(ms); }
    void stop() override;
    int64_t timeMs() override { return controller_.getTime(); }
    double durationSeconds() override { return double(controller_.durationMs()) / 1000.0; }
    double bytesTotal() override { return double(std::max<int64_t>(controller_.getBytesTotal(), 0)); }
    uint32_t decodedFrames() override { return controller_.decodedFrames(); }
    uint32_t droppedFrames() override { return controller_.droppedFrames(); }
    uint32_t picturesShown() override { return view_.surfaceRevision(); }
    bool pictureExpected() override { return controller_.pictureExpected(); }
    double videoBytesRead() override { return double(controller_.videoBytesRead()); }
    double soundBytesRead() override { return double(controller_.soundBytesRead()); }
    void setSoundTransform(const CoreSoundTransform& t) override { controller_.setSoundTransform(t); }
    // A StageVideo attached to the stream while it plays shows the view
    // (the one it showed on before lets go).
    bool presentOn(DisplayNode* node) override;

    // ---- GLSurface ----
    // The player's size (also the controller's call): a new size while
    // playing lays the view out again at once.
    void setVideoSize(int32_t width, int32_t height) override;
    // Places the view from the rectangles; an empty viewport hides it
    // until the viewport has an area again.
    void layout() override;
    const CTVideoView& videoView() const { return view_; }
    bool playing() const { return playing_; }

private:
    struct Report {
        const char* code;
        const char* level;
        std::string description;
    };
    StageVideoObject* stageVideo() const { return stageController_.stageVideo(); }
    VideoFrameSink* texture() const;
    // The texture hears of the picture handed to it (scripts may run).
    void tellTextureShown();
    // The host hears the reports in order; false when a listener closed
    // the stream (this object may be gone then: nothing more is touched).
    bool flushReports();
    void setShown(bool shown);

    // ---- CTVideoViewDelegate ----
    void sendStatus(const char* code, const char* level, std::string description) override;
    void onStarted() override;
    void onRenderState(bool ok) override;
    void onVideoSize() override;
    void onPlaybackEnded() override;
    void onPicture() override;

    CorePlayer* player_;
    // The view first: the stage's controller links the StageVideo to it,
    // and the player's controller draws into it.
    CTVideoView view_;
    CTStageViewController stageController_;
    CTVideoViewController controller_;
    std::shared_ptr<VideoFrameSinkLink> textureLink_;
    bool textureShowPending_ = false;
    NativeStreamHost* host_ = nullptr;
    std::deque<Report> reports_;
    // A play request went to the controller (not yet stopped or failed).
    bool playing_ = false;
    // Shown by the play state, and kept hidden by an empty viewport.
    bool shown_ = false;
    bool layoutHidden_ = false;
    // Inside the controller's update: a new picture is told at once.
    bool inUpdate_ = false;
    bool ended_ = false;
};

}  // namespace tuvo
