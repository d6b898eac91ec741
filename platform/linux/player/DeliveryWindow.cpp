#include "platform/linux/player/DeliveryWindow.h"

namespace tuvo {

void DeliveryWindow::posted(size_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    inFlight_ += bytes;
}

void DeliveryWindow::taken(size_t bytes) {
    std::lock_guard<std::mutex> hold(lock_);
    inFlight_ = bytes > inFlight_ ? 0 : inFlight_ - bytes;
    if (inFlight_ < limit_)
        room_.notify_all();
}

bool DeliveryWindow::waitForRoom() {
    std::unique_lock<std::mutex> hold(lock_);
    waiting_ = true;
    room_.wait(hold, [this] { return closed_ || inFlight_ < limit_; });
    waiting_ = false;
    return !closed_;
}

void DeliveryWindow::close() {
    std::lock_guard<std::mutex> hold(lock_);
    closed_ = true;
    room_.notify_all();
}

bool DeliveryWindow::workerWaits() {
    std::lock_guard<std::mutex> hold(lock_);
    // A wait whose room has come back is over, even before the worker woke.
    return waiting_ && !closed_ && inFlight_ >= limit_;
}

size_t DeliveryWindow::inFlight() {
    std::lock_guard<std::mutex> hold(lock_);
    return inFlight_;
}

}  // namespace tuvo
