#include "player/net/rtmfp/RtmfpSocketAddress.h"

#include <cstring>

namespace tuvo {

bool RtmfpSocketAddress::parse(const std::string& host, uint16_t port, RtmfpSocketAddress& out) {
  out = RtmfpSocketAddress();
  SocketAddress parsed;
  if (!SocketAddress::parse(host, port, parsed)) return false;
  out = RtmfpSocketAddress(parsed);
  return true;
}

size_t RtmfpSocketAddress::encode(uint8_t* out) const {
  if (empty()) {
    std::memset(out, 0, 7);
    return 7;
  }
  out[0] = uint8_t((isV6() ? 0x80 : 0) | (origin_ & 3));
  size_t n = addressSize();
  std::memcpy(out + 1, addressBytes(), n);
  out[1 + n] = uint8_t(port() >> 8);
  out[2 + n] = uint8_t(port());
  return n + 3;
}

size_t RtmfpSocketAddress::decode(const uint8_t* bytes, const uint8_t* end) {
  if (!bytes || bytes >= end) return 0;
  bool v6 = bytes[0] & 0x80;
  size_t n = v6 ? 16 : 4;
  if (size_t(end - bytes) < n + 3) return 0;
  *this = RtmfpSocketAddress(
      SocketAddress::fromBytes(v6 ? AF_INET6 : AF_INET, bytes + 1, uint16_t(bytes[1 + n] << 8 | bytes[2 + n])));
  origin_ = bytes[0] & 3;
  return n + 3;
}

}  // namespace tuvo
