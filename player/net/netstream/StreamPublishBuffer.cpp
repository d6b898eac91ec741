/*
 * Holds sound and pictures in two lists under one mutex until a pull takes them. A push first
 * measures the span already held and decides from it what to drop. Both pulls end in pullLocked,
 * which stamps the stream id and notes when the lists ran dry. Pushes and pulls only leave time
 * marks; takeEvents turns those into status codes when it is called. The methods ending in Locked
 * need the caller to hold the mutex, which is not recursive.
 */
#include "player/net/netstream/StreamPublishBuffer.h"

#include <algorithm>
#include <iterator>

#include "player/net/netstream/MessageLists.h"

namespace tuvo {

namespace {

// The frame type in the high four bits of a picture's first byte.
constexpr uint8_t kKeyFrame = 1;
constexpr uint8_t kDisposableFrame = 3;

// An empty payload gives 0, which is neither frame type above: it isn't dropped as disposable, nor
// does it end a wait for a key frame.
uint8_t frameType(const MediaMessage& m) { return m.length() > 0 ? uint8_t(m.payload()[0] >> 4) : 0; }

}  // namespace

StreamPublishBuffer::StreamPublishBuffer(std::function<uint32_t()> clock) : clock_(std::move(clock)) {}

void StreamPublishBuffer::setBufferTime(uint32_t ms) {
    std::lock_guard<std::mutex> hold(lock_);
    // Setting 0 leaves held messages in their lists, but push and pull both refuse to work until a
    // time is set again.
    bufferTime_ = ms == 0 ? 0 : std::max(ms, kMinimumTimeMs);
}

uint32_t StreamPublishBuffer::bufferTime() const {
    std::lock_guard<std::mutex> hold(lock_);
    return bufferTime_;
}

void StreamPublishBuffer::setStreamId(uint32_t id) {
    std::lock_guard<std::mutex> hold(lock_);
    streamId_ = id;
}

uint32_t StreamPublishBuffer::spanLocked() const { return messageListsSpan(std::begin(lists_), std::end(lists_)); }

void StreamPublishBuffer::dropLocked(Kind kind) { lists_[kind].clear(); }

void StreamPublishBuffer::push(std::unique_ptr<MediaMessage> message) {
    if (!message || (!message->isAudio() && !message->isVideo()))
        return;
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (bufferTime_ == 0 || streamId_ == 0)
            return;
        uint32_t now = clock_();
        // 64 bits wide, so that doubling it or tripling the buffer time below can't overflow.
        uint64_t length = spanLocked();
        // Taken before the drops below, so a disposable frame is still refused when they have just
        // emptied the lists.
        bool late = length > bufferTime_;
        // The largest limit is tested first. With a buffer time of 1000, a span of 1001 to 1500
        // only sets the full mark, 1501 to 2000 drops the pictures, and 2001 or more drops the
        // sound too.
        if (length > 2 * uint64_t(bufferTime_)) {
            dropLocked(kSound);
            dropLocked(kPictures);
            waitForKeyFrame_ = true;
            fullTime_ = now;
        } else if (2 * length > 3 * uint64_t(bufferTime_)) {
            dropLocked(kPictures);
            waitForKeyFrame_ = true;
            fullTime_ = now;
        } else if (late) {
            fullTime_ = now;
        }
        if (message->isVideo()) {
            uint8_t type = frameType(*message);
            if (late && type == kDisposableFrame)
                return;
            // Frames after a drop may refer to ones that are gone, so pictures are refused until a
            // key frame; sound isn't held back.
            if (waitForKeyFrame_) {
                if (type != kKeyFrame)
                    return;
                waitForKeyFrame_ = false;
            }
        }
        lists_[message->isVideo() ? kPictures : kSound].push_back(std::move(message));
    }
}

std::unique_ptr<MediaMessage> StreamPublishBuffer::pullLocked(Kind kind) {
    if (bufferTime_ == 0 || streamId_ == 0 || lists_[kind].empty())
        return nullptr;
    std::unique_ptr<MediaMessage> m = std::move(lists_[kind].front());
    lists_[kind].pop_front();
    m->setStreamId(streamId_);
    // Set only when a pull takes the last message. A pull that finds nothing returned earlier, and
    // drops don't set it.
    if (lists_[kSound].empty() && lists_[kPictures].empty())
        emptyTime_ = clock_();
    return m;
}

std::unique_ptr<MediaMessage> StreamPublishBuffer::pull(Kind kind) {
    std::lock_guard<std::mutex> hold(lock_);
    return pullLocked(kind);
}

std::unique_ptr<MediaMessage> StreamPublishBuffer::pullNext() {
    std::lock_guard<std::mutex> hold(lock_);
    const auto& sound = lists_[kSound];
    const auto& pictures = lists_[kPictures];
    // With both lists empty this is false, and pullLocked then returns null for the pictures.
    bool soundFirst = !sound.empty() && (pictures.empty() || sound.front()->timestamp() <= pictures.front()->timestamp());
    return pullLocked(soundFirst ? kSound : kPictures);
}

void StreamPublishBuffer::clear() {
    std::lock_guard<std::mutex> hold(lock_);
    waitForKeyFrame_ = true;
    // Pending marks go too, so takeEvents won't report what happened before the clear. The buffer
    // time, stream id and time of the last event check stay.
    emptyTime_ = fullTime_ = kNone;
    dropLocked(kSound);
    dropLocked(kPictures);
}

uint32_t StreamPublishBuffer::length() const {
    std::lock_guard<std::mutex> hold(lock_);
    return spanLocked();
}

double StreamPublishBuffer::kindBytes(Kind kind) const {
    std::lock_guard<std::mutex> hold(lock_);
    return messageListBytes(lists_[kind]);
}

uint32_t StreamPublishBuffer::kindDuration(Kind kind) const {
    std::lock_guard<std::mutex> hold(lock_);
    return messageListSpan(lists_[kind]);
}

std::vector<const char*> StreamPublishBuffer::takeEvents() {
    std::lock_guard<std::mutex> hold(lock_);
    std::vector<const char*> codes;
    uint32_t now = clock_();
    // Marks wait through the interval: after a check at 5000, one at 5600 returns nothing and
    // leaves them, and one at 6000 reports them.
    if (lastEventTime_ != kNone && now - lastEventTime_ < kEventIntervalMs)
        return codes;
    lastEventTime_ = now;
    // Each mark is a moment; the earlier of the two comes first.
    if (emptyTime_ != kNone && (fullTime_ == kNone || emptyTime_ < fullTime_)) {
        codes.push_back("NetStream.Buffer.Empty");
        if (fullTime_ != kNone)
            codes.push_back("NetStream.Buffer.Full");
    } else if (fullTime_ != kNone) {
        codes.push_back("NetStream.Buffer.Full");
        if (emptyTime_ != kNone)
            codes.push_back("NetStream.Buffer.Empty");
    }
    // Each mark is reported once. A later full or empty moment overwrites the earlier one, so
    // several between two checks yield one code.
    emptyTime_ = fullTime_ = kNone;
    return codes;
}

}  // namespace tuvo
