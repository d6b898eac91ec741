/*
 * Runs a stream socket, plain or TLS, whose slow part (resolving, connecting, the handshake)
 * happens on a short-lived thread, while the rest happens in poll() on the player's side. The
 * thread leaves its result in connectedDescriptor_, connectTls_ and connectTlsResult_ and then
 * stores pending_; applyConnectResult() takes it from there, joins the thread and moves the state
 * on. Once connected, a poll() sends what waits and then reads one step, either through onData()
 * or into the receive queue. closeConnection() can be repeated and also tells a running thread to
 * stop.
 */
#include "player/net/socket/PlatformSocketCore.h"
#include "player/core/PlatformFactory.h"
#include "player/net/socket/SocketClock.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "platform/linux/shell/TSafeThread.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"

namespace tuvo {

namespace {

void setNonBlocking(int descriptor) {
    int flags = fcntl(descriptor, F_GETFL, 0);
    if (flags >= 0)
        fcntl(descriptor, F_SETFL, flags | O_NONBLOCK);
}

void setNoDelay(int descriptor, bool keepNagle) {
    if (keepNagle)
        return;
    int one = 1;
    setsockopt(descriptor, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// Connects a new non-blocking descriptor to one address; -1 when it fails,
// the deadline passes or stop is set.
int connectOne(const SocketAddress& address, int64_t deadlineMs, const std::atomic<bool>& stop) {
    int fd = ::socket(address.family(), SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    if (::connect(fd, address.raw(), address.rawLength()) == 0)
        return fd;
    if (errno != EINPROGRESS) {
        ::close(fd);
        return -1;
    }
    // Waits in slices of at most 100 ms so that a set stop flag is noticed soon: with 250 ms left
    // it polls for 100, 100 and 50. An interrupted poll just goes round again.
    while (!stop.load(std::memory_order_acquire)) {
        int64_t left = deadlineMs - socketSteadyMs();
        if (left <= 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        int n = ::poll(&p, 1, int(left < 100 ? left : 100));
        if (n < 0 && errno != EINTR)
            break;
        // A refused connect wakes the poll too, so only SO_ERROR tells success from failure.
        if (n > 0) {
            int error = 0;
            socklen_t length = sizeof error;
            if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0)
                return fd;
            break;
        }
    }
    ::close(fd);
    return -1;
}

}  // namespace

PlatformSocketCore::PlatformSocketCore(CorePlayer* player, SocketTransport transport)
    : SocketCore(player), transport_(transport) {}

PlatformSocketCore::PlatformSocketCore(CorePlayer* player, int acceptedDescriptor)
    : SocketCore(player, kSocketConnected), transport_(SocketTransport::Plain), descriptor_(acceptedDescriptor) {
    setNonBlocking(descriptor_);
    local_ = SocketAddress::localOf(descriptor_);
    peer_ = SocketAddress::peerOf(descriptor_);
    host_ = peer_.text();
    port_ = peer_.port();
}

// The thread works on this object's fields, so it is stopped and joined before they go; a resolver
// call under way has to return first. A result that applyConnectResult() never took still sits in
// connectedDescriptor_, which closeConnection() does not look at, so it is closed here.
PlatformSocketCore::~PlatformSocketCore() {
    stopConnect_.store(true, std::memory_order_release);
    if (thread_)
        thread_->join();
    if (pending_.load(std::memory_order_acquire) >= 0 && connectedDescriptor_ >= 0) {
        if (connectTls_)
            connectTls_->close();
        ::close(connectedDescriptor_);
    }
    closeConnection();
}

// An invalid target_ is what sends connectBody() to the resolver. The call is refused while a
// thread is unjoined, since that thread reads these same fields.
bool PlatformSocketCore::connectByName(const char* host, int32_t port, bool keepNagle) {
    if (state() != kSocketClosed || thread_)
        return false;
    host_ = host ? host : "";
    port_ = port;
    keepNagle_ = keepNagle;
    // Legacy content always runs without the Nagle delay; the answer is
    // settled on the main thread before the thread reads it.
    legacyNagle_ = SocketCore::isLegacyContent(nullptr);
    target_ = SocketAddress();
    return startConnect(kSocketResolving);
}

bool PlatformSocketCore::connectToAddress(const SocketAddress& address, const char* host, int32_t port,
                                          bool keepNagle) {
    if (state() != kSocketClosed || thread_ || !address.valid())
        return false;
    host_ = host ? host : "";
    port_ = port;
    keepNagle_ = keepNagle;
    legacyNagle_ = false;
    target_ = address.withPort(port);
    return startConnect(kSocketConnecting);
}

bool PlatformSocketCore::startConnect(int32_t newState) {
    // What the thread needs from the player is copied before it starts, so connectBody() does not
    // read the player itself.
    if (const CoreSettings* settings = player_->settings())
        extraTrust_ = settings->trustedCertificatesFile;
    tlsAvailable_ = player_->apiLevel() > 50;
    setState(newState);
    connectStartMs_ = player_->platform().currentTimeMs();
    setWorkerFinished(false);
    thread_ = std::make_unique<TSafeThread>("Socket connect", [this] { connectBody(); });
    if (!thread_->start()) {
        thread_.reset();
        setWorkerFinished(true);
        return false;
    }
    return true;
}

// One deadline covers all the addresses and the handshake, so a slow first address leaves less
// time for the next. getaddrinfo is not cut short by it; poll() gives up by the player's clock in
// that case.
void PlatformSocketCore::connectBody() {
    int64_t deadline = socketSteadyMs() + kConnectTimeoutMs;
    std::vector<SocketAddress> addresses;
    bool keepNagle = keepNagle_;
    if (target_.valid()) {
        addresses.push_back(target_);
    } else {
        keepNagle = keepNagle_ && !legacyNagle_;
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_protocol = IPPROTO_TCP;
        hints.ai_flags = AI_NUMERICSERV | AI_ADDRCONFIG;
        addrinfo* list = nullptr;
        std::string service = std::to_string(port_);
        std::string name = host_;
        // An IPv6 literal loses its brackets for the resolver: "[::1]" becomes "::1". The size
        // check leaves "[]" as it is.
        if (name.size() > 2 && name.front() == '[' && name.back() == ']')
            name = name.substr(1, name.size() - 2);
        if (port_ >= 0 && port_ <= 65535 && getaddrinfo(name.c_str(), service.c_str(), &hints, &list) == 0) {
            for (addrinfo* a = list; a; a = a->ai_next) {
                SocketAddress address(a->ai_addr, a->ai_addrlen);
                if (address.valid())
                    addresses.push_back(address);
            }
            freeaddrinfo(list);
        }
    }
    int fd = -1;
    for (const SocketAddress& address : addresses) {
        if (stopConnect_.load(std::memory_order_acquire))
            break;
        fd = connectOne(address, deadline, stopConnect_);
        if (fd >= 0)
            break;
    }
    int32_t tlsResult = fd >= 0 ? kTlsOk : kTlsNoConnection;
    if (fd >= 0) {
        setNoDelay(fd, keepNagle);
        if (transport_ == SocketTransport::Tls) {
            connectTls_ = std::make_unique<TlsSession>();
            tlsResult = !tlsAvailable_
                            ? int32_t(kTlsNotAvailable)
                            : connectTls_->handshake(fd, host_, extraTrust_, deadline, stopConnect_);
            // Only a handshake that succeeded (the self-signed case too,
            // which the user may still accept) leaves the connection open.
            if (tlsResult != kTlsOk && tlsResult != kTlsSelfSigned) {
                connectTls_.reset();
                ::close(fd);
                fd = -1;
            }
        }
    }
    connectedDescriptor_ = fd;
    connectTlsResult_ = tlsResult;
    // The release store comes after the result fields and pairs with the exchange in
    // applyConnectResult(), which reads them only once it sees a value here. Since -1 stands for
    // no result yet, a failed connect has to store kSocketClosed.
    pending_.store(fd >= 0 ? kSocketConnected : kSocketClosed, std::memory_order_release);
    setWorkerFinished(true);
}

void PlatformSocketCore::applyConnectResult() {
    int32_t result = pending_.exchange(-1, std::memory_order_acq_rel);
    if (result < 0)
        return;
    if (thread_) {
        thread_->join();
        thread_.reset();
    }
    descriptor_ = connectedDescriptor_;
    connectedDescriptor_ = -1;
    tls_ = std::move(connectTls_);
    tlsResult_ = connectTlsResult_;
    // One way here is a connect that poll() timed out: the state closed at once, but the thread's
    // late descriptor still has to be collected.
    if (state() == kSocketClosed) {
        // Closed while the thread ran: nothing is reported any more.
        closeConnection();
        return;
    }
    if (result == kSocketConnected && tlsResult_ == kTlsSelfSigned) {
        if (askSelfSignedTrust() == kSelfSignedAccepted)
            tlsResult_ = kTlsOk;
        else
            result = kSocketClosed;
    }
    if (result != kSocketConnected || descriptor_ < 0) {
        // closeConnection() would set stopConnect_, and connectBody() would then skip all
        // addresses; LegacyXmlSocketCore may connect again on the same core after a failure.
        setState(kSocketClosed);
        return;
    }
    local_ = SocketAddress::localOf(descriptor_);
    peer_ = SocketAddress::peerOf(descriptor_);
    if (state() == kSocketResolving)
        setState(kSocketConnecting);
    setState(kSocketConnected);
}

void PlatformSocketCore::poll() {
    // A closed state alone does not end the polling: after a timeout closed_ is still false, and
    // later polls have to collect the thread's result.
    if (closed_ && state() == kSocketClosed)
        return;
    applyConnectResult();
    int32_t s = state();
    // A thread that finished after applyConnectResult() looked is not timed out; its result is
    // taken by the next poll.
    if ((s == kSocketResolving || s == kSocketConnecting) && !workerFinished() &&
        player_->platform().currentTimeMs() - connectStartMs_ > kConnectTimeoutMs) {
        setState(kSocketClosed);
        return;
    }
    if (s != kSocketConnected)
        return;
    // A TLS socket takes a pending error before its library reads; a plain
    // one learns of it from its read.
    int error = 0;
    socklen_t length = sizeof error;
    if (descriptor_ < 0 || (tls_ && getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &error, &length) != 0)) {
        closeConnection();
        setState(kSocketClosed);
        return;
    }
    flushSend();
    if (state() == kSocketConnected)
        readOnce();
}

void PlatformSocketCore::readOnce() {
    bool legacy = player_->runningSwfVersion() <= 8;
    if (!tls_ && !legacy)
        if (ByteChainBuffer* queue = receiveQueue()) {
            readIntoQueue(*queue);
            return;
        }
    // Bytes the TLS session already took off the socket do not show in poll(), so they are read
    // without asking it; otherwise they could wait until the peer sends more.
    bool buffered = tls_ && tls_->hasBuffered();
    if (!buffered && tls_) {
        pollfd p{descriptor_, POLLIN, 0};
        int n = ::poll(&p, 1, 0);
        if (n <= 0)
            return;
        if ((p.revents & POLLERR) && !(p.revents & POLLIN)) {
            onData(kSocketDataError, nullptr, 0);
            return;
        }
        if (!(p.revents & (POLLIN | POLLHUP)))
            return;
    }
    uint32_t size = legacy ? kLegacyReadBytes : kReadBytes;
    uint8_t buffer[kReadBytes];
    int32_t got;
    if (tls_) {
        got = tls_->read(buffer, size);
        // Zero differs by path: from the TLS session it means nothing to read yet, while from
        // recv() below it means the peer has ended, and falls through to the close.
        if (got == 0)
            return;
    } else {
        ssize_t n;
        do {
            n = ::recv(descriptor_, buffer, size, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        got = int32_t(n);
    }
    if (got > 0) {
        onData(kSocketDataBytes, buffer, uint32_t(got));
        return;
    }
    closeConnection();
    setState(kSocketClosed);
}

void PlatformSocketCore::readIntoQueue(ByteChainBuffer& queue) {
    // Reads go straight into the queue's free runs, in pieces of
    // kReadPieceBytes (a piece that stays in the cache, and the sender
    // fills the socket meanwhile), for as long as the kernel fills them, up
    // to kStepReadBytes a step. Owed bytes the listener left go into the
    // queue first, and an empty queue only hears what the kernel holds.
    if (owed_ > 0) {
        pullOwed(queue);
    } else if (queue.isEmpty()) {
        // The bytes are only announced here; readOwed() can then fetch them straight into the
        // caller's memory, sparing the copy through the queue. When nothing is pending, control
        // goes on to recvmsg(), which tells an idle socket from an ended one.
        int pending = 0;
        if (::ioctl(descriptor_, FIONREAD, &pending) == 0 && pending > 0) {
            owed_ = std::min(uint32_t(pending), kStepReadBytes);
            onQueued(owed_);
            return;
        }
    }
    constexpr int kMaxRuns = 4;
    uint32_t total = 0;
    bool ended = false;
    while (total < kStepReadBytes) {
        ByteChainBuffer::Run runs[kMaxRuns];
        int count = 0;
        uint32_t held = queue.reserve(std::min(kReadPieceBytes, kStepReadBytes - total), runs, kMaxRuns, &count);
        iovec vectors[kMaxRuns];
        for (int i = 0; i < count; ++i)
            vectors[i] = iovec{runs[i].data, runs[i].length};
        msghdr message{};
        message.msg_iov = vectors;
        message.msg_iovlen = size_t(count);
        ssize_t n;
        do {
            n = ::recvmsg(descriptor_, &message, MSG_DONTWAIT);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            queue.commit(uint32_t(n));
            total += uint32_t(n);
            // A short read means the socket is drained for now, so another recvmsg() is spared; an
            // end of stream behind it is found by a later step.
            if (uint32_t(n) < held)
                break;
            continue;
        }
        // Nothing more (EAGAIN), the peer's end (0) or an error: what this
        // step read is told first.
        ended = n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
        break;
    }
    if (total > 0)
        onQueued(total);
    // The listener may have closed the socket inside onQueued(); closed_ then keeps the end from
    // being handled a second time.
    if (ended && !closed_) {
        closeConnection();
        setState(kSocketClosed);
    }
}

// Does not read past what was announced: with 100 owed, a call for 60 leaves 40 owed, and a call
// for 150 returns at most 100 and clears the debt.
uint32_t PlatformSocketCore::readOwed(uint8_t* dest, uint32_t n) {
    uint32_t done = 0;
    while (done < n && owed_ > 0 && descriptor_ >= 0) {
        ssize_t got;
        do {
            got = ::recv(descriptor_, dest + done, std::min(n - done, owed_), MSG_DONTWAIT);
        } while (got < 0 && errno == EINTR);
        if (got <= 0)
            break;
        done += uint32_t(got);
        owed_ -= uint32_t(got);
    }
    if (done < n)
        owed_ = 0;
    return done;
}

// Fills the runs in order and commits each before the next. With 100 owed and two runs of 64, the
// first takes 64 and the second 36; that short run ends the work, with owed_ already 0.
void PlatformSocketCore::pullOwed(ByteChainBuffer& queue) {
    constexpr int kMaxRuns = 4;
    while (owed_ > 0) {
        ByteChainBuffer::Run runs[kMaxRuns];
        int count = 0;
        queue.reserve(owed_, runs, kMaxRuns, &count);
        for (int i = 0; i < count; ++i) {
            uint32_t got = readOwed(runs[i].data, runs[i].length);
            queue.commit(got);
            if (got < runs[i].length)
                return;
        }
    }
}

// Returns the count taken, which can be less than asked. On a plain socket 0 also means a full
// send buffer, so the bytes have to wait, and -1 means the send failed. MSG_NOSIGNAL turns a write
// to a vanished peer into an error instead of a SIGPIPE, which by default ends the process.
int32_t PlatformSocketCore::sendBytes(const uint8_t* data, uint32_t count) {
    if (descriptor_ < 0 || !data || count == 0)
        return 0;
    if (tls_)
        return tls_->write(data, count);
    ssize_t n;
    do {
        n = ::send(descriptor_, data, count, MSG_DONTWAIT | MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
    return int32_t(n);
}

void PlatformSocketCore::closeConnection() {
    // Owed bytes go with the descriptor: the queue path closes only after
    // moving them into the queue, so only a listener's own close drops them.
    owed_ = 0;
    closed_ = true;
    stopConnect_.store(true, std::memory_order_release);
    if (tls_) {
        tls_->close();
        tls_.reset();
    }
    if (descriptor_ >= 0) {
        ::close(descriptor_);
        // Reset so that a repeated close cannot hit an unrelated file that was given the same
        // number.
        descriptor_ = -1;
    }
}

// The registry also holds objects that are not sockets, such as name lookups, and asyncObjectAs()
// sorts those out. An id whose object went during this round is no longer found and is skipped.
void pollPlayerSockets(CorePlayer* player) {
    if (!player || player->isClosing())
        return;
    // By id: a poll may make or release sockets (a policy socket's end
    // resumes the requests that wait on it).
    NetworkASyncRegistry& registry = networkRegistry();
    for (uint32_t id : registry.idsOf(player))
        if (NetworkASyncObject* o = registry.findById(id))
            if (SocketCore* socket = asyncObjectAs<SocketCore>(o))
                socket->poll();
}

}  // namespace tuvo
