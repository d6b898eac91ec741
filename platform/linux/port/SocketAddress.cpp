/*
 * Wraps a sockaddr_in or sockaddr_in6 in a value whose nonzero length marks it as valid. Addresses
 * enter through the sockaddr constructor or fromBytes, which parsing, numeric resolving and the
 * descriptor queries all end in, so an unsupported family ends up invalid everywhere. The
 * accessors check validity first and return a neutral value for an invalid address. Ports and
 * address bytes are stored in network order and converted only at the edges.
 */
#include "platform/linux/port/SocketAddress.h"

#include <arpa/inet.h>
#include <netdb.h>

#include <cstring>

namespace tuvo {

SocketAddress::SocketAddress(const sockaddr* address, socklen_t length) {
    if (!address)
        return;
    socklen_t need = address->sa_family == AF_INET    ? socklen_t(sizeof(sockaddr_in))
                     : address->sa_family == AF_INET6 ? socklen_t(sizeof(sockaddr_in6))
                                                      : 0;
    // A longer length is accepted, such as that of a whole sockaddr_storage, but only the family's
    // own size is copied and recorded.
    if (need == 0 || length < need)
        return;
    std::memcpy(&address_, address, need);
    length_ = need;
}

SocketAddress SocketAddress::fromBytes(int family, const uint8_t* bytes, uint16_t port) {
    SocketAddress out;
    if (family == AF_INET) {
        out.address_.v4.sin_family = AF_INET;
        std::memcpy(&out.address_.v4.sin_addr, bytes, 4);
        // The address bytes are already in network order and are copied unchanged; the port comes
        // in host order and must be swapped.
        out.address_.v4.sin_port = htons(port);
        out.length_ = sizeof(sockaddr_in);
    } else if (family == AF_INET6) {
        out.address_.v6.sin6_family = AF_INET6;
        std::memcpy(&out.address_.v6.sin6_addr, bytes, 16);
        out.address_.v6.sin6_port = htons(port);
        out.length_ = sizeof(sockaddr_in6);
    }
    return out;
}

bool SocketAddress::parse(const std::string& host, uint16_t port, SocketAddress& out) {
    out = SocketAddress();
    std::string literal = host;
    // "[::1]" becomes "::1". The size test leaves "[]" as it is, and inet_pton then rejects it.
    if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']')
        literal = literal.substr(1, literal.size() - 2);
    uint8_t bytes[16] = {};
    if (inet_pton(AF_INET, literal.c_str(), bytes) == 1)
        out = fromBytes(AF_INET, bytes, port);
    else if (inet_pton(AF_INET6, literal.c_str(), bytes) == 1)
        out = fromBytes(AF_INET6, bytes, port);
    return out.valid();
}

socklen_t SocketAddress::toSockaddr(sockaddr_storage& out) const {
    std::memset(&out, 0, sizeof out);
    // For an invalid address this copies nothing, so the caller gets zeroed storage, whose family
    // is AF_UNSPEC.
    std::memcpy(&out, &address_, length_);
    return length_;
}

uint16_t SocketAddress::port() const {
    if (!valid())
        return 0;
    return ntohs(isV6() ? address_.v6.sin6_port : address_.v4.sin_port);
}

SocketAddress SocketAddress::withPort(int32_t port) const {
    SocketAddress copy = *this;
    if (!valid())
        return copy;
    uint16_t p = htons(uint16_t(port));
    if (isV6())
        copy.address_.v6.sin6_port = p;
    else
        copy.address_.v4.sin_port = p;
    return copy;
}

const uint8_t* SocketAddress::addressBytes() const {
    // Sixteen bytes, so that a caller may read either address size from the pointer even when the
    // address is invalid.
    static const uint8_t kNone[16] = {};
    if (!valid())
        return kNone;
    return isV6() ? address_.v6.sin6_addr.s6_addr : reinterpret_cast<const uint8_t*>(&address_.v4.sin_addr);
}

std::string SocketAddress::text() const {
    if (!valid())
        return std::string();
    char buffer[INET6_ADDRSTRLEN] = {};
    if (!inet_ntop(family(), addressBytes(), buffer, sizeof buffer))
        return std::string();
    return buffer;
}

