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
#include "player/core/PlatformFactory.h"
#include "player/media/FlvTags.h"
#include "player/media/ProgressiveFileStream.h"
#include "player/media/ScriptDataWriter.h"
#include "player/net/netstream/NetStreamService.h"
#include "player/net/netstream/decoder/StreamAudioDecoder.h"
#include "player/sound/StreamSoundPlayer.h"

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
    // The sound output keeps its own reference until it goes; so do the
    // displays while they hold a picture of the decoder.
    if (decoder_) {
        decoder_->stop(0);
        decoder_->release();
    }
}

uint32_t NetStreamCore::playerMilliseconds() const { return uint32_t(int64_t(player_->platform().currentTimeMs())); }

// ---- commands ----

void NetStreamCore::resetPlayback(int64_t playheadMs) {
    buffer_.flush();
    // A stream that does not buffer plays on from what comes next.
    playQueue_.clear();
    if (soundPlayer_)
        soundPlayer_->reset(StreamSoundPlayer::QueuedBlocks::Dropped);
    audioClockMs_ = lastShownVideoMs_ = -1;
    backBuffer_.clear();
    audio_.closeSoundChannel();
    restartPictures();
    clockRunning_ = false;
    playhead_ = std::max<int64_t>(playheadMs, 0);
    newestFed_ = -1;
    dataFeeder_.resetFed();
    dataFeeder_.clearPending();
    audioSeekGateMs_ = -1;
    completePending_.reset();
    completeDelivered_ = false;
    // Where it plays from now the source begins at a key frame; the one
    // kept belongs to the place left.
    picturesAwaitKeyFrame_ = false;
    storedKeyFrame_.reset();
}

void NetStreamCore::startFileStream() {
    close();
    hardwareDecoderSettable_ = false;
    source_ = Source::File;
    buffer_.setPlayedByName(true);
    resetPlayback(0);
    file_ = std::make_unique<ProgressiveFileStream>(this, swfVersion_, player_->fileSystem());
}

void NetStreamCore::playBytes(const uint8_t* bytes, size_t count) {
    startFileStream();
    // No bytes at all are still a (broken) file, not the end of a download.
    static const uint8_t kNone = 0;
    file_->playFromInput(count > 0 ? bytes : &kNone, count);
}

