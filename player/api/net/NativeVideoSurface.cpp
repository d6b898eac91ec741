#include "player/api/net/NativeVideoSurface.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>

#include "player/base/ParsedURL.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/core/CorePlayer.h"
#include "player/display/VideoFrameSink.h"
#include "player/media/FileDataSource.h"
#include "player/media/FlvTags.h"
#include "player/media/MediaMessage.h"
#include "player/media/PlatformMoviePlayer.h"
#include "player/render/gl/DisplaySurface.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

namespace {

// The FLV sound header of the player's sound: linear PCM, little-endian,
// 44.1 kHz, 16-bit, stereo.
constexpr uint8_t kPcmHeader = 0x3f;
constexpr int32_t kRate = 44100;

// Surfaces count apart from the decoders (whose serials count up from 1).
std::atomic<uint64_t> gSurfaceSerials{0};

bool endsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

}  // namespace

bool nativeVideoName(const std::string& name) {
    std::string cut = name.substr(0, name.find('?'));
    if (cut.size() >= 6 && endsWithNoCase(cut, ".m3u8"))
        return true;
    if (cut.size() < 5)
        return false;
    for (const char* type : {".mov", ".m4v", ".mp4", ".f4v", ".3gp", ".3g2", ".m4a"})
        if (endsWithNoCase(cut, type))
            return true;
    return false;
}

NativeVideoSurface::NativeVideoSurface(CorePlayer* player, StageVideoObject* stageVideo)
    : player_(player), audio_(player), serial_((uint64_t(1) << 62) | ++gSurfaceSerials) {
    if (stageVideo)
        link_ = stageVideo->linkSurface(this);
}

NativeVideoSurface::NativeVideoSurface(CorePlayer* player, VideoFrameSink* texture)
    : NativeVideoSurface(player, static_cast<StageVideoObject*>(nullptr)) {
    if (texture)
        textureLink_ = texture->linkNativePlayer();
}

NativeVideoSurface::~NativeVideoSurface() {
    if (link_) {
        link_->surface = nullptr;
        if (StageVideoObject* sv = link_->stageVideo)
            sv->unlinkSurface();
    }
    if (VideoFrameSink* t = texture())
        t->unlinkNativePlayer();
    audio_.closeSoundChannel();
    if (converter_)
        destroyYuvConverter(converter_);
}

VideoFrameSink* NativeVideoSurface::texture() const { return textureLink_ ? textureLink_->sink : nullptr; }

void NativeVideoSurface::tellTextureShown() {
    if (!textureShowPending_)
        return;
    textureShowPending_ = false;
    if (VideoFrameSink* t = texture())
        t->notifyFrameReady(VideoFrameOrigin::Stream);
}

void NativeVideoSurface::report(const char* code, const char* level, std::string description) {
    reports_.push_back(Report{code, level, std::move(description)});
}

bool NativeVideoSurface::flushReports() {
    while (!reports_.empty()) {
        Report r = std::move(reports_.front());
        reports_.pop_front();
        if (!host_)
            continue;
        bool kept = std::strcmp(r.code, "NetStream.Play.Stop") == 0 ? host_->nativeEnded()
                                                                     : host_->nativeStatus(r.code, r.level, r.description);
        if (!kept)
            return false;
    }
    return true;
}

void NativeVideoSurface::play(const std::string& url, NativeStreamHost* host) {
    stop();
    host_ = host;
    movie_.reset();
    file_.reset();
    bytes_ = 0;
    ParsedURL parsed(url.c_str(), nullptr, ParsedURL::Resolve::No);
    file_ = FileDataSource::forLocalUrl(parsed, url, player_->fileSystem());
    if (!file_ || !file_->open()) {
        // No file behind the URL: nothing plays.
        file_.reset();
        report("NetStream.Play.StreamNotFound", "error");
        state_ = State::Created;
        return;
    }
    bytes_ = file_->currentSize();
    startAt_ = 0;
    movie_ = makePlatformMoviePlayer();
    std::string why;
    state_ = State::Requested;
    if (!movie_ || !movie_->open(file_.get(), &why))
        fail();
}

void NativeVideoSurface::fail() {
    // The item failed: hidden, "unavailable", then "NetStream.Play.Failed".
    state_ = State::Failed;
    setShown(false);
    audio_.closeSoundChannel();
    if (StageVideoObject* sv = stageVideo())
        sv->reportRenderState(VideoRenderStatus::Unavailable, kColorSpaceUnknown);
    report("NetStream.Play.Failed", "error");
}

