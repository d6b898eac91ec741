/*
 * Runs a body on a named pthread and tracks it with two kinds of state. started_ says that a
 * thread is there to be joined, while the atomic flags carry running, stop and pause between the
 * threads. start() hands the object to threadMain, which runs the body through runBody.
 */
#include "platform/linux/shell/TSafeThread.h"

#include <ctime>
#include <utility>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/MemProtect.h"

namespace tuvo {

TSafeThread::TSafeThread(std::string name, Body body, size_t stackBytes)
    : name_(std::move(name)), body_(std::move(body)), stackBytes_(stackBytes ? stackBytes : kDefaultStackBytes) {}

// Joins without asking for a stop, so a body that loops until asked must be stopped first.
TSafeThread::~TSafeThread() { join(); }

bool TSafeThread::runBody(const Body& body) {
    if (EnterFrame::current()) {
        body();
        return true;
    }
    return enterHeap([&] {
        MemProtectScope protect(nullptr);
        body();
    });
}

void* TSafeThread::threadMain(void* self) {
    auto* t = static_cast<TSafeThread*>(self);
    // 15 characters and the terminator fill the limit of 16 bytes; a longer name would be refused.
    pthread_setname_np(pthread_self(), t->name_.substr(0, 15).c_str());
    t->aborted_ = !runBody(t->body_);
    t->running_.store(false, std::memory_order_release);
    return nullptr;
}

bool TSafeThread::start() {
    if (started_)
        return false;
    pthread_attr_t attr;
    if (!initThreadAttributes(&attr))
        return false;
    setThreadStackSize(&attr, stackBytes_);
    // Set before the thread exists: set afterwards, it could overwrite the false that a short body
    // has already stored.
    running_.store(true, std::memory_order_release);
    started_ = startThread(&thread_, &attr, threadMain, this);
    if (!started_)
        running_.store(false, std::memory_order_release);
    pthread_attr_destroy(&attr);
    return started_;
}

bool TSafeThread::stop(uint32_t limitMillis) {
    requestStop();
    // Comes after the request, so that a body released from its pause already sees the stop.
    resume();
    if (!started_)
        return !isRunning();
    // Joined as soon as the body ends; a body still running at the deadline
    // is left running (and unjoined).
    timespec deadline;
    // pthread_timedjoin_np measures its deadline on the realtime clock.
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_sec += time_t(limitMillis / 1000);
    deadline.tv_nsec += long(limitMillis % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    if (pthread_timedjoin_np(thread_, nullptr, &deadline) != 0)
        return false;
    started_ = false;
    return true;
}

void TSafeThread::pause() { paused_.store(true, std::memory_order_release); }
void TSafeThread::resume() { paused_.store(false, std::memory_order_release); }

void TSafeThread::checkSuspend() {
    while (paused_.load(std::memory_order_acquire) && !isStopRequested()) {
        timespec step{0, 10 * 1000000L};
        nanosleep(&step, nullptr);
    }
}

void TSafeThread::join() {
    if (started_) {
        pthread_join(thread_, nullptr);
        started_ = false;
    }
}

}  // namespace tuvo
