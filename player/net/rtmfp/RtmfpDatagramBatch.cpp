#include "player/net/rtmfp/RtmfpDatagramBatch.h"

#include <netinet/udp.h>
#include <sys/uio.h>

#include <cerrno>
#include <cstring>

#ifndef UDP_SEGMENT
#define UDP_SEGMENT 103
#endif


namespace tuvo {

namespace {

// The kernel's bounds of one segmented send: at most 64 segments, and the
// whole within one UDP datagram's length.
constexpr int kMaxSegments = 64;
constexpr size_t kMaxSegmentedBytes = 65000;

}  // namespace

RtmfpSendBatch::RtmfpSendBatch() : bytes_(new uint8_t[size_t(kSlots) * kSlotBytes]) {}

bool RtmfpSendBatch::send(int fd, std::span<const uint8_t> datagram, const RtmfpSocketAddress& to) {
  if (fd < 0) return true;
  bool ok = true;
  if (count_ == kSlots || datagram.size() > kSlotBytes) ok = flush();
  if (datagram.size() > kSlotBytes) {
    sockaddr_storage address;
    socklen_t length = to.toSockaddr(address);
    ssize_t n = sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&address), length);
    return ok && !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
  }
  Slot& slot = slots_[size_t(count_)];
  slot.fd = fd;
  slot.length = uint16_t(datagram.size());
  slot.toLength = to.toSockaddr(slot.to);
  std::memcpy(bytes_.get() + size_t(count_) * kSlotBytes, datagram.data(), datagram.size());
  ++count_;
  return ok;
}

int RtmfpSendBatch::runLength(int first) const {
  // Equal lengths to one peer on one socket; a last, shorter one may end
  // the run (the kernel's rule for segments).
  const Slot& head = slots_[size_t(first)];
  size_t total = head.length;
  int n = 1;
  while (first + n < count_ && n < kMaxSegments) {
    const Slot& next = slots_[size_t(first + n)];
    if (next.fd != head.fd || next.toLength != head.toLength || std::memcmp(&next.to, &head.to, head.toLength) != 0 ||
        next.length > head.length || total + next.length > kMaxSegmentedBytes)
      break;
    total += next.length;
    ++n;
    if (next.length < head.length) break;
  }
  return n;
}

bool RtmfpSendBatch::sendSegmented(int first, int n, int* sent) {
  const Slot& head = slots_[size_t(first)];
  // The slots are kSlotBytes apart: the run is gathered from a vector per
  // slot.
  iovec vectors[kMaxSegments];
  for (int i = 0; i < n; ++i)
    vectors[i] = {bytes_.get() + size_t(first + i) * kSlotBytes, slots_[size_t(first + i)].length};
  alignas(cmsghdr) uint8_t control[CMSG_SPACE(sizeof(uint16_t))] = {};
  msghdr message{};
  message.msg_name = const_cast<sockaddr_storage*>(&head.to);
  message.msg_namelen = head.toLength;
  message.msg_iov = vectors;
  message.msg_iovlen = size_t(n);
  message.msg_control = control;
  message.msg_controllen = sizeof control;
  cmsghdr* c = CMSG_FIRSTHDR(&message);
  c->cmsg_level = SOL_UDP;
  c->cmsg_type = UDP_SEGMENT;
  c->cmsg_len = CMSG_LEN(sizeof(uint16_t));
  uint16_t segment = head.length;
  std::memcpy(CMSG_DATA(c), &segment, sizeof segment);
  ssize_t result;
  do {
    result = sendmsg(head.fd, &message, 0);
  } while (result < 0 && errno == EINTR);
  if (result >= 0) {
    *sent = n;
    return true;
  }
  *sent = 0;
  // No segmentation on this system or route: plain datagrams from now on.
  if (errno != EAGAIN && errno != EWOULDBLOCK && errno != ENOBUFS) {
    segmenting_ = false;
    return false;
  }
  return true;
}

bool RtmfpSendBatch::flush(int* blocked) {
  bool ok = true;
  int first = 0;
  while (first < count_) {
    int run = segmenting_ ? runLength(first) : 1;
    if (run > 1) {
      int sent = 0;
      if (sendSegmented(first, run, &sent)) {
        if (sent == 0) {
          // The socket is full: the rest goes the way the network would
          // lose it.
          ok = false;
          if (blocked) *blocked = slots_[size_t(first)].fd;
          break;
        }
        first += run;
        continue;
      }
    }
    // One datagram each, as many as one call takes, up to the next run
    // worth segmenting.
    mmsghdr messages[kSlots];
    iovec vectors[kSlots];
    int n = 0;
    while (first + n < count_ && (n == 0 || !segmenting_ || runLength(first + n) == 1)) {
      Slot& slot = slots_[size_t(first + n)];
      if (n > 0 && slot.fd != slots_[size_t(first)].fd) break;
      vectors[n] = {bytes_.get() + size_t(first + n) * kSlotBytes, slot.length};
      messages[n] = {};
      messages[n].msg_hdr.msg_name = &slot.to;
      messages[n].msg_hdr.msg_namelen = slot.toLength;
      messages[n].msg_hdr.msg_iov = &vectors[n];
      messages[n].msg_hdr.msg_iovlen = 1;
      ++n;
    }
    int result;
    do {
      result = sendmmsg(slots_[size_t(first)].fd, messages, unsigned(n), 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      ok = false;
      if (blocked) *blocked = slots_[size_t(first)].fd;
      break;
    }
    // Another error loses the first datagram (as the network would) and
    // the rest are tried.
    first += result > 0 ? result : 1;
  }
  count_ = 0;
  return ok;
}

RtmfpReceiveBatch::RtmfpReceiveBatch() : bytes_(new uint8_t[size_t(kSlots) * kSlotBytes]) {}

int RtmfpReceiveBatch::receive(int fd, int limit) {
  if (limit > kSlots) limit = kSlots;
  mmsghdr messages[kSlots];
  iovec vectors[kSlots];
  for (int i = 0; i < limit; ++i) {
    vectors[i] = {bytes_.get() + size_t(i) * kSlotBytes, kSlotBytes};
    messages[i] = {};
    messages[i].msg_hdr.msg_name = &from_[size_t(i)];
    messages[i].msg_hdr.msg_namelen = sizeof(sockaddr_storage);
    messages[i].msg_hdr.msg_iov = &vectors[i];
    messages[i].msg_hdr.msg_iovlen = 1;
  }
  int n;
  do {
    n = recvmmsg(fd, messages, unsigned(limit), MSG_DONTWAIT, nullptr);
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return 0;
  for (int i = 0; i < n; ++i) {
    lengths_[size_t(i)] = messages[i].msg_len;
    fromLengths_[size_t(i)] = messages[i].msg_hdr.msg_namelen;
  }
  return n;
}

RtmfpSocketAddress RtmfpReceiveBatch::source(int i) const {
  return RtmfpSocketAddress::fromSockaddr(reinterpret_cast<const sockaddr*>(&from_[size_t(i)]), fromLengths_[size_t(i)]);
}

}  // namespace tuvo
