/*
 * Turns a bound address into a stream of accepted TCP descriptors for a listener. The calls go in
 * order: bind() stores the descriptor and its local address, listen() starts the thread, and
 * acceptLoop() wraps what it takes in an AcceptedMessage, whose delivery ends in
 * deliverAccepted(). At each step one party owns an accepted descriptor: the message until
 * delivery, then the listener, or nobody once it is closed. Shutdown, closeForOwner() and the
 * destructor all end the thread through stopAccepting(), and the last two close the listening
 * descriptor only after that.
 */
#include "player/net/socket/ServerSocketCore.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/linux/shell/TSafeThread.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

// One accepted connection on its way to the main thread.
class AcceptedMessage final : public AsyncMessage {
public:
    explicit AcceptedMessage(int descriptor) : AsyncMessage(0), descriptor_(descriptor) {}
    ~AcceptedMessage() override {
        if (descriptor_ >= 0)
            ::close(descriptor_);
    }
    void deliver(NetworkASyncObject* target) override {
        int d = descriptor_;
        // Cleared before the hand-over: the message's destructor would otherwise close a
        // descriptor that now belongs to the listener.
        descriptor_ = -1;
        static_cast<ServerSocketCore*>(target)->deliverAccepted(d);
    }

private:
    int descriptor_;
};

}  // namespace

ServerSocketCore::ServerSocketCore(CorePlayer* player, ServerSocketListener* listener)
    : NetworkASyncObject(player), listener_(listener) {
    networkRegistry().adopt(this);
}

ServerSocketCore::~ServerSocketCore() {
    // The join comes first because acceptLoop() still polls descriptor_ until it returns.
    stopAccepting();
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (ServerSocketListener* l = listener_) {
        // Cleared before the call, so anything the listener sets off from there finds a core
        // without a listener.
        listener_ = nullptr;
        l->onServerCoreGone();
    }
    networkRegistry().remove(this);
}

bool ServerSocketCore::bind(const SocketAddress& address) {
    if (descriptor_ >= 0 || !address.valid())
        return false;
    int fd = ::socket(address.family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return false;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // With V6ONLY the IPv6 socket leaves the IPv4 side of the port free for a separate IPv4
    // socket.
    if (address.family() == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, address.raw(), address.rawLength()) != 0) {
        ::close(fd);
        return false;
    }
    // Stored only after a successful bind, so a failed one leaves -1 here and bind() may be called
    // again.
    descriptor_ = fd;
    local_ = SocketAddress::localOf(fd);
    return true;
}

bool ServerSocketCore::listen(int32_t backlog) {
    if (descriptor_ < 0 || thread_)
        return false;
    backlog_ = backlog;
    // A backlog of zero or less asks for the system's maximum, SOMAXCONN.
    if (::listen(descriptor_, backlog_ > 0 ? backlog_ : SOMAXCONN) != 0)
        return false;
    // Set before the start, since the thread sets it to true as it ends; set afterwards, it could
    // overwrite the report of a thread that ended quickly.
    setWorkerFinished(false);
    thread_ = std::make_unique<TSafeThread>("Server socket", [this] { acceptLoop(); });
    if (!thread_->start()) {
        thread_.reset();
        setWorkerFinished(true);
        return false;
    }
    return true;
}

namespace {

// A failed accept that only says the connection went before it was taken
// (the peer reset it, or its network failed): the next one is taken at
// once.
bool connectionGone(int error) {
    switch (error) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
    case EINTR:
    case ECONNABORTED:
    case EPROTO:
    case ENETDOWN:
    case ENOPROTOOPT:
    case EHOSTDOWN:
    case ENONET:
    case EHOSTUNREACH:
    case EOPNOTSUPP:
    case ENETUNREACH:
        return true;
    default:
        return false;
    }
}

}  // namespace

void ServerSocketCore::acceptLoop() {
    // Any other failure (no descriptor left, no kernel memory) leaves the
    // connection queued, so the poll answers again at once: the thread
    // waits between tries instead, 10 ms doubling to 500 ms, and says so
    // once for each run of failures.
    constexpr int32_t kFirstWaitMs = 10, kLongestWaitMs = 500;
    int32_t waitMs = 0;
    bool reported = false;
    auto stopped = [this] { return stop_.load(std::memory_order_acquire) || ownerReleased(); };
    while (!stopped()) {
        // The wait is cut into slices of at most 100 ms so that a stop is seen between them: 500
        // ms is five slices, 10 ms a single one.
        for (int32_t left = waitMs; left > 0 && !stopped(); left -= 100)
            ::poll(nullptr, 0, left < 100 ? left : 100);
        if (waitMs > 0 && stopped())
            break;
        pollfd p{descriptor_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN))
            continue;
        int accepted = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
        if (accepted >= 0) {
            postToOwner(new AcceptedMessage(accepted));
            waitMs = 0;
            reported = false;
            continue;
        }
        // Copied at once, because the calls that follow may change errno.
        int error = errno;
        if (connectionGone(error))
            continue;
        if (!reported) {
            std::fprintf(stderr, "tuvo: the server socket on %s port %d cannot accept connections: %s (trying again)\n",
                         local_.text().c_str(), int(local_.port()), std::strerror(error));
            reported = true;
        }
        // Successive failures wait 10, 20, 40, 80, 160, 320 and then 500 ms, where 640 is cut to
        // the limit; a successful accept sets the wait back to 0.
        waitMs = waitMs == 0 ? kFirstWaitMs : std::min(waitMs * 2, kLongestWaitMs);
    }
    setWorkerFinished(true);
}

// May be called again: a second call finds no thread to join. Without a thread it still marks the
// worker finished.
void ServerSocketCore::stopAccepting() {
    stop_.store(true, std::memory_order_release);
    if (thread_) {
        thread_->join();
        thread_.reset();
    }
    setWorkerFinished(true);
}

void ServerSocketCore::closeForOwner() {
    // Cleared first, so that neither a message delivered later nor the destructor calls an owner
    // that has let go.
    listener_ = nullptr;
    if (!ownerReleased())
        releaseFromOwner();
    stopAccepting();
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        descriptor_ = -1;
    }
}

void ServerSocketCore::deliverAccepted(int descriptor) {
    if (ServerSocketListener* l = listener_)
        l->onAccepted(descriptor);
    else
        ::close(descriptor);
}

}  // namespace tuvo
