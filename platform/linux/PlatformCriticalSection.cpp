/*
 * A recursive mutex that counts its own depth so that an abort which skips unlock() can still
 * release it: the outermost lock registers with the current EnterFrame, if there is one, the last
 * unlock deregisters, and unwind() gives back the levels left.
 */
#include "platform/linux/PlatformCriticalSection.h"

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
    // Lock, lock, unlock, unlock takes the depth through 1, 2, 1, 0, so the object registers once.
    if (depth_ == 1)
        if (EnterFrame* f = EnterFrame::current())
            f->addUnwindObject(this);
}

void PlatformCriticalSection::lock() {
    pthread_mutex_lock(&mutex_);
    ++depth_;
    registerIfOutermost();
}

bool PlatformCriticalSection::tryLock() {
    if (pthread_mutex_trylock(&mutex_) != 0)
        return false;
    ++depth_;
    registerIfOutermost();
    return true;
}

void PlatformCriticalSection::unlock() {
    if (depth_ <= 0)
        return;  // released by an abort already
    // Done while the mutex is still held, since the next owner changes depth_ and the registration
    // too.
    if (--depth_ == 0 && frame)
        frame->removeUnwindObject(this);
    pthread_mutex_unlock(&mutex_);
}

void PlatformCriticalSection::unwind() {
    // The abort leaves every level the holder had taken.
    if (frame)
        frame->removeUnwindObject(this);
    // Each pthread unlock undoes one lock, so a depth of 3 takes three.
    while (depth_ > 0) {
        --depth_;
        pthread_mutex_unlock(&mutex_);
    }
}

}  // namespace tuvo
