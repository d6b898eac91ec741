#pragma once

// Batched datagram input and output of the network host. What the instance
// sends in one pass is queued (copied into slots made once) and leaves in
// one sendmmsg at the end of the pass; a run of datagrams of one length to
// one peer goes as a single segmented send (UDP_SEGMENT) where the kernel
// takes one, so the stack is crossed once for the run. Receives take up to
// a batch of datagrams in one recvmmsg. Nothing is allocated per datagram.

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "player/net/rtmfp/RtmfpSocketAddress.h"

namespace tuvo {

class RtmfpSendBatch {
 public:
  static constexpr int kSlots = 64;
  // Larger datagrams (startup packets) leave at once, after what is queued.
  static constexpr size_t kSlotBytes = 1472;

  RtmfpSendBatch();
  // Queues a datagram for `fd` (flushing first when the queue is full).
  // False when the socket refused it for want of room (EAGAIN): the pass
  // waits for the socket to drain before it offers the interface again.
  bool send(int fd, std::span<const uint8_t> datagram, const RtmfpSocketAddress& to);
  // Sends what is queued; false when a socket's buffer was full (`blocked`
  // names it), the rest of the queue then being dropped as the network
  // would drop it.
  bool flush(int* blocked = nullptr);
  bool empty() const { return count_ == 0; }
  // Whether the last flush found the kernel taking segmented sends.
  bool segmenting() const { return segmenting_; }

 private:
  struct Slot {
    int fd;
    uint16_t length;
    socklen_t toLength;
    sockaddr_storage to;
  };
  // Sends slots [first, first + n) as one segmented message; false when the
  // kernel refused segmentation (it is then not tried again).
  bool sendSegmented(int first, int n, int* sent);
  int runLength(int first) const;

  std::unique_ptr<uint8_t[]> bytes_;
  std::array<Slot, kSlots> slots_;
  int count_ = 0;
  bool segmenting_ = true;
};

class RtmfpReceiveBatch {
 public:
  static constexpr int kSlots = 64;
  static constexpr size_t kSlotBytes = 5000;

  RtmfpReceiveBatch();
  // Reads up to `limit` (at most kSlots) datagrams that wait on `fd`; the
  // count read, each then at datagram(i) from source(i), in arrival order.
  int receive(int fd, int limit);
  std::span<const uint8_t> datagram(int i) const { return {bytes_.get() + size_t(i) * kSlotBytes, lengths_[size_t(i)]}; }
  RtmfpSocketAddress source(int i) const;

 private:
  std::unique_ptr<uint8_t[]> bytes_;
  std::array<sockaddr_storage, kSlots> from_;
  std::array<socklen_t, kSlots> fromLengths_;
  std::array<size_t, kSlots> lengths_;
};

}  // namespace tuvo
