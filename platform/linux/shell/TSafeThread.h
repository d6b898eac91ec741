// The platform's named thread. Its body runs inside the heap's entry pattern
// (an EnterFrame and a MemProtectScope), so that an out-of-memory abort on
// the thread unwinds to the thread's start instead of ending the process.
// Names are cut to the 15 characters the system keeps; every thread gets an
// explicit stack size (kDefaultStackBytes unless one is given), so that the
// stack-overflow guard of a VM running on it knows its room.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include <pthread.h>

namespace tuvo {

class TSafeThread {
public:
    using Body = std::function<void()>;
    static constexpr size_t kDefaultStackBytes = 1u << 20;

    TSafeThread(std::string name, Body body, size_t stackBytes = kDefaultStackBytes);
    ~TSafeThread();  // joins

    bool start();
    void join();
    // Cooperative control: the body polls isStopRequested and checkSuspend.
    bool isRunning() const { return running_.load(std::memory_order_acquire); }
    bool isStopRequested() const { return stopRequested_.load(std::memory_order_acquire); }
    void requestStop() { stopRequested_.store(true, std::memory_order_release); }
    // Asks the thread to stop and waits up to limitMillis for its body to
    // end; true when it ended (and was joined).
    bool stop(uint32_t limitMillis);
    // Pause and resume: a paused thread waits in checkSuspend.
    void pause();
    void resume();
    bool isPaused() const { return paused_.load(std::memory_order_acquire); }
    void checkSuspend();
    // Whether the thread was started and runs (or ran) on that system
    // thread.
    bool runsOn(pthread_t system) const { return started_ && pthread_equal(thread_, system) != 0; }
    size_t stackBytes() const { return stackBytes_; }
    // True when the body ended because of a heap abort (or was refused entry).
    bool aborted() const { return aborted_; }
    const std::string& name() const { return name_; }

    // Runs the body inside the entry pattern unless the calling thread is
    // already inside the heap. Returns false when the body was refused entry
    // or ended by an abort.
    static bool runBody(const Body& body);

private:
    static void* threadMain(void* self);

    std::string name_;
    Body body_;
    size_t stackBytes_;
    pthread_t thread_{};
    bool started_ = false;
    bool aborted_ = false;
    std::atomic<bool> running_{false};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> paused_{false};
};

}  // namespace tuvo
