// The platform's recursive lock. While held it is registered as an
// AbortUnwindObject with the thread's EnterFrame, so that an out-of-memory
// abort that unwinds past the holder releases it.
#pragma once

#include <pthread.h>

#include <atomic>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

class PlatformCriticalSection : public AbortUnwindObject {
public:
    PlatformCriticalSection();
    ~PlatformCriticalSection() override;

    void lock();
    void unlock();
    bool tryLock();
    int depth() const { return depth_; }

    void unwind() override;

private:
    void registerIfOutermost();
    void taken();
    bool heldByCurrentThread() const;
    pthread_mutex_t mutex_;
    int depth_ = 0;  // recursion depth of the holder; only the holder reads it
    // The holding thread; zero while free. A release by a thread that does
    // not hold the section (its hold ended by an abort meanwhile) does nothing.
    std::atomic<pthread_t> owner_{};
};

// RAII holder for a PlatformCriticalSection.
class TMutex {
public:
    explicit TMutex(PlatformCriticalSection& cs) : cs_(cs) { cs_.lock(); }
    ~TMutex() { cs_.unlock(); }
    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

private:
    PlatformCriticalSection& cs_;
};

}  // namespace tuvo
