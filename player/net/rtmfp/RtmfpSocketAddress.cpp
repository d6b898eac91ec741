#include "player/net/rtmfp/RtmfpSocketAddress.h"

#include <arpa/inet.h>

#include <cstring>

namespace tuvo {

RtmfpSocketAddress RtmfpSocketAddress::fromSockaddr(const sockaddr* address, socklen_t length) {
  RtmfpSocketAddress out;
  if (!address) return out;
  if (address->sa_family == AF_INET && length >= socklen_t(sizeof(sockaddr_in))) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    out.family_ = AF_INET;
    std::memcpy(out.bytes_, &v4->sin_addr, 4);
    out.port_ = ntohs(v4->sin_port);
  } else if (address->sa_family == AF_INET6 && length >= socklen_t(sizeof(sockaddr_in6))) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    out.family_ = AF_INET6;
    std::memcpy(out.bytes_, &v6->sin6_addr, 16);
    out.port_ = ntohs(v6->sin6_port);
  }
  return out;
}

bool RtmfpSocketAddress::parse(const std::string& host, uint16_t port, RtmfpSocketAddress& out) {
  out = RtmfpSocketAddress();
  std::string literal = host;
  if (literal.size() > 2 && literal.front() == '[' && literal.back() == ']') literal = literal.substr(1, literal.size() - 2);
  if (inet_pton(AF_INET, literal.c_str(), out.bytes_) == 1) {
    out.family_ = AF_INET;
  } else if (inet_pton(AF_INET6, literal.c_str(), out.bytes_) == 1) {
    out.family_ = AF_INET6;
  } else {
    out = RtmfpSocketAddress();
    return false;
  }
  out.port_ = port;
  return true;
}

socklen_t RtmfpSocketAddress::toSockaddr(sockaddr_storage& out) const {
  std::memset(&out, 0, sizeof out);
  if (family_ == AF_INET) {
    auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
    v4->sin_family = AF_INET;
    std::memcpy(&v4->sin_addr, bytes_, 4);
    v4->sin_port = htons(port_);
    return sizeof(sockaddr_in);
  }
  if (family_ == AF_INET6) {
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
    v6->sin6_family = AF_INET6;
    std::memcpy(&v6->sin6_addr, bytes_, 16);
    v6->sin6_port = htons(port_);
    return sizeof(sockaddr_in6);
  }
  return 0;
}

size_t RtmfpSocketAddress::encode(uint8_t* out) const {
  if (empty()) {
    std::memset(out, 0, 7);
    return 7;
  }
  out[0] = uint8_t((isV6() ? 0x80 : 0) | (origin_ & 3));
  size_t n = addressSize();
  std::memcpy(out + 1, bytes_, n);
  out[1 + n] = uint8_t(port_ >> 8);
  out[2 + n] = uint8_t(port_);
  return n + 3;
}

size_t RtmfpSocketAddress::decode(const uint8_t* bytes, const uint8_t* end) {
  if (!bytes || bytes >= end) return 0;
  bool v6 = bytes[0] & 0x80;
  size_t n = v6 ? 16 : 4;
  if (size_t(end - bytes) < n + 3) return 0;
  *this = RtmfpSocketAddress();
  family_ = v6 ? AF_INET6 : AF_INET;
  origin_ = bytes[0] & 3;
  std::memcpy(bytes_, bytes + 1, n);
  port_ = uint16_t(bytes[1 + n] << 8 | bytes[2 + n]);
  return n + 3;
}

bool RtmfpSocketAddress::isUnusableTarget() const {
  if (empty() || port_ == 0) return true;
  static const uint8_t zero[16] = {};
  if (family_ == AF_INET) {
    if (std::memcmp(bytes_, zero, 4) == 0) return true;
    if ((bytes_[0] & 0xf0) == 0xe0) return true;  // 224.0.0.0/4
    if (bytes_[0] == 255 && bytes_[1] == 255 && bytes_[2] == 255 && bytes_[3] == 255) return true;
    return false;
  }
  if (std::memcmp(bytes_, zero, 16) == 0) return true;
  if (bytes_[0] == 0xff) return true;  // ff00::/8
  static const uint8_t mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
  if (std::memcmp(bytes_, mapped, 12) == 0) {
    const uint8_t* v4 = bytes_ + 12;
    if ((v4[0] & 0xf0) == 0xe0 || (v4[0] == 255 && v4[1] == 255 && v4[2] == 255 && v4[3] == 255)) return true;
    if ((v4[0] | v4[1] | v4[2] | v4[3]) == 0) return true;
  }
  return false;
}

std::string RtmfpSocketAddress::toText() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (empty()) return "";
  inet_ntop(family_, bytes_, text, sizeof text);
  std::string out = isV6() ? "[" + std::string(text) + "]" : std::string(text);
  return out + ":" + std::to_string(port_);
}

std::strong_ordering RtmfpSocketAddress::operator<=>(const RtmfpSocketAddress& other) const {
  if (auto c = family_ <=> other.family_; c != 0) return c;
  if (int c = std::memcmp(bytes_, other.bytes_, 16); c != 0) return c < 0 ? std::strong_ordering::less : std::strong_ordering::greater;
  return port_ <=> other.port_;
}

}  // namespace tuvo
