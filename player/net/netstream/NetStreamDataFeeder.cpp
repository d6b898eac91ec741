#include "player/net/netstream/NetStreamDataFeeder.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "platform/linux/shell/TSafeThread.h"

namespace tuvo {

int64_t NetStreamDataFeeder::startTime(const MediaMessage* sound, const MediaMessage* picture, int64_t fromMs) {
    if (!sound)
        return fromMs;
    int64_t s = sound->timestamp();
    // Sound alone starts with its sound: there is nothing to show before.
    if (!picture)
        return std::max(s, fromMs);
    int64_t p = picture->timestamp();
    if (s <= fromMs || p >= s || p < fromMs)
        return fromMs;
    return std::max(p, s - kSilentLeadInMs);
}

void QueueHeads::lock() {
    if (playQueue_)
        playQueue_->lock().lock();
    buffer_.lock().lock();
}

void QueueHeads::unlock() {
    // The media lock first.
    buffer_.lock().unlock();
    if (playQueue_)
        playQueue_->lock().unlock();
}

const MediaMessage* QueueHeads::peek(StreamKind kind, size_t index) const {
    return fromPlayQueue() ? playQueue_->peek(StreamPlayQueue::Kind(kind), index) : buffer_.peek(kind, index);
}

MediaMessage* QueueHeads::mutableHead(StreamKind kind) {
    return fromPlayQueue() ? playQueue_->mutableHead(StreamPlayQueue::Kind(kind)) : buffer_.mutableHead(kind);
}

std::unique_ptr<MediaMessage> QueueHeads::pop(StreamKind kind) {
    return fromPlayQueue() ? playQueue_->popFront(StreamPlayQueue::Kind(kind))
                           : buffer_.popDue(kind, StreamMediaBuffer::kNone);
}

void QueueHeads::putBack(StreamKind kind, std::unique_ptr<MediaMessage> message) {
    if (fromPlayQueue()) {
        playQueue_->pushFront(StreamPlayQueue::Kind(kind), std::move(message));
        return;
    }
    std::vector<std::unique_ptr<MediaMessage>> one;
    one.push_back(std::move(message));
    buffer_.unshift(kind, std::move(one));
}

NetStreamDataFeeder::NetStreamDataFeeder(StreamMediaBuffer& buffer, DecoderInput& decoders, StreamPlayQueue* playQueue)
    : heads_(buffer, playQueue), decoders_(decoders) {}

NetStreamDataFeeder::~NetStreamDataFeeder() { stopDataFeeder(); }

bool NetStreamDataFeeder::startDataFeeder() {
    std::lock_guard<std::mutex> hold(decoderLock_);
    if (feederRunning_)
        return true;
    if (!threadEnded_)
        return false;  // the last one did not end when it was stopped
    thread_.reset();
    feederRunning_ = true;
    threadEnded_ = false;
    thread_ = std::make_unique<TSafeThread>("NetStreamDataFeeder", [this] { feederLoop(); });
    if (!thread_->start()) {
        feederRunning_ = false;
        threadEnded_ = true;
        thread_.reset();
        return false;
    }
    return true;
}

void NetStreamDataFeeder::stopDataFeeder() {
    {
        std::lock_guard<std::mutex> hold(decoderLock_);
        if (!thread_)
            return;
        feederRunning_ = false;
    }
    feederEvent_.notify_all();
    // A pass is short; the bound only keeps a stuck thread from holding
    // the player for ever (it is then left to end by itself).
    for (uint32_t i = 0; i < kStopWaits; ++i) {
        if (thread_->stop(kStopWaitMs)) {
            std::lock_guard<std::mutex> hold(decoderLock_);
            threadEnded_ = true;
            thread_.reset();
            return;
        }
    }
}

bool NetStreamDataFeeder::feederRunning() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return feederRunning_;
}

void NetStreamDataFeeder::wake() { feederEvent_.notify_all(); }

void NetStreamDataFeeder::addPendingCommand(DecoderCommand* command) {
    std::lock_guard<std::mutex> hold(decoderLock_);
    pendingCommands_.append(command);
}

void NetStreamDataFeeder::setFeedLimit(uint32_t ms) {
    std::lock_guard<std::mutex> hold(decoderLock_);
    feedLimit_ = ms;
}

uint32_t NetStreamDataFeeder::feedLimit() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return feedLimit_;
}

bool NetStreamDataFeeder::clientSeeking() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return clientSeeking_;
}

bool NetStreamDataFeeder::audioGap() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return audioGap_;
}

int64_t NetStreamDataFeeder::lastAudioFed() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return lastAudioFed_;
}

int64_t NetStreamDataFeeder::lastVideoFed() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return lastVideoFed_;
}

void NetStreamDataFeeder::resetFed() {
    std::lock_guard<std::mutex> hold(decoderLock_);
    lastAudioFed_ = lastVideoFed_ = 0;
    audioGap_ = false;
}

size_t NetStreamDataFeeder::pendingCount() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return pendingCommands_.size();
}

