/*
 * The framer cuts a byte stream into whole messages and hands each to a callback; the queue passes
 * messages between threads in order of arrival. The queue's mutex guards its entries, while the
 * framer takes no lock of its own.
 */
#include "player/debugger/DebugInQueue.h"

namespace tuvo {

void DebugInQueue::append(std::unique_ptr<DebugInMessage> entry) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        entries_.push_back(std::move(entry));
    }
    // Notified after the lock is released, so a woken waiter needn't block on the mutex again.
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
    // The predicate covers an entry that came before the wait as well as spurious wakeups. The
    // entry stays queued for take().
    return arrived_.wait_for(lock, limit, [&] { return !entries_.empty(); });
}

bool DebugInQueue::empty() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.empty();
}

bool DebugMessageFramer::take(const uint8_t* bytes, size_t n,
                              const std::function<void(std::unique_ptr<DebugInMessage>)>& deliver) {
    if (broken_)
        return false;
    reassembly_.putBytes(bytes, n);
    while (reassembly_.length() >= 8) {
        const uint8_t* d = reassembly_.data();
        uint32_t length = uint32_t(d[0]) | uint32_t(d[1]) << 8 | uint32_t(d[2]) << 16 | uint32_t(d[3]) << 24;
        if (length > limit_) {
            // Past a bad length the next message's start is unknown, so every later call fails
            // too.
            broken_ = true;
            reassembly_.clear();
            return false;
        }
        // Widened to 64 bits so that adding the header can't wrap. An incomplete message waits for
        // more bytes.
        if (reassembly_.length() < uint64_t(length) + 8)
            return true;
        auto entry = std::make_unique<DebugInMessage>();
        // The length field is dropped and the four bytes after it are kept: a length of 5 takes 13
        // bytes off the stream and delivers 9.
        entry->bytes.assign(d + 4, d + 8 + length);
        reassembly_.consumeFront(size_t(length) + 8);
        deliver(std::move(entry));
    }
    return true;
}

}  // namespace tuvo
