// The remote debugger's TCP connection and its socket thread ("Remote
// debugger socket"). The thread connects out (or accepts one debugger on
// a listening port), then reads: it cuts the byte stream into messages
// and queues each whole message for the player's thread, whatever the
// pieces the stream arrived in. The player's thread sends.
//
// A received frame may declare at most kMaxMessageBytes of payload: a
// longer one ends the connection (the peer is broken or hostile), instead
// of buffering without bound. A listening socket binds to loopback unless
// told otherwise.
//
// Threads: the socket thread owns the reading side and the framer;
// sending and the connection's state are guarded by the mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "player/debugger/DebugInQueue.h"
#include "player/debugger/DebugMessageBuffer.h"

namespace tuvo {

class DebuggerSocket {
public:
    static constexpr uint32_t kMaxMessageBytes = 16u << 20;
    static constexpr int kConnectTimeoutMs = 15000;
    static constexpr int kAcceptTimeoutMs = 120000;
    // The message type that selects the agent later messages go to.
    static constexpr uint32_t kSelectAgent = 54;
    static constexpr uint32_t kAgentPrefix = 62;

    DebuggerSocket();
    ~DebuggerSocket();
    DebuggerSocket(const DebuggerSocket&) = delete;
    DebuggerSocket& operator=(const DebuggerSocket&) = delete;

    // Starts connecting to host and port on the socket thread; the result
    // arrives in the queue (a connect-result entry). False when a
    // connection is open already.
    bool connectTo(const std::string& host, uint16_t port, DebugInQueue* queue);
    // Listens on the address and port (0: any free port) and accepts one
    // debugger on the socket thread (a connect-result entry when it came,
    // or a failed one at the time-out). The port bound; 0 when it could
    // not listen.
    uint16_t listenOn(const std::string& address, uint16_t port, DebugInQueue* queue,
                      int acceptTimeoutMs = kAcceptTimeoutMs);
    // The queue later messages go to.
    void setQueue(DebugInQueue* queue);
    // Called on the socket thread for a select-agent message, before the
    // message is queued (so that it goes to the newly selected agent).
    void setAgentSelector(std::function<void(uint32_t)> selector) { selector_ = std::move(selector); }

    // Sends bytes on behalf of an agent: a message of another agent than
    // the last is preceded by {4, 62, agent}. Nothing without a connection.
    void send(uint32_t agentId, const uint8_t* bytes, size_t length);
    bool isConnected() const { return connected_.load(std::memory_order_acquire); }
    // Closes the connection and stops the thread.
    void close();

private:
    void run(std::string host, uint16_t port);
    void accept(int listener, int timeoutMs);
    // A connected descriptor becomes the connection; the connect result
    // goes to the queue.
    void adopt(int fd);
    void readLoop();
    void received(const uint8_t* bytes, size_t n);
    void queueEntry(int kind, uint32_t result);
    bool writeAll(const uint8_t* bytes, size_t n);
    void stopThread();

    std::mutex mutex_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> connected_{false};
    int fd_ = -1;
    int wake_[2] = {-1, -1};  // the pipe that wakes the thread's poll
    DebugInQueue* queue_ = nullptr;
    DebugMessageFramer framer_{kMaxMessageBytes};
    uint32_t lastAgent_ = 0;
    std::function<void(uint32_t)> selector_;
};

}  // namespace tuvo