void NetStreamDataFeeder::clearPending() {
    std::lock_guard<std::mutex> hold(decoderLock_);
    pendingCommands_.clear();
}

namespace {

// A video info frame's command: 0 or 2 start a client-side seeking
// sequence, 1 or 3 end it (-1: not an info frame).
int32_t seekingMark(const MediaMessage* m) {
    if (!m || !isVideoInfoFrame(*m))
        return -1;
    return m->payload()[1];
}

bool startsSeeking(const MediaMessage* m) {
    int32_t mark = seekingMark(m);
    return mark == 0 || mark == 2;
}

bool endsSeeking(const MediaMessage* m) {
    int32_t mark = seekingMark(m);
    return mark == 1 || mark == 3;
}

}  // namespace


bool NetStreamDataFeeder::clientSeekingStep() {
    QueueHeads& heads = heads_;
    const MediaMessage* head = heads.peek(kKindVideo);
    const MediaMessage* next = heads.peek(kKindVideo, 1);
    if (startsSeeking(head)) {
        // It waits for what follows it, and goes unfed.
        if (!next)
            return false;
        int64_t at = int64_t(head->timestamp()) + 1;
        bool restart = !endsSeeking(next);
        clientSeeking_ = true;
        heads.pop(kKindVideo);
        // What the decoders hold of before the seek goes; its pictures
        // follow.
        if (restart) {
            decoders_.restartDecoder(at, pendingCommands_);
            // Until sound comes the clock runs through silence from the
            // seek's time on.
            if (!heads.peek(kKindAudio) && decoders_.hasSound())
                pendingCommands_.append(DecoderCommand::audioGap(int32_t(at)));
        }
        return true;
    }
    if (endsSeeking(head)) {
        clientSeeking_ = false;
        return true;
    }
    if (clientSeeking_ && head) {
        if (!next)
            return false;
        uint32_t at = seekingMark(next) >= 0 ? next->timestamp() + 1 : next->timestamp() - 1;
        heads.mutableHead(kKindVideo)->setTimestamp(at);
    }
    return true;
}

uint64_t NetStreamDataFeeder::threadPasses() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return threadPasses_;
}

uint64_t NetStreamDataFeeder::inlinePasses() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return inlinePasses_;
}

void NetStreamDataFeeder::feederLoop() {
    std::unique_lock<std::mutex> lock(decoderLock_);
    while (feederRunning_) {
        if (requested_) {
            requested_ = false;
            report_ = feedPass(request_);
            threadPasses_ += 1;
            doneId_ = requestId_;
            passDone_.notify_all();
            continue;
        }
        feederEvent_.wait_for(lock, std::chrono::milliseconds(kWakeMs));
    }
}

NetStreamDataFeeder::PassReport NetStreamDataFeeder::feedThrough(const FeedLimits& limits) {
    std::unique_lock<std::mutex> lock(decoderLock_);
    if (feederRunning_) {
        request_ = limits;
        requested_ = true;
        uint64_t id = ++requestId_;
        feederEvent_.notify_one();
        // In slices of the thread's wake interval: a thread that ended
        // (refused by the heap, or aborted) answers no more.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPassWaitMs);
        while (doneId_ < id && thread_->isRunning() && std::chrono::steady_clock::now() < deadline)
            passDone_.wait_for(lock, std::chrono::milliseconds(kWakeMs), [&] { return doneId_ >= id; });
        if (!thread_->isRunning())
            feederRunning_ = false;
        // The thread did not come to it: the pass is done here (a pass
        // holds the lock, so none is half done).
        if (requested_) {
            requested_ = false;
            report_ = feedPass(limits);
            inlinePasses_ += 1;
        }
    } else {
        report_ = feedPass(limits);
        inlinePasses_ += 1;
    }
    return report_;
}

int64_t NetStreamDataFeeder::fixStartTime(int64_t fromMs) {
    QueueHeads& heads = heads_;
    const MediaMessage* sound = heads.peek(kKindAudio);
    int64_t start = startTime(sound, heads.peek(kKindVideo), fromMs);
    // Until the sound comes the stream's sound is silence from the start
    // on, so the audio clock runs from there; sound at or before the
    // start needs none.
    if (!sound || int64_t(sound->timestamp()) > start) {
        pendingCommands_.append(DecoderCommand::audioGap(int32_t(start)));
        audioGap_ = true;
    }
    return start;
}

bool NetStreamDataFeeder::offerPending(bool wait, PassReport& report) {
    while (pendingCommands_.size() > 0) {
        // A command taken is the decoders' (it may be gone at once); one
        // refused goes back to the front.
        DecoderCommand* c = pendingCommands_.removeAt(0);
        bool sound = c->isSoundKind(), gap = c->type() == kCommandAudioGap;
        if (!decoders_.offer(c, wait, pendingCommands_)) {
            pendingCommands_.insertAt(0, c);
            return false;
        }
        report.fed += 1;
        if (sound)
            audioGap_ = gap;
    }
    return true;
}