void NativeVideoSurface::setShown(bool shown) {
    if (shown_ == shown)
        return;
    shown_ = shown;
    if (StageVideoObject* sv = stageVideo())
        sv->invalidateStage();
}

bool NativeVideoSurface::start() {
    state_ = State::Shown;
    // A seek before the start moved the player already.
    playhead_ = startAt_;
    width_ = movie_->videoWidth();
    height_ = movie_->videoHeight();
    movie_->advanceVideo(startAt_);
    showPicture();
    setShown(true);
    if (StageVideoObject* sv = stageVideo())
        sv->reportRenderState(VideoRenderStatus::Accelerated, kColorSpaceUnknown);
    // The texture gets the player's pixels: RGB.
    if (VideoFrameSink* t = texture())
        t->dispatchRenderState("accelerated", kColorSpaceRgb, std::string());
    // The listener may have closed the stream: the reports go only to a
    // host that still has this surface.
    report("NetStream.Play.Start", "status");
    if (movie_->hasVideo() && host_)
        host_->setNativeVideoSize(width_, height_);
    report("NetStream.Buffer.Full", "status");
    if (!paused_)
        startClock(startAt_);
    return true;
}

void NativeVideoSurface::startClock(int64_t atMs) {
    clockRunning_ = true;
    clockStart_ = uint32_t(int64_t(player_->currentTimeMs()));
    clockBase_ = atMs;
    playhead_ = atMs;
}

int64_t NativeVideoSurface::currentTime() {
    if (paused_ || !clockRunning_)
        return playhead_;
    int64_t t = audio_.open() ? audio_.clockMs() : -1;
    if (t < 0 || audio_.drained())
        t = std::max<int64_t>(t, clockBase_ + int64_t(uint32_t(int64_t(player_->currentTimeMs())) - clockStart_));
    playhead_ = std::max(playhead_, t);
    return playhead_;
}

int64_t NativeVideoSurface::timeMs() {
    // The time of this tick's picture: the clock as the update read it
    // (the mixer plays on between the update and the scripts).
    return state_ == State::Shown || state_ == State::Stopped ? playhead_ : 0;
}

bool NativeVideoSurface::pictureExpected() {
    return state_ == State::Shown && movie_ && movie_->hasVideo() && !movie_->videoEnded();
}

double NativeVideoSurface::videoBytesRead() { return movie_ ? double(movie_->videoBytesRead()) : 0; }

double NativeVideoSurface::soundBytesRead() { return movie_ ? double(movie_->soundBytesRead()) : 0; }

double NativeVideoSurface::durationSeconds() { return movie_ ? double(movie_->durationMs()) / 1000.0 : 0; }

void NativeVideoSurface::feedSound(int64_t nowMs) {
    if (!movie_->hasSound())
        return;
    while (!heldSound_.empty()) {
        audio_.queue(std::move(heldSound_.front()));
        heldSound_.pop_front();
    }
    soundBlock_.resize(size_t(kSoundBlockFrames) * 2);
    while (!soundInputEnded_ && (audio_.lastQueuedMs() < 0 || audio_.lastQueuedMs() < nowMs + kSoundLeadMs)) {
        int64_t at = 0;
        int32_t frames = movie_->readSound(soundBlock_.data(), kSoundBlockFrames, &at);
        if (frames <= 0) {
            soundInputEnded_ = true;
            audio_.endOfInput();
            break;
        }
        auto m = std::make_unique<MediaMessage>(kMessageAudio, uint32_t(1 + frames * 4));
        m->append(&kPcmHeader, 1);
        m->append(reinterpret_cast<const uint8_t*>(soundBlock_.data()), size_t(frames) * 4);
        m->setTimestamp(uint32_t(std::max<int64_t>(at, 0)));
        if (!audio_.queue(std::move(m))) {
            // The mixer refused the channel: the picture plays on alone.
            soundInputEnded_ = true;
            break;
        }
    }
    audio_.service();
}

