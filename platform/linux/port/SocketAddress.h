// SocketAddress: one IPv4 or IPv6 socket address (the sockaddr_in or
// sockaddr_in6 itself, so that bind, connect and sendto take it as it is)
// with a valid flag: the peer a connection reached, the address a host's
// policy socket learned, the UDP endpoint a peer-to-peer session is keyed
// by. Equality and order go by family, address bytes and port (an IPv6
// address's scope and flow label are carried, not compared).
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tuvo {

class SocketAddress {
public:
    SocketAddress() = default;
    // Copies a sockaddr of family AF_INET or AF_INET6 at least as long as
    // its family's; another family, or fewer bytes, leaves the address
    // invalid.
    SocketAddress(const sockaddr* address, socklen_t length);
    // 4 (AF_INET) or 16 (AF_INET6) address bytes in network order at a
    // port; another family leaves the address invalid.
    static SocketAddress fromBytes(int family, const uint8_t* bytes, uint16_t port);
    // Parses "a.b.c.d" or an IPv6 literal (bracketed or not); false leaves
    // the address invalid.
    static bool parse(const std::string& host, uint16_t port, SocketAddress& out);

    bool valid() const { return length_ != 0; }
    int family() const { return valid() ? address_.any.sa_family : AF_UNSPEC; }
    bool isV6() const { return family() == AF_INET6; }
    const sockaddr* raw() const { return &address_.any; }
    socklen_t rawLength() const { return length_; }
    // The platform's form for sendto, in storage of any size; the length
    // (0 when invalid).
    socklen_t toSockaddr(sockaddr_storage& out) const;
    uint16_t port() const;
    // The same address at another port.
    SocketAddress withPort(int32_t port) const;
    // 4 or 16 bytes in network order (16 zero bytes when invalid).
    const uint8_t* addressBytes() const;
    size_t addressSize() const { return isV6() ? 16 : 4; }

    // The numeric text of the address ("127.0.0.1", "::1"; an IPv4 address
    // mapped into IPv6 as "::ffff:a.b.c.d"); empty when invalid.
    std::string text() const;
    // With the port: "a.b.c.d:port" or "[v6]:port"; empty when invalid.
    std::string toText() const;
    // Loopback (127/8, ::1), link-local (169.254/16, fe80::/10).
    bool isLoopbackOrLinkLocal() const;
    // Multicast, broadcast (IPv4 limited broadcast, also mapped into IPv6),
    // unspecified or port 0: never a destination to send handshakes to on a
    // peer's say-so.
    bool isUnusableTarget() const;

    // Two invalid addresses are equal, and order before every valid one.
    std::strong_ordering operator<=>(const SocketAddress& other) const;
    bool operator==(const SocketAddress& other) const { return (*this <=> other) == 0; }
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
    union Storage {
        sockaddr any;
        sockaddr_in v4;
        sockaddr_in6 v6;
    };
    Storage address_{};
    socklen_t length_ = 0;
};

}  // namespace tuvo
