/*
 * Sends and receives UDP datagrams on one descriptor. The owner binds first, since connecting,
 * sending and receiving all need the descriptor that bind() makes. A thread then waits for
 * datagrams and posts each as a message, whose deliver() calls back into the core and on to the
 * listener. Teardown always runs in one order: stop flag, join, then closing the descriptor.
 */
#include "player/net/socket/DatagramSocketCore.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/linux/shell/TSafeThread.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

// Owns a copy of the bytes, because the receive loop reuses its buffer for the next datagram
// before this one is delivered.
class DatagramMessage final : public AsyncMessage {
public:
    DatagramMessage(const uint8_t* bytes, uint32_t count, const SocketAddress& from, const SocketAddress& to)
        : AsyncMessage(0), bytes_(bytes, bytes + count), from_(from), to_(to) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<DatagramSocketCore*>(target)->deliverDatagram(bytes_.data(), uint32_t(bytes_.size()), from_, to_);
    }

private:
    std::vector<uint8_t> bytes_;
    SocketAddress from_;
    SocketAddress to_;
};

class DatagramErrorMessage final : public AsyncMessage {
public:
    explicit DatagramErrorMessage(int32_t errorId) : AsyncMessage(0), errorId_(errorId) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<DatagramSocketCore*>(target)->deliverError(errorId_);
    }

private:
    int32_t errorId_;
};

// Must be called straight after the system call, while errno still belongs to it.
DatagramSendResult sendResultOf(ssize_t n) {
    if (n >= 0)
        return kDatagramSent;
    return errno == EMSGSIZE ? kDatagramTooLong : kDatagramFailed;
}

}  // namespace

DatagramSocketCore::DatagramSocketCore(CorePlayer* player, DatagramListener* listener)
    : NetworkASyncObject(player), listener_(listener) {
    networkRegistry().adopt(this);
}

// The thread is joined before the descriptor closes; otherwise it could poll a number the system
// has since given to another file. The listener is told only if closeForOwner() has not already
// cleared it.
DatagramSocketCore::~DatagramSocketCore() {
    stopReceiving();
    if (descriptor_ >= 0)
        ::close(descriptor_);
    if (DatagramListener* l = listener_) {
        listener_ = nullptr;
        l->onDatagramCoreGone();
    }
    networkRegistry().remove(this);
}

bool DatagramSocketCore::bind(const std::vector<SocketAddress>& addresses) {
    if (descriptor_ >= 0)
        return false;
    for (const SocketAddress& address : addresses) {
        int family = address.family();
        if (family != AF_INET && family != AF_INET6)
            continue;
        // Non-blocking, so a send on the main thread never waits for buffer space; a full buffer
        // comes back as kDatagramFailed.
        int fd = ::socket(family, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, IPPROTO_UDP);
        if (fd < 0)
            continue;
        int one = 1;
        // Without this option an IPv6 wildcard socket could also claim the port for IPv4. An
        // address where it cannot be set is passed over.
        if (family == AF_INET6 && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one) != 0) {
            ::close(fd);
            continue;
        }
        if (::bind(fd, address.raw(), address.rawLength()) == 0) {
            descriptor_ = fd;
            return true;
        }
        ::close(fd);
    }
    return false;
}

// For UDP this sends nothing: it fixes the peer that send() uses without addresses, and the kernel
// then passes on only that peer's datagrams.
bool DatagramSocketCore::connect(const std::vector<SocketAddress>& addresses) {
    if (descriptor_ < 0)
        return false;
    for (const SocketAddress& address : addresses)
        if (::connect(descriptor_, address.raw(), address.rawLength()) == 0)
            return true;
    return false;
}

// Stopping is final for a core: stop_ is not cleared here, so a thread started after
// stopReceiving() would leave its loop at once.
bool DatagramSocketCore::startReceiving() {
    if (descriptor_ < 0)
        return false;
    if (thread_)
        return true;
    // Set before the start, so that it cannot overwrite the true a quickly ending thread reports.
    setWorkerFinished(false);
    thread_ = std::make_unique<TSafeThread>("Datagram socket", [this] { receiveLoop(); });
    if (!thread_->start()) {
        thread_.reset();
        setWorkerFinished(true);
        return false;
    }
    return true;
}

