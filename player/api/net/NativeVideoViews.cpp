/*
 * Plays a movie file with the platform's player, converting its pictures to 32-bit pixels and
 * queuing its sound for the mixer. initAndPlayMovie opens the file, startIfRequested shows the
 * first picture and starts the clock, and each update then feeds sound, shows the picture that is
 * due and looks for the end. Time follows the mixer while it has sound to play and the platform's
 * clock otherwise. Events go to the stage view, whose listeners may run scripts that stop the
 * controller, so state is set before such calls and tested again where work follows.
 */
#include "player/api/net/NativeVideoViews.h"

#include <algorithm>
#include <atomic>

#include "player/codecs/yuv/YuvConverter.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/media/FileDataSource.h"
#include "player/media/FlvTags.h"
#include "player/media/MediaMessage.h"
#include "player/media/PlatformMoviePlayer.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

namespace {

// The FLV sound header of the player's sound: linear PCM, little-endian,
// 44.1 kHz, 16-bit, stereo.
constexpr uint8_t kPcmHeader = 0x3f;

// Views count apart from the decoders (whose serials count up from 1).
std::atomic<uint64_t> gViewSerials{0};

}  // namespace

// ---- CTVideoView ----

CTVideoView::CTVideoView() : serial_((uint64_t(1) << 62) | ++gViewSerials) {}

CTVideoView::~CTVideoView() {
    if (converter_)
        destroyYuvConverter(converter_);
}

void CTVideoView::surfacePlaced(const SRECT& d, const PlaneRect& s) {
    if (!surface_)
        return;
    SurfaceRect destination;
    // An empty destination is passed on as a default SurfaceRect, without its own edges. The
    // fields run left, right, top, bottom, so a source at x 10 with width 100 becomes 10 and 110.
    if (!d.isEmpty())
        destination = SurfaceRect{d.xmin, d.xmax, d.ymin, d.ymax};
    surface_->setRectangles(destination, SurfaceRect{s.x, s.x + s.width, s.y, s.y + s.height});
}

// Tells whether the state really changed, so that the caller redraws the stage only then.
bool CTVideoView::setHidden(bool hidden) {
    if (hidden_ == hidden)
        return false;
    hidden_ = hidden;
    return true;
}

bool CTVideoView::showPicture(const PlatformMoviePicture& p) {
    if (p.width <= 0 || p.height <= 0)
        return false;
    // The bitmap points into pixels_, whose memory may move when it is resized, so both are
    // renewed together and only for a new picture size.
    if (!bitmap_ || bitmap_->width() != p.width || bitmap_->height() != p.height) {
        pixels_.assign(size_t(p.width) * size_t(p.height), 0xff000000u);
        bitmap_ = std::make_unique<RasterBitmap>(kBitmap8888, p.width, p.height, p.width * 4,
                                                 reinterpret_cast<uint8_t*>(pixels_.data()));
        bitmap_->hasTransparency = false;
    }
    // A converter is fixed to one matrix and range, so it is kept until either changes. If
    // creation failed, converter_ is null and the next picture tries again.
    if (!converter_ || p.matrix != matrix_ || p.fullRange != fullRange_) {
        if (converter_)
            destroyYuvConverter(converter_);
        converter_ = createYuvConverter(p.matrix, p.fullRange ? 1 : 0);
        matrix_ = p.matrix;
        fullRange_ = p.fullRange;
    }
    if (!converter_)
        return false;
    PixelTarget target;
    target.width = p.width;
    target.rows = uint32_t(p.height);
    // The stride is in bytes: a 640 pixel wide picture has rows of 2560.
    target.stride = uint32_t(p.width) * 4;
    target.pixels = reinterpret_cast<uint8_t*>(pixels_.data());
    convertYuv420ToArgb(converter_, p.y, p.u, p.v, p.lumaStride, p.chromaStride, p.width, p.height, target);
    width_ = p.width;
    height_ = p.height;
    // Raised only after a finished conversion, so a failed picture changes neither the size nor
    // the revision.
    revision_ += 1;
    return true;
}

// ---- CTStageViewController ----

void CTStageViewController::setVideoView(CTVideoView* view) {
    // The old link is cleared at both ends before a new one is made, so the StageVideo is not left
    // pointing at a view that may be going away.
    if (link_) {
        link_->surface = nullptr;
        if (StageVideoObject* sv = link_->stageVideo)
            sv->unlinkSurface();
        link_.reset();
    }
    if (view && stageVideo_)
        link_ = stageVideo_->linkSurface(view);
}

// ---- CTVideoViewController ----

CTVideoViewController::CTVideoViewController(CorePlayer* player) : player_(player), audio_(player) {}

CTVideoViewController::~CTVideoViewController() { audio_.closeSoundChannel(); }

