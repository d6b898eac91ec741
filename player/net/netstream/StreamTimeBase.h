// The time base of what a stream publishes: the stream's elapsed time is
// the connection's clock (ms) since the base. In state kRunning (-1) the
// base is the clock at the moment that state was set and the time runs;
// setting any other state (the publishing paused or ended) stores the
// clock of that change, where the time stands until kRunning is set again
// (which takes a new base: the time starts from 0).
//
// Locked: the capture threads and the main thread may both ask.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>

namespace tuvo {

class StreamTimeBase {
public:
    static constexpr int32_t kRunning = -1;

    explicit StreamTimeBase(std::function<uint32_t()> connectionClock) : clock_(std::move(connectionClock)) {}

    void set(int32_t state);
    int32_t state() const;
    // The ms since the base: up to now while running, else up to the
    // clock of the last change.
    int64_t elapsedMs() const;

private:
    std::function<uint32_t()> clock_;
    mutable std::mutex lock_;
    int32_t state_ = kRunning;
    uint32_t base_ = 0;
    // The clock at the last change to a state other than kRunning; -1
    // while running.
    int64_t changedAt_ = -1;
};

}  // namespace tuvo
