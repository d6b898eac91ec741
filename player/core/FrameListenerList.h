// The player's list of objects told about every tick (and about two
// further player events the stage host and the display send). A listener's
// tick runs without the list's lock held, so that it may add or remove
// listeners (itself included); removing a listener whose tick another
// thread is running waits until that tick returned. The other two
// notifications run under the lock.
//
// Any thread. The lock is recursive: a notification may notify again.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace tuvo {

class FrameListener {
public:
    virtual ~FrameListener() = default;
    // Every tick; whether the listener did something.
    virtual bool frameTick() = 0;
    virtual void secondNotice() {}
    virtual void thirdNotice() {}
};

class FrameListenerList {
public:
    void add(FrameListener* listener);
    // Every occurrence goes (none: nothing). Waits while another thread
    // runs its tick.
    void remove(FrameListener* listener);
    // Each listener's tick in order; whether any answered true.
    bool notifyTick();
    void notifySecond();
    void notifyThird();
    size_t size();

private:
    // A recursive lock that can be let go entirely and taken again to the
    // same depth.
    void lock();
    void unlock();
    int releaseAll();
    void retake(int depth);

    std::mutex mutex_;
    std::condition_variable free_;
    std::thread::id owner_;
    int depth_ = 0;

    std::vector<FrameListener*> listeners_;
    // The listener whose tick runs, the thread running it, and the place of
    // the next one (moved up when listeners before it go).
    FrameListener* current_ = nullptr;
    std::thread::id currentThread_;
    size_t cursor_ = 0;
};

}  // namespace tuvo
