// The per-tick update of a NetStream: the posted status events, the file
// stream's service, the buffer's events, what falls due handed to the
// decoders (through the data feeder), the data messages, the frame-rate
// meter and the reports of what was shown.
#include "player/net/netstream/NetStreamCore.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/media/ProgressiveFileStream.h"

namespace tuvo {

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
    // A display that took the stream's picture when its decoders were
    // built again tells its render state now, not at the key frame.
    bool announce = shown || displaysToAnnounce_;
    displaysToAnnounce_ = false;
    if (announce && client_) {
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
    if (videoCodec_ == 0 || (buffer_.endOfStream() && queuedHead(kKindVideo) == nullptr))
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

NetStreamDataFeeder::FeedLimits NetStreamCore::feedLimits(int64_t nowMs, bool picturesOnly) {
    // Sound goes to the mixer ahead of the playhead; the picture and the
    // data when their time has come. The feeder hands over both kinds in
    // timestamp order.
    NetStreamDataFeeder::FeedLimits limits;
    limits.nowMs = nowMs;
    limits.audio = !picturesOnly;
    limits.audioLimit = uint32_t(std::min<int64_t>(nowMs + kAudioLeadMs, 0xfffffffe));
    limits.video = true;
    limits.videoLimit = uint32_t(std::min<int64_t>(nowMs, 0xfffffffe));
    // A stream that does not buffer hands on all that came: its sound
    // player keeps its own cushion, the pictures wait in the decoder for
    // their time, the data goes at once.
    if (playQueue_.active())
        limits.audioLimit = limits.videoLimit = 0xfffffffe;
    // The clock of a file of pictures alone restarts where they jump to
    // (pieces joined with a gap in their times) instead of standing on
    // the last picture for the gap.
    limits.jumpsRestart = !picturesOnly && source_ == Source::File && !audioSeen_ && clockRunning_;
    // The sound cannot keep up with the pictures: the end of the stream
    // unknown (a server's stream, or appended bytes without their end).
    limits.soundPlaying = !buffer_.endOfStream() && clockRunning_;
    return limits;
}

bool NetStreamCore::feedPass(const NetStreamDataFeeder::FeedLimits& limits, NetStreamDataFeeder::PassReport* report) {
    feedNowMs_ = limits.nowMs;
    soundStartMs_ = limits.nowMs;
    *report = dataFeeder_.feedThrough(limits);
    soundStopped_ = report->soundStopped;
    if (!feedFailed_)
        return true;
    feedFailed_ = false;
    failDecoding();
    return false;
}

void NetStreamCore::deliverDue(int64_t nowMs, bool picturesOnly) {
    // What lies more than backBufferTime behind the playhead goes.
    if (inBufferSeekEligible())
        backBuffer_.trim(nowMs, backBufferTime_);
    setUpDecoder();
    dataFeeder_.startDataFeeder();
    if (!picturesOnly)
        holdBackFormatChange(nowMs);
    NetStreamDataFeeder::PassReport report;
    if (!feedPass(feedLimits(nowMs, picturesOnly), &report))
        return;
    if (report.jumpTo >= 0) {
        // The clock restarts at the picture the file jumped to; what falls
        // due from there is fed in this tick.
        playhead_ = report.jumpTo;
        startClock(playhead_);
        nowMs = currentTimeMs();
        NetStreamDataFeeder::FeedLimits limits = feedLimits(nowMs, picturesOnly);
        limits.jumpsRestart = false;
        if (!feedPass(limits, &report))
            return;
    }
    uint32_t due = playQueue_.active() ? 0xfffffffe : uint32_t(std::min<int64_t>(nowMs, 0xfffffffe));
    // Without a buffer and without sound each picture shows as soon as it
    // is decoded.
    int64_t showAt = nowMs;
    if (playQueue_.active() && !zeroBufferSoundPlays())
        showAt = StreamDecoder::kNoClock - 1;
    // Pictures that fell due in this tick (only the last one is seen).
    uint32_t picturesThisTick = 0;
    // H.264 pictures come out of its decoder in presentation order, a
    // picture due now only after messages of later decode times: it is
    // fed on ahead (up to the lead), one message at a time, until it has
    // decoded a picture that is not yet due.
    NetStreamDataFeeder::FeedLimits next = feedLimits(nowMs, true);
    next.videoLimit = uint32_t(std::min<int64_t>(nowMs + kVideoLeadMs, 0xfffffffe));
    next.videoCount = 1;
    next.jumpsRestart = false;
    for (;;) {
        renderFrame(showAt, picturesThisTick);
        if (pictureCodec_ != 7 || !decoder_ || decoder_->nextFrameTime() > showAt)
            break;
        // On a real clock the decode thread may not have reached what was
        // fed yet (a virtual clock waited for it above): the next update
        // feeds on once it has, so the lead stays what the reordering
        // needs instead of all of it going in one update.
        if (!platformClock()->isVirtual() && !decoder_->waitForDecoders(0))
            break;
        if (!feedPass(next, &report))
            return;
        if (report.fed == 0)
            break;
    }
    if (!picturesOnly)
        serviceDataMessages(due, nowMs);
}

namespace {

// A data message that tells the end of a publisher's stream: its payload
// holds the handler name "onPlayStatus" and the code
// "NetStream.Play.Complete".
bool announcesPlayComplete(const MediaMessage& m) {
    auto holds = [&](const char* text) {
        const uint8_t* begin = m.payload();
        const uint8_t* end = begin + m.length();
        size_t n = std::strlen(text);
        return std::search(begin, end, text, text + n) != end;
    };
    return m.length() > 0 && holds("onPlayStatus") && holds("NetStream.Play.Complete");
}

}  // namespace

bool NetStreamCore::serviceDataMessages(uint32_t dueMs, int64_t nowMs) {
    // What is handed out is kept behind the playhead for seeks and steps.
    bool retain = inBufferSeekEligible();
    while (dataDeliveredThisTick_ < kDataDeliveriesPerTick) {
        std::unique_ptr<MediaMessage> m = playQueue_.active() ? playQueue_.popDue(StreamPlayQueue::kData, dueMs)
                                                              : buffer_.popDue(kKindData, dueMs);
        if (!m)
            break;
        dataDeliveredThisTick_ += 1;
        if (retain)
            backBuffer_.record(*m);
        newestFed_ = std::max<int64_t>(newestFed_, m->timestamp());
        if (!completeDelivered_ && announcesPlayComplete(*m)) {
            completePending_ = std::move(m);
            continue;
        }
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

void NetStreamCore::holdBackFormatChange(int64_t nowMs) {
    std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
    std::lock_guard<std::recursive_mutex> media(buffer_.lock());
    const MediaMessage* next = queuedHead(kKindAudio);
    if (!next || handleFormatChange(next, queuedHead(kKindVideo), kKindAudio) == kFormatHandled)
        return;
    if (audio_.drained()) {
        // Played out: the new sound's channel opens where the clock stands.
        audio_.closeSoundChannel();
        startClock(nowMs);
        return;
    }
    audio_.endOfInput();
}

int64_t NetStreamCore::pausedPictureTime() {
    // A seek that landed after its target (an FLV's on the key frame at
    // or after it, appended bytes where the script went on) shows the
    // picture it landed on; one that landed before it decodes up to the
    // target and shows the picture due there. Once a picture of the seek
    // showed, the clock's time holds.
    if (stepIsStep_ || picturesSinceRestart_)
        return playhead_;
    std::lock_guard<std::recursive_mutex> queue(playQueue_.lock());
    std::lock_guard<std::recursive_mutex> media(buffer_.lock());
    for (size_t i = 0; i < kLandingLookAhead; ++i) {
        const MediaMessage* m = queuedHead(kKindVideo, i);
        if (!m)
            break;
        if (isPicture(*m))
            return std::max<int64_t>(playhead_, presentationTime(*m));
    }
    return playhead_;
}

void NetStreamCore::update() {
    // The clip the sound plays through may have changed its Sound since.
    if (!soundTargets_.empty())
        routeSoundTarget();
    // A rebuild of the decoders is over once the clock ran again.
    if (rebuilding_ && clockRunning_)
        endRebuild(RebuildEnd::ClockRan);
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
    dataDeliveredThisTick_ = 0;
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
    // A decoder that cannot go on with the stream (its video stage failed
    // and no other takes the codec) ends the playback.
    int32_t decoderError = 0;
    if (decoderReports_.takeError(&decoderError)) {
        failDecoding();
        return;
    }
    if (paused_) {
        // A step or a seek shows its picture; the clock stands at it.
        if (stepTarget_ >= 0 && !waitsForBuffer()) {
            frameShown_ = false;
            deliverDue(pausedPictureTime(), true);
            if (source_ == Source::None || !reportShown())
                return;
        }
        if (pictureExpected())
            countFrame(false);
        return;
    }
    bool wasBuffering = waitsForBuffer();
    if (!wasBuffering && !clockRunning_)
        startPlayback();
    int64_t now = currentTimeMs();
    soundStopped_ = false;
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
    if (buffer_.endOfStream() && queuedHead(kKindAudio) == nullptr) {
        audio_.endOfInput();
    } else if (soundStopped_ && audio_.open() && !audio_.inputEnded() && !buffer_.endOfStream() && clockRunning_) {
        // The rest of the sound plays out; the pictures go on by the
        // player's clock from here. Sound that comes again is a new
        // format to the stream (its channel is set up afresh).
        audio_.endOfInput();
        audioHeaderByte_ = kNoTrackCodec;
        startClock(now);
    }
    // Nothing left to play: the buffer runs empty and the clock stands.
    now = currentTimeMs();
    if (!waitsForBuffer() && queueEmpty() && now >= newestFed_ &&
        (!audio_.open() || audio_.drained() || now >= audio_.lastQueuedMs())) {
        if (completePending_) {
            completeDelivered_ = true;
            queueData(std::move(completePending_));
            if (source_ == Source::None)
                return;
        }
        // Without a buffer the stream waits for what comes next, its
        // clock where it stood.
        if (playQueue_.active())
            return;
        stopClock();
        bufferRanEmpty();
    }
}

}  // namespace tuvo
