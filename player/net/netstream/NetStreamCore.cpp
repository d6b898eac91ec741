#include "player/net/netstream/NetStreamCore.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <tuple>

#include <strings.h>

#include "platform/linux/port/PlatformClock.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/display/VideoDecoder.h"
#include "player/media/FlvTags.h"
#include "player/media/ProgressiveFileStream.h"
#include "player/media/ScriptDataWriter.h"
#include "player/net/netstream/NetStreamService.h"

namespace tuvo {

using Hold = std::lock_guard<std::recursive_mutex>;

NetStreamCore::NetStreamCore(CorePlayer* player, NetStreamCoreClient* client, int32_t swfVersion)
    : player_(player), client_(client), swfVersion_(swfVersion), audio_(player) {
    feeder_.setSink([this](std::unique_ptr<MediaMessage> m) { queueMedia(std::move(m)); });
    feeder_.setSeekPoint([this](double seconds, double position) { seekPoints_.emplace_back(seconds, position); });
    NetStreamService::add(player_, this);
}

NetStreamCore::~NetStreamCore() {
    NetStreamService::remove(player_, this);
    if (NetStreamDownload* d = download_) {
        download_ = nullptr;
        d->detach();
    }
    // The worker and the feeder go first: they use the buffer.
    file_.reset();
    dataFeeder_.stopDataFeeder();
}

uint32_t NetStreamCore::playerMilliseconds() const { return uint32_t(int64_t(player_->currentTimeMs())); }

// ---- commands ----

void NetStreamCore::resetPlayback(int64_t playheadMs) {
    buffer_.flush();
    backBuffer_.clear();
    audio_.closeSoundChannel();
    if (client_)
        client_->streamVideoMoved();
    clockRunning_ = false;
    playhead_ = std::max<int64_t>(playheadMs, 0);
    newestFed_ = -1;
    lastVideoFed_ = 0;
}

void NetStreamCore::playUrl(const std::string& url) {
    close();
    hardwareDecoderSettable_ = false;
    source_ = Source::File;
    buffer_.setPlayedByName(true);
    resetPlayback(0);
    url_ = url;
    file_ = std::make_unique<ProgressiveFileStream>(this, swfVersion_, player_->fileSystem());
    file_->openURL(url.c_str());
    // Local files the file stream reads itself; what the network serves
    // reaches it as it arrives.
    if (strncasecmp(url.c_str(), "http:", 5) == 0 || strncasecmp(url.c_str(), "https:", 6) == 0)
        download_ = NetStreamDownload::start(player_, this, url);
}

void NetStreamCore::loadMetadata(const std::string& url) {
    playUrl(url);
    metadataLoad_ = true;
}

void NetStreamCore::serviceMetadataLoad() {
    // The worker rests (on a virtual clock) before the file stream's state
    // is read, so the load ends at the same tick in every run.
    if (platformClock()->isVirtual())
        file_->waitUntilIdle(kWorkerSettleMs);
    uint32_t flags = file_->flags();
    // What the file stream would report of a file it cannot play ends the
    // load with that report.
    static const struct {
        uint32_t flag;
        const char* code;
        const char* level;
    } kFailures[] = {
        {kStreamReportNotFound, "NetStream.Play.StreamNotFound", "error"},
        {kStreamReportStructureInvalid, "NetStream.Play.FileStructureInvalid", "status"},
        {kStreamReportNoSupportedTrack, "NetStream.Play.NoSupportedTrackFound", "status"},
    };
    for (const auto& failure : kFailures)
        if (flags & failure.flag) {
            close();
            dispatchStatus(failure.code, failure.level, std::string());
            return;
        }
    // A file of nothing but data ends the load at its end.
    if ((flags & kStreamEnded) && file_->queuedMessages() == 0) {
        endMetadataLoad();
        return;
    }
    loadGeneration_ = generation_;
    inFileService_ = true;
    file_->serviceMetadataOnly();
    inFileService_ = false;
    retired_.clear();
}

void NetStreamCore::endMetadataLoad() {
    metadataLoad_ = false;
    close();
    if (client_)
        client_->streamComplete();
}

void NetStreamCore::playNative(std::unique_ptr<NativeStreamPlayer> player, const std::string& url) {
    close();
    if (!player)
        return;
    source_ = Source::Native;
    hardwareDecoderSettable_ = false;
    url_ = url;
    native_ = std::move(player);
    nativeShown_ = native_->picturesShown();
    nativeVideoBytes_ = nativeSoundBytes_ = 0;
    if (hasSoundTransform_)
        native_->setSoundTransform(soundTransform_);
    native_->play(url, this);
}

bool NetStreamCore::nativeStatus(const char* code, const char* level, const std::string& description) {
    if (!client_)
        return false;
    uint64_t generation = generation_;
    return client_->postStatus(code, level, description, std::string(), -1) && generation == generation_;
}

bool NetStreamCore::nativeEnded() {
    uint64_t generation = generation_;
    if (!nativeStatus("NetStream.Play.Stop", "status", std::string()))
        return false;
    if (swfVersion_ >= 12 && client_)
        client_->streamComplete();
    return generation == generation_;
}

void NetStreamCore::setNativeVideoSize(int32_t width, int32_t height) {
    videoWidth_ = width;
    videoHeight_ = height;
    nativeMetaDataPending_ = true;
}

void NetStreamCore::deliverNativeMetaData() {
    nativeMetaDataPending_ = false;
    if (!client_ || !native_)
        return;
    ScriptDataWriter w(false);
    w.beginPayload("onMetaData");
    // The platform reports the length in single precision.
    w.member("duration", double(float(native_->durationSeconds())));
    w.member("width", double(videoWidth_));
    w.member("height", double(videoHeight_));
    MediaMessage m(kMessageDataAmf0);
    std::vector<uint8_t> payload = w.endPayload();
    m.append(payload.data(), payload.size());
    m.setTimestamp(uint32_t(std::max<int64_t>(native_->timeMs(), 0)));
    client_->streamData(m);
}

void NetStreamCore::updateNative() {
    uint64_t generation = generation_;
    if (nativeMetaDataPending_) {
        deliverNativeMetaData();
        if (generation != generation_)
            return;
    }
    inNativeUpdate_ = true;
    native_->update();
    inNativeUpdate_ = false;
    retiredNative_.clear();
    if (generation == generation_ && native_)
        reportNative();
}

bool NetStreamCore::reportNative() {
    // What the player read counts as arrived, and as handed to its
    // decoders at the clock's time.
    double video = native_->videoBytesRead(), sound = native_->soundBytesRead();
    uint32_t at = uint32_t(std::clamp<int64_t>(native_->timeMs(), 0, INT32_MAX));
    {
        for (auto [type, total, seen] : {std::tuple{uint8_t(9), video, &nativeVideoBytes_},
                                         std::tuple{uint8_t(8), sound, &nativeSoundBytes_}}) {
            if (total > *seen) {
                uint64_t bytes = uint64_t(total - *seen);
                countMessageBytes(bytes, type);
                countPlayed(bytes, at, type);
            }
            *seen = total;
        }
    }
    uint32_t shown = native_->picturesShown();
    bool newPicture = shown != nativeShown_;
    nativeShown_ = shown;
    if (newPicture || native_->pictureExpected())
        countFrame(newPicture);
    if (newPicture && swfVersion_ > 9 && client_) {
        uint64_t generation = generation_;
        return client_->streamRendered() && generation == generation_;
    }
    return true;
}

void NetStreamCore::setSoundTransform(const CoreSoundTransform& t) {
    soundTransform_ = t;
    hasSoundTransform_ = true;
    audio_.setTransform(t);
    if (native_)
        native_->setSoundTransform(t);
}

void NetStreamCore::downloadData(const uint8_t* bytes, int64_t length, int64_t total) {
    if (file_)
        file_->receiveData(bytes, length, total);
}

void NetStreamCore::downloadGone(NetStreamDownload* download) {
    if (download_ == download)
        download_ = nullptr;
}

void NetStreamCore::playDataGeneration() {
    close();
    hardwareDecoderSettable_ = false;
    source_ = Source::DataGeneration;
    resetPlayback(0);
    feeder_.reset(true, 0);
    appended_ = 0;
}

void NetStreamCore::appendBytes(const uint8_t* bytes, size_t count) {
    if (source_ != Source::DataGeneration)
        return;
    appended_ += double(count);
    feeder_.append(bytes, count);
    // The client hears of the seek points once the feeder is done with the
    // bytes: a handler may append, reset or close.
    std::vector<std::pair<double, double>> points;
    points.swap(seekPoints_);
    uint64_t generation = generation_;
    for (const auto& [seconds, position] : points) {
        if (!client_ || generation != generation_)
            break;
        client_->streamSeekPoint(seconds, position);
    }
}

void NetStreamCore::playServer() {
    close();
    hardwareDecoderSettable_ = false;
    source_ = Source::Server;
    resetPlayback(0);
    audio_.setReadable(soundReadable());
}

void NetStreamCore::setSampleAccess(bool audio, bool video) {
    audioSampleAccess_ = audio;
    videoSampleAccess_ = video;
    audio_.setReadable(soundReadable());
}

void NetStreamCore::receiveServerMessage(std::unique_ptr<MediaMessage> m) {
    if (source_ != Source::Server || !m)
        return;
    // A sound message of a few bytes whose format byte is 0x0f carries no
    // sound.
    if (m->type() == kMessageAudio && m->length() > 0 && m->length() < 10 && m->payload()[0] == 0x0f)
        return;
    // An H.264 end of sequence some servers send as a 5-byte NALU packet.
    if (m->type() == kMessageVideo && m->length() == 5 && (m->payload()[0] & 0x0f) == kFlvVideoAvc)
        m->payload()[1] = 2;
    appended_ += double(m->length());
    queueMedia(std::move(m));
}

void NetStreamCore::serverStreamEnded() {
    if (source_ == Source::Server)
        markEnd();
}

bool NetStreamCore::appendBytesAction(const std::string& action) {
    if (action == "resetBegin" || action == "resetSeek") {
        if (source_ != Source::DataGeneration)
            return true;
        // The new bytes play from the playhead: what was buffered goes.
        int64_t at = action == "resetBegin" ? 0 : int64_t(std::llround(timeMs()));
        resetPlayback(action == "resetBegin" ? playhead_ : at);
        feeder_.reset(action == "resetBegin", int32_t(std::min<int64_t>(at, INT32_MAX)));
        return true;
    }
    if (action == "endSequence") {
        if (source_ == Source::DataGeneration && feeder_.endSequence())
            markEnd();
        return true;
    }
    return false;
}

void NetStreamCore::pause(int mode) {
    if (source_ == Source::None)
        return;
    bool pause = mode < 0 ? !paused_ : mode == 1;
    if (pause == paused_)
        return;
    if (native_) {
        paused_ = pause;
        native_->pause(pause || held_);
        post(pause ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", pause ? "Pausing" : "Unpausing");
        return;
    }
    if (pause && !held_)
        standStill();
    paused_ = pause;
    // Playing on, the next step counts from the clock again.
    if (!pause)
        stepBase_ = -1;
    // A server's (or a publishing peer's) stream that buffers says so
    // itself, and the far end's notice of the same pause is not passed on;
    // one that does not buffer leaves the notice to the far end.
    bool tell = source_ == Source::Server ? buffer_.bufferTime() > 0
                                          : swfVersion_ > 11 || source_ == Source::DataGeneration;
    if (tell)
        post(pause ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", pause ? "Pausing" : "Unpausing");
}

void NetStreamCore::standStill() {
    playhead_ = currentTimeMs();
    clockRunning_ = false;
    // The sound not yet heard goes back to the buffer's front.
    std::vector<std::unique_ptr<MediaMessage>> unheard = audio_.reclaim(playhead_);
    buffer_.unshift(kKindAudio, std::move(unheard));
    newestFed_ = std::min(newestFed_, playhead_);
}

void NetStreamCore::hold() {
    if (held_)
        return;
    if (native_ && !paused_)
        native_->pause(true);
    else if (!native_ && source_ != Source::None && !paused_)
        standStill();
    held_ = true;
}

void NetStreamCore::wake() {
    if (!held_)
        return;
    held_ = false;
    // The clock starts again from where it stood at the next update.
    if (native_ && !paused_)
        native_->pause(false);
}

void NetStreamCore::seek(double ms) {
    if (source_ == Source::None || !std::isfinite(ms))
        return;
    int64_t target = std::llround(std::clamp(ms, double(INT32_MIN), double(INT32_MAX)));
    if (file_) {
        if (target < 0 || seeksThisFrame_ >= kSeeksPerFrame) {
            post("NetStream.Seek.Failed", std::string());
            return;
        }
        seeksThisFrame_ += 1;
    }
    if (target < 0)
        return;
    if (native_) {
        native_->seek(target);
    } else {
        resetPlayback(target);
        stepIsStep_ = false;
        stepBase_ = -1;
        // The first frame shown at or after the target completes the seek.
        stepTarget_ = target;
        if (file_) {
            file_->seek(int32_t(target));
        } else if (source_ == Source::DataGeneration) {
            // The script appends the bytes of the new place after a reset:
            // it hears once where to (seconds).
            post("NetStream.Seek.Notify", std::string(), double(target) / 1000.0);
        }
    }
    if (swfVersion_ >= 12)
        post("NetStream.SeekStart.Notify", "Start Seeking " + std::to_string(target));
}

void NetStreamCore::close() {
    if (videoStatisticsEnabled()) {
        std::string line = formatVideoStatistics();
        if (!line.empty())
            logCategoryMessage(1, "%s", line.c_str());
    }
    generation_ += 1;
    dataFeeder_.stopDataFeeder();
    if (NetStreamDownload* d = download_) {
        download_ = nullptr;
        d->detach();
    }
    // A listener of the file stream's own events closes it: it goes once
    // its service returns.
    if (inFileService_ && file_)
        retired_.push_back(std::move(file_));
    file_.reset();
    // What a seek or pause posted goes with the playback it belonged to
    // (a reset of appended bytes keeps it: it follows the seek).
    posted_.clear();
    if (native_) {
        native_->stop();
        // A listener of the player's own report closes it: it goes once
        // its update returns.
        if (inNativeUpdate_)
            retiredNative_.push_back(std::move(native_));
        native_.reset();
    }
    nativeMetaDataPending_ = false;
    metadataLoad_ = false;
    resetPlayback(0);
    source_ = Source::None;
    audioSampleAccess_ = videoSampleAccess_ = false;
    maxPauseBufferTime_ = kDefaultMaxPauseBufferTimeMs;
    audio_.setReadable(true);
    paused_ = false;
    decodedFrames_ = droppedFrames_ = 0;
    audioCodec_ = videoCodec_ = 0;
    audioSeen_ = false;
    resetSeekState();
    frameShown_ = dimensionChanged_ = false;
    videoWidth_ = videoHeight_ = 0;
    ringCount_ = 0;
    currentFps_ = 0;
    resetMeters();
    url_.clear();
}

// ---- the clock ----

void NetStreamCore::startClock(int64_t atMs) {
    clockRunning_ = true;
    clockStart_ = playerMilliseconds();
    clockBase_ = atMs;
    lastCatchUp_ = clockStart_;
}

void NetStreamCore::setBufferTimeMax(uint32_t ms) {
    bool started = clockRunning_ || newestFed_ >= 0;
    if (bufferTime() > 0 && (source_ == Source::DataGeneration || (!file_ && source_ != Source::File && !started)))
        bufferTimeMax_ = ms;
}

uint32_t NetStreamCore::catchUpInterval() const {
    if ((source_ != Source::DataGeneration && source_ != Source::Server) || bufferTimeMax_ == 0)
        return 0;
    // The playhead as last computed: the clock asks while computing it.
    int64_t length = buffer_.length(true, playhead_, newestFed_);
    if (length <= int64_t(bufferTimeMax_))
        return 0;
    int64_t excess = length - int64_t(bufferTimeMax_);
    int64_t margin = std::max<int64_t>(0, int64_t(bufferTimeMax_) - int64_t(bufferTime()));
    return excess > 2 * margin ? 16 : excess > margin ? 32 : 64;
}

bool NetStreamCore::inBufferSeekEligible() const {
    // Only a server's streams are let (their source is the server's, or
    // none before they play).
    return serverSteps_ && inBufferSeek_ && bufferTime() > 0 && source_ != Source::File &&
           source_ != Source::DataGeneration;
}

double NetStreamCore::backBufferLengthMs() const {
    return inBufferSeekEligible() ? double(backBuffer_.length()) : 0;
}

bool NetStreamCore::replayFromBackBuffer(int64_t targetMs) {
    // The media buffer seeks over copies of what is kept behind; what it
    // passed over becomes the back buffer, what follows plays again.
    StreamMediaBuffer::SeekReplay behind = backBuffer_.replay();
    if (!buffer_.seekInBuffer(targetMs, behind))
        return false;
    backBuffer_.takeBack(std::move(behind));
    return true;
}

bool NetStreamCore::seekInBuffer(double ms) {
    if (!inBufferSeekEligible() || !std::isfinite(ms))
        return false;
    int64_t target = std::max<int64_t>(0, int64_t(std::llround(ms)));
    if (!replayFromBackBuffer(target))
        return false;
    // The sound starts again from the target; the clock stands there until
    // the buffer plays.
    audio_.closeSoundChannel();
    if (client_)
        client_->streamVideoMoved();
    clockRunning_ = false;
    playhead_ = target;
    newestFed_ = target;
    stepIsStep_ = false;
    stepBase_ = -1;
    stepTarget_ = target;
    buffer_.markSeekNotify(uint32_t(std::min<int64_t>(target, UINT32_MAX)));
    return true;
}

int64_t NetStreamCore::step(int32_t frames) {
    if (!inBufferSeekEligible() || stepIsStep_ || frames == 0)
        return -1;
    // The back buffer must hold the pictures a step back goes over.
    size_t kept = backBuffer_.mostKept();
    if (kept == 0 || (frames < 0 && kept < size_t(-int64_t(frames))))
        return -1;
    int64_t base = stepBase_ >= 0 ? stepBase_ : currentTimeMs();
    bool hasVideo = videoCodec_ != 0;
    int64_t target = buffer_.stepTarget(frames, base, hasVideo, backBuffer_.kept(hasVideo ? kKindVideo : kKindAudio));
    if (target < 0 || !replayFromBackBuffer(target))
        return -1;
    audio_.closeSoundChannel();
    if (client_)
        client_->streamVideoMoved();
    clockRunning_ = false;
    playhead_ = target;
    newestFed_ = target;
    stepIsStep_ = true;
    stepBase_ = target;
    stepTarget_ = target;
    buffer_.markStepNotify();
    return target;
}

void NetStreamCore::catchUp() {
    uint32_t now = playerMilliseconds();
    // A stream with sound gains by skipping sound (its clock is the frames
    // the mixer played); one whose sound cannot play does not catch up.
    bool sound = audio_.open();
    uint32_t interval = sound || audioCodec_ == 0 ? catchUpInterval() : 0;
    if (interval == 0) {
        lastCatchUp_ = now;
        return;
    }
    uint32_t steps = (now - lastCatchUp_) / interval;
    if (sound)
        audio_.skipAhead(steps);
    else
        clockBase_ += steps;
    lastCatchUp_ += steps * interval;
}

bool NetStreamCore::jumpedAhead(int64_t nowMs) {
    if (source_ != Source::File || audioSeen_ || lastVideoFed_ == 0 || !clockRunning_)
        return false;
    std::lock_guard<std::recursive_mutex> media(buffer_.lock());
    const MediaMessage* next = buffer_.peek(kKindVideo);
    if (!next || int64_t(next->timestamp()) - nowMs < kJumpAheadMs)
        return false;
    playhead_ = next->timestamp();
    startClock(playhead_);
    return true;
}

void NetStreamCore::stopClock() {
    playhead_ = currentTimeMs();
    clockRunning_ = false;
}

int64_t NetStreamCore::currentTimeMs() {
    if (native_)
        return native_->timeMs();
    if (paused_ || !clockRunning_)
        return playhead_;
    catchUp();
    int64_t t = audio_.open() ? audio_.clockMs() : -1;
    if (t < 0 || audio_.drained())
        t = std::max<int64_t>(t, clockBase_ + int64_t(playerMilliseconds() - clockStart_));
    playhead_ = std::max(playhead_, t);
    return playhead_;
}

double NetStreamCore::timeMs() { return double(currentTimeMs()); }

double NetStreamCore::bufferLengthMs() { return double(bufferLengthMs(false)); }

double NetStreamCore::bufferedAheadMs() {
    int64_t newest = buffer_.newestBuffered();
    return newest < 0 ? 0 : double(std::max<int64_t>(0, newest - currentTimeMs()));
}

int64_t NetStreamCore::bufferLengthMs(bool withPlayPosition) {
    return buffer_.length(withPlayPosition, currentTimeMs(), newestFed_);
}

void NetStreamCore::setBufferTime(uint32_t ms) {
    if (ms == bufferTime())
        return;
    buffer_.setBufferTime(ms);
    buffer_.checkFull(playerMilliseconds(), currentTimeMs());
    if (client_)
        client_->streamBufferTimeChanged();
}

uint32_t NetStreamCore::raiseMinimumBufferTime() {
    rebufferCount_ += 1;
    return rebufferCount_ == 1 ? kFirstRebufferMs : kLaterRebufferMs;
}

void NetStreamCore::bufferRanEmpty() {
    if (!buffer_.onEmpty(playerMilliseconds()))
        return;
    uint32_t least = raiseMinimumBufferTime();
    if (bufferTime() < least)
        setBufferTime(least);
}

uint32_t NetStreamCore::secondBufferLimitMs() {
    return buffer_.bytes() < kSecondBufferBytes ? buffer_.bufferTime() + kSecondBufferLimitMs : buffer_.bufferTime();
}

double NetStreamCore::readAheadBytes() const { return file_ ? double(file_->queuedBytes()) : 0; }

double NetStreamCore::bytesLoaded() const {
    if (native_)
        return native_->bytesTotal();
    if (file_)
        return double(std::max<int64_t>(file_->bytesAvailable(), 0));
    return appended_;
}

double NetStreamCore::bytesTotal() const {
    if (native_)
        return native_->bytesTotal();
    if (file_) {
        int64_t total = file_->totalLength();
        return double(total >= 0 ? total : std::max<int64_t>(file_->bytesAvailable(), 0));
    }
    return appended_;
}

// ---- the file stream's calls ----

bool NetStreamCore::dispatchStatus(const char* code, const char* level, const std::string& details) {
    if (!client_)
        return false;
    uint64_t generation = generation_;
    bool kept = client_->postStatus(code, level, std::string(), details, -1) && generation == generation_;
    if (kept && swfVersion_ > 11 && std::strcmp(code, "NetStream.Play.Stop") == 0 && source_ == Source::File)
        client_->streamComplete();
    return kept && generation == generation_;
}

bool NetStreamCore::sendStatus(const char* code, const std::string& description) {
    return nativeStatus(code, "status", description);
}

void NetStreamCore::queueMedia(std::unique_ptr<MediaMessage> message) {
    if (!message)
        return;
    noteCodecs(*message);
    uint32_t now = playerMilliseconds();
    Hold hold(buffer_.lock());
    countMessageBytes(message->length(), message->type());
    buffer_.push(std::move(message), now, playhead_, inBufferSeekEligible());
}

void NetStreamCore::sniffMetaData(std::optional<int32_t> width, std::optional<int32_t> height) {
    if (videoWidth_ == 0 && width)
        videoWidth_ = *width;
    if (videoHeight_ == 0 && height)
        videoHeight_ = *height;
    if (videoWidth_ < 0 || videoHeight_ < 0)
        videoWidth_ = videoHeight_ = 0;
}

void NetStreamCore::queueData(std::unique_ptr<MediaMessage> message) {
    if (!message || !client_)
        return;
    if (inFileService_) {
        // The file stream's data in a metadata load: an empty message says
        // the media begins, which ends the load. What a load a listener
        // ended still hands over goes nowhere.
        if (!metadataLoad_ || generation_ != loadGeneration_)
            return;
        if (message->length() == 0) {
            endMetadataLoad();
            return;
        }
    }
    if (message->length() > 0)
        client_->streamData(*message);
}

void NetStreamCore::markEnd() { buffer_.markEndOfStream(playerMilliseconds(), playhead_); }

void NetStreamCore::resume() { buffer_.checkFull(playerMilliseconds(), playhead_); }

void NetStreamCore::seekToStart() { resetPlayback(0); }

void NetStreamCore::noteCodecs(const MediaMessage& m) {
    if (m.length() == 0)
        return;
    if (m.isAudio()) {
        audioCodec_ = m.payload()[0] >> 4;
        audioSeen_ = true;
    }
    else if (m.isVideo() && (m.payload()[0] >> 4) != 5)
        videoCodec_ = m.payload()[0] & 0x0f;
}

// ---- the per-tick update ----

void NetStreamCore::countFrame(bool shown) {
    uint32_t t = playerMilliseconds();
    if (shown) {
        ring_[ringCount_ % 16] = t;
        ringCount_ += 1;
        if (ringCount_ >= 16) {
            ringMin_ = *std::min_element(std::begin(ring_), std::end(ring_));
            ringMax_ = *std::max_element(std::begin(ring_), std::end(ring_));
            // 15 intervals between the 16 frames.
            if (ringMax_ > ringMin_)
                currentFps_ = 15000.0 / double(ringMax_ - ringMin_);
            if (videoStatisticsEnabled()) {
                fpsSum_ += currentFps_;
                fpsSamples_ += 1;
            }
        }
        return;
    }
    if (ringCount_ < 16)
        return;
    // No frame: the rate falls as the gap grows, and after 4 s of none the
    // meter starts again.
    if (t - ringMax_ <= 4000) {
        if (t > ringMin_)
            currentFps_ = 16000.0 / double(t - ringMin_);
    } else {
        currentFps_ = 0;
        ringCount_ = 0;
    }
}

bool NetStreamCore::reportShown() {
    bool shown = frameShown_;
    frameShown_ = false;
    if (dimensionChanged_) {
        dimensionChanged_ = false;
        if (!sendStatus("NetStream.Video.DimensionChange", std::string()) || source_ == Source::None)
            return false;
    }
    if (shown && client_) {
        uint64_t generation = generation_;
        client_->streamRenderState();
        if (generation != generation_ || source_ == Source::None)
            return false;
    }
    if (shown && swfVersion_ > 9 && client_) {
        uint64_t generation = generation_;
        if (!client_->streamRendered() || generation != generation_ || source_ == Source::None)
            return false;
    }
    if (completedTarget_ >= 0) {
        int64_t target = completedTarget_;
        bool step = stepCompleted_;
        completedTarget_ = -1;
        stepCompleted_ = false;
        bool kept = step ? sendStatus("NetStream.Step.Complete", "Step Complete")
                         : sendStatus("NetStream.Seek.Complete", "Seek Complete " + std::to_string(target));
        if (!kept || source_ == Source::None)
            return false;
    }
    return true;
}

bool NetStreamCore::pictureExpected() {
    // A stream with a picture that has not fed all of it; a file or appended
    // bytes (older movies) keep the rate they had while they wait.
    if (videoCodec_ == 0 || (buffer_.endOfStream() && buffer_.peek(kKindVideo) == nullptr))
        return false;
    return swfVersion_ > 14 || (source_ != Source::File && source_ != Source::DataGeneration);
}

void NetStreamCore::post(const char* code, const std::string& description, double seekPoint) {
    posted_.push_back(Posted{code, description, seekPoint});
}

bool NetStreamCore::dispatchEvents() {
    StreamBufferEvents e;
    if (!buffer_.takeEvents(playerMilliseconds(), &e))
        return true;
    auto send = [&](const char* code, const std::string& description) { return sendStatus(code, description); };
    if (e.seekNotify && (source_ == Source::DataGeneration || source_ == Source::Server) &&
        !send("NetStream.Seek.Notify", "Seeking " + std::to_string(e.seekTime) + ";client-inBufferSeek"))
        return false;
    if (e.stepNotify && !send("NetStream.Step.Notify", ""))
        return false;
    if (e.emptyFirst) {
        if (!send("NetStream.Buffer.Empty", "") || !send("NetStream.Buffer.Full", ""))
            return false;
    } else {
        if (e.full && !send("NetStream.Buffer.Full", ""))
            return false;
        if (e.empty && !send("NetStream.Buffer.Empty", ""))
            return false;
    }
    if (e.flush && !send("NetStream.Buffer.Flush", ""))
        return false;
    return true;
}

bool NetStreamCore::videoDecodable(uint8_t codec) {
    // Asked once per codec: the player's decoders, else the platform's.
    uint8_t& known = videoDecodable_[codec & 0x0f];
    if (known == 0)
        known = VideoDecoder::create(codec & 0x0f) ? 1 : 2;
    return known == 1;
}

bool NetStreamCore::decodable(const MediaMessage& m) {
    if (m.length() == 0 || !m.isVideo())
        return true;
    uint8_t first = m.payload()[0];
    // Info frames (seek markers, commands) carry no picture.
    return (first >> 4) == 5 || videoDecodable(first & 0x0f);
}

void NetStreamCore::failDecoding() {
    // The stream's picture, or its only media, is of a codec the player
    // cannot decode: it ends.
    close();
    uint64_t generation = generation_;
    if (sendStatus("NetStream.Play.Failed", std::string()) && generation == generation_)
        sendStatus("NetStream.Play.Stop", std::string());
}

void NetStreamCore::deliverDue(int64_t nowMs, bool picturesOnly) {
    // What is handed out is kept behind the playhead for seeks and steps.
    bool retain = inBufferSeekEligible();
    auto played = [&](const MediaMessage& m) {
        if (retain)
            backBuffer_.record(m);
    };
    // What lies more than backBufferTime behind the playhead goes.
    if (retain)
        backBuffer_.trim(nowMs, backBufferTime_);
    // Sound goes to the mixer ahead of the playhead; the picture and the
    // data when their time has come. The feeder hands over both kinds in
    // timestamp order.
    uint32_t audioDue = uint32_t(std::min<int64_t>(nowMs + kAudioLeadMs, 0xfffffffe));
    uint32_t due = uint32_t(std::min<int64_t>(nowMs, 0xfffffffe));
    uint32_t picturesThisTick = 0;
    // Pictures that fell due: only the last of a tick is seen.
    auto pictureDue = [&](int32_t count, int64_t timeMs) {
        decodedFrames_ += uint32_t(count);
        droppedFrames_ += uint32_t(count) - (picturesThisTick == 0 ? 1 : 0);
        picturesThisTick += uint32_t(count);
        frameShown_ = true;
        if (stepTarget_ >= 0 && timeMs >= stepTarget_) {
            completedTarget_ = stepTarget_;
            stepTarget_ = -1;
            stepCompleted_ = stepIsStep_;
            stepIsStep_ = false;
        }
    };
    auto noteSize = [&](int32_t width, int32_t height) {
        if (width > 0 && height > 0 && (width != videoWidth_ || height != videoHeight_)) {
            videoWidth_ = width;
            videoHeight_ = height;
            dimensionChanged_ = true;
        }
    };
    // What the decoders take of one command; false when the stream ended
    // (a codec it cannot decode).
    auto decode = [&](DecoderCommand& c) {
        std::unique_ptr<MediaMessage> m = c.takeMessage();
        if (!m)
            return true;
        played(*m);
        if (m->isAudio()) {
            // Sound the player cannot decode (AAC) is dropped while there
            // is a picture to show; a stream of nothing else cannot play.
            if (m->length() > 0 && !StreamAudioOutput::playable(*m) && videoCodec_ == 0) {
                failDecoding();
                return false;
            }
            newestFed_ = std::max<int64_t>(newestFed_, m->timestamp());
            if (m->length() > 0) {
                countPlayed(m->length(), m->timestamp(), m->type());
                audio_.queue(std::move(m));
            }
            return true;
        }
        if (!decodable(*m)) {
            failDecoding();
            return false;
        }
        newestFed_ = std::max<int64_t>(newestFed_, std::max<int64_t>(m->timestamp(), presentationTime(*m)));
        lastVideoFed_ = m->timestamp();
        if (m->length() > 0)
            countPlayed(m->length(), m->timestamp(), m->type());
        if (m->length() > 0 && client_) {
            auto [width, height] = client_->streamVideo(*m);
            noteSize(width, height);
            // A held picture counts when it shows.
            if (isPicture(*m) && client_->streamVideoHeldUntil() == NetStreamCoreClient::kNotHolding)
                pictureDue(1, m->timestamp());
        }
        return true;
    };
    auto decodeAll = [&](DecoderCommandList commands) {
        while (commands.size() > 0) {
            DecoderCommand* c = commands.removeAt(0);
            bool going = decode(*c);
            c->release();
            if (!going)
                return false;
        }
        return true;
    };
    dataFeeder_.startDataFeeder();
    NetStreamDataFeeder::FeedLimits limits;
    limits.audio = !picturesOnly;
    limits.audioLimit = audioDue;
    limits.video = true;
    limits.videoLimit = due;
    if (!decodeAll(dataFeeder_.feedThrough(limits)))
        return;
    // Decoders that hold their pictures are fed on ahead (up to the lead),
    // one message at a time, until they hold one that is not yet due,
    // since a picture due now may come out of them only after messages of
    // later decode times.
    uint32_t ahead = uint32_t(std::min<int64_t>(nowMs + kVideoLeadMs, 0xfffffffe));
    NetStreamDataFeeder::FeedLimits next;
    next.video = true;
    next.videoLimit = ahead;
    next.videoCount = 1;
    bool holding = false;
    for (;;) {
        int64_t held = client_ ? client_->streamVideoHeldUntil() : NetStreamCoreClient::kNotHolding;
        holding = held != NetStreamCoreClient::kNotHolding;
        if (!holding || held > nowMs)
            break;
        DecoderCommandList fed = dataFeeder_.feedThrough(next);
        if (fed.size() == 0)
            break;
        if (!decodeAll(std::move(fed)))
            return;
    }
    if (holding && client_) {
        if (buffer_.endOfStream() && buffer_.peek(kKindVideo) == nullptr)
            client_->streamVideoEnded();
        NetStreamCoreClient::HeldPictures h = client_->streamShowHeld(nowMs);
        if (h.due > 0) {
            noteSize(h.width, h.height);
            pictureDue(h.due, h.timeMs);
        }
    }
    if (!picturesOnly)
        serviceDataMessages(due, nowMs);
}

bool NetStreamCore::serviceDataMessages(uint32_t dueMs, int64_t nowMs) {
    // What is handed out is kept behind the playhead for seeks and steps.
    bool retain = inBufferSeekEligible();
    while (std::unique_ptr<MediaMessage> m = buffer_.popDue(kKindData, dueMs)) {
        if (retain)
            backBuffer_.record(*m);
        newestFed_ = std::max<int64_t>(newestFed_, m->timestamp());
        queueData(std::move(m));
        if (source_ == Source::None)
            return false;  // a handler closed the stream
    }
    return true;
}

void NetStreamCore::resetSeekState() {
    stepTarget_ = completedTarget_ = -1;
    stepIsStep_ = stepCompleted_ = false;
    stepBase_ = -1;
}

namespace {

// The streams inside their update on this thread, innermost last (a
// handler of one may read the size of another's display). Only the
// pointers are kept: a handler may end a stream inside its update.
thread_local std::vector<const NetStreamCore*> updatingStreams;

}  // namespace

void NetStreamCore::update() {
    updatingStreams.push_back(this);
    uint64_t generation = generation_;
    runUpdate();
    updatingStreams.pop_back();
    if (client_ && generation == generation_ && source_ == Source::Server)
        client_->streamTicked();
}

void NetStreamCore::refreshVideoSize() {
    if (std::find(updatingStreams.begin(), updatingStreams.end(), this) != updatingStreams.end())
        return;
    update();
}

void NetStreamCore::runUpdate() {
    seeksThisFrame_ = 0;
    if (source_ == Source::None || held_)
        return;
    std::vector<Posted> posted;
    posted.swap(posted_);
    for (const Posted& p : posted) {
        uint64_t generation = generation_;
        if (!client_ || !client_->postStatus(p.code, "status", p.description, std::string(), p.seekPoint) ||
            generation != generation_ || source_ == Source::None)
            return;
    }
    if (native_) {
        updateNative();
        return;
    }
    if (file_ && metadataLoad_) {
        serviceMetadataLoad();
        return;
    }
    if (file_) {
        // On a virtual clock what the worker produced must not depend on
        // the machine's timing.
        if (platformClock()->isVirtual())
            file_->waitUntilIdle(kWorkerSettleMs);
        inFileService_ = true;
        file_->serviceFrame();
        inFileService_ = false;
        retired_.clear();
        if (source_ == Source::None)
            return;
    }
    if (!dispatchEvents() || source_ == Source::None)
        return;
    if (paused_) {
        // A step shows its picture; the clock stands at it.
        if (stepIsStep_ && !buffer_.buffering()) {
            frameShown_ = false;
            deliverDue(playhead_, true);
            if (source_ == Source::None || !reportShown())
                return;
        }
        if (pictureExpected())
            countFrame(false);
        return;
    }
    bool wasBuffering = buffer_.buffering();
    if (!wasBuffering && !clockRunning_)
        startClock(playhead_);
    int64_t now = currentTimeMs();
    if (!wasBuffering && jumpedAhead(now))
        now = currentTimeMs();
    if (!wasBuffering) {
        frameShown_ = false;
        deliverDue(now);
        if (source_ == Source::None)
            return;
        if (frameShown_ || pictureExpected())
            countFrame(frameShown_);
        if (!reportShown())
            return;
    }
    audio_.service();
    if (buffer_.endOfStream() && buffer_.peek(kKindAudio) == nullptr)
        audio_.endOfInput();
    // Nothing left to play: the buffer runs empty and the clock stands.
    now = currentTimeMs();
    if (!buffer_.buffering() && buffer_.count() == 0 && now >= newestFed_ &&
        (!audio_.open() || audio_.drained() || now >= audio_.lastQueuedMs())) {
        stopClock();
        bufferRanEmpty();
    }
}

}  // namespace tuvo
