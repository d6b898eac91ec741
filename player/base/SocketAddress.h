// SocketAddress: one IPv4 or IPv6 socket address (room for any sockaddr)
// with a valid flag, as the socket code and the policy files keep it: the
// peer a connection reached, the address a host's policy socket learned.
#pragma once

#include <sys/socket.h>

#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

class SocketAddress {
public:
    SocketAddress() = default;
    // Copies length bytes of a sockaddr of family AF_INET or AF_INET6;
    // another family leaves the address invalid.
    SocketAddress(const sockaddr* address, socklen_t length);

    bool valid() const { return valid_; }
    int family() const { return valid_ ? storage_.ss_family : AF_UNSPEC; }
    const sockaddr* raw() const { return reinterpret_cast<const sockaddr*>(&storage_); }
    socklen_t rawLength() const { return length_; }
    int32_t port() const;
    // The same address at another port.
    SocketAddress withPort(int32_t port) const;
    // The numeric text of the address ("127.0.0.1", "::1"; an IPv4 address
    // mapped into IPv6 as "::ffff:a.b.c.d"); empty when invalid.
    std::string text() const;
    // Loopback (127/8, ::1), link-local (169.254/16, fe80::/10).
    bool isLoopbackOrLinkLocal() const;

    // Same family, address and port; two invalid addresses are equal.
    bool operator==(const SocketAddress& other) const;
    bool operator!=(const SocketAddress& other) const { return !(*this == other); }
    // Same family and address, whatever the ports; two invalid addresses
    // are the same host.
    bool sameHostAs(const SocketAddress& other) const { return *this == other.withPort(port()); }

    // The addresses of a numeric host only (getaddrinfo with
    // AI_NUMERICHOST | AI_PASSIVE | flags) at a port: what binds and
    // datagram destinations take, never a name lookup. Empty on failure.
    static std::vector<SocketAddress> resolveNumeric(const char* host, int32_t port, int socketType, int family,
                                                     int flags = 0);

    // The local or peer end of a descriptor (invalid when it has none).
    static SocketAddress localOf(int descriptor);
    static SocketAddress peerOf(int descriptor);

private:
    sockaddr_storage storage_{};
    socklen_t length_ = 0;
    bool valid_ = false;
};

}  // namespace tuvo
