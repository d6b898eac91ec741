// The heap's locks: small spin locks. The page-heap lock also knows its owner,
// so that an out-of-memory abort can release it exactly when the aborting
// thread holds it.
#pragma once

#include <atomic>
#include <cstdint>

#include <pthread.h>

namespace tuvo {

inline void cpuRelax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#elif defined(__aarch64__)
    asm volatile("yield");
#endif
}

class SpinLock {
public:
    void lock() {
        while (flag_.exchange(true, std::memory_order_acquire)) {
            while (flag_.load(std::memory_order_relaxed))
                cpuRelax();
        }
    }
    bool tryLock() { return !flag_.exchange(true, std::memory_order_acquire); }
    void unlock() { flag_.store(false, std::memory_order_release); }
    bool isLocked() const { return flag_.load(std::memory_order_relaxed); }
    // Teardown: forces the lock free.
    void reset() { flag_.store(false, std::memory_order_release); }

private:
    std::atomic<bool> flag_{false};
};

class SpinLockGuard {
public:
    explicit SpinLockGuard(SpinLock& lock) : lock_(lock) { lock_.lock(); }
    ~SpinLockGuard() { lock_.unlock(); }
    SpinLockGuard(const SpinLockGuard&) = delete;
    SpinLockGuard& operator=(const SpinLockGuard&) = delete;

private:
    SpinLock& lock_;
};

// A spin lock that records its holder. Not recursive.
class OwnedSpinLock {
public:
    void lock() {
        lock_.lock();
        owner_.store(pthread_self(), std::memory_order_relaxed);
        held_.store(true, std::memory_order_relaxed);
    }
    void unlock() {
        held_.store(false, std::memory_order_relaxed);
        lock_.unlock();
    }
    bool heldByCurrentThread() const {
        return held_.load(std::memory_order_relaxed) &&
               pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self());
    }
    // Releases the lock when the calling thread holds it; used by aborts that
    // may be entered with or without the lock.
    void unlockIfHeld() {
        if (heldByCurrentThread())
            unlock();
    }
    bool isLocked() const { return lock_.isLocked(); }
    void reset() {
        held_.store(false, std::memory_order_relaxed);
        lock_.reset();
    }

private:
    SpinLock lock_;
    std::atomic<pthread_t> owner_{};
    std::atomic<bool> held_{false};
};

}  // namespace tuvo
