// The platform's named thread. Its body runs inside the heap's entry pattern
// (an EnterFrame and a MemProtectScope), so that an out-of-memory abort on
// the thread unwinds to the thread's start instead of ending the process.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <pthread.h>

namespace tuvo {

class TSafeThread {
public:
    using Body = std::function<void()>;

    TSafeThread(std::string name, Body body, size_t stackBytes = 0);
    ~TSafeThread();  // joins

    bool start();
    void join();
    // True when the body ended because of a heap abort (or was refused entry).
    bool aborted() const { return aborted_; }
    const std::string& name() const { return name_; }

    // Runs the body inside the entry pattern unless the calling thread is
    // already inside the heap. Returns false when the body was refused entry
    // or ended by an abort.
    static bool runBody(const Body& body);

private:
    static void* threadMain(void* self);

    std::string name_;
    Body body_;
    size_t stackBytes_;
    pthread_t thread_{};
    bool started_ = false;
    bool aborted_ = false;
};

}  // namespace tuvo