std::string SocketAddress::toText() const {
    if (!valid())
        return std::string();
    std::string host = isV6() ? "[" + text() + "]" : text();
    return host + ":" + std::to_string(port());
}

bool SocketAddress::isLoopbackOrLinkLocal() const {
    if (!valid())
        return false;
    if (!isV6()) {
        uint32_t a = ntohl(address_.v4.sin_addr.s_addr);
        return (a >> 24) == 127 || (a >> 16) == 0xA9FE;
    }
    const in6_addr& a = address_.v6.sin6_addr;
    return IN6_IS_ADDR_LOOPBACK(&a) || IN6_IS_ADDR_LINKLOCAL(&a);
}

namespace {

// Multicast (224/4), limited broadcast or unspecified, of 4 bytes.
bool unusableV4(const uint8_t* v4) {
    // The top four bits 1110 cover first octets 224 to 239: 239 is 0xEF, and masking gives 0xE0.
    if ((v4[0] & 0xf0) == 0xe0)
        return true;
    if (v4[0] == 255 && v4[1] == 255 && v4[2] == 255 && v4[3] == 255)
        return true;
    return (v4[0] | v4[1] | v4[2] | v4[3]) == 0;
}

}  // namespace

bool SocketAddress::isUnusableTarget() const {
    if (!valid() || port() == 0)
        return true;
    const uint8_t* bytes = addressBytes();
    if (!isV6())
        return unusableV4(bytes);
    static const uint8_t kZero[16] = {};
    if (std::memcmp(bytes, kZero, 16) == 0)
        return true;
    if (bytes[0] == 0xff)
        return true;  // ff00::/8
    static const uint8_t kMapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    return std::memcmp(bytes, kMapped, 12) == 0 && unusableV4(bytes + 12);
}

std::strong_ordering SocketAddress::operator<=>(const SocketAddress& other) const {
    // An invalid address reports AF_UNSPEC, which is 0 and so sorts first. Past this check both
    // sides share a family, so one addressSize fits both and one valid test speaks for both.
    if (auto c = family() <=> other.family(); c != 0)
        return c;
    if (!valid())
        return std::strong_ordering::equal;
    if (int c = std::memcmp(addressBytes(), other.addressBytes(), addressSize()); c != 0)
        return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
    return port() <=> other.port();
}

std::vector<SocketAddress> SocketAddress::resolveNumeric(const char* host, int32_t port, int socketType, int family,
                                                         int flags) {
    std::vector<SocketAddress> out;
    if (!host || port < 0 || port > 65535)
        return out;
    addrinfo hints{};
    // The fixed flags are added to the caller's and cannot be switched off; AI_NUMERICHOST makes a
    // host name fail here instead of starting a lookup.
    hints.ai_flags = flags | AI_NUMERICHOST | AI_PASSIVE | AI_NUMERICSERV;
    hints.ai_family = family;
    hints.ai_socktype = socketType;
    addrinfo* list = nullptr;
    std::string service = std::to_string(port);
    if (getaddrinfo(host, service.c_str(), &hints, &list) != 0)
        return out;
    // Results keep getaddrinfo's order and are not deduplicated: with a socketType of 0 the same
    // address can appear once for each socket type.
    for (addrinfo* a = list; a; a = a->ai_next) {
        SocketAddress address(a->ai_addr, a->ai_addrlen);
        if (address.valid())
            out.push_back(address);
    }
    freeaddrinfo(list);
    return out;
}

namespace {

// One end of a descriptor, as getsockname or getpeername reports it.
SocketAddress endOf(int descriptor, int (*query)(int, sockaddr*, socklen_t*)) {
    sockaddr_storage s{};
    socklen_t n = sizeof s;
    // The descriptor is tested first, so a negative one never reaches the query. A socket of
    // another family, such as a Unix one, passes the query but is left invalid by the constructor.
    if (descriptor < 0 || query(descriptor, reinterpret_cast<sockaddr*>(&s), &n) != 0)
        return SocketAddress();
    return SocketAddress(reinterpret_cast<sockaddr*>(&s), n);
}

}  // namespace

SocketAddress SocketAddress::localOf(int descriptor) { return endOf(descriptor, &getsockname); }

SocketAddress SocketAddress::peerOf(int descriptor) { return endOf(descriptor, &getpeername); }

}  // namespace tuvo
