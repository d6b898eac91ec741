#include "player/net/netstream/decoder/StreamDecoderPipeline.h"

#include <chrono>
#include <cstring>

#include "platform/linux/shell/TSafeThread.h"
#include "player/net/netstream/DecoderCommand.h"
#include "player/net/netstream/decoder/StreamAudioDecoder.h"
#include "player/net/netstream/decoder/StreamVideoDecoder.h"

namespace tuvo {

namespace {

// The codecs the pipeline takes, in the order it lists them (H.264 last:
// FFmpeg decodes it here, so it plays on a plain Video too).
constexpr int32_t kAudioCodecs[] = {32, 224, 160, 96, 80, 64, 176, 16, 112, 128, 0, 48, kNoTrackCodec};
constexpr int32_t kVideoCodecs[] = {4, 5, 2, kNoTrackCodec, 3, 6, 7};
// The video stages tried, in order, each for one codec; entry 0 is the
// platform's H.264 decoder.
constexpr int32_t kStageCodecs[] = {7, 4, 5, 2, 3, 6};
constexpr size_t kStageEntries = sizeof kStageCodecs / sizeof kStageCodecs[0];
constexpr uint32_t kCapabilityFlags = 2;
// The error that ends a video stage.
constexpr int32_t kStageFailed = StreamVideoDecoder::kStageCannotContinue;

bool isAudioKind(uint32_t type) {
    return type == kCommandAudio || type == kCommandAudioGap || type == kCommandAudioFormat;
}

}  // namespace

StreamDecoder* StreamDecoder::create(CorePlayer* owner) { return new StreamDecoderPipeline(owner); }

// ---- the relay ----

void DecoderEventRelay::reportSize(int32_t width, int32_t height) {
    StreamOutputFormat f = decoder_->outputFormat();
    if (width == 0)
        width = f.videoWidth;
    if (height == 0)
        height = f.videoHeight;
    decoder_->setOutputSize(width, height);
    if (sink_)
        sink_->reportSize(width, height);
}

void DecoderEventRelay::reportRestart(const uint8_t audioFormat[8], int32_t value) {
    if (sink_)
        sink_->reportRestart(audioFormat, value);
}

void DecoderEventRelay::reportError(int32_t code) {
    setError(kCommandVideo, code);
    if (sink_)
        sink_->reportError(code);
}

void DecoderEventRelay::reportAudioFormat(int64_t timestampMs, int32_t sampleRate, int32_t channels,
                                          int32_t bytesPerSample) {
    if (sink_)
        sink_->reportAudioFormat(timestampMs, sampleRate, channels, bytesPerSample);
}

void DecoderEventRelay::reportDry(int32_t kind) {
    if (sink_)
        sink_->reportDry(kind);
}

void DecoderEventRelay::reportState(int32_t state) {
    decoder_->emptyFrameQueue();
    if (sink_)
        sink_->reportState(state);
}

void DecoderEventRelay::setError(int32_t kind, int32_t code) {
    if (kind == kCommandAudio)
        audioError_ = code;
    else
        videoError_ = code;
}

// ---- the pipeline ----

StreamDecoderPipeline::StreamDecoderPipeline(CorePlayer* owner) : owner_(owner) {}

StreamDecoderPipeline::~StreamDecoderPipeline() {
    stopThreads();
    if (audioPending_)
        audioPending_->release();
    if (videoPending_)
        videoPending_->release();
    // The queue gives its pictures back to their stages first.
    frameQueue_.reset();
    audioStage_.reset();
    releaseVideoStage();
}

bool StreamDecoderPipeline::capabilities(StreamCapabilities& out) {
    out.audio.assign(std::begin(kAudioCodecs), std::end(kAudioCodecs));
    out.video.assign(std::begin(kVideoCodecs), std::end(kVideoCodecs));
    if (out.audio.size() > out.audioCapacity)
        out.audio.resize(out.audioCapacity);
    if (out.video.size() > out.videoCapacity)
        out.video.resize(out.videoCapacity);
    out.flags = kCapabilityFlags;
    return true;
}

StreamOutputFormat StreamDecoderPipeline::outputFormat() const {
    std::lock_guard<std::recursive_mutex> hold(const_cast<std::recursive_mutex&>(decoderLock_));
    return output_;
}

void StreamDecoderPipeline::setOutputSize(int32_t width, int32_t height) {
    std::lock_guard<std::recursive_mutex> hold(decoderLock_);
    output_.videoWidth = width;
    output_.videoHeight = height;
}

void StreamDecoderPipeline::releaseVideoStage() {
    std::lock_guard<std::recursive_mutex> hold(decoderLock_);
    if (videoStage_)
        videoStage_->release();
    videoStage_ = nullptr;
}

bool StreamDecoderPipeline::chooseVideoStage(size_t fromEntry) {
    if (track_.videoCodec == kNoTrackCodec)
        return true;
    for (size_t i = fromEntry; i < kStageEntries; ++i) {
        if (kStageCodecs[i] != track_.videoCodec || (i == 0 && track_.skipPlatformAvc))
            continue;
        std::lock_guard<std::recursive_mutex> hold(decoderLock_);
        StreamVideoDecoder* stage = StreamVideoDecoder::create(kStageCodecs[i], track_.videoOutput);
        if (!stage)
            continue;
        StageConfiguration c;
        c.codec = track_.videoCodec;
        c.width = track_.width;
        c.height = track_.height;
        c.listener = &relay_;
        c.videoOutput = track_.videoOutput;
        c.videoDisplay = track_.videoDisplay;
        c.textureTarget = track_.textureTarget;
        c.flags = track_.flags;
        c.deblocking = track_.decoderOption;
        std::string description;
        bool refused = !stage->configure(c) ||
                       ((track_.flags & 1) && stage->codecDescription(description) &&
                        description.find("Broadcom") != std::string::npos);
        if (refused) {
            stage->release();
            continue;
        }
        videoStage_ = stage;
        videoStageIndex_ = i;
        // The size is known once a picture is decoded; until then the
        // container's, with a height of 1 at the least.
        output_.videoWidth = track_.width;
        output_.videoHeight = track_.height > 0 ? track_.height : 1;
        output_.frameFlags = 0;
        frameFlags_ = 0;
        relay_.setError(kCommandVideo, 0);
        if (startMs_ != 0)
            stage->setOutputThreshold(startMs_);
        return true;
    }
    return false;
}

bool StreamDecoderPipeline::configure(const StreamTrackInfo& track, StreamOutputFormat& output) {
    if (track.mode == 1)
        return false;
    std::lock_guard<std::recursive_mutex> control(controlLock_);
    stopThreads();
    frameQueue_.reset();
    audioStage_.reset();
    releaseVideoStage();
    {
        // The sound channel may be reading on its own thread.
        std::lock_guard<std::mutex> hold(pcmOwnerLock_);
        pcmBuffer_.reset();
    }
    audioQueue_.clear(DecoderCommandQueue::Clear::All);
    videoQueue_.clear(DecoderCommandQueue::Clear::All);
    for (DecoderCommand** p : {&audioPending_, &videoPending_})
        if (*p) {
            (*p)->release();
            *p = nullptr;
        }
    drainedFor_ = nullptr;
    nowMs_ = 0;
    startMs_ = 0;
    queueLimitMs_ = track.queueLimitMs;
    droppedFrames_ = 0;
    firstFrame_ = true;
    audioEnded_ = videoEnded_ = audioDrained_ = videoDrained_ = false;
    relay_.setSink(track.sink);
    track_ = track;
    output_ = output;
    videoFailed_ = false;
    if (!chooseVideoStage(0))
        return false;
    frameQueue_ = std::make_unique<DecodedFrameQueue>([this](VideoFrameRecord& r) { releaseFrame(r); }, 1);
    audioStage_ = std::make_unique<StreamAudioDecoder>(&relay_);
    relay_.setError(kCommandAudio, 0);
    if (track_.audioCodec != kNoTrackCodec) {
        uint8_t header = track_.audioHeader ? track_.audioHeader : uint8_t(track_.audioCodec);
        StreamOutputFormat sound = output_;
        if (audioStage_->configure(header, sound)) {
            output_.sampleRate = sound.sampleRate;
            output_.channels = sound.channels;
            output_.bytesPerSample = sound.bytesPerSample;
        } else if (track_.audioCodec != 160) {
            return false;
        } else {
            // An AAC track no decoder takes plays its pictures silent.
            track_.audioCodec = kNoTrackCodec;
        }
    }
    audioCodec_ = track_.audioCodec;
    output = output_;
    {
        std::lock_guard<std::mutex> hold(pcmOwnerLock_);
        pcmBuffer_ = std::make_unique<PcmBlockBuffer>(&relay_, kPcmBlockBytes, kPcmBlocks);
        pcmBuffer_->commitFormat(0, output_.sampleRate, output_.channels, output_.bytesPerSample);
    }
    // The reader takes the format at its first read; nothing to tell yet.
    startAudioThread();
    if (videoStage_)
        startVideoThread();
    return true;
}

bool StreamDecoderPipeline::enqueue(DecoderCommand* command) {
    if (!command)
        return true;
    int32_t limit = queueLimitMs_;
    if (isAudioKind(command->type())) {
        if (limit != 0 && audioQueue_.duration() >= limit)
            return false;
        audioQueue_.push(command);
        wakeAudio(kWakeInput);
        return true;
    }
    if (command->type() == kCommandVideo || command->type() == kCommandVideoFormat) {
        // No stage decodes them: they go at once (nothing would take them
        // from the queue).
        if (videoFailed_) {
            command->release();
            return true;
        }
        // A picture already due is always taken: the renderer waits for it.
        if (limit != 0 && videoQueue_.duration() >= limit && command->timestamp() > nowMs_)
            return false;
        videoQueue_.push(command);
        if (videoQueue_.duration() < 1)
            wakeVideo(kWakeInput);
        return true;
    }
    command->release();
    return true;
}

void StreamDecoderPipeline::statistics(StreamDecoderStatistics& out) {
    out = {};
    std::lock_guard<std::recursive_mutex> hold(decoderLock_);
    if (videoStage_)
        out.decodedFrames = videoStage_->decodedFrames();
    out.audioQueueBytes = audioQueue_.totalBytes();
    out.videoQueueBytes = videoQueue_.totalBytes();
    out.droppedFrames = (frameQueue_ ? frameQueue_->dropped() : 0) + droppedFrames_;
}

void StreamDecoderPipeline::endOfStream() {
    endOfTrack(kCommandAudio);
    endOfTrack(kCommandVideo);
}

void StreamDecoderPipeline::endOfTrack(int32_t kind) {
    std::lock_guard<std::recursive_mutex> hold(decoderLock_);
    if (kind == kCommandAudio) {
        audioDrained_ = false;
        audioEnded_ = true;
        wakeAudio(kWakeAny);
    } else {
        videoDrained_ = false;
        videoEnded_ = true;
        wakeVideo(kWakeAny);
    }
}

void StreamDecoderPipeline::setQueueLimit(int32_t ms) {
    std::lock_guard<std::recursive_mutex> control(controlLock_);
    int32_t was = queueLimitMs_.exchange(ms);
    if (was == 0 && ms != 0 && audioCodec_ != kNoTrackCodec && !audioThreadRunning() && audioStage_) {
        stopAudioThread();
        startAudioThread();
    }
}

bool StreamDecoderPipeline::setVideoTrack(const StreamTrackInfo& track) {
    if (track.audioCodec == 160)
        return false;
    std::lock_guard<std::recursive_mutex> control(controlLock_);
    if (videoStage_ || track.videoCodec == kNoTrackCodec)
        return true;
    stopVideoThread();
    {
        // Only the video's fields: the sound thread runs on.
        std::lock_guard<std::recursive_mutex> hold(decoderLock_);
        track_.videoCodec = track.videoCodec;
        track_.width = track.width;
        track_.height = track.height;
        track_.videoOutput = track.videoOutput;
        track_.videoDisplay = track.videoDisplay;
        track_.textureTarget = track.textureTarget;
        track_.skipPlatformAvc = track.skipPlatformAvc;
    }
    videoFailed_ = false;
    if (!videoStage_ && !chooseVideoStage(0)) {
        videoStageLost();
        return true;
    }
    startVideoThread();
    return true;
}

bool StreamDecoderPipeline::setDecoderOption(int32_t option) {
    std::lock_guard<std::recursive_mutex> hold(decoderLock_);
    track_.decoderOption = option;
    if (videoStage_)
        videoStage_->setDeblocking(option);
    return true;
}

void StreamDecoderPipeline::restartAt(int32_t ms) {
    std::lock_guard<std::recursive_mutex> control(controlLock_);
    // Both threads stop before either track starts again, so that neither
    // decodes across the restart of the other.
    stopThreads();
    restartSound();
    restartPictures(ms);
}

void StreamDecoderPipeline::restartTrack(int32_t kind, int32_t ms) {
    std::lock_guard<std::recursive_mutex> control(controlLock_);
    if (kind == kCommandAudio) {
        stopAudioThread();
        restartSound();
    } else {
        stopVideoThread();
        restartPictures(ms);
    }
}

void StreamDecoderPipeline::restartSound() {
    audioQueue_.clear(DecoderCommandQueue::Clear::KeepFormatChange);
    // A format change the thread held on to still applies after the seek.
    if (audioPending_ && audioPending_->type() != kCommandAudioFormat) {
        audioPending_->release();
        audioPending_ = nullptr;
    }
    if (pcmBuffer_)
        pcmBuffer_->reset();
    if (audioStage_)
        audioStage_->finish();
    audioEnded_ = audioDrained_ = false;
    if (audioStage_)
        startAudioThread();
}

void StreamDecoderPipeline::restartPictures(int32_t ms) {
    videoQueue_.clear(DecoderCommandQueue::Clear::KeepFormatChange);
    if (videoPending_ && videoPending_->type() != kCommandVideoFormat) {
        videoPending_->release();
        videoPending_ = nullptr;
    }
    if (frameQueue_)
        frameQueue_->empty();
    {
        std::lock_guard<std::recursive_mutex> hold(decoderLock_);
        if (videoStage_)
            videoStage_->setOutputThreshold(ms);
    }
    firstFrame_ = true;
    videoEnded_ = videoDrained_ = false;
    nowMs_ = ms;
    startMs_ = ms;
    if (videoStage_)
        startVideoThread();
}

bool StreamDecoderPipeline::stop(uint32_t flags) {
    if (!(flags & 1)) {
        std::lock_guard<std::recursive_mutex> control(controlLock_);
        stopThreads();
        audioStage_.reset();
    }
    return true;
}

bool StreamDecoderPipeline::getFrame(int32_t nowMs, VideoFrameRecord& frame, FrameTake take) {
    bool force = take == FrameTake::Next;
    if (nowMs != kNoClock)
        nowMs_ = nowMs;
    bool got = false;
    if (track_.mode == 2 && !(frameFlags_ & 1)) {
        got = frameQueue_ && frameQueue_->take(nowMs, frame, force);
    } else {
        std::lock_guard<std::recursive_mutex> hold(decoderLock_);
        got = videoStage_ && videoStage_->takeFrame(frame);
    }
    if (got) {
        firstFrame_ = false;
        // The queue has room again.
        wakeVideo(kWakeRoom);
    }
    return got;
}

int32_t StreamDecoderPipeline::nextFrameTime() {
    return frameQueue_ && track_.mode == 2 && !(frameFlags_ & 1) ? frameQueue_->nextTime() : -1;
}

void StreamDecoderPipeline::releaseFrame(VideoFrameRecord& frame) {
    // The record's reference keeps its stage, and the stage gives the
    // picture to the output under the output's own lock: the decoder lock
    // is not taken, so that the player's thread never waits for a decode.
    if (StreamVideoDecoder* stage = frame.stage) {
        stage->releaseFrame(frame);
        frame.stage = nullptr;
        stage->release();
    }
    wakeVideo(kWakeRoom);
}

bool StreamDecoderPipeline::readAudio(AudioReadRequest& request) {
    request.producedBytes = 0;
    request.timestampMs = -1;
    {
        std::lock_guard<std::mutex> hold(pcmOwnerLock_);
        if (!pcmBuffer_)
            return false;
        request.producedBytes =
            pcmBuffer_->read(request.destination, request.wantedBytes, &request.timestampMs, request.silenceNeedsEnd);
    }
    // Room for more decoded sound.
    if (request.producedBytes > 0)
        wakeAudio(kWakeRoom);
    return request.producedBytes > 0;
}

bool StreamDecoderPipeline::describeVideoDecoder(std::string& out) {
    std::lock_guard<std::recursive_mutex> hold(decoderLock_);
    return videoStage_ && videoStage_->codecDescription(out);
}

void StreamDecoderPipeline::emptyFrameQueue() {
    if (frameQueue_)
        frameQueue_->empty();
}

// ---- the threads ----

bool StreamDecoderPipeline::audioThreadRunning() const { return audioThread_ && audioThread_->isRunning(); }

bool StreamDecoderPipeline::videoThreadRunning() const { return videoThread_ && videoThread_->isRunning(); }

void StreamDecoderPipeline::startAudioThread() {
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        // The new thread's first pass sees all there is: a signal sent
        // before it (to no thread, or to the one stopped) is spent.
        audioWake_.idle = false;
        audioWake_.signalled = false;
    }
    audioRunning_ = true;
    audioThread_ = std::make_unique<TSafeThread>("Audio decode thread", [this] { audioLoop(); });
    if (!audioThread_->start()) {
        audioThread_.reset();
        audioRunning_ = false;
    }
}

