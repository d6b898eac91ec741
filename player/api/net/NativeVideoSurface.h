// The native video road of a NetStream on the local connection: a file of
// the MP4 family shown on a StageVideo or a Stage3D video texture is played
// by the platform's movie player, outside the stream engine's pipeline. The
// surface ties one StageVideo or one texture to one such player: it opens
// the file of the stream's URL (local files only, app:/ and app-storage:/
// confined to their roots), keeps the player's clock (the sound the mixer
// played, else the player's milliseconds), shows the picture due on the
// StageVideo's plane or hands it to the texture as 32-bit pixels, hands the
// sound to a mixer channel, and turns what happens into the stream's status
// events and the "renderState" of the StageVideo ("accelerated" once the
// picture shows, "unavailable" when the file fails) or of the texture
// ("accelerated" and "RGB" once the picture shows, then "textureReady" for
// every picture shown).
//
// States: created, requested (the URL handed over), shown (playing or
// paused), stopped (played out or stopped), failed. Main thread.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "player/api/media/StageVideoObject.h"
#include "player/net/netstream/NativeStreamPlayer.h"
#include "player/net/netstream/StreamAudioOutput.h"

namespace tuvo {

class CorePlayer;
class FileDataSource;
class PlatformMoviePlayer;
class RasterBitmap;
class VideoFrameSink;
struct VideoFrameSinkLink;
struct YuvConverter;

// Whether a stream name plays on the native road (when a StageVideo shows
// the stream): cut at its first "?", ending in ".m3u8" (6 characters or
// more) or in ".mov", ".m4v", ".mp4", ".f4v", ".3gp", ".3g2" or ".m4a"
// (5 or more), without regard to ASCII case.
bool nativeVideoName(const std::string& name);

class NativeVideoSurface final : public NativeStreamPlayer, public StageVideoSurface {
public:
    // Sound is read this far ahead of the clock.
    static constexpr int64_t kSoundLeadMs = 1000;
    // Frames of one sound message handed to the mixer.
    static constexpr int32_t kSoundBlockFrames = 2048;

    NativeVideoSurface(CorePlayer* player, StageVideoObject* stageVideo);
    // Shows on a video texture's hidden node (its sink) instead.
    NativeVideoSurface(CorePlayer* player, VideoFrameSink* texture);
    ~NativeVideoSurface() override;
    NativeVideoSurface(const NativeVideoSurface&) = delete;
    NativeVideoSurface& operator=(const NativeVideoSurface&) = delete;

    // ---- NativeStreamPlayer ----
    void play(const std::string& url, NativeStreamHost* host) override;
    void update() override;
    void pause(bool paused) override;
    bool seek(int64_t ms) override;
    void stop() override;
    int64_t timeMs() override;
    double durationSeconds() override;
    double bytesTotal() override { return double(std::max<int64_t>(bytes_, 0)); }
    uint32_t decodedFrames() override { return decodedFrames_; }
    uint32_t droppedFrames() override { return droppedFrames_; }
    uint32_t picturesShown() override { return revision_; }
    bool pictureExpected() override;
    double videoBytesRead() override;
    double soundBytesRead() override;
    void setSoundTransform(const CoreSoundTransform& t) override { audio_.setTransform(t); }

    // ---- StageVideoSurface ----
    RasterBitmap* surfacePicture() override { return shown_ ? bitmap_.get() : nullptr; }
    uint64_t surfaceSerial() const override { return serial_; }
    uint32_t surfaceRevision() const override { return revision_; }
    int32_t surfaceWidth() const override { return width_; }
    int32_t surfaceHeight() const override { return height_; }

private:
    enum class State { Created, Requested, Shown, Stopped, Failed };
    struct Report {
        const char* code;
        const char* level;
        std::string description;
    };
    StageVideoObject* stageVideo() const { return link_ ? link_->stageVideo : nullptr; }
    VideoFrameSink* texture() const;
    // The texture hears of the picture handed to it (scripts may run).
    void tellTextureShown();
    void report(const char* code, const char* level, std::string description = std::string());
    // The host hears the reports in order; false when a listener closed
    // the stream (this object may be gone then: nothing more is touched).
    bool flushReports();
    // onStarted: the picture shows, "renderState", "NetStream.Play.Start".
    bool start();
    void fail();
    void setShown(bool shown);
    // The clock now (also the playhead timeMs reports until the next
    // update).
    int64_t currentTime();
    void startClock(int64_t atMs);
    void feedSound(int64_t nowMs);
    void showPicture();

    CorePlayer* player_;
    std::shared_ptr<StageVideoSurfaceLink> link_;
    std::shared_ptr<VideoFrameSinkLink> textureLink_;
    bool textureShowPending_ = false;
    NativeStreamHost* host_ = nullptr;
    State state_ = State::Created;
    std::unique_ptr<FileDataSource> file_;
    std::unique_ptr<PlatformMoviePlayer> movie_;
    int64_t bytes_ = 0;
    std::deque<Report> reports_;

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

    std::vector<uint32_t> pixels_;
    std::unique_ptr<RasterBitmap> bitmap_;
    YuvConverter* converter_ = nullptr;
    int32_t matrix_ = -1;
    bool fullRange_ = false;
    uint64_t serial_;
    uint32_t revision_ = 0;
    int32_t width_ = 0, height_ = 0;
    bool shown_ = false;
    uint32_t decodedFrames_ = 0;
    uint32_t droppedFrames_ = 0;
    // The platform picture's sequence number last shown (0: none since
    // the file was opened or sought).
    uint64_t shownSequence_ = 0;
};

}  // namespace tuvo
