/*
 * Runs one movie file through a video view and its controller, and reports its progress to the
 * stream that hosts it. play hands the file over; nothing starts until update, which starts the
 * movie, delivers waiting reports and then advances the picture. Status events are queued in
 * reports_ instead of sent from the callbacks, because a listener may close the stream and take
 * this object with it. The view is visible only while the play state shows it and the viewport has
 * an area.
 */
#include "player/api/net/NativeVideoSurface.h"

#include <cctype>
#include <cstring>

#include "player/api/media/StageVideoObject.h"
#include "player/base/ParsedURL.h"
#include "player/core/CorePlayer.h"
#include "player/display/VideoFrameSink.h"
#include "player/media/FileDataSource.h"
#include "player/render/gl/DisplaySurface.h"

namespace tuvo {

namespace {

// Only s is lowered, so tail has to be given in lower case.
bool endsWithNoCase(const std::string& s, const char* tail) {
    size_t n = std::strlen(tail);
    // Keeps s.size() - n below from wrapping around when the name is shorter than the tail.
    if (s.size() < n)
        return false;
    for (size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != tail[i])
            return false;
    return true;
}

}  // namespace

bool nativeVideoName(const std::string& name) {
    // Without a "?" find gives npos and the whole name is kept; "clip.mp4?x=1" becomes "clip.mp4".
    std::string cut = name.substr(0, name.find('?'));
    // The length tests turn away a bare extension: ".m3u8" has 5 characters and fails, "a.m3u8"
    // has 6 and passes.
    if (cut.size() >= 6 && endsWithNoCase(cut, ".m3u8"))
        return true;
    if (cut.size() < 5)
        return false;
    for (const char* type : {".mov", ".m4v", ".mp4", ".f4v", ".3gp", ".3g2", ".m4a"})
        if (endsWithNoCase(cut, type))
            return true;
    return false;
}

// The whole video is placed so that its source part covers the destination. At scale 1, with
// destination x 100 to 500, source x 50 to 250 and a 400 pixel wide video, fx is 2, x is 100 - 50
// * 2 = 0 and the width is 800; source pixel 50 then lands on 100.
bool videoViewFrame(const SurfaceRect& d, const SurfaceRect& s, int32_t videoWidth, int32_t videoHeight, double scale,
                    double ty, VideoViewFrame* frame) {
    if (d.empty())
        return false;
    // The factors that take source pixels to destination points.
    double fx = s.right != s.left ? double(d.right - d.left) / (scale * double(s.right - s.left)) : 0;
    // A source without height gives a factor of 0 instead of a division by zero, as fx does for
    // one without width.
    double fy = s.bottom != s.top ? double(d.bottom - d.top) / (scale * double(s.bottom - s.top)) : 0;
    frame->x = (double(d.left) - double(s.left) * fx) / scale;
    frame->y = (double(d.top) - double(s.top) * fy + ty) / scale;
    frame->width = double(videoWidth) * fx;
    frame->height = double(videoHeight) * fy;
    return true;
}

NativeVideoSurface::NativeVideoSurface(CorePlayer* player, StageVideoObject* stageVideo)
    : player_(player), stageController_(stageVideo), controller_(player) {
    // The view drops rectangles while it has no surface, so this comes before the StageVideo is
    // linked to it.
    view_.setSurface(this);
    controller_.setView(&view_);
    controller_.setStageView(this);
    stageController_.setVideoView(&view_);
}

// Delegating with a null StageVideo does all the wiring but makes no stage link; the texture's
// link takes its place.
NativeVideoSurface::NativeVideoSurface(CorePlayer* player, VideoFrameSink* texture)
    : NativeVideoSurface(player, static_cast<StageVideoObject*>(nullptr)) {
    if (texture)
        textureLink_ = texture->linkNativePlayer();
}

NativeVideoSurface::~NativeVideoSurface() {
    // Unlinks the view while it still exists: members are destroyed only after this body, and the
    // StageVideo must not keep a pointer to it.
    stageController_.setVideoView(nullptr);
    if (VideoFrameSink* t = texture())
        t->unlinkNativePlayer();
}

bool NativeVideoSurface::presentOn(DisplayNode* node) {
    StageVideoObject* sv = stageVideoOfPlaceholder(node);
    // A surface made for a texture stays with it, even when the link's sink is already null.
    if (!sv || textureLink_)
        return false;
    if (sv != stageVideo())
        stageController_.setStageVideo(sv, &view_);
    sv->invalidateStage();
    return true;
}

// The link can outlast its sink, so the result may be null although textureLink_ is set; callers
// test it each time.
VideoFrameSink* NativeVideoSurface::texture() const { return textureLink_ ? textureLink_->sink : nullptr; }

void NativeVideoSurface::tellTextureShown() {
    if (!textureShowPending_)
        return;
    // Cleared before the call, since a script run by the notice may come back here and would be
    // told of the same picture twice.
    textureShowPending_ = false;
    if (VideoFrameSink* t = texture())
        t->notifyFrameReady(VideoFrameOrigin::Stream);
}

void NativeVideoSurface::sendStatus(const char* code, const char* level, std::string description) {
    reports_.push_back(Report{code, level, std::move(description)});
}

bool NativeVideoSurface::flushReports() {
    while (!reports_.empty()) {
        // The report is moved out and popped before the host hears it: a listener may call stop,
        // which clears the queue, or destroy this object. The local r survives both.
        Report r = std::move(reports_.front());
        reports_.pop_front();
        if (!host_)
            continue;
        // The end of play goes to nativeEnded, so that the host can act on it; other codes go out
        // as plain status.
        bool kept = std::strcmp(r.code, "NetStream.Play.Stop") == 0 ? host_->nativeEnded()
                                                                     : host_->nativeStatus(r.code, r.level, r.description);
        if (!kept)
            return false;
    }
    return true;
}

void NativeVideoSurface::play(const std::string& url, NativeStreamHost* host) {
    // stop clears host_ and the old reports, so the new host is set only afterwards.
    stop();
    host_ = host;
    // Only a file behind the URL plays (app:/ and app-storage:/ within
    // their roots).
    ParsedURL parsed(url.c_str(), nullptr, ParsedURL::Resolve::No);
    std::unique_ptr<FileDataSource> file = FileDataSource::forLocalUrl(parsed, url, player_->fileSystem());
    if (!file || !file->open()) {
        // A null file puts the controller back to its created state. The host stays set, so the
        // next update still delivers the report queued below.
        controller_.initAndPlayMovie(nullptr);
        sendStatus("NetStream.Play.StreamNotFound", "error", std::string());
        return;
    }
    // Set before the hand-over, because a failed open calls onRenderState(false) from inside
    // initAndPlayMovie and clears playing_ again.
    playing_ = true;
    ended_ = false;
    controller_.initAndPlayMovie(std::move(file));
}

void NativeVideoSurface::setShown(bool shown) {
    shown_ = shown;
    // The stage's view lets the video behind it through while it shows.
    stageController_.setStageOpaque(!shown);
    if (view_.setHidden(!shown || layoutHidden_))
        if (StageVideoObject* sv = stageVideo())
            sv->invalidateStage();
}

void NativeVideoSurface::onRenderState(bool ok) {
    if (!ok) {
        playing_ = false;
        setShown(false);
    }
    if (StageVideoObject* sv = stageVideo())
        sv->reportRenderState(ok ? VideoRenderStatus::Accelerated : VideoRenderStatus::Unavailable, kColorSpaceUnknown);
}

void NativeVideoSurface::onStarted() {
    setShown(true);
    if (StageVideoObject* sv = stageVideo())
        sv->reportRenderState(VideoRenderStatus::Accelerated, kColorSpaceUnknown);
    // The texture gets the player's pixels: RGB.
    if (VideoFrameSink* t = texture())
        t->dispatchRenderState("accelerated", kColorSpaceRgb, std::string());
    // The listener may have closed the stream: the reports go only to a
    // host that still has this surface.
    sendStatus("NetStream.Play.Start", "status", std::string());
}

void NativeVideoSurface::setVideoSize(int32_t width, int32_t height) {
    // Compared before the base class takes over the new size, after which a change could no longer
    // be seen.
    bool changed = width != videoWidth_ || height != videoHeight_;
    GLSurface::setVideoSize(width, height);
    if (changed && playing_ && placed_) {
        layout();
        if (StageVideoObject* sv = stageVideo())
            sv->invalidateStage();
    }
}

void NativeVideoSurface::onVideoSize() {
    if (host_)
        host_->setNativeVideoSize(videoWidth_, videoHeight_);
}

void NativeVideoSurface::onPlaybackEnded() {
    // Makes update deliver these two reports in the same tick, once the controller has returned.
    ended_ = true;
    sendStatus("NetStream.Play.Stop", "status", std::string());
    sendStatus("NetStream.Buffer.Empty", "status", std::string());
}

void NativeVideoSurface::onPicture() {
    if (StageVideoObject* sv = stageVideo())
        sv->invalidateStage();
    if (VideoFrameSink* t = texture()) {
        t->nativePicture(view_.pixels(), view_.surfaceWidth(), view_.surfaceWidth(), view_.surfaceHeight());
        // A picture from the start or from a seek comes outside the controller's update; its
        // notice waits here for the next tellTextureShown.
        textureShowPending_ = true;
    }
    // Inside the update the texture hears of it at once.
    if (inUpdate_)
        tellTextureShown();
}

void NativeVideoSurface::layout() {
    if (!placed_)
        return;
    VideoViewFrame frame;
    bool placed = videoViewFrame(destinationRect_, sourceRect_, videoWidth_, videoHeight_, CTUtilities::scale(),
                                 view_.translationY, &frame);
    // An empty viewport leaves the last frame in place and only hides the view.
    if (placed)
        view_.frame = frame;
    if (layoutHidden_ == !placed)
        return;
    layoutHidden_ = !placed;
    // Applies the unchanged play state again, now combined with the new layoutHidden_.
    setShown(shown_);
}

void NativeVideoSurface::update() {
    controller_.startIfRequested();
    // After false this object may be gone, so no member is read on the way out.
    if (!flushReports())
        return;
    // A listener may stop the stream (the surface stays until the update
    // returns).
    if (!controller_.shown())
        return;
    tellTextureShown();
    inUpdate_ = true;
    controller_.update();
    inUpdate_ = false;
    if (ended_) {
        // Cleared first, because the flush may end this object's life; nothing is touched after
        // it.
        ended_ = false;
        flushReports();
    }
}

void NativeVideoSurface::stop() {
    // What was still to be told goes unheard: the stream stopped it.
    reports_.clear();
    host_ = nullptr;
    textureShowPending_ = false;
    // Read before the controller is stopped, which would change the answer.
    bool active = controller_.shown() || controller_.requested();
    playing_ = false;
    if (!active)
        return;
    controller_.stop();
    setShown(false);
}

}  // namespace tuvo
