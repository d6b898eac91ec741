#include "player/net/netstream/NetStreamDataFeeder.h"

#include <algorithm>
#include <chrono>

#include "platform/linux/shell/TSafeThread.h"
#include "player/net/netstream/StreamAudioOutput.h"

namespace tuvo {

int64_t NetStreamDataFeeder::startTime(const MediaMessage* sound, const MediaMessage* picture, int64_t fromMs) {
    if (!sound || !picture)
        return fromMs;
    int64_t s = sound->timestamp(), p = picture->timestamp();
    if (s <= fromMs || p >= s || p < fromMs)
        return fromMs;
    return std::max(p, s - kSilentLeadInMs);
}

NetStreamDataFeeder::NetStreamDataFeeder(StreamMediaBuffer& buffer, StreamPlayQueue* playQueue)
    : buffer_(buffer), playQueue_(playQueue) {}

const MediaMessage* NetStreamDataFeeder::head(StreamKind kind, size_t index) const {
    return fromPlayQueue() ? playQueue_->peek(StreamPlayQueue::Kind(kind), index) : buffer_.peek(kind, index);
}

MediaMessage* NetStreamDataFeeder::headToRetime(StreamKind kind) {
    return fromPlayQueue() ? playQueue_->mutableHead(StreamPlayQueue::Kind(kind)) : buffer_.mutableHead(kind);
}

std::unique_ptr<MediaMessage> NetStreamDataFeeder::takeHead(StreamKind kind) {
    return fromPlayQueue() ? playQueue_->popFront(StreamPlayQueue::Kind(kind))
                           : buffer_.popDue(kind, StreamMediaBuffer::kNone);
}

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

int64_t NetStreamDataFeeder::takeDecoderRestart() {
    std::lock_guard<std::mutex> hold(decoderLock_);
    int64_t at = decoderRestart_;
    decoderRestart_ = -1;
    return at;
}

bool NetStreamDataFeeder::clientSeeking() const {
    std::lock_guard<std::mutex> hold(decoderLock_);
    return clientSeeking_;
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
    const MediaMessage* head = this->head(kKindVideo);
    const MediaMessage* next = this->head(kKindVideo, 1);
    if (startsSeeking(head)) {
        // It waits for what follows it.
        if (!next)
            return false;
        if (!endsSeeking(next))
            decoderRestart_ = int64_t(head->timestamp()) + 1;
        clientSeeking_ = true;
        takeHead(kKindVideo);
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
        headToRetime(kKindVideo)->setTimestamp(at);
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
            feedDue(request_);
            threadPasses_ += 1;
            doneId_ = requestId_;
            passDone_.notify_all();
            continue;
        }
        feederEvent_.wait_for(lock, std::chrono::milliseconds(kWakeMs));
    }
}

DecoderCommandList NetStreamDataFeeder::feedThrough(const FeedLimits& limits) {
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
            feedDue(limits);
            inlinePasses_ += 1;
        }
    } else {
        feedDue(limits);
        inlinePasses_ += 1;
    }
    return std::move(pendingCommands_);
}

void NetStreamDataFeeder::feedDue(const FeedLimits& limits) {
    std::unique_lock<std::recursive_mutex> queue;
    if (playQueue_)
        queue = std::unique_lock<std::recursive_mutex>(playQueue_->lock());
    std::lock_guard<std::recursive_mutex> media(buffer_.lock());
    uint32_t videoFed = 0;
    uint32_t audioLimit = std::min(limits.audioLimit, feedLimit_);
    uint32_t videoLimit = std::min(limits.videoLimit, feedLimit_);
    for (;;) {
        const MediaMessage* a = limits.audio ? head(kKindAudio) : nullptr;
        if (a && limits.audioFormat != kAnyFormat && a->length() > 0 &&
            StreamAudioOutput::channelFormat(*a) != limits.audioFormat) {
            videoLimit = std::min(videoLimit, a->timestamp());
            a = nullptr;
        }
        if (a && a->timestamp() > audioLimit)
            a = nullptr;
        bool videoGoes = limits.video && videoFed < limits.videoCount;
        // A sequence's start marker goes (or waits) before its pictures.
        while (videoGoes && startsSeeking(head(kKindVideo)))
            videoGoes = clientSeekingStep();
        if (videoGoes)
            videoGoes = clientSeekingStep();
        const MediaMessage* v = videoGoes ? head(kKindVideo) : nullptr;
        if (v && v->timestamp() > videoLimit)
            v = nullptr;
        if (!a && !v)
            break;
        bool useAudio = a && (!v || a->timestamp() < v->timestamp());
        if (!useAudio)
            videoFed += 1;
        feedOne(takeHead(useAudio ? kKindAudio : kKindVideo));
    }
}

bool NetStreamDataFeeder::feedOne(std::unique_ptr<MediaMessage> message) {
    if (!message)
        return false;
    pendingCommands_.append(DecoderCommand::fromMessage(std::move(message)));
    return true;
}

}  // namespace tuvo
