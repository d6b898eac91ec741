// What a collector asks of its client (the VM core): the thread's stack base
// around the outermost entry, and the sampling profiler. A collector may have
// no client.
#pragma once

#include <cstdint>

namespace tuvo {

class GCClient {
public:
    // The stack base the client recorded (0 when it records none).
    virtual uintptr_t stackBase() { return 0; }
    // The thread entered the collector from outside: the client may set its
    // stack limit for this thread.
    virtual void firstCatchFrameEntered() {}
    // The thread leaves: the base saved at entry is given back.
    virtual void setStackBase(uintptr_t base) { (void)base; }
    // True while the sampler runs; then takeDueSamples is called at
    // allocation and during long collector work.
    virtual bool samplerActive() { return false; }
    virtual void takeDueSamples() {}
    // A size that script code controls (a string's length, a buffer's)
    // passed what the implementation allows. A client that can raise a
    // script error there raises it and does not return; otherwise it
    // returns and the caller stops the heap (abortOnTooLargeAllocation).
    virtual void sizeLimitExceeded() {}

protected:
    ~GCClient() = default;
};

}  // namespace tuvo
