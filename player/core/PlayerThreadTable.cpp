/*
 * Keeps the registered threads packed at the front of a fixed array, so count_ is both the number
 * of entries and the index of the next free slot. The array and the count are touched only under
 * the lock, which pauseAll and resumeAll also hold while they call into the threads.
 */
#include "player/core/PlayerThreadTable.h"

#include "platform/linux/shell/TSafeThread.h"

namespace tuvo {

PlayerThreadTable::PlayerThreadTable() : lock_(std::make_unique<PlatformCriticalSection>()) {}

PlayerThreadTable::~PlayerThreadTable() = default;

bool PlayerThreadTable::registerThread(TSafeThread* thread) {
    if (!thread)
        return false;
    TMutex hold(*lock_);
    if (count_ >= kMaxThreads)
        return false;
    threads_[count_++] = thread;
    return true;
}

void PlayerThreadTable::unregisterThread(TSafeThread* thread) {
    TMutex hold(*lock_);
    for (int32_t i = 0; i < count_; ++i)
        if (threads_[i] == thread) {
            // Close the gap so the live entries stay at 0 to count_ - 1: removing B from A, B, C
            // leaves A, C and a null in slot 2.
            for (int32_t j = i + 1; j < count_; ++j)
                threads_[j - 1] = threads_[j];
            threads_[--count_] = nullptr;
            return;
        }
}

bool PlayerThreadTable::ownsThread(pthread_t system) const {
    TMutex hold(*lock_);
    for (int32_t i = 0; i < count_; ++i)
        if (threads_[i]->runsOn(system))
            return true;
    return false;
}

void PlayerThreadTable::pauseAll() {
    TMutex hold(*lock_);
    for (int32_t i = 0; i < count_; ++i)
        threads_[i]->pause();
}

void PlayerThreadTable::resumeAll() {
    TMutex hold(*lock_);
    for (int32_t i = 0; i < count_; ++i)
        threads_[i]->resume();
}

int32_t PlayerThreadTable::count() const {
    TMutex hold(*lock_);
    return count_;
}

TSafeThread* PlayerThreadTable::at(int32_t index) const {
    TMutex hold(*lock_);
    return index >= 0 && index < count_ ? threads_[index] : nullptr;
}

}  // namespace tuvo
