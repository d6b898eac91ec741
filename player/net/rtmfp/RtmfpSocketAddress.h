#pragma once

// A UDP endpoint (IPv4 or IPv6) as the RTMFP library keys sessions by it and
// carries it in messages: the platform's socket address plus a 2-bit origin
// that only the compact wire form carries (flags byte: bit 7 IPv6, bits 0-1
// the origin; then 4 or 16 address bytes and the port, network order).

#include <netinet/in.h>
#include <sys/socket.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tuvo {

class RtmfpSocketAddress {
 public:
  static constexpr size_t kMaxWireSize = 19;

  RtmfpSocketAddress() = default;
  static RtmfpSocketAddress fromSockaddr(const sockaddr* address, socklen_t length);
  // Parses "a.b.c.d" or an IPv6 literal; false leaves the address empty.
  static bool parse(const std::string& host, uint16_t port, RtmfpSocketAddress& out);

  bool empty() const { return family_ == 0; }
  bool isV6() const { return family_ == AF_INET6; }
  uint16_t port() const { return port_; }
  int origin() const { return origin_; }
  void setOrigin(int origin) { origin_ = origin & 3; }
  // 4 or 16 bytes in network order.
  const uint8_t* addressBytes() const { return bytes_; }
  size_t addressSize() const { return isV6() ? 16 : 4; }

  // The platform's form for sendto.
  socklen_t toSockaddr(sockaddr_storage& out) const;

  // 7 or 19 bytes; an empty address is written as 7 zero bytes.
  size_t encode(uint8_t* out) const;
  // 7, 19, or 0 when the bytes end first.
  size_t decode(const uint8_t* bytes, const uint8_t* end);

  // Multicast, broadcast (IPv4 limited broadcast) or unspecified: never a
  // destination this library sends handshakes to on a peer's say-so.
  bool isUnusableTarget() const;

  // "a.b.c.d:port" or "[v6]:port".
  std::string toText() const;

  // Order and equality over family, address bytes and port (not the origin).
  std::strong_ordering operator<=>(const RtmfpSocketAddress& other) const;
  bool operator==(const RtmfpSocketAddress& other) const { return (*this <=> other) == 0; }

 private:
  int family_ = 0;
  uint8_t bytes_[16] = {};
  uint16_t port_ = 0;
  int origin_ = 0;
};

}  // namespace tuvo
