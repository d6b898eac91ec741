#include "player/debugger/DebugInQueue.h"

namespace tuvo {

void DebugInQueue::append(std::unique_ptr<DebugInMessage> entry) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    arrived_.notify_all();
}

std::unique_ptr<DebugInMessage> DebugInQueue::take() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (entries_.empty())
        return nullptr;
    std::unique_ptr<DebugInMessage> e = std::move(entries_.front());
    entries_.pop_front();
    return e;
}

bool DebugInQueue::blockingWait(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] { return !entries_.empty(); });
}

bool DebugInQueue::empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.empty();
}

}  // namespace tuvo
