// DeliveryWindow: the bytes a URL stream's worker has posted to the main
// thread and the main thread has not yet taken. The worker waits while they
// fill the window, so a body that arrives faster than the player consumes
// it (a fast server, a large local file, a headless run whose ticks come
// on a virtual clock) waits in the socket or the file instead of piling up
// in the message queue: at most the window's bytes of a load are in flight.
//
// Threads: the worker posts and waits; a message gives its bytes back when
// it is deleted (delivered, or dropped for a released stream) on whatever
// thread deletes it; close() from the owner's side ends every wait for
// good.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace tuvo {

class DeliveryWindow {
public:
    explicit DeliveryWindow(size_t limitBytes) : limit_(limitBytes) {}

    // Worker: bytes about to be posted (counted before the message can be
    // delivered).
    void posted(size_t bytes);
    // The message holding them is gone.
    void taken(size_t bytes);
    // Worker: waits while the window is full; false once closed.
    bool waitForRoom();
    // No more waits: the transfer stops.
    void close();
    // Whether the worker waits on a full window, so that nothing more comes
    // until the owner takes what is queued.
    bool workerWaits();
    size_t inFlight();

private:
    std::mutex lock_;
    std::condition_variable room_;
    const size_t limit_;
    size_t inFlight_ = 0;
    bool waiting_ = false;
    bool closed_ = false;
};

}  // namespace tuvo