void CTVideoViewController::initAndPlayMovie(std::unique_ptr<FileDataSource> file) {
    stop();
    // The player reads through a bare pointer to file_, so it has to go before the file is
    // replaced.
    movie_.reset();
    file_ = std::move(file);
    bytes_ = 0;
    state_ = State::Created;
    // With no file the state stays Created: there is nothing to start, and seek refuses.
    if (!file_)
        return;
    bytes_ = file_->currentSize();
    startAt_ = 0;
    movie_ = makePlatformMoviePlayer();
    std::string why;
    // Set before the open, so that fail can replace it with Failed.
    state_ = State::Requested;
    if (!movie_ || !movie_->open(file_.get(), &why))
        fail();
}

void CTVideoViewController::fail() {
    // The item failed: the controller stops itself; its stage view hides
    // the video and tells of it, then "NetStream.Play.Failed".
    state_ = State::Failed;
    audio_.closeSoundChannel();
    if (stageView_) {
        stageView_->onRenderState(false);
        stageView_->sendStatus("NetStream.Play.Failed", "error", std::string());
    }
}

void CTVideoViewController::startIfRequested() {
    if (state_ != State::Requested)
        return;
    state_ = State::Shown;
    // A seek before the start moved the player already.
    playhead_ = startAt_;
    movie_->advanceVideo(startAt_);
    // The first picture is ready before onStarted makes the view visible.
    showPicture();
    if (stageView_) {
        stageView_->onStarted();
        if (movie_->hasVideo()) {
            stageView_->setVideoSize(movie_->videoWidth(), movie_->videoHeight());
            stageView_->onVideoSize();
        }
        stageView_->sendStatus("NetStream.Buffer.Full", "status", std::string());
    }
    // A pause asked for before the start holds: the first picture shows, and the clock waits until
    // pause(false) starts it from playhead_.
    if (!paused_)
        startClock(startAt_);
}

void CTVideoViewController::startClock(int64_t atMs) {
    clockRunning_ = true;
    // Going through int64_t reduces a large time modulo 2^32; only differences of this value are
    // used.
    clockStart_ = uint32_t(int64_t(player_->platform().currentTimeMs()));
    clockBase_ = atMs;
    playhead_ = atMs;
}

int64_t CTVideoViewController::currentTime() {
    if (paused_ || !clockRunning_)
        return playhead_;
    int64_t t = audio_.open() ? audio_.clockMs() : -1;
    // The platform's clock takes over when the mixer has no time to give or has played everything.
    // The unsigned difference survives a wrap: a start of 4294967290 and a reading of 10 give 16
    // ms, so a base of 1000 yields 1016.
    if (t < 0 || audio_.drained())
        t = std::max<int64_t>(
            t, clockBase_ + int64_t(uint32_t(int64_t(player_->platform().currentTimeMs())) - clockStart_));
    // Time does not step back when the source of the clock changes; it holds until the new source
    // has caught up.
    playhead_ = std::max(playhead_, t);
    return playhead_;
}

int64_t CTVideoViewController::getTime() const {
    // The time of this tick's picture: the clock as the update read it
    // (the mixer plays on between the update and the scripts).
    return state_ == State::Shown || state_ == State::Stopped ? playhead_ : 0;
}

int64_t CTVideoViewController::durationMs() const { return movie_ ? movie_->durationMs() : 0; }

bool CTVideoViewController::pictureExpected() const {
    return state_ == State::Shown && movie_ && movie_->hasVideo() && !movie_->videoEnded();
}

int64_t CTVideoViewController::videoBytesRead() const { return movie_ ? movie_->videoBytesRead() : 0; }

int64_t CTVideoViewController::soundBytesRead() const { return movie_ ? movie_->soundBytesRead() : 0; }

void CTVideoViewController::feedSound(int64_t nowMs) {
    if (!movie_->hasSound())
        return;
    // Sound taken back by a pause is older than anything still to be decoded, so it is queued
    // first.
    while (!heldSound_.empty()) {
        audio_.queue(std::move(heldSound_.front()));
        heldSound_.pop_front();
    }
    // Two 16-bit samples per frame, one for each stereo channel.
    soundBlock_.resize(size_t(kSoundBlockFrames) * 2);
    // Decodes ahead until the queue reaches kSoundLeadMs past now; a negative lastQueuedMs also
    // lets the loop read.
    while (!soundInputEnded_ && (audio_.lastQueuedMs() < 0 || audio_.lastQueuedMs() < nowMs + kSoundLeadMs)) {
        int64_t at = 0;
        int32_t frames = movie_->readSound(soundBlock_.data(), kSoundBlockFrames, &at);
        if (frames <= 0) {
            // Stays set until a seek clears it, so the end is told to the mixer once and later
            // ticks read no more.
            soundInputEnded_ = true;
            audio_.endOfInput();
            break;
        }
        // One header byte, then 4 bytes per frame: 1000 frames make 4001 bytes.
        auto m = std::make_unique<MediaMessage>(kMessageAudio, uint32_t(1 + frames * 4));
        m->append(&kPcmHeader, 1);
        m->append(reinterpret_cast<const uint8_t*>(soundBlock_.data()), size_t(frames) * 4);
        // A negative time would wrap to a huge unsigned timestamp, so it becomes 0.
        m->setTimestamp(uint32_t(std::max<int64_t>(at, 0)));
        if (!audio_.queue(std::move(m))) {
            // The mixer refused the channel: the picture plays on alone.
            soundInputEnded_ = true;
            break;
        }
    }
    audio_.service();
}

