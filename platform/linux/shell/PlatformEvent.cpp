/*
 * Builds the auto-reset event from a flag, a mutex and a condition variable. signal() sets the
 * flag under the mutex, and wait() sleeps until it sees the flag or its deadline passes, then
 * clears it.
 */
#include "platform/linux/shell/PlatformEvent.h"

#include <cerrno>
#include <ctime>

namespace tuvo {

PlatformEvent::PlatformEvent() {
    pthread_mutex_init(&mutex_, nullptr);
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    // Must match the clock that wait() reads its deadline from; the default is the realtime clock.
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cond_, &attr);
    pthread_condattr_destroy(&attr);
}

PlatformEvent::~PlatformEvent() {
    pthread_cond_destroy(&cond_);
    pthread_mutex_destroy(&mutex_);
}

void PlatformEvent::signal() {
    pthread_mutex_lock(&mutex_);
    signalled_ = true;
    pthread_cond_signal(&cond_);
    pthread_mutex_unlock(&mutex_);
}

void PlatformEvent::reset() {
    pthread_mutex_lock(&mutex_);
    signalled_ = false;
    pthread_mutex_unlock(&mutex_);
}

PlatformEvent::WaitResult PlatformEvent::wait(uint32_t limitMillis) {
    pthread_mutex_lock(&mutex_);
    if (limitMillis == kWaitForever) {
        while (!signalled_)
            pthread_cond_wait(&cond_, &mutex_);
    } else {
        timespec deadline;
        clock_gettime(CLOCK_MONOTONIC, &deadline);
        deadline.tv_sec += limitMillis / 1000;
        deadline.tv_nsec += long(limitMillis % 1000) * 1000000L;
        // tv_nsec has to stay below one second. A limit of 1500 ms at 700000000 ns gives
        // 1200000000, which becomes one more second and 200000000.
        if (deadline.tv_nsec >= 1000000000L) {
            deadline.tv_sec += 1;
            deadline.tv_nsec -= 1000000000L;
        }
        while (!signalled_)
            if (pthread_cond_timedwait(&cond_, &mutex_, &deadline) == ETIMEDOUT)
                break;
    }
    WaitResult result = signalled_ ? kSignalled : kTimedOut;
    signalled_ = false;
    pthread_mutex_unlock(&mutex_);
    return result;
}

}  // namespace tuvo
