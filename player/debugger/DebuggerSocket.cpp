#include "player/debugger/DebuggerSocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "player/debugger/DebugInQueue.h"

namespace tuvo {

namespace {

void nameThread() { pthread_setname_np(pthread_self(), "Remote debugger"); }

void setNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

uint32_t readLittle32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

DebuggerSocket::DebuggerSocket() {
    if (::pipe(wake_) == 0) {
        setNonBlocking(wake_[0]);
        setNonBlocking(wake_[1]);
    }
}

DebuggerSocket::~DebuggerSocket() {
    close();
    for (int fd : wake_)
        if (fd >= 0)
            ::close(fd);
}

void DebuggerSocket::setQueue(DebugInQueue* queue) {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_ = queue;
}

void DebuggerSocket::queueEntry(int kind, uint32_t result) {
    auto entry = std::make_unique<DebugInMessage>();
    entry->kind = DebugInMessage::Kind(kind);
    entry->result = result;
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_)
        queue_->append(std::move(entry));
}

bool DebuggerSocket::connectTo(const std::string& host, uint16_t port, DebugInQueue* queue) {
    if (thread_.joinable())
        return false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_ = queue;
        lastAgent_ = 0;
    }
    framer_.clear();
    stop_ = false;
    thread_ = std::thread([this, host, port] { run(host, port); });
    return true;
}

uint16_t DebuggerSocket::listenOn(const std::string& address, uint16_t port, DebugInQueue* queue, int acceptTimeoutMs) {
    if (thread_.joinable())
        return 0;
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    if (::inet_pton(AF_INET, address.empty() ? "127.0.0.1" : address.c_str(), &in.sin_addr) != 1)
        return 0;
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return 0;
    int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    socklen_t size = sizeof in;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&in), sizeof in) != 0 || ::listen(listener, 1) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&in), &size) != 0) {
        ::close(listener);
        return 0;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_ = queue;
        lastAgent_ = 0;
    }
    framer_.clear();
    stop_ = false;
    thread_ = std::thread([this, listener, acceptTimeoutMs] {
        nameThread();
        accept(listener, acceptTimeoutMs);
        ::close(listener);
        if (connected_)
            readLoop();
    });
    return ntohs(in.sin_port);
}

void DebuggerSocket::accept(int listener, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stop_) {
        pollfd p[2] = {{listener, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
        if (left <= 0)
            break;
        if (::poll(p, 2, left) < 0 && errno != EINTR)
            break;
        if (p[0].revents & POLLIN) {
            int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0)
                continue;
            adopt(fd);
            return;
        }
    }
    queueEntry(DebugInMessage::kConnectResult, 1);
}

void DebuggerSocket::adopt(int fd) {
    // Messages are small and answered one by one: no coalescing delay.
    int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fd_ = fd;
    }
    connected_ = true;
    queueEntry(DebugInMessage::kConnectResult, 0);
}

void DebuggerSocket::run(std::string host, uint16_t port) {
    nameThread();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    std::string service = std::to_string(port);
    int fd = -1;
    if (::getaddrinfo(host.c_str(), service.c_str(), &hints, &found) == 0) {
        for (addrinfo* a = found; a && fd < 0 && !stop_; a = a->ai_next) {
            int s = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (s < 0)
                continue;
            setNonBlocking(s);
            if (::connect(s, a->ai_addr, a->ai_addrlen) == 0) {
                fd = s;
                break;
            }
            if (errno == EINPROGRESS) {
                pollfd p[2] = {{s, POLLOUT, 0}, {wake_[0], POLLIN, 0}};
                int error = 0;
                socklen_t size = sizeof error;
                if (::poll(p, 2, kConnectTimeoutMs) > 0 && (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) &&
                    ::getsockopt(s, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0) {
                    fd = s;
                    break;
                }
            }
            ::close(s);
        }
        ::freeaddrinfo(found);
    }
    if (fd < 0) {
        queueEntry(DebugInMessage::kConnectResult, 1);
        return;
    }
    adopt(fd);
    readLoop();
}

void DebuggerSocket::readLoop() {
    int fd;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        fd = fd_;
    }
    uint8_t chunk[65536];
    while (!stop_) {
        pollfd p[2] = {{fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (stop_)
            return;
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR))
            continue;
        if (n <= 0)
            break;
        received(chunk, size_t(n));
        if (!connected_)
            break;
    }
    if (stop_)
        return;
    connected_ = false;
    queueEntry(DebugInMessage::kClosed, 0);
}

void DebuggerSocket::received(const uint8_t* bytes, size_t n) {
    bool intact = framer_.take(bytes, n, [this](std::unique_ptr<DebugInMessage> entry) {
        const std::vector<uint8_t>& b = entry->bytes;
        if (b.size() >= 8 && readLittle32(b.data()) == kSelectAgent && selector_)
            selector_(readLittle32(b.data() + 4));
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_)
            queue_->append(std::move(entry));
    });
    // A frame no debugger sends: the stream is broken.
    if (!intact)
        connected_ = false;
}

bool DebuggerSocket::writeAll(const uint8_t* bytes, size_t n) {
    while (n > 0) {
        ssize_t w = ::send(fd_, bytes, n, MSG_NOSIGNAL);
        if (w > 0) {
            bytes += w;
            n -= size_t(w);
            continue;
        }
        if (w < 0 && (errno == EAGAIN || errno == EINTR)) {
            pollfd p{fd_, POLLOUT, 0};
            // A debugger that stops reading for this long is gone.
            if (::poll(&p, 1, 10000) <= 0)
                return false;
            continue;
        }
        return false;
    }
    return true;
}

void DebuggerSocket::send(uint32_t agentId, const uint8_t* bytes, size_t length) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0 || !connected_)
        return;
    if (agentId != 0 && agentId != lastAgent_) {
        DebugMessageBuffer prefix;
        prefix.putU32(agentId);
        DebugMessageBuffer message;
        message.putMessage(kAgentPrefix, prefix);
        lastAgent_ = agentId;
        if (!writeAll(message.data(), message.length()))
            return;
    }
    writeAll(bytes, length);
}

void DebuggerSocket::stopThread() {
    if (!thread_.joinable())
        return;
    stop_ = true;
    if (wake_[1] >= 0) {
        uint8_t b = 1;
        (void)!::write(wake_[1], &b, 1);
    }
    thread_.join();
    uint8_t drain[16];
    while (wake_[0] >= 0 && ::read(wake_[0], drain, sizeof drain) > 0) {
    }
}

void DebuggerSocket::close() {
    stopThread();
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ >= 0) {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        fd_ = -1;
    }
    connected_ = false;
    framer_.clear();
}

}  // namespace tuvo
