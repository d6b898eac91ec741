#pragma once

// A UDP endpoint (IPv4 or IPv6) as the RTMFP library keys sessions by it and
// carries it in messages: the platform's socket address plus a 2-bit origin
// that only the compact wire form carries (flags byte: bit 7 IPv6, bits 0-1
// the origin; then 4 or 16 address bytes and the port, network order).
// Order and equality are the socket address's (not the origin).

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/linux/port/SocketAddress.h"

namespace tuvo {

class RtmfpSocketAddress : public SocketAddress {
 public:
  static constexpr size_t kMaxWireSize = 19;

  RtmfpSocketAddress() = default;
  explicit RtmfpSocketAddress(const SocketAddress& address) : SocketAddress(address) {}
  static RtmfpSocketAddress fromSockaddr(const sockaddr* address, socklen_t length) {
    return RtmfpSocketAddress(SocketAddress(address, length));
  }
  // Parses "a.b.c.d" or an IPv6 literal; false leaves the address empty.
  static bool parse(const std::string& host, uint16_t port, RtmfpSocketAddress& out);

  bool empty() const { return !valid(); }
  int origin() const { return origin_; }
  void setOrigin(int origin) { origin_ = origin & 3; }

  // 7 or 19 bytes; an empty address is written as 7 zero bytes.
  size_t encode(uint8_t* out) const;
  // 7, 19, or 0 when the bytes end first.
  size_t decode(const uint8_t* bytes, const uint8_t* end);

 private:
  int origin_ = 0;
};

}  // namespace tuvo
