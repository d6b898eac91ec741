#include "platform/linux/shell/TSafeThread.h"

#include <ctime>
#include <utility>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/MemProtect.h"

namespace tuvo {

TSafeThread::TSafeThread(std::string name, Body body, size_t stackBytes)
    : name_(std::move(name)), body_(std::move(body)), stackBytes_(stackBytes ? stackBytes : kDefaultStackBytes) {}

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
    running_.store(true, std::memory_order_release);
    started_ = startThread(&thread_, &attr, threadMain, this);
    if (!started_)
        running_.store(false, std::memory_order_release);
    pthread_attr_destroy(&attr);
    return started_;
}

bool TSafeThread::stop(uint32_t limitMillis) {
    requestStop();
    resume();
    for (uint32_t waited = 0; isRunning(); waited += 20) {
        if (waited >= limitMillis)
            return false;
        timespec step{0, 20 * 1000000L};
        nanosleep(&step, nullptr);
    }
    join();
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
