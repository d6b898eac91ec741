#include "platform/linux/shell/TSafeThread.h"

#include <utility>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/MemProtect.h"

namespace tuvo {

TSafeThread::TSafeThread(std::string name, Body body, size_t stackBytes)
    : name_(std::move(name)), body_(std::move(body)), stackBytes_(stackBytes) {}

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
    return nullptr;
}

bool TSafeThread::start() {
    if (started_)
        return false;
    pthread_attr_t attr;
    if (!initThreadAttributes(&attr))
        return false;
    if (stackBytes_)
        setThreadStackSize(&attr, stackBytes_);
    started_ = startThread(&thread_, &attr, threadMain, this);
    pthread_attr_destroy(&attr);
    return started_;
}

void TSafeThread::join() {
    if (started_) {
        pthread_join(thread_, nullptr);
        started_ = false;
    }
}

}  // namespace tuvo
