#pragma once

// What the RTMFP library asks of its environment. It does no input or
// output itself: the host gives it a millisecond clock, runs its alarms and
// posted work on one network thread, sends the datagrams it hands out, and
// feeds it the datagrams that arrive (RtmfpInstance::onPacket). Flow events
// reach a flow handler; flow metadata is judged by a metadata codec.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>

#include "player/net/rtmfp/RtmfpSocketAddress.h"

namespace tuvo {

class RtmfpRecvFlow;
class RtmfpSendFlow;

class RtmfpHostInterface {
 public:
  virtual ~RtmfpHostInterface() = default;
  // A monotonic clock in milliseconds.
  virtual uint64_t now() = 0;
  // The earliest alarm moved before the last deadline the host was given:
  // call RtmfpInstance::runAlarms by then.
  virtual void setWakeDeadline(uint64_t deadline) { (void)deadline; }
  // Work was posted: call RtmfpInstance::runWork later, on the network
  // thread, until it answers false.
  virtual void workPosted() {}
  // The interface has packets to send: call RtmfpInstance::onInterfaceWritable
  // while its socket can take a datagram and the call answers true.
  virtual void wantsToSend(uint32_t interfaceValue) = 0;
  // Sends one datagram; the bytes are valid during the call only.
  virtual void sendDatagram(std::span<const uint8_t> datagram, const RtmfpSocketAddress& to, uint32_t interfaceValue) = 0;
  // A closing instance has no session and no queued handshake chunk left.
  virtual void shutdownComplete() {}
};

class RtmfpFlowHandler {
 public:
  virtual ~RtmfpFlowHandler() = default;
  // A peer opened a flow; call RtmfpRecvFlow::accept during the call to take
  // it, otherwise it is rejected.
  virtual void onIncomingFlow(RtmfpRecvFlow& flow) { (void)flow; }
  // A complete message, in the flow's delivery order; the bytes are valid
  // during the call only.
  virtual void onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> message, uint64_t firstSequence,
                         uint32_t fragments) {
    (void)flow, (void)message, (void)firstSequence, (void)fragments;
  }
  // `aborted`: the session ended before the flow's final fragment was
  // delivered.
  virtual void onRecvFlowClosed(RtmfpRecvFlow& flow, bool aborted) { (void)flow, (void)aborted; }
  // The flow asked for notifications and can take data; true keeps them
  // coming while it stays writable.
  virtual bool onSendFlowWritable(RtmfpSendFlow& flow) {
    (void)flow;
    return false;
  }
  // A flow handed to the caller ended before it was closed: code 0 when its
  // session ended, else the peer's exception code.
  virtual void onSendFlowClosed(RtmfpSendFlow& flow, uint64_t code) { (void)flow, (void)code; }
  // An initiator hello for another endpoint (default handler only).
  virtual void onUnmatchedHello(std::span<const uint8_t> discriminator, std::span<const uint8_t> tag,
                                const RtmfpSocketAddress& from, int interfaceId) {
    (void)discriminator, (void)tag, (void)from, (void)interfaceId;
  }
  // A responder hello or redirect whose tag matches no opening session
  // (default handler only).
  virtual void onUnexpectedResponse(std::span<const uint8_t> tag, const RtmfpSocketAddress& from) { (void)tag, (void)from; }
  virtual void onRecvFlowAddressChanged(RtmfpRecvFlow& flow) { (void)flow; }
  virtual void onSendFlowAddressChanged(RtmfpSendFlow& flow) { (void)flow; }
};

// IP multicast through the host: groups whose specifier names multicast
// addresses join them, and members on the same network announce themselves
// there.
class RtmfpMulticastHost {
 public:
  using Receiver = std::function<void(std::span<const uint8_t> datagram, const RtmfpSocketAddress& from)>;
  virtual ~RtmfpMulticastHost() = default;
  // Joins `group` (source-specific when a source is given and the system
  // can, else any-source) on a socket of its own bound to the group's port;
  // every datagram arriving there goes to `receiver`, on the network
  // thread, until the socket is closed. -1 when it cannot be joined.
  virtual int openMulticastSocket(const RtmfpSocketAddress& group, const std::optional<RtmfpSocketAddress>& source,
                                  Receiver receiver) = 0;
  virtual void closeMulticastSocket(int id) = 0;
  // Sends from the socket the sessions use, so that members answer there.
  virtual void sendMulticast(std::span<const uint8_t> datagram, const RtmfpSocketAddress& group) = 0;
};

// Judges the metadata that opens each incoming flow.
class RtmfpMetadataCodec {
 public:
  virtual ~RtmfpMetadataCodec() = default;
  // False rejects the flow.
  virtual bool accepts(std::span<const uint8_t> metadata) { return !metadata.empty(); }
  // A flow of the group overlay (handled by the group manager).
  virtual bool isGroupFlow(std::span<const uint8_t> metadata) {
    (void)metadata;
    return false;
  }
};

}  // namespace tuvo
