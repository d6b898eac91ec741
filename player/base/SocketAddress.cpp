/*
 * Holds a checked copy of an IPv4 or IPv6 sockaddr and answers questions about it. The pointer
 * constructor is the gate: resolveNumeric, localOf and peerOf all pass system results through it,
 * and only it sets the valid flag. The other methods test that flag first, then treat any family
 * that is not AF_INET as IPv6, which holds because the constructor admits no third family.
 */
#include "player/base/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>

#include <cstring>

namespace tuvo {

SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
    if (!address)
        return;
    socklen_t need = address->sa_family == AF_INET    ? socklen_t(sizeof(sockaddr_in))
                     : address->sa_family == AF_INET6 ? socklen_t(sizeof(sockaddr_in6))
                                                      : 0;
    // A length too short for the family is refused, so the copy never reads past what the caller
    // supplied. A longer one is accepted, but only the family's own structure is copied.
    if (need == 0 || length < need)
        return;
    std::memcpy(&storage_, address, need);
    length_ = need;
    valid_ = true;
}

// Gives the port in host byte order, or 0 for an invalid address.
int32_t SocketAddress::port() const {
    if (!valid_)
        return 0;
    if (storage_.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_port);
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_port);
}

SocketAddress SocketAddress::withPort(int32_t port) const {
    SocketAddress copy = *this;
    // An invalid address stays invalid at any port, which lets sameHostAs treat two invalid ones
    // as equal.
    if (!valid_)
        return copy;
    uint16_t p = htons(uint16_t(port));
    if (storage_.ss_family == AF_INET)
        reinterpret_cast<sockaddr_in*>(&copy.storage_)->sin_port = p;
    else
        reinterpret_cast<sockaddr_in6*>(&copy.storage_)->sin6_port = p;
    return copy;
}

std::string SocketAddress::text() const {
    if (!valid_)
        return std::string();
    // INET6_ADDRSTRLEN covers the longest text of either family, terminator included.
    char buffer[INET6_ADDRSTRLEN] = {};
    const void* bytes = storage_.ss_family == AF_INET
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr);
    if (!inet_ntop(storage_.ss_family, bytes, buffer, sizeof buffer))
        return std::string();
    return buffer;
}

bool SocketAddress::isLoopbackOrLinkLocal() const {
    if (!valid_)
        return false;
    if (storage_.ss_family == AF_INET) {
        uint32_t a = ntohl(reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr.s_addr);
        return (a >> 24) == 127 || (a >> 16) == 0xA9FE;
    }
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_LINKLOCAL(&a);
}

bool SocketAddress::operator==(const SocketAddress& other) const {
    if (valid_ != other.valid_)
        return false;
    if (!valid_)
        return true;
    // The families must match before the addresses are compared, since the casts below read both
    // sides as the same structure.
    if (storage_.ss_family != other.storage_.ss_family || port() != other.port())
        return false;
    if (storage_.ss_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(&storage_)->sin_addr.s_addr ==
               reinterpret_cast<const sockaddr_in*>(&other.storage_)->sin_addr.s_addr;
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&storage_)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&other.storage_)->sin6_addr, sizeof(in6_addr)) == 0;
}

std::vector<SocketAddress> SocketAddress::resolveNumeric(const char* host, int32_t port, int socketType, int family,
                                                         int flags) {
    std::vector<SocketAddress> out;
    if (!host || port < 0 || port > 65535)
        return out;
    addrinfo hints{};
    // AI_NUMERICSERV goes with the decimal port text, so no service name is looked up either.
    hints.ai_flags = flags | AI_NUMERICHOST | AI_PASSIVE | AI_NUMERICSERV;
    hints.ai_family = family;
    hints.ai_socktype = socketType;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &list) != 0)
        return out;
    // Each entry is copied by value, so the results stay usable after the list is freed. Order is
    // kept and duplicates are not removed; a socketType of 0 can yield the same address once per
    // socket type.
    for (addrinfo* a = list; a; a = a->ai_next) {
        SocketAddress address(a->ai_addr, a->ai_addrlen);
        if (address.valid())
            out.push_back(address);
    }
    freeaddrinfo(list);
    return out;
}

SocketAddress SocketAddress::localOf(int descriptor) {
    sockaddr_storage s{};
    // Goes in as the buffer's size and comes back as the address's length, which the constructor
    // then checks. A socket of another family, such as a Unix one, therefore gives an invalid
    // address.
    socklen_t n = sizeof s;
    if (descriptor < 0 || getsockname(descriptor, reinterpret_cast<sockaddr*>(&s), &n) != 0)
        return SocketAddress();
    return SocketAddress(reinterpret_cast<sockaddr*>(&s), n);
}

SocketAddress SocketAddress::peerOf(int descriptor) {
    sockaddr_storage s{};
    socklen_t n = sizeof s;
    if (descriptor < 0 || getpeername(descriptor, reinterpret_cast<sockaddr*>(&s), &n) != 0)
        return SocketAddress();
    return SocketAddress(reinterpret_cast<sockaddr*>(&s), n);
}

}  // namespace tuvo
