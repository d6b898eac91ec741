#include "player/net/socket/ServerSocketCore.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/shell/TSafeThread.h"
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
    stopAccepting();
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (ServerSocketListener* l = listener_) {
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
    if (address.family() == AF_INET6)
        setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
    if (::bind(fd, address.raw(), address.rawLength()) != 0) {
        ::close(fd);
        return false;
    }
    descriptor_ = fd;
    local_ = SocketAddress::localOf(fd);
    return true;
}

bool ServerSocketCore::listen(int32_t backlog) {
    if (descriptor_ < 0 || thread_)
        return false;
    backlog_ = backlog;
    if (::listen(descriptor_, backlog_ > 0 ? backlog_ : SOMAXCONN) != 0)
        return false;
    setWorkerFinished(false);
    thread_ = std::make_unique<TSafeThread>("Server socket", [this] { acceptLoop(); });
    if (!thread_->start()) {
        thread_.reset();
        setWorkerFinished(true);
        return false;
    }
    return true;
}

void ServerSocketCore::acceptLoop() {
    while (!stop_.load(std::memory_order_acquire) && !ownerReleased()) {
        pollfd p{descriptor_, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN))
            continue;
        int accepted = ::accept4(descriptor_, nullptr, nullptr, SOCK_CLOEXEC);
        // A failed accept (the peer gave up, no descriptors left) is tried
        // again with the next connection.
        if (accepted >= 0)
            postToOwner(new AcceptedMessage(accepted));
    }
    setWorkerFinished(true);
}

void ServerSocketCore::stopAccepting() {
    stop_.store(true, std::memory_order_release);
    if (thread_) {
        thread_->join();
        thread_.reset();
    }
    setWorkerFinished(true);
}

void ServerSocketCore::closeForOwner() {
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