void StreamDecoderPipeline::startVideoThread() {
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        // The new thread's first pass sees all there is: a signal sent
        // before it (to no thread, or to the one stopped) is spent.
        videoWake_.idle = false;
        videoWake_.signalled = false;
    }
    videoRunning_ = true;
    videoThread_ = std::make_unique<TSafeThread>("Video decode thread", [this] { videoLoop(); });
    if (!videoThread_->start()) {
        videoThread_.reset();
        videoRunning_ = false;
    }
}

void StreamDecoderPipeline::stopAudioThread() {
    audioRunning_ = false;
    if (audioThread_) {
        wakeAudio(kWakeAny);
        audioThread_->stop(kStopLimitMs);
        audioThread_.reset();
    }
}

void StreamDecoderPipeline::stopVideoThread() {
    videoRunning_ = false;
    if (videoThread_) {
        wakeVideo(kWakeAny);
        videoThread_->stop(kStopLimitMs);
        videoThread_.reset();
    }
}

void StreamDecoderPipeline::stopThreads() {
    audioRunning_ = false;
    videoRunning_ = false;
    wakeVideo(kWakeAny);
    stopAudioThread();
    stopVideoThread();
}

void StreamDecoderPipeline::wakeVideo(WakeReason reason) { wake(videoWake_, reason); }

