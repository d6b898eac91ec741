/*
 * Wraps a recursive pthread mutex and keeps the holder's id and depth beside it. lock() and
 * tryLock() both end in taken(), which links the section into the current EnterFrame at depth one,
 * and the unlock() that brings the depth to zero unlinks it. unwind() gives up all levels at once.
 */
#include "platform/linux/shell/PlatformCriticalSection.h"

namespace tuvo {

PlatformCriticalSection::PlatformCriticalSection() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex_, &attr);
    pthread_mutexattr_destroy(&attr);
}

PlatformCriticalSection::~PlatformCriticalSection() {
    if (frame)
        frame->removeUnwindObject(this);
    pthread_mutex_destroy(&mutex_);
}

void PlatformCriticalSection::registerIfOutermost() {
    if (depth_ == 1)
        if (EnterFrame* f = EnterFrame::current())
            f->addUnwindObject(this);
}

// Relaxed order is enough: a thread finds its own id here only if it stored it itself.
bool PlatformCriticalSection::heldByCurrentThread() const {
    return pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self());
}

// Runs with the mutex held, which is what lets depth_ be a plain int.
void PlatformCriticalSection::taken() {
    owner_.store(pthread_self(), std::memory_order_relaxed);
    ++depth_;
    registerIfOutermost();
}

void PlatformCriticalSection::lock() {
    pthread_mutex_lock(&mutex_);
    taken();
}

bool PlatformCriticalSection::tryLock() {
    if (pthread_mutex_trylock(&mutex_) != 0)
        return false;
    taken();
    return true;
}

void PlatformCriticalSection::unlock() {
    // Released by an abort already (and perhaps held by another thread now).
    if (!heldByCurrentThread() || depth_ <= 0)
        return;
    if (--depth_ == 0) {
        if (frame)
            frame->removeUnwindObject(this);
        // Cleared before the mutex is released, since the next holder stores its own id there.
        owner_.store(pthread_t{}, std::memory_order_relaxed);
    }
    pthread_mutex_unlock(&mutex_);
}

void PlatformCriticalSection::unwind() {
    // The abort leaves every level the holder had taken.
    if (frame)
        frame->removeUnwindObject(this);
    if (!heldByCurrentThread())
        return;
    owner_.store(pthread_t{}, std::memory_order_relaxed);
    // A recursive mutex needs one unlock per lock: depth 2 takes two passes.
    while (depth_ > 0) {
        --depth_;
        pthread_mutex_unlock(&mutex_);
    }
}

}  // namespace tuvo
