#include "player/net/netstream/StreamMediaBuffer.h"

#include <algorithm>

namespace tuvo {

using Hold = std::lock_guard<std::recursive_mutex>;

StreamKind streamKindOf(const MediaMessage& m) {
    if (m.isAudio())
        return kKindAudio;
    if (m.isVideo())
        return kKindVideo;
    return kKindData;
}

void StreamMediaBuffer::push(std::unique_ptr<MediaMessage> message, uint32_t playerMs, int64_t playheadMs) {
    if (!message)
        return;
    Hold hold(lock_);
    const MediaMessage* arrived = message.get();
    pending_[streamKindOf(*message)].push_back(std::move(message));
    checkFull(playerMs, playheadMs, arrived);
}

std::unique_ptr<MediaMessage> StreamMediaBuffer::popDue(StreamKind kind, uint32_t dueMs) {
    Hold hold(lock_);
    auto& list = pending_[kind];
    if (list.empty() || (dueMs != kNone && list.front()->timestamp() > dueMs))
        return nullptr;
    std::unique_ptr<MediaMessage> m = std::move(list.front());
    list.pop_front();
    return m;
}

const MediaMessage* StreamMediaBuffer::peek(StreamKind kind) const {
    Hold hold(lock_);
    return pending_[kind].empty() ? nullptr : pending_[kind].front().get();
}

void StreamMediaBuffer::unshift(StreamKind kind, std::vector<std::unique_ptr<MediaMessage>> messages) {
    Hold hold(lock_);
    auto& list = pending_[kind];
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (*it)
            list.push_front(std::move(*it));
}

void StreamMediaBuffer::flush() {
    Hold hold(lock_);
    for (auto& list : pending_)
        list.clear();
    buffering_ = true;
    endOfStream_ = false;
    reportedFull_ = false;
    emptyTime_ = fullTime_ = kNone;
    flushPending_ = false;
}

int32_t StreamMediaBuffer::count() const {
    Hold hold(lock_);
    size_t n = 0;
    for (auto& list : pending_)
        n += list.size();
    return int32_t(std::min<size_t>(n, INT32_MAX));
}

int64_t StreamMediaBuffer::newestTimestamp() const {
    int64_t newest = -1;
    for (auto& list : pending_)
        if (!list.empty())
            newest = std::max<int64_t>(newest, list.back()->timestamp());
    return newest;
}

int64_t StreamMediaBuffer::oldestTimestamp() const {
    int64_t oldest = -1;
    for (auto& list : pending_)
        if (!list.empty() && (oldest < 0 || list.front()->timestamp() < oldest))
            oldest = list.front()->timestamp();
    return oldest;
}

uint32_t StreamMediaBuffer::span() const {
    Hold hold(lock_);
    int64_t oldest = oldestTimestamp();
    if (oldest < 0)
        return 0;
    return uint32_t(std::max<int64_t>(newestTimestamp() - oldest, 1));
}

int64_t StreamMediaBuffer::length(bool withPlayhead, int64_t playheadMs, int64_t newestFedMs) const {
    Hold hold(lock_);
    int64_t start = oldestTimestamp();
    int64_t end = newestTimestamp();
    bool empty = start < 0;
    if (withPlayhead) {
        if (playheadMs >= 0 && (empty || playheadMs < start))
            start = playheadMs;
        // What the decoders were given still plays until the playhead is
        // past it.
        if (empty || end < newestFedMs) {
            if (empty && newestFedMs <= start)
                return 0;
            end = newestFedMs;
        }
        empty = false;
    }
    if (empty || start > end)
        return 0;
    return std::max<int64_t>(end - start, 1);
}

double StreamMediaBuffer::bytes() const {
    Hold hold(lock_);
    double total = 0;
    for (auto& list : pending_)
        for (auto& m : list)
            total += m->length();
    return total;
}

double StreamMediaBuffer::kindBytes(StreamKind kind) const {
    Hold hold(lock_);
    double total = 0;
    for (auto& m : pending_[kind])
        total += m->length();
    return total;
}

uint32_t StreamMediaBuffer::kindDuration(StreamKind kind) const {
    Hold hold(lock_);
    const auto& list = pending_[kind];
    if (list.empty())
        return 0;
    auto head = list.begin();
    // A seek marker: a video info frame at 1 ms.
    const MediaMessage& first = **head;
    if (list.size() > 1 && first.isVideo() && first.timestamp() == 1 && first.length() >= 2 &&
        (first.payload()[0] >> 4) == 5)
        ++head;
    uint32_t from = (*head)->timestamp(), to = list.back()->timestamp();
    return to > from ? to - from : 1;
}

bool StreamMediaBuffer::checkFull(uint32_t playerMs, int64_t playheadMs, const MediaMessage* arrived) {
    Hold hold(lock_);
    if (!buffering_)
        return false;
    // At the end, a buffer that played everything has nothing to be full of.
    if (endOfStream_ && count() == 0)
        return false;
    bool full = endOfStream_ || length(true, playheadMs, -1) >= int64_t(bufferTimeMs_);
    if (!full && arrived && arrived->isAudio() && arrived->length() == 0 && !playedByName_)
        full = length(false, -1, -1) >= kEmptyAudioFillMs;
    if (!full)
        return false;
    buffering_ = false;
    fullTime_ = playerMs;
    return true;
}

void StreamMediaBuffer::onEmpty(uint32_t playerMs) {
    Hold hold(lock_);
    if (buffering_ || bufferTimeMs_ == 0)
        return;
    if (reportedFull_)
        emptyTime_ = playerMs;
    buffering_ = true;
}

void StreamMediaBuffer::markEndOfStream(uint32_t playerMs, int64_t playheadMs) {
    Hold hold(lock_);
    if (!endOfStream_)
        flushPending_ = true;
    endOfStream_ = true;
    checkFull(playerMs, playheadMs);
}

bool StreamMediaBuffer::takeEvents(uint32_t playerMs, StreamBufferEvents* out) {
    Hold hold(lock_);
    *out = StreamBufferEvents{};
    if (bufferTimeMs_ == 0)
        return false;
    if (lastDispatch_ != kNone && playerMs - lastDispatch_ < kDispatchIntervalMs)
        return false;
    out->pauseNotify = pauseNotify_;
    out->unpauseNotify = unpauseNotify_;
    out->seekNotify = seekNotify_;
    out->seekTime = seekTime_;
    pauseNotify_ = unpauseNotify_ = seekNotify_ = false;
    if (emptyTime_ != kNone && fullTime_ != kNone && emptyTime_ < fullTime_) {
        out->empty = out->full = out->emptyFirst = true;
        reportedFull_ = true;
    } else {
        out->full = fullTime_ != kNone;
        out->empty = emptyTime_ != kNone;
        if (out->full)
            reportedFull_ = true;
    }
    emptyTime_ = fullTime_ = kNone;
    out->flush = flushPending_;
    flushPending_ = false;
    bool any = out->pauseNotify || out->unpauseNotify || out->seekNotify || out->full || out->empty || out->flush;
    if (any)
        lastDispatch_ = playerMs;
    return any;
}

}  // namespace tuvo
