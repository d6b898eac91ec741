// An auto-reset event: signal() wakes one wait (or the next one), which
// clears it again.
#pragma once

#include <cstdint>

#include <pthread.h>

namespace tuvo {

class PlatformEvent {
public:
    static constexpr uint32_t kWaitForever = 0xFFFFFFFFu;
    // The result of wait.
    enum WaitResult : int32_t {
        kSignalled = 0,
        kTimedOut = 1,
    };

    PlatformEvent();
    ~PlatformEvent();
    PlatformEvent(const PlatformEvent&) = delete;
    PlatformEvent& operator=(const PlatformEvent&) = delete;

    void signal();
    // Waits up to limitMillis (kWaitForever: without limit) on the monotonic
    // clock; a signal is consumed.
    WaitResult wait(uint32_t limitMillis);
    // Clears a pending signal.
    void reset();

private:
    pthread_mutex_t mutex_;
    pthread_cond_t cond_;
    bool signalled_ = false;
};

}  // namespace tuvo