void StreamDecoderPipeline::wakeAudio(WakeReason reason) { wake(audioWake_, reason); }

void StreamDecoderPipeline::wake(ThreadWake& thread, WakeReason reason) {
    bool notify = false;
    {
        std::lock_guard<std::mutex> hold(wakeLock_);
        // A napping thread that waits for something else rests on: it
        // could do nothing more with this than before.
        if (thread.napping && !thread.signalled && !(thread.waitsFor & reason))
            return;
        // A thread signalled before still has that signal to see: it was
        // notified then, or checks the flag before it waits.
        notify = thread.napping && !thread.signalled;
        thread.signalled = true;
        thread.idle = false;
    }
    if (notify)
        thread.event.notify_one();
}

bool StreamDecoderPipeline::waitForDecoders(uint32_t limitMs) {
    std::unique_lock<std::mutex> hold(wakeLock_);
    return idleEvent_.wait_for(hold, std::chrono::milliseconds(limitMs), [this] {
        return (videoWake_.idle || !videoRunning_) && (audioWake_.idle || !audioRunning_);
    });
}

void StreamDecoderPipeline::endThread(ThreadWake& thread) {
    std::lock_guard<std::mutex> hold(wakeLock_);
    thread.idle = true;
    idleEvent_.notify_all();
}

