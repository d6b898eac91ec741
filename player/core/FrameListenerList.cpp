/*
 * Calls listeners in list order under a recursive lock built from a mutex, an owner and a depth.
 * mutex_ is held briefly to guard those two, while a depth_ above zero keeps other threads off the
 * list. For a tick the whole depth is given up and then retaken.
 */
#include "player/core/FrameListenerList.h"

namespace tuvo {

void FrameListenerList::lock() {
    std::unique_lock<std::mutex> hold(mutex_);
    std::thread::id self = std::this_thread::get_id();
    // The owner only goes deeper; waiting here would block it on itself.
    if (depth_ > 0 && owner_ == self) {
        depth_ += 1;
        return;
    }
    free_.wait(hold, [&] { return depth_ == 0; });
    owner_ = self;
    depth_ = 1;
}

void FrameListenerList::unlock() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (--depth_ == 0) {
        owner_ = std::thread::id();
        free_.notify_one();
    }
}

// Returns the depth given up, which retake needs so that later unlock calls balance.
int FrameListenerList::releaseAll() {
    std::lock_guard<std::mutex> hold(mutex_);
    int depth = depth_;
    depth_ = 0;
    owner_ = std::thread::id();
    free_.notify_one();
    return depth;
}

void FrameListenerList::retake(int depth) {
    std::unique_lock<std::mutex> hold(mutex_);
    free_.wait(hold, [&] { return depth_ == 0; });
    owner_ = std::this_thread::get_id();
    depth_ = depth;
}

void FrameListenerList::add(FrameListener* listener) {
    lock();
    listeners_.push_back(listener);
    unlock();
}

void FrameListenerList::remove(FrameListener* listener) {
    lock();
    // Another thread in this listener's tick: wait until it returned.
    while (current_ == listener && currentThread_ != std::this_thread::get_id()) {
        int depth = releaseAll();
        std::this_thread::yield();
        retake(depth);
    }
    // Runs backwards, so an erase shifts just entries already checked. With cursor_ at 2, erasing
    // index 0 makes it 1, where the listener due next now sits.
    for (size_t i = listeners_.size(); i-- > 0;) {
        if (listeners_[i] != listener)
            continue;
        listeners_.erase(listeners_.begin() + long(i));
        // The running loop's place moves up with what followed.
        if (i < cursor_)
            cursor_ -= 1;
    }
    unlock();
}

bool FrameListenerList::notifyTick() {
    lock();
    bool any = false;
    FrameListener* outerCurrent = current_;
    std::thread::id outerThread = currentThread_;
    size_t outerCursor = cursor_;
    cursor_ = 0;
    while (cursor_ < listeners_.size()) {
        // The cursor steps on before the tick, so a listener that removes itself lies behind it
        // and its successor is not skipped.
        FrameListener* l = listeners_[cursor_++];
        current_ = l;
        currentThread_ = std::this_thread::get_id();
        int depth = releaseAll();
        bool did = l->frameTick();
        retake(depth);
        current_ = nullptr;
        currentThread_ = std::thread::id();
        any = any || did;
    }
    current_ = outerCurrent;
    currentThread_ = outerThread;
    cursor_ = outerCursor;
    unlock();
    return any;
}

void FrameListenerList::notifySecond() {
    lock();
    // The size is read anew each round, so a listener added by a notice is reached too.
    for (size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i]->secondNotice();
    unlock();
}

void FrameListenerList::notifyThird() {
    lock();
    for (size_t i = 0; i < listeners_.size(); ++i)
        listeners_[i]->thirdNotice();
    unlock();
}

size_t FrameListenerList::size() {
    lock();
    size_t n = listeners_.size();
    unlock();
    return n;
}

}  // namespace tuvo
