/*
 * Alternates ticks with timed waits until stopped; one mutex guards both flags, so wake and stop
 * work from other threads.
 */
#include "player/worker/WorkerRunLoop.h"

#include <chrono>

namespace tuvo {

void WorkerRunLoop::run(const std::function<void()>& tick) {
    std::unique_lock<std::mutex> hold(lock_);
    while (!stopRequested_) {
        // Cleared before the tick, so a wake during it stays set and skips the wait below.
        woken_ = false;
        // The tick runs unlocked because it may itself call wake or stop, which take this mutex.
        hold.unlock();
        tick();
        hold.lock();
        if (stopRequested_ || woken_)
            continue;
        changed_.wait_for(hold, interval_,
                          [this] { return stopRequested_ || woken_; });
    }
}

void WorkerRunLoop::wake() {
    std::lock_guard<std::mutex> hold(lock_);
    woken_ = true;
    changed_.notify_all();
}

void WorkerRunLoop::stop() {
    std::lock_guard<std::mutex> hold(lock_);
    stopRequested_ = true;
    changed_.notify_all();
}

bool WorkerRunLoop::stopRequested() {
    std::lock_guard<std::mutex> hold(lock_);
    return stopRequested_;
}

}  // namespace tuvo
