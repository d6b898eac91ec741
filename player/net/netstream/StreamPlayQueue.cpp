/*
 * Keeps one list of messages per kind behind one recursive lock; ownership comes in at the tail
 * and leaves at the head. A push picks its list through kindOf and stamps the clock that
 * sinceLastPush reads. popDue compares the head's timestamp with the time asked for, while
 * popFront and takeAll ignore time. Sizes and spans are worked out from the lists at each call, so
 * there are no counters to keep in step.
 */
#include "player/net/netstream/StreamPlayQueue.h"

#include <algorithm>

#include "player/net/netstream/MessageLists.h"

namespace tuvo {

namespace {

// A video payload whose first byte is 0x30..0x3f: a disposable inter
// frame, which no later frame needs.
bool disposable(const MediaMessage& m) { return m.length() > 0 && (m.payload()[0] >> 4) == 3; }

}  // namespace

StreamPlayQueue::Kind StreamPlayQueue::kindOf(const MediaMessage& m) {
    if (m.isAudio())
        return kAudio;
    if (m.isVideo())
        return kVideo;
    if (m.isData())
        return kData;
    return kOther;
}

void StreamPlayQueue::setActive(bool active) { active_ = active; }

void StreamPlayQueue::setAccepting(bool accepting) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    accepting_ = accepting;
}

void StreamPlayQueue::push(std::unique_ptr<MediaMessage> message) {
    if (!message)
        return;
    // Outlives the lock's block, so messages thrown out below are destroyed after the lock is
    // released.
    std::deque<std::unique_ptr<MediaMessage>> gone;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (!accepting_)
            return;  // the message goes as we return
        // A refused push returned above, so it doesn't count as the last one.
        lastPush_ = clock_();
        auto& list = lists_[kindOf(*message)];
        // Only a strictly older stamp restarts the list: with a tail at 500, a push at 500 is
        // appended, while one at 480 leaves 480 alone in its list. The other kinds are untouched.
        if (!list.empty() && message->timestamp() < list.back()->timestamp())
            gone.swap(list);
        list.push_back(std::move(message));
    }
}

std::unique_ptr<MediaMessage> StreamPlayQueue::popDue(Kind kind, uint32_t timeMs) {
    std::unique_ptr<MediaMessage> taken;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto& list = lists_[kind];
    if (list.empty() || list.front()->timestamp() > timeMs)
        return nullptr;
    taken = std::move(list.front());
    list.pop_front();
    // With a disposable frame at 100 and another frame at 120, a call for 130 discards the first
    // and returns the second; a call for 110 returns the first. The loop ends at a frame that
    // isn't disposable, since later ones may need it.
    while (kind == kVideo && disposable(*taken) && !list.empty() && list.front()->timestamp() <= timeMs) {
        taken = std::move(list.front());
        list.pop_front();
    }
    return taken;
}

const MediaMessage* StreamPlayQueue::peek(Kind kind, size_t index) const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const auto& list = lists_[kind];
    return index < list.size() ? list[index].get() : nullptr;
}

MediaMessage* StreamPlayQueue::mutableHead(Kind kind) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return lists_[kind].empty() ? nullptr : lists_[kind].front().get();
}

void StreamPlayQueue::pushFront(Kind kind, std::unique_ptr<MediaMessage> message) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Neither accepting_ nor the order of stamps is checked here, and lastPush_ stays, so a
    // message can go back even while pushes are refused.
    if (message)
        lists_[kind].push_front(std::move(message));
}

std::unique_ptr<MediaMessage> StreamPlayQueue::popFront(Kind kind) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto& list = lists_[kind];
    if (list.empty())
        return nullptr;
    std::unique_ptr<MediaMessage> taken = std::move(list.front());
    list.pop_front();
    return taken;
}

std::deque<std::unique_ptr<MediaMessage>> StreamPlayQueue::takeAll(Kind kind) {
    std::deque<std::unique_ptr<MediaMessage>> all;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    all.swap(lists_[kind]);
    return all;
}

void StreamPlayQueue::clear() {
    // Declared before the lock: locals are destroyed in reverse order, so the lock is released
    // before the messages are freed.
    std::deque<std::unique_ptr<MediaMessage>> gone[kKinds];
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (int32_t k = 0; k < kKinds; ++k)
        gone[k].swap(lists_[k]);
    // Makes sinceLastPush answer 0 until the next accepted push; active_ and accepting_ keep their
    // values.
    lastPush_ = 0;
}

uint32_t StreamPlayQueue::length() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return messageListsSpan(std::begin(lists_), std::end(lists_));
}

double StreamPlayQueue::kindBytes(Kind kind) const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return messageListBytes(lists_[kind]);
}

uint32_t StreamPlayQueue::kindDuration(Kind kind) const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return messageListSpan(lists_[kind]);
}

double StreamPlayQueue::bytes() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    double total = 0;
    for (const auto& list : lists_)
        total += messageListBytes(list);
    return total;
}

uint32_t StreamPlayQueue::sinceLastPush() const {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Unsigned subtraction survives a wrap of the clock: from 0xfffffff0 to 0x10 gives 32.
    return lastPush_ == 0 ? 0 : clock_() - lastPush_;
}

}  // namespace tuvo