bool NetStreamDataFeeder::feedOne(StreamKind kind, bool wait, PassReport& report) {
    if (!offerPending(wait, report) || kind == kKindCount)
        return false;
    QueueHeads& heads = heads_;
    std::unique_ptr<MediaMessage> m = heads.pop(kind);
    if (!m)
        return false;
    // Empty sound is a gap (silence until sound comes again).
    DecoderCommand* c = DecoderCommand::fromMessage(std::move(m));
    // A command taken is the decoders' (it may be gone at once).
    int64_t at = c->timestamp();
    bool gap = c->type() == kCommandAudioGap;
    if (!decoders_.offer(c, wait, pendingCommands_)) {
        heads.putBack(kind, c->takeMessage());
        c->release();
        return false;
    }
    report.fed += 1;
    if (kind == kKindAudio) {
        audioGap_ = gap;
        lastAudioFed_ = at;
    } else {
        lastVideoFed_ = at;
    }
    return true;
}

bool NetStreamDataFeeder::soundStoppedComing(const FeedLimits& limits) const {
    if (!limits.soundPlaying || audioGap_ || heads_.peek(kKindAudio))
        return false;
    const MediaMessage* picture = heads_.peek(kKindVideo);
    return picture && int64_t(picture->timestamp()) > lastAudioFed_ && limits.nowMs + kSoundBehindMs > lastAudioFed_;
}

NetStreamDataFeeder::PassReport NetStreamDataFeeder::feedPass(const FeedLimits& limits) {
    PassReport report;
    QueueHeads& heads = heads_;
    std::lock_guard<QueueHeads> media(heads);
    if (limits.restartFromMs >= 0)
        report.startTime = fixStartTime(limits.restartFromMs);
    // What the decoders have not taken yet goes before anything new.
    bool going = offerPending(false, report);
    bool done[2] = {!limits.audio || !going, !limits.video || !going};
    uint32_t videoFed = 0;
    uint32_t audioLimit = std::min(limits.audioLimit, feedLimit_);
    uint32_t videoLimit = std::min(limits.videoLimit, feedLimit_);
    bool fedAny = false;
    for (;;) {
        const MediaMessage* a = done[kKindAudio] ? nullptr : heads.peek(kKindAudio);
        if (a && a->length() > 0 && decoders_.handleFormatChange(a, heads.peek(kKindVideo), kKindAudio) == 1) {
            // The old format's sound plays out first; the pictures wait
            // at the change too.
            videoLimit = std::min(videoLimit, a->timestamp());
            done[kKindAudio] = true;
            a = nullptr;
        }
        if (a && a->timestamp() > audioLimit)
            a = nullptr;
        bool videoGoes = !done[kKindVideo] && videoFed < limits.videoCount;
        // A sequence's start marker goes (or waits) before its pictures.
        while (videoGoes && startsSeeking(heads.peek(kKindVideo)))
            videoGoes = clientSeekingStep();
        if (videoGoes)
            videoGoes = clientSeekingStep();
        const MediaMessage* v = videoGoes ? heads.peek(kKindVideo) : nullptr;
        if (v && decoders_.handleFormatChange(heads.peek(kKindAudio), v, kKindVideo) == 1) {
            audioLimit = std::min(audioLimit, v->timestamp());
            done[kKindVideo] = true;
            v = nullptr;
        }
        // Pictures alone that jump far ahead of the clock: it restarts at
        // them (looked at before the pass fed anything, where the clock
        // was asked).
        if (v && !fedAny && limits.jumpsRestart && lastVideoFed_ != 0 &&
            int64_t(v->timestamp()) - limits.nowMs >= kVideoJumpMs) {
            report.jumpTo = v->timestamp();
            done[kKindVideo] = true;
            v = nullptr;
        }
        if (v && v->timestamp() > videoLimit)
            v = nullptr;
        if (!a && !v)
            break;
        bool useAudio = a && (!v || a->timestamp() < v->timestamp());
        if (useAudio && decoders_.takesLegacySound(*a)) {
            // Its sound player decodes and plays it: it goes past the
            // decoders (and their pending commands).
            std::unique_ptr<MediaMessage> m = heads.pop(kKindAudio);
            lastAudioFed_ = m->timestamp();
            decoders_.playLegacySound(std::move(m));
            fedAny = true;
            continue;
        }
        StreamKind kind = useAudio ? kKindAudio : kKindVideo;
        if (!useAudio)
            videoFed += 1;
        if (feedOne(kind, !done[kKindAudio] && !done[kKindVideo], report))
            fedAny = true;
        else
            done[kind] = true;
    }
    // The end of the media: the pictures' decoder gives out its last ones
    // (its reordering holds some back until then).
    if (limits.video && heads.ended() && !heads.peek(kKindVideo))
        decoders_.endOfInput(kKindVideo);
    report.soundStopped = soundStoppedComing(limits);
    return report;
}

}  // namespace tuvo