void StreamDecoderPipeline::napUntilSignalled(ThreadWake& thread, const std::atomic<bool>& running, uint32_t waitMs,
                                              uint8_t waitsFor) {
    std::unique_lock<std::mutex> hold(wakeLock_);
    thread.waitsFor = waitsFor;
    if (!thread.signalled) {
        // Nothing more to do until a signal: a caller that waits for the
        // decoders to rest may go on.
        thread.idle = true;
        idleEvent_.notify_all();
    }
    thread.napping = true;
    thread.event.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return thread.signalled || !running; });
    thread.napping = false;
    thread.signalled = false;
    thread.idle = false;
    thread.waitsFor = kWakeAny;
}

void StreamDecoderPipeline::audioLoop() {
    while (audioRunning_) {
        // A pass that did some work is followed by another at once, so
        // that packets shorter than the nap never fall behind; an idle
        // one naps.
        if (audioPass(audioPending_))
            continue;
        // A command held back or one the stage is still decoding waits for
        // the channel to read (room); otherwise the thread waits for
        // commands, and room would give it nothing to decode.
        uint8_t waitsFor = audioPending_ || audioStage_->busy() ? kWakeRoom : kWakeInput;
        napUntilSignalled(audioWake_, audioRunning_, kAudioNapMs, waitsFor);
    }
    endThread(audioWake_);
}