void DatagramSocketCore::receiveLoop() {
    // UDP's 16-bit length field keeps a payload below this size, so a datagram is not cut short.
    std::vector<uint8_t> buffer(kMaxDatagramBytes);
    SocketAddress local = SocketAddress::localOf(descriptor_);
    while (!stop_.load(std::memory_order_acquire) && !ownerReleased()) {
        pollfd p{descriptor_, POLLIN, 0};
        // A timeout or an interrupted wait leads back to the loop condition, which is how a stop
        // is noticed without traffic.
        if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN))
            continue;
        sockaddr_storage from{};
        socklen_t length = sizeof from;
        // Linux can report a datagram as readable and then drop it for a bad checksum;
        // MSG_DONTWAIT keeps the thread from blocking in that case.
        ssize_t n = ::recvfrom(descriptor_, buffer.data(), buffer.size(), MSG_DONTWAIT,
                               reinterpret_cast<sockaddr*>(&from), &length);
        // Empty datagrams are no news.
        if (n > 0)
            postToOwner(new DatagramMessage(buffer.data(), uint32_t(n),
                                            SocketAddress(reinterpret_cast<sockaddr*>(&from), length), local));
    }
    setWorkerFinished(true);
}

DatagramSendResult DatagramSocketCore::send(const uint8_t* data, uint32_t count,
                                            const std::vector<SocketAddress>& addresses) {
    if (descriptor_ < 0)
        return kDatagramFailed;
    // Relies on an earlier connect(); without a peer the system call fails and the answer is
    // kDatagramFailed.
    if (addresses.empty())
        return sendResultOf(::send(descriptor_, data, count, MSG_NOSIGNAL));
    DatagramSendResult result = kDatagramFailed;
    for (const SocketAddress& address : addresses) {
        result = sendResultOf(::sendto(descriptor_, data, count, MSG_NOSIGNAL, address.raw(), address.rawLength()));
        // Only a plain failure moves on to the next address. A datagram that is too long ends the
        // search, and the caller learns that reason.
        if (result != kDatagramFailed)
            break;
    }
    return result;
}

int64_t DatagramSocketCore::sendBroadcast(const uint8_t* data, uint32_t count, const SocketAddress& address) {
    SocketAddress target = address;
    // IPv6 has no broadcast, so the all-nodes multicast group stands in for it, with the caller's
    // port kept.
    if (address.family() == AF_INET6) {
        std::vector<SocketAddress> group =
            SocketAddress::resolveNumeric("ff02::1", address.port(), SOCK_DGRAM, AF_INET6);
        if (group.empty())
            return -1;
        target = group.front();
    }
    int fd = ::socket(target.family(), SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return -1;
    int one = 1;
    // Linux refuses to send to an IPv4 broadcast address unless this option is set.
    setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
    ssize_t n = ::sendto(fd, data, count, MSG_NOSIGNAL, target.raw(), target.rawLength());
    ::close(fd);
    return n;
}

// The flag must be set before the join, which then waits for about one poll interval at most when
// the thread is idle. Must not run on the receive thread, which would be joining itself. A
// repeated call finds no thread and does no harm.
void DatagramSocketCore::stopReceiving() {
    stop_.store(true, std::memory_order_release);
    if (thread_) {
        thread_->join();
        thread_.reset();
    }
    setWorkerFinished(true);
}

void DatagramSocketCore::closeForOwner() {
    // Cleared first, so datagrams already posted but not yet delivered are dropped in
    // deliverDatagram().
    listener_ = nullptr;
    if (!ownerReleased())
        releaseFromOwner();
    stopReceiving();
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        // Keeps the destructor from closing the same number again.
        descriptor_ = -1;
    }
}

SocketAddress DatagramSocketCore::localAddress() const {
    return descriptor_ >= 0 ? SocketAddress::localOf(descriptor_) : SocketAddress();
}

SocketAddress DatagramSocketCore::remoteAddress() const {
    return descriptor_ >= 0 ? SocketAddress::peerOf(descriptor_) : SocketAddress();
}

void DatagramSocketCore::deliverDatagram(const uint8_t* bytes, uint32_t count, const SocketAddress& from,
                                         const SocketAddress& to) {
    if (DatagramListener* l = listener_)
        l->onDatagram(bytes, count, from, to);
}

void DatagramSocketCore::deliverError(int32_t errorId) {
    if (DatagramListener* l = listener_)
        l->onDatagramError(errorId);
}

// Goes by way of the message queue, so the listener hears of it through deliverError() like any
// other posted event.
void DatagramSocketCore::postError(int32_t errorId) { postToOwner(new DatagramErrorMessage(errorId)); }

}  // namespace tuvo
