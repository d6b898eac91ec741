/*
 * Queues media messages in one list per kind and runs the filling and playing states on top of
 * them. push appends and may end the filling, popDue hands out heads that are due, and onEmpty
 * starts the filling again. Changes of state are only noted as times and flags, which takeEvents
 * later turns into one batch of events. seekInBuffer joins the pending messages with those already
 * played and cuts the joined list at a new place. The lock is recursive because these methods call
 * each other while holding it; newestTimestamp and oldestTimestamp take no lock and rely on their
 * caller's.
 */
#include "player/net/netstream/StreamMediaBuffer.h"

#include <algorithm>
#include <cstring>

#include "player/media/FlvTags.h"

namespace tuvo {

using Hold = std::lock_guard<std::recursive_mutex>;

StreamKind streamKindOf(const MediaMessage& m) {
    if (m.isAudio())
        return kKindAudio;
    if (m.isVideo())
        return kKindVideo;
    return kKindData;
}

bool isAvcMessage(const MediaMessage& m) {
    // The low four bits of the first byte hold the codec and the high four the frame type, so 0x17
    // is a key frame of codec 7. Two bytes are required because callers go on to read the packet
    // type in the second.
    return m.isVideo() && m.length() >= 2 && (m.payload()[0] & 0x0f) == kFlvVideoAvc;
}

bool isAvcSequenceHeader(const MediaMessage& m) {
    // Frame type 5 is ruled out because an info frame's second byte is a command, and a zero there
    // would pass for a sequence header.
    return isAvcMessage(m) && m.payload()[1] == kFlvAvcSequenceHeader && (m.payload()[0] >> 4) != 5;
}

bool isVideoInfoFrame(const MediaMessage& m) {
    return m.isVideo() && m.length() >= 2 && (m.payload()[0] >> 4) == 5;
}

bool isPicture(const MediaMessage& m) {
    if (!m.isVideo() || m.length() == 0 || (m.payload()[0] >> 4) == 5)
        return false;
    // An H.264 message too short for its packet type carries no picture.
    if ((m.payload()[0] & 0x0f) == kFlvVideoAvc)
        return m.length() > 1 && m.payload()[1] == 1;
    return true;
}

bool isAacConfig(const MediaMessage& m) {
    return m.isAudio() && m.length() >= 2 && (m.payload()[0] >> 4) == kFlvSoundAac && m.payload()[1] == 0;
}

// An AMF0 data message whose first value is the string "onMetaData".
bool isMetadata(const MediaMessage& m) {
    static const uint8_t head[] = {2, 0, 10, 'o', 'n', 'M', 'e', 't', 'a', 'D', 'a', 't', 'a'};
    return m.type() == kMessageDataAmf0 && m.length() >= sizeof head &&
           std::memcmp(m.payload(), head, sizeof head) == 0;
}

bool sameMessage(const MediaMessage& a, const MediaMessage& b) {
    return a.timestamp() == b.timestamp() && a.length() == b.length() &&
           std::memcmp(a.payload(), b.payload(), a.length()) == 0;
}

namespace {

bool isKeyFrame(const MediaMessage& m) { return m.isVideo() && m.length() > 0 && (m.payload()[0] >> 4) == 1; }


// A copy a seek puts before where it lands, at that time.
std::unique_ptr<MediaMessage> seekCopy(const MediaMessage& m, uint32_t timestampMs) {
    std::unique_ptr<MediaMessage> copy = m.clone();
    copy->setTimestamp(timestampMs);
    copy->setMovedBySeek(true);
    return copy;
}

}  // namespace

int64_t presentationTime(const MediaMessage& m) {
    int64_t t = m.timestamp();
    if (isAvcMessage(m) && m.length() >= 5) {
        int32_t cts = int32_t(uint32_t(m.payload()[2]) << 16 | uint32_t(m.payload()[3]) << 8 | m.payload()[4]);
        // The composition time is a signed 24-bit number, so its sign has to be extended by hand:
        // bytes FF FF D8 read as 16777176, and taking away 16777216 gives -40, a picture shown 40
        // ms before its timestamp.
        if (cts & 0x800000)
            cts -= 0x1000000;
        t += cts;
    }
    return t;
}

void StreamMediaBuffer::push(std::unique_ptr<MediaMessage> message, uint32_t playerMs, int64_t playheadMs,
                             bool inBufferSeek) {
    if (!message)
        return;
    Hold hold(lock_);
    List& list = pending_[streamKindOf(*message)];
    // The list is in time order, so comparing with its last message is enough. One of equal time
    // but other bytes is kept, and a dropped one skips the full check.
    if (inBufferSeek && !list.empty() &&
        (message->timestamp() < list.back()->timestamp() || sameMessage(*message, *list.back())))
        return;
    const MediaMessage* arrived = message.get();
    list.push_back(std::move(message));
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

const MediaMessage* StreamMediaBuffer::peek(StreamKind kind, size_t index) const {
    Hold hold(lock_);
    return index < pending_[kind].size() ? pending_[kind][index].get() : nullptr;
}

MediaMessage* StreamMediaBuffer::mutableHead(StreamKind kind) {
    Hold hold(lock_);
    return pending_[kind].empty() ? nullptr : pending_[kind].front().get();
}

void StreamMediaBuffer::unshift(StreamKind kind, std::vector<std::unique_ptr<MediaMessage>> messages) {
    Hold hold(lock_);
    auto& list = pending_[kind];
    // Walking backwards while pushing at the front keeps the order: 10, 20, 30 goes in as 30, 20,
    // 10 and ends up as 10, 20, 30 before the old head.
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
    countFromMs_ = -1;
}

void StreamMediaBuffer::countFrom(int64_t fromMs) {
    Hold hold(lock_);
    countFromMs_ = fromMs;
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

int64_t StreamMediaBuffer::newestBuffered() const {
    Hold hold(lock_);
    return newestTimestamp();
}

uint32_t StreamMediaBuffer::lastBufferedTimestamp() const {
    Hold hold(lock_);
    uint32_t last = 0;
    for (StreamKind kind : {kKindAudio, kKindVideo})
        if (!pending_[kind].empty())
            last = std::max(last, pending_[kind].back()->timestamp());
    return last;
}

void StreamMediaBuffer::truncateFrom(uint32_t timeMs, bool endSequence) {
    Hold hold(lock_);
    List& video = pending_[kKindVideo];
    // Codec and stream id are read before the cut, since the cut may free the newest video
    // message.
    const MediaMessage* newestVideo = video.empty() ? nullptr : video.back().get();
    bool avc = newestVideo && isAvcMessage(*newestVideo);
    uint32_t streamId = newestVideo ? newestVideo->streamId() : 0;
    for (List& list : pending_) {
        auto cut = std::find_if(list.begin(), list.end(),
                                [&](const std::unique_ptr<MediaMessage>& m) { return m->timestamp() >= timeMs; });
        list.erase(cut, list.end());
    }
    if (!endSequence || !avc)
        return;
    // A key frame's H.264 end of sequence: packet type 2, composition
    // time 0.
    auto end = std::make_unique<MediaMessage>(kMessageVideo);
    const uint8_t bytes[6] = {0x17, 0x02, 0, 0, 0, 0};
    end->append(bytes, sizeof bytes);
    // What the cut left in the list is earlier than timeMs, so the end marker keeps the timestamps
    // in order.
    end->setTimestamp(timeMs);
    end->setStreamId(streamId);
    video.push_back(std::move(end));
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

int64_t StreamMediaBuffer::length(LengthFrom from, int64_t playheadMs, int64_t newestFedMs) const {
    Hold hold(lock_);
    int64_t start = oldestTimestamp();
    int64_t end = newestTimestamp();
    bool empty = start < 0;
    if (from == LengthFrom::PlayPosition) {
        // With the playhead at 900 and messages from 1000 to 1500 the length is 600, as the gap
        // before the first message counts too.
        if (playheadMs >= 0 && (empty || playheadMs < start))
            start = playheadMs;
        // What the decoders were given still plays until the playhead is
        // past it.
        if (empty || end < newestFedMs) {
            // With nothing pending, start is the playhead: fed up to 1500 and playing at 1300
            // leaves 200, while a playhead at 1500 or later leaves 0.
            if (empty && newestFedMs <= start)
                return 0;
            end = newestFedMs;
        }
        empty = false;
    }
    // Messages from 1000 to 1500 with countFromMs_ at 1200 count as 300, and as 0 if they end
    // before 1200.
    if (!empty && start < countFromMs_) {
        if (end < countFromMs_)
            return 0;
        start = countFromMs_;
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
    // The marker's time would stretch the span: with a marker at 1 and pictures from 60000 to
    // 62000 the result is 2000, not 61999.
    if (list.size() > 1 && first.isVideo() && first.timestamp() == 1 && first.length() >= 2 &&
        (first.payload()[0] >> 4) == 5)
        ++head;
    uint32_t from = (*head)->timestamp(), to = list.back()->timestamp();
    return to > from ? to - from : 1;
}

bool StreamMediaBuffer::isFull(int64_t playheadMs, const MediaMessage* arrived) const {
    Hold hold(lock_);
    if (!buffering_)
        return false;
    // At the end, a buffer that played everything has nothing to be full of.
    if (endOfStream_ && count() == 0)
        return false;
    // After the end, whatever is left counts as full, as a remainder shorter than the buffer time
    // would otherwise keep the buffer filling. Passing -1 as the newest fed time leaves out what
    // the decoders already hold.
    if (endOfStream_ || length(LengthFrom::PlayPosition, playheadMs, -1) >= int64_t(bufferTimeMs_))
        return true;
    return arrived && arrived->isAudio() && arrived->length() == 0 && !playedByName_ &&
           length(LengthFrom::Oldest, -1, -1) >= kEmptyAudioFillMs;
}

bool StreamMediaBuffer::checkFull(uint32_t playerMs, int64_t playheadMs, const MediaMessage* arrived) {
    Hold hold(lock_);
    if (!isFull(playheadMs, arrived))
        return false;
    buffering_ = false;
    fullTime_ = playerMs;
    return true;
}

bool StreamMediaBuffer::onEmpty(uint32_t playerMs) {
    Hold hold(lock_);
    if (buffering_ || bufferTimeMs_ == 0)
        return false;
    // reportedFull_ is raised by takeEvents, so a buffer that first fills and runs dry between two
    // dispatches notes no empty time and sends only the full event. It goes back to filling either
    // way.
    if (reportedFull_)
        emptyTime_ = playerMs;
    buffering_ = true;
    return true;
}

void StreamMediaBuffer::markEndOfStream(uint32_t playerMs, int64_t playheadMs) {
    Hold hold(lock_);
    if (!endOfStream_)
        flushPending_ = true;
    // Set before the check, because isFull takes the end of the stream as reason enough when
    // messages are pending.
    endOfStream_ = true;
    checkFull(playerMs, playheadMs);
}

bool StreamMediaBuffer::takeEvents(uint32_t playerMs, StreamBufferEvents* out) {
    Hold hold(lock_);
    *out = StreamBufferEvents{};
    if (bufferTimeMs_ == 0)
        return false;
    // Returning early leaves the marks raised for a later call. The unsigned subtraction holds
    // when the clock wraps: from 0xFFFFFFF0 to 0x40 is 80 ms, still too soon.
    if (lastDispatch_ != kNone && playerMs - lastDispatch_ < kDispatchIntervalMs)
        return false;
    out->pauseNotify = pauseNotify_;
    out->unpauseNotify = unpauseNotify_;
    out->seekNotify = seekNotify_;
    out->seekTime = seekTime_;
    out->stepNotify = stepNotify_;
    pauseNotify_ = unpauseNotify_ = seekNotify_ = stepNotify_ = false;
    // Running empty at 5000 and filling again at 5060 within one interval gives both events, the
    // empty one first. When the fill came first, emptyFirst stays false.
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
    bool any = out->pauseNotify || out->unpauseNotify || out->seekNotify || out->stepNotify || out->full ||
               out->empty || out->flush;
    // Only a batch with something in it starts a new interval, so after a quiet stretch the next
    // event need not wait.
    if (any)
        lastDispatch_ = playerMs;
    return any;
}

// ---- the back buffer ----

StreamMediaBuffer::List StreamMediaBuffer::joined(StreamKind kind, List& behind) {
    List all;
    // Swapping empties the caller's list, which split relies on when it fills that list again with
    // what was passed over.
    all.swap(behind);
    // What a pause gave back to the buffer (sound handed to the mixer ahead
    // of the playhead) is kept already.
    for (auto& m : pending_[kind])
        if (all.empty() || (m->timestamp() >= all.back()->timestamp() && !sameMessage(*m, *all.back())))
            all.push_back(std::move(m));
    pending_[kind].clear();
    return all;
}

void StreamMediaBuffer::split(StreamKind kind, List all, size_t start, std::unique_ptr<MediaMessage> before,
                              List& passed) {
    for (size_t i = 0; i < all.size(); ++i)
        (i < start ? passed : pending_[kind]).push_back(std::move(all[i]));
    if (before)
        pending_[kind].push_front(std::move(before));
}

bool StreamMediaBuffer::seekInBuffer(int64_t timeMs, SeekReplay& behind) {
    Hold hold(lock_);
    auto within = [&](StreamKind kind) {
        const List& back = behind.kinds[kind];
        const List& ahead = pending_[kind];
        if (back.empty() && ahead.empty())
            return false;
        int64_t first = (back.empty() ? ahead.front() : back.front())->timestamp();
        int64_t last = (ahead.empty() ? back.back() : ahead.back())->timestamp();
        return timeMs >= first && timeMs <= last;
    };
    // Sound or video alone is enough to cover the time; data is not. The test comes before
    // anything is moved, since a false answer has to leave the lists untouched.
    if (!within(kKindVideo) && !within(kKindAudio))
        return false;
    uint32_t at = uint32_t(std::max<int64_t>(timeMs, 0));
    // What was let go of counts when it is not after the time.
    auto fallback = [&](const std::unique_ptr<MediaMessage>& m) {
        return m && int64_t(m->timestamp()) <= timeMs ? m.get() : nullptr;
    };

    // Video: from the key frame at or before the time.
    List video = joined(kKindVideo, behind.kinds[kKindVideo]);
    const MediaMessage* config = fallback(behind.videoConfig);
    size_t key = video.size(), stop = video.size();
    for (size_t i = 0; i < video.size();) {
        if (presentationTime(*video[i]) > timeMs) {
            stop = i;
            break;
        }
        // Old seek markers and commands are taken out, not replayed. The index stays put after an
        // erase, key lies before it and stays right, and config points at a message object, not at
        // a place in the list.
        if (isVideoInfoFrame(*video[i])) {
            video.erase(video.begin() + ptrdiff_t(i));
            continue;
        }
        if (isAvcSequenceHeader(*video[i]))
            config = video[i].get();
        else if (isKeyFrame(*video[i]))
            key = i;
        ++i;
    }
    // Key frames at 0 and 2000 with a seek to 2500 start at 2000, so decoding has a whole picture
    // to build on. Without a key frame before the stop, the start is the first message shown after
    // the time, or the end of the list.
    size_t start = key < video.size() ? key : stop;
    std::unique_ptr<MediaMessage> before;
    if (start < video.size() && config && !(start > 0 && video[start - 1].get() == config))
        before = seekCopy(*config, video[start]->timestamp());
    split(kKindVideo, std::move(video), start, std::move(before), behind.kinds[kKindVideo]);

    // Sound and data: from the first message at or after the time.
    for (StreamKind kind : {kKindAudio, kKindData}) {
        List all = joined(kind, behind.kinds[kind]);
        const MediaMessage* last = fallback(kind == kKindData ? behind.metadata : behind.soundConfig);
        size_t first = 0;
        // A configuration met on the way replaces the fallback, so the last one before the time
        // wins; one at the time itself simply stays pending.
        for (; first < all.size() && int64_t(all[first]->timestamp()) < timeMs; ++first)
            if (kind == kKindAudio ? isAacConfig(*all[first]) : isMetadata(*all[first]))
                last = all[first].get();
        // The copy takes the seek's time, which is not later than the first message kept, so the
        // list stays in order.
        std::unique_ptr<MediaMessage> copy = last ? seekCopy(*last, at) : nullptr;
        split(kind, std::move(all), first, std::move(copy), behind.kinds[kind]);
    }
    return true;
}

int64_t StreamMediaBuffer::stepTarget(int32_t frames, int64_t baseMs, bool hasVideo,
                                      const std::vector<const MediaMessage*>& behind) const {
    Hold hold(lock_);
    if (frames == 0)
        return -1;
    StreamKind kind = hasVideo ? kKindVideo : kKindAudio;
    // The times beyond the base in the step's direction, nearest first
    // (pictures may come out of their presentation order).
    std::vector<int64_t> times;
    auto consider = [&](const MediaMessage& m) {
        // Configurations and empty sound messages give nothing to show or hear, so they must not
        // count as a step.
        if (hasVideo ? !isPicture(m) : (m.length() == 0 || isAacConfig(m)))
            return;
        int64_t t = presentationTime(m);
        if (frames > 0 ? t > baseMs : t < baseMs)
            times.push_back(t);
    };
    for (const MediaMessage* m : behind)
        consider(*m);
    for (const auto& m : pending_[kind])
        consider(*m);
    if (frames > 0)
        std::sort(times.begin(), times.end());
    else
        std::sort(times.begin(), times.end(), std::greater<>());
    // Messages of one time, such as a picture found both behind and pending, count as one step.
    times.erase(std::unique(times.begin(), times.end()), times.end());
    size_t n = size_t(frames > 0 ? frames : -int64_t(frames));
    // Times 1120, 1040, 1080 with a base of 1000 are sorted to 1040, 1080, 1120, so two frames
    // forward give 1080 and four give -1.
    return n <= times.size() ? times[n - 1] : -1;
}

}  // namespace tuvo
