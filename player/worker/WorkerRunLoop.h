// The run loop of a background worker's thread: it drives the worker's
// player the way the display link drives the application's, by ticks. A
// tick runs at once when the loop starts, whenever work is posted to the
// worker's player (wake), and every 250 ms otherwise, so the worker's own
// timers and frames move at most four times a second while nothing is
// posted. stop may come from any thread, also before the loop runs: the
// loop then ends at its first turn.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace tuvo {

class CorePlayer;

class WorkerRunLoop {
public:
    // The interval of the loop's own ticks.
    static constexpr int kTickIntervalMs = 250;

    explicit WorkerRunLoop(std::chrono::milliseconds interval = std::chrono::milliseconds(kTickIntervalMs))
        : interval_(interval) {}
    ~WorkerRunLoop() { stop(); }
    WorkerRunLoop(const WorkerRunLoop&) = delete;
    WorkerRunLoop& operator=(const WorkerRunLoop&) = delete;

    // Runs tick until stopped (on the worker's thread); tick's own wakes
    // during a tick are not lost.
    void run(const std::function<void()>& tick);
    // Asks for a tick soon (from any thread).
    void wake();
    // Ends the loop (from any thread); a later run returns at once.
    void stop();
    bool stopRequested();
    // The player the ticks drive (set once it is made, on the worker's
    // thread, before run; null after it is gone).
    void setPlayer(CorePlayer* player) { player_ = player; }
    CorePlayer* player() const { return player_; }

private:
    const std::chrono::milliseconds interval_;
    CorePlayer* player_ = nullptr;
    std::mutex lock_;
    std::condition_variable changed_;
    bool stopRequested_ = false;
    bool woken_ = false;
};

}  // namespace tuvo