void NetStreamCore::playUrl(const std::string& url) {
    startFileStream();
    url_ = url;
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
    if (rebuildReport(code))
        return true;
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
    feeder_.reset(AppendBytesFeeder::Reset::Begin, 0);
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
    // Without a buffer what the server sends plays from the play queue.
    zeroBuffer_ = bufferTime() == 0;
    syncSoundPlayer();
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

void NetStreamCore::serverPlayStatus(const char* code) {
    if (source_ != Source::Server)
        return;
    bool reset = strcasecmp(code, "NetStream.Play.Reset") == 0;
    if (reset)
        onStreamReset();
    if (reset || strcasecmp(code, "NetStream.Play.Start") == 0) {
        // The server started the stream again: what comes is of it.
        holdAfterFlush_ = false;
        playQueue_.setAccepting(true);
    }
    if (strcasecmp(code, "NetStream.Play.Start") == 0) {
        playStarted_ = true;
        stopAfterStart_ = false;
    } else if (strcasecmp(code, "NetStream.Play.Stop") == 0 && playStarted_) {
        stopAfterStart_ = true;
        markEnd();
    }
}

void NetStreamCore::onStreamReset() {
    if (source_ != Source::Server)
        return;
    // The stream's time of the new play is that of its first message (the
    // flush forgets the end of the last one).
    resetPlayback(0);
    restartFromHeads_ = true;
    playStarted_ = true;
    stopAfterStart_ = false;
}

void NetStreamCore::holdUntilServerStart() {
    if (source_ != Source::Server)
        return;
    holdAfterFlush_ = true;
    playQueue_.setAccepting(false);
}

void NetStreamCore::truncateBuffer(uint32_t timeMs, bool appendEnd) {
    Hold hold(buffer_.lock());
    if (!file_ && buffer_.bufferTime() != 0)
        buffer_.truncateFrom(timeMs, appendEnd);
}

bool NetStreamCore::appendBytesAction(const std::string& action) {
    if (action == "resetBegin" || action == "resetSeek") {
        if (source_ != Source::DataGeneration)
            return true;
        // The new bytes play from the playhead: what was buffered goes.
        int64_t at = action == "resetBegin" ? 0 : int64_t(std::llround(timeMs()));
        resetPlayback(action == "resetBegin" ? playhead_ : at);
        feeder_.reset(action == "resetBegin" ? AppendBytesFeeder::Reset::Begin : AppendBytesFeeder::Reset::Seek,
                      int32_t(std::min<int64_t>(at, INT32_MAX)));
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
        if (pause)
            native_->pause(true);
        else
            resumeStep();
        post(pause ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", pause ? "Pausing" : "Unpausing");
        return;
    }
    if (pause && !held_)
        standStill();
    paused_ = pause;
    // Playing on, the next step counts from the clock again.
    if (!pause) {
        stepBase_ = -1;
        resumeStep();
    }
    // A server's (or a publishing peer's) stream that buffers says so
    // itself, and the far end's notice of the same pause is not passed on;
    // one that does not buffer leaves the notice to the far end.
    bool tell = source_ == Source::Server ? buffer_.bufferTime() > 0
                                          : swfVersion_ > 11 || source_ == Source::DataGeneration;
    if (tell)
        post(pause ? "NetStream.Pause.Notify" : "NetStream.Unpause.Notify", pause ? "Pausing" : "Unpausing");
}

void NetStreamCore::resumeStep() {
    if (decoder_ && clockRunning_)
        return;
    dataFeeder_.wake();
    if (native_ && !paused_)
        native_->pause(held_);
}

void NetStreamCore::standStill() {
    playhead_ = currentTimeMs();
    clockRunning_ = false;
    // The sound not yet heard goes back to the buffer's front.
    std::vector<std::unique_ptr<MediaMessage>> unheard = audio_.reclaim(playhead_);
    buffer_.unshift(kKindAudio, std::move(unheard));
    newestFed_ = std::min(newestFed_, playhead_);
    // A stream that does not buffer falls silent: what its sound player
    // queued goes, and the sound the server sends on resumes from here.
    if (soundPlayer_) {
        soundPlayer_->reset(StreamSoundPlayer::QueuedBlocks::Dropped);
        audioClockMs_ = playhead_;
    }
}

void NetStreamCore::hold() {
    if (held_)
        return;
    if (native_ && !paused_) {
        native_->pause(true);
    } else if (!native_ && source_ != Source::None && !paused_) {
        standStill();
        // In the background the decoders' threads and what they decoded
        // ahead go; a file can be read again from the key frame before
        // where the stream stands (what else plays waits for its next key
        // frame instead, so it keeps its decoders, as does a file played
        // to its end: nothing is left to read).
        bool playedOut;
        {
            std::lock_guard<std::recursive_mutex> media(buffer_.lock());
            playedOut = buffer_.endOfStream() && !buffer_.peek(kKindAudio) && !buffer_.peek(kKindVideo);
        }
        if (file_ && decoderConfigured_ && pictureCodec_ != kNoTrackCodec && !playedOut) {
            tearDownDecoder();
            rebuildOnWake_ = true;
        }
    }
    held_ = true;
}

void NetStreamCore::wake() {
    if (!held_)
        return;
    held_ = false;
    // The clock starts again from where it stood at the next update.
    if (native_ && !paused_)
        native_->pause(false);
    if (rebuildOnWake_) {
        rebuildOnWake_ = false;
        seekToCurrentTime();
    }
}

void NetStreamCore::seekToCurrentTime() {
    if (source_ == Source::Server) {
        // Not before the play began: the server sends from its start then.
        if (playStarted_ && client_)
            client_->streamSeekAtServer(currentTimeMs());
        return;
    }
    if (source_ != Source::File || native_ || !file_)
        return;
    // The file is read again from the key frame at or before where the
    // stream stands; the clock starts there again once what lies past it
    // fills the buffer (the pictures before it count for nothing there:
    // they are decoded and passed over; the sound and data
    // before it, already heard and handed on, dropped as they come). The
    // script hears nothing of it: neither the seek's notice nor the
    // buffer's refill, nor the end of the file reached again.
    int64_t at = currentTimeMs();
    bool endReached = buffer_.endOfStream();
    resetPlayback(at);
    rebuilding_ = true;
    rebuildFlush_ = endReached;
    rebuildFromMs_ = at;
    buffer_.countFrom(at);
    file_->seekBack(int32_t(std::min<int64_t>(at, INT32_MAX)));
}

bool NetStreamCore::rebuildReport(const char* code) {
    if (rebuildFlush_ && std::strcmp(code, "NetStream.Buffer.Flush") == 0) {
        rebuildFlush_ = false;
        return true;
    }
    return rebuilding_ && (std::strcmp(code, "NetStream.Seek.Notify") == 0 ||
                           std::strcmp(code, "NetStream.Buffer.Full") == 0);
}

void NetStreamCore::endRebuild(RebuildEnd end) {
    rebuilding_ = false;
    if (end == RebuildEnd::Moved)
        rebuildFlush_ = false;
    rebuildFromMs_ = -1;
    buffer_.countFrom(-1);
}

bool NetStreamCore::rebuildReadsAgain(const MediaMessage& m) const {
    return rebuildFromMs_ >= 0 && int64_t(m.timestamp()) < rebuildFromMs_;
}

bool NetStreamCore::seekGateDrops(MediaMessage& m) {
    if (audioSeekGateMs_ < 0 || !m.isAudio() || m.length() == 0)
        return false;
    if (int64_t(int32_t(m.timestamp())) >= audioSeekGateMs_) {
        audioSeekGateMs_ = -1;
        return false;
    }
    return !keepsOnlyConfiguration(m, audioSeekGateMs_);
}

bool NetStreamCore::keepsOnlyConfiguration(MediaMessage& m, int64_t fromMs) {
    if (!isAacConfiguration(m))
        return false;
    // At its old time it would open the sound there, silent up to fromMs.
    m.setTimestamp(uint32_t(fromMs));
    return true;
}

bool NetStreamCore::isAacConfiguration(const MediaMessage& m) {
    return m.isAudio() && m.length() > 1 && (m.payload()[0] >> 4) == 10 && m.payload()[1] == 0;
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
    // A seek of the script's replaces the engine's own (and one while the
    // stream is held reads the file anew itself).
    endRebuild();
    rebuildOnWake_ = false;
    if (native_) {
        native_->seek(target);
    } else {
        resetPlayback(target);
        stepIsStep_ = false;
        stepBase_ = -1;
        // The first frame shown at or after the target completes the seek.
        stepTarget_ = target;
        if (file_) {
            audioSeekGateMs_ = target;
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
    storedAvcConfig_.reset();
    storedKeyFrame_.reset();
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
    tearDownDecoder();
    // The next playback's media has its own formats.
    audioHeaderByte_ = kNoTrackCodec;
    videoCodecId_ = kNoTrackCodec;
    rebuildOnWake_ = false;
    endRebuild();
    source_ = Source::None;
    zeroBuffer_ = false;
    holdAfterFlush_ = restartFromHeads_ = false;
    playQueue_.setAccepting(true);
    playQueue_.setActive(false);
    syncSoundPlayer();
    audioSampleAccess_ = videoSampleAccess_ = false;
    playStarted_ = stopAfterStart_ = false;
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
    publishClock_ = false;
}

// ---- the file stream's calls ----

bool NetStreamCore::dispatchStatus(const char* code, const char* level, const std::string& details) {
    if (!client_)
        return false;
    if (rebuildReport(code))
        return true;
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
    // What a rebuild reads again arrived before: it counts once.
    bool again = rebuildReadsAgain(*message);
    if (again && !message->isVideo() && !keepsOnlyConfiguration(*message, rebuildFromMs_))
        return;
    noteCodecs(*message);
    if (zeroBuffer_) {
        countMessageBytes(message->length(), message->type());
        if (message->isAudio() && !soundTargets_.empty())
            deliverToSoundTargets(std::move(message));
        else
            pushToPlayQueue(std::move(message));
        return;
    }
    uint32_t now = playerMilliseconds();
    Hold hold(buffer_.lock());
    if (!again)
        countMessageBytes(message->length(), message->type());
    if (holdAfterFlush_ || seekGateDrops(*message))
        return;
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

// The file stream's worker, reading from the start again: what it
// delivered before goes (under the buffer's lock). The decoders, the
// clock, the play queue and the sound were reset by the seek on the
// player's thread (resetPlayback) before the worker was told; the worker
// touches none of them.
void NetStreamCore::restartFileSource() { buffer_.flush(); }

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

}  // namespace tuvo
