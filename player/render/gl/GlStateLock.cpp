/*
 * Guards the GL state with a recursive mutex whose outermost lock records the holder and registers
 * with the entry frame, if there is one. An abort calls unwind, which frees every level and leaves
 * a count of unlocks for that thread to swallow.
 */
#include "player/render/gl/GlStateLock.h"

namespace tuvo {

GlStateLock::~GlStateLock() {
    if (registered_ && abortRelease_.frame)
        abortRelease_.frame->removeUnwindObject(&abortRelease_);
}

void GlStateLock::lock() {
    mutex_.lock();
    if (++depth_ == 1) {
        holderThread_.store(std::this_thread::get_id(), std::memory_order_release);
        EnterFrame* frame = EnterFrame::current();
        if (frame) {
            frame->addUnwindObject(&abortRelease_);
            registered_ = true;
        }
    }
}

void GlStateLock::unlock() {
    // After an abort at depth 2, the thread's next two unlocks end here without touching the
    // mutex.
    if (abandonedUnlocks_.load(std::memory_order_acquire) > 0 &&
        abandonedBy_.load(std::memory_order_acquire) == std::this_thread::get_id()) {
        abandonedUnlocks_.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }
    if (--depth_ == 0) {
        holderThread_.store(std::thread::id{}, std::memory_order_release);
        if (registered_) {
            if (abortRelease_.frame)
                abortRelease_.frame->removeUnwindObject(&abortRelease_);
            registered_ = false;
        }
    }
    mutex_.unlock();
}

void GlStateLock::AbortRelease::unwind() {
    // The frame drops this object from its list itself.
    lock_->registered_ = false;
    // Copied and cleared before the mutex is freed, since another thread may then enter and count
    // from 0.
    int depth = lock_->depth_;
    lock_->depth_ = 0;
    lock_->holderThread_.store(std::thread::id{}, std::memory_order_release);
    lock_->abandonedBy_.store(std::this_thread::get_id(), std::memory_order_release);
    lock_->abandonedUnlocks_.store(depth, std::memory_order_release);
    for (int i = 0; i < depth; ++i)
        lock_->mutex_.unlock();
}

}  // namespace tuvo