bool StreamDecoderPipeline::audioPass(DecoderCommand*& pending) {
    bool produced = false;
    // Decoded sound into free blocks.
    for (;;) {
        uint8_t* at = nullptr;
        int32_t room = pcmBuffer_->beginWrite(&at);
        if (room <= 0)
            break;
        AudioReadRequest r;
        r.destination = at;
        r.wantedBytes = room;
        if (!audioStage_->readSamples(r) || r.producedBytes <= 0)
            break;
        pcmBuffer_->commitData(r.timestampMs, r.producedBytes);
        produced = true;
    }
    bool took = false;
    if (!audioStage_->busy()) {
        DecoderCommand* c = pending ? pending : audioQueue_.pop();
        pending = nullptr;
        if (c) {
            took = true;
            switch (c->type()) {
            case kCommandAudio:
                // Sound no decoder takes goes (the pictures play on).
                if (!audioStage_->configured())
                    c->release();
                else if (!audioStage_->queue(c))
                    pending = c;
                break;
            case kCommandAudioFormat: {
                if (!pcmBuffer_->hasFreeBlock()) {
                    pending = c;
                    took = false;
                    break;
                }
                // The message's first byte is the new sound header.
                const MediaMessage* m = c->message();
                uint8_t header = m && m->length() > 0 ? m->payload()[0] : 0;
                StreamOutputFormat f = outputFormat();
                audioCodec_ = header & 0xf0;
                if (audioStage_->reconfigure(header, f)) {
                    {
                        std::lock_guard<std::recursive_mutex> hold(decoderLock_);
                        output_.sampleRate = f.sampleRate;
                        output_.channels = f.channels;
                        output_.bytesPerSample = f.bytesPerSample;
                    }
                    pcmBuffer_->commitFormat(c->timestamp(), f.sampleRate, f.channels, f.bytesPerSample);
                }
                uint8_t format[8] = {};
                std::memcpy(format, &f.sampleRate, 4);
                format[4] = f.channels;
                format[5] = f.bytesPerSample;
                relay_.reportRestart(format, c->timestamp());
                c->release();
                break;
            }
            case kCommandAudioGap:
                if (!pcmBuffer_->commitSilence(c->timestamp())) {
                    pending = c;
                    took = false;
                    break;
                }
                c->release();
                break;
            default:
                c->release();
                break;
            }
        }
    }
    if (audioEnded_ && !audioDrained_ && audioQueue_.empty() && !pending && !audioStage_->busy() &&
        audioCodec_ != kNoTrackCodec) {
        audioStage_->finish();
        audioStage_->signalDrained();
        audioDrained_ = true;
    }
    return produced || took;
}