void CTVideoViewController::showPicture() {
    const PlatformMoviePicture* p = movie_->picture();
    // Without a picture, or when the view could not convert it, nothing is counted and nobody is
    // told.
    if (!p || !view_ || !view_->showPicture(*p))
        return;
    // The pictures passed on the way to this one were decoded, not shown
    // (those before a seek's target do not count).
    if (p->sequence > shownSequence_ + 1 && shownSequence_ > 0)
        droppedFrames_ += uint32_t(p->sequence - shownSequence_ - 1);
    // Going from sequence 5 to 8 adds 3 decoded and 2 dropped (6 and 7). A sequence that is not
    // higher than the last one counts as 1.
    decodedFrames_ += uint32_t(p->sequence > shownSequence_ ? p->sequence - shownSequence_ : 1);
    shownSequence_ = p->sequence;
    if (stageView_)
        stageView_->onPicture();
}

void CTVideoViewController::update() {
    if (state_ != State::Shown || paused_)
        return;
    int64_t now = currentTime();
    feedSound(now);
    // Feeding may have given the mixer something to play, so the clock is read again before a
    // picture is chosen.
    now = currentTime();
    if (movie_->hasVideo() && movie_->advanceVideo(now)) {
        // The stage view hears of the picture (scripts may run and stop
        // this controller).
        showPicture();
        if (state_ != State::Shown)
            return;
    }
    bool videoDone = !movie_->hasVideo() || movie_->videoEnded();
    // Sound also counts as done when its channel is not open, so a refused channel cannot keep the
    // movie from ending.
    bool soundDone = !movie_->hasSound() || !audio_.open() || (soundInputEnded_ && audio_.drained());
    // If the sound drains at 9800 ms of a 10000 ms movie, the platform's clock carries the time
    // over the last 200 ms before the end is reported.
    if (videoDone && soundDone && now >= movie_->durationMs()) {
        // Played to the end: the last picture stays.
        playhead_ = now;
        clockRunning_ = false;
        state_ = State::Stopped;
        if (stageView_)
            stageView_->onPlaybackEnded();
    }
}

void CTVideoViewController::pause(bool paused) {
    if (paused == paused_)
        return;
    if (paused) {
        // Has to be read before paused_ is set, because currentTime then only returns the old
        // playhead_.
        playhead_ = currentTime();
        clockRunning_ = false;
        // The sound not yet heard plays again on resume.
        std::vector<std::unique_ptr<MediaMessage>> unheard = audio_.reclaim(playhead_);
        // Pushing to the front in reverse keeps the order: unheard A, B before a held C gives A,
        // B, C.
        for (auto it = unheard.rbegin(); it != unheard.rend(); ++it)
            heldSound_.push_front(std::move(*it));
    }
    paused_ = paused;
    // Before the start only the flag changes; startIfRequested reads it and starts the clock
    // itself.
    if (!paused && state_ == State::Shown)
        startClock(playhead_);
}

bool CTVideoViewController::seek(int64_t ms) {
    if (!movie_ || state_ == State::Failed || state_ == State::Created)
        return false;
    int64_t duration = movie_->durationMs();
    // A duration of 0 skips the test against the end. With 10000 ms, a seek to 10000 is refused
    // and one to 9999 is tried. A refusal leaves the state, the clock and the queued sound alone.
    if ((duration > 0 && ms >= duration) || !movie_->seek(ms)) {
        if (stageView_)
            stageView_->sendStatus("NetStream.Seek.InvalidTime", "error", std::string());
        return false;
    }
    // Queued and held sound belongs to the old position, and clearing the end flag lets feedSound
    // read again from the new one.
    audio_.closeSoundChannel();
    heldSound_.clear();
    soundInputEnded_ = false;
    // A movie that played out or was stopped still has its player open, so a seek brings it back.
    if (state_ == State::Stopped)
        state_ = State::Shown;
    // Used only when the movie has not started yet: startIfRequested begins from here.
    startAt_ = ms;
    playhead_ = ms;
    clockRunning_ = false;
    // Zero keeps the pictures skipped by the seek from being counted as dropped.
    shownSequence_ = 0;
    if (state_ == State::Shown) {
        // Shows the target picture at once, even while paused; only the clock depends on the
        // pause.
        movie_->advanceVideo(ms);
        showPicture();
        if (!paused_)
            startClock(ms);
    }
    if (stageView_)
        stageView_->sendStatus("NetStream.Seek.Notify", "status", "Seeking " + std::to_string(ms));
    return true;
}

void CTVideoViewController::stop() {
    // Created, Failed and already stopped controllers keep their state, which makes a repeated
    // stop harmless. The player and its file stay open for a later seek.
    if (state_ != State::Shown && state_ != State::Requested)
        return;
    state_ = State::Stopped;
    audio_.closeSoundChannel();
    heldSound_.clear();
    clockRunning_ = false;
}

}  // namespace tuvo