void NativeVideoSurface::showPicture() {
    const PlatformMoviePicture* p = movie_->picture();
    if (!p || p->width <= 0 || p->height <= 0)
        return;
    if (!bitmap_ || bitmap_->width() != p->width || bitmap_->height() != p->height) {
        pixels_.assign(size_t(p->width) * size_t(p->height), 0xff000000u);
        bitmap_ = std::make_unique<RasterBitmap>(kBitmap8888, p->width, p->height, p->width * 4,
                                                 reinterpret_cast<uint8_t*>(pixels_.data()));
        bitmap_->hasTransparency = false;
    }
    if (!converter_ || p->matrix != matrix_ || p->fullRange != fullRange_) {
        if (converter_)
            destroyYuvConverter(converter_);
        converter_ = createYuvConverter(p->matrix, p->fullRange ? 1 : 0);
        matrix_ = p->matrix;
        fullRange_ = p->fullRange;
    }
    if (!converter_)
        return;
    PixelTarget target;
    target.width = p->width;
    target.rows = uint32_t(p->height);
    target.stride = uint32_t(p->width) * 4;
    target.pixels = reinterpret_cast<uint8_t*>(pixels_.data());
    convertYuv420ToArgb(converter_, p->y, p->u, p->v, p->lumaStride, p->chromaStride, p->width, p->height, target);
    width_ = p->width;
    height_ = p->height;
    revision_ += 1;
    // The pictures passed on the way to this one were decoded, not shown
    // (those before a seek's target do not count).
    if (p->sequence > shownSequence_ + 1 && shownSequence_ > 0)
        droppedFrames_ += uint32_t(p->sequence - shownSequence_ - 1);
    decodedFrames_ += uint32_t(p->sequence > shownSequence_ ? p->sequence - shownSequence_ : 1);
    shownSequence_ = p->sequence;
    if (StageVideoObject* sv = stageVideo())
        sv->invalidateStage();
    if (VideoFrameSink* t = texture()) {
        t->nativePicture(pixels_.data(), p->width, p->width, p->height);
        textureShowPending_ = true;
    }
}

void NativeVideoSurface::update() {
    if (state_ == State::Requested && !start())
        return;
    if (!flushReports())
        return;
    // A listener may stop the stream (the surface stays until the update
    // returns).
    if (state_ == State::Shown)
        tellTextureShown();
    if (state_ != State::Shown || paused_)
        return;
    int64_t now = currentTime();
    feedSound(now);
    now = currentTime();
    if (movie_->hasVideo() && movie_->advanceVideo(now)) {
        showPicture();
        tellTextureShown();
        if (state_ != State::Shown)
            return;
    }
    bool videoDone = !movie_->hasVideo() || movie_->videoEnded();
    bool soundDone = !movie_->hasSound() || !audio_.open() || (soundInputEnded_ && audio_.drained());
    if (videoDone && soundDone && now >= movie_->durationMs()) {
        // Played to the end: the last picture stays.
        playhead_ = now;
        clockRunning_ = false;
        state_ = State::Stopped;
        report("NetStream.Play.Stop", "status");
        report("NetStream.Buffer.Empty", "status");
        flushReports();
    }
}

void NativeVideoSurface::pause(bool paused) {
    if (paused == paused_)
        return;
    if (paused) {
        playhead_ = currentTime();
        clockRunning_ = false;
        // The sound not yet heard plays again on resume.
        std::vector<std::unique_ptr<MediaMessage>> unheard = audio_.reclaim(playhead_);
        for (auto it = unheard.rbegin(); it != unheard.rend(); ++it)
            heldSound_.push_front(std::move(*it));
    }
    paused_ = paused;
    if (!paused && state_ == State::Shown)
        startClock(playhead_);
}

bool NativeVideoSurface::seek(int64_t ms) {
    if (!movie_ || state_ == State::Failed || state_ == State::Created)
        return false;
    int64_t duration = movie_->durationMs();
    if ((duration > 0 && ms >= duration) || !movie_->seek(ms)) {
        report("NetStream.Seek.InvalidTime", "error");
        return false;
    }
    audio_.closeSoundChannel();
    heldSound_.clear();
    soundInputEnded_ = false;
    if (state_ == State::Stopped)
        state_ = State::Shown;
    startAt_ = ms;
    playhead_ = ms;
    clockRunning_ = false;
    shownSequence_ = 0;
    if (state_ == State::Shown) {
        movie_->advanceVideo(ms);
        showPicture();
        if (!paused_)
            startClock(ms);
    }
    report("NetStream.Seek.Notify", "status", "Seeking " + std::to_string(ms));
    return true;
}

void NativeVideoSurface::stop() {
    // What was still to be told goes unheard: the stream stopped it.
    reports_.clear();
    host_ = nullptr;
    textureShowPending_ = false;
    if (state_ != State::Shown && state_ != State::Requested)
        return;
    state_ = State::Stopped;
    audio_.closeSoundChannel();
    heldSound_.clear();
    clockRunning_ = false;
    setShown(false);
}

}  // namespace tuvo