void StreamDecoderPipeline::moveFramesToQueue() {
    if (track_.mode != 2 || (frameFlags_ & 1))
        return;
    while (frameQueue_->hasRoom()) {
        std::lock_guard<std::recursive_mutex> hold(decoderLock_);
        VideoFrameRecord r;
        if (!videoStage_ || !videoStage_->takeFrame(r))
            break;
        frameQueue_->insert(r, nowMs_);
        firstFrame_ = false;
    }
}

void StreamDecoderPipeline::errorStep(int32_t code) {
    relay_.reportError(code);
    if (code != kStageFailed)
        return;
    // Another stage of the codec after this one, if the table had one.
    releaseVideoStage();
    if (!chooseVideoStage(videoStageIndex_ + 1) || !videoStage_)
        videoStageLost();
}

void StreamDecoderPipeline::videoStageLost() {
    if (videoFailed_.exchange(true))
        return;
    videoQueue_.clear(DecoderCommandQueue::Clear::All);
    relay_.reportError(kStageFailed);
}

void StreamDecoderPipeline::videoLoop() {
    while (videoRunning_) {
        {
            std::lock_guard<std::recursive_mutex> hold(decoderLock_);
            if (!videoStage_)
                break;
        }
        bool worked = videoPass(videoPending_);
        bool room = frameQueue_->hasRoom();
        // Work and room: on at once. A frame waiting for the stage: soon.
        // Otherwise until enqueue, a given-back picture or a stop.
        if (worked && room)
            continue;
        uint32_t waitMs = videoPending_ && room ? kVideoRetryMs : kVideoIdleMs;
        // A frame the stage refused waits for its picture to be taken
        // (room). Otherwise the thread waits for frames alone when it has
        // none left and its stage holds no picture the full frame queue
        // could not take; else for room too (with frames queued it naps
        // only because the frame queue is full).
        uint8_t waitsFor = kWakeRoom;
        if (!videoPending_) {
            std::lock_guard<std::recursive_mutex> hold(decoderLock_);
            bool held = videoStage_ && videoStage_->picturesLeft();
            waitsFor = held || !videoQueue_.empty() ? kWakeAny : kWakeInput;
        }
        napUntilSignalled(videoWake_, videoRunning_, waitMs, waitsFor);
    }
    videoRunning_ = false;
    endThread(videoWake_);
}

bool StreamDecoderPipeline::videoPass(DecoderCommand*& pending) {
    moveFramesToQueue();
    bool worked = false;
    uint32_t dropped = 0;
    DecoderCommand* c = pending ? pending : videoQueue_.popFrom(nowMs_, dropped);
    droppedFrames_ += dropped;
    pending = nullptr;
    if (c) {
        worked = true;
        if (c->type() == kCommandVideoFormat) {
            const MediaMessage* m = c->message();
            int32_t codec = m && m->length() > 0 ? (m->payload()[0] & 0x0f) : track_.videoCodec;
            std::lock_guard<std::recursive_mutex> hold(decoderLock_);
            if (codec != track_.videoCodec && videoStage_ && drainedFor_ != c) {
                // A new codec: the old stage gives up what it holds first.
                drainedFor_ = c;
                videoStage_->signalDrained();
            }
            if (codec != track_.videoCodec && videoStage_) {
                moveFramesToQueue();
            }
            if (codec != track_.videoCodec && videoStage_ && videoStage_->picturesLeft()) {
                // Its pictures go to the display before the stage goes: the
                // change waits for room in the frame queue.
                pending = c;
                worked = false;
            } else if (codec != track_.videoCodec) {
                // The old stage goes; the command waits for the new one.
                drainedFor_ = nullptr;
                releaseVideoStage();
                track_.videoCodec = codec;
                chooseVideoStage(0);
                uint8_t none[8] = {};
                relay_.reportRestart(none, 0);
                pending = c;
                if (!videoStage_) {
                    c->release();
                    pending = nullptr;
                    videoStageLost();
                }
            } else if (!videoStage_->decode(c)) {
                pending = c;
            }
        } else {
            std::lock_guard<std::recursive_mutex> hold(decoderLock_);
            if (!videoStage_->decode(c)) {
                if (int32_t error = videoStage_->lastError())
                    errorStep(error);
                else
                    pending = c;
                if (!videoStage_ && pending) {
                    pending->release();
                    pending = nullptr;
                }
                worked = false;
            }
        }
    }
    if (videoEnded_ && !videoDrained_ && videoQueue_.empty() && !pending && track_.videoCodec != kNoTrackCodec) {
        std::lock_guard<std::recursive_mutex> hold(decoderLock_);
        if (videoStage_)
            videoStage_->signalDrained();
        videoDrained_ = true;
        worked = true;
    }
    moveFramesToQueue();
    return worked;
}

}  // namespace tuvo
