#pragma once

// The two ends of a multicast stream (RtmfpMulticastStream.h). The
// publisher announces the stream (its key and timing), cuts each
// application message into numbered fragments of at most 1024 bytes, keeps
// a silent stream alive with empty heartbeat fragments and marks the end of
// the stream. A subscriber is made whenever a peer learns of a stream from
// a neighbor; it relays the stream from then on, and once the application
// attaches to it, it reassembles and delivers the messages, skips what the
// window lost, and reports the end of the stream or an idle time-out.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "player/net/rtmfp/RtmfpMulticastStream.h"

namespace tuvo {

class MulticastStreamPublisher : public RtmfpMulticastStream {
 public:
  // A new stream in `group`, its announcement carrying `metadata` (the
  // publishing stream's name, as it stands); null when no key can be
  // drawn or the group is closed.
  static std::shared_ptr<MulticastStreamPublisher> publishStream(const std::shared_ptr<RtmfpGroup>& group,
                                                                std::optional<RtmfpBytes> metadata);
  ~MulticastStreamPublisher() override;

  MulticastStreamPublisher* asPublisher() override { return this; }
  void onHaveMap(StreamPeerLink* link, const RtmfpRangeSet& peerHave) override;
  void onFragmentAdded(const StreamFragment* fragment) override;

  // The announcement with the parameters as they are now; later calls
  // return it as it stands.
  const RtmfpBytes& completeAnnouncement();
  bool writeMessage(std::span<const uint8_t> bytes);
  // An empty fragment goes after `intervalMs` without a message (0: none);
  // `filler` ones are not delivered.
  void setHeartbeat(uint32_t intervalMs, bool filler);
  // The end of the stream; the stream stays a while for the peers.
  void unpublish();
  uint64_t nextFragmentNumber() const { return nextFragment_; }

 private:
  explicit MulticastStreamPublisher(std::shared_ptr<RtmfpGroup> group);
  void startHeartbeat();
  void runHeartbeat(RtmfpAlarm& alarm);

  std::optional<RtmfpBytes> metadata_;
  uint64_t nextFragment_ = 1;
  uint32_t heartbeatInterval_ = 0;
  bool heartbeatFiller_ = true;
  std::shared_ptr<RtmfpAlarm> heartbeatAlarm_;
  uint64_t lastWrite_ = 0;
};

class MulticastStreamSubscriber : public RtmfpMulticastStream {
 public:
  // A stream a neighbor announced, the announcement kept to relay as it
  // is; null when it cannot be read (or names no key).
  static std::shared_ptr<MulticastStreamSubscriber> fromAnnouncement(const std::shared_ptr<RtmfpGroup>& group,
                                                                          std::span<const uint8_t> announcement);
  ~MulticastStreamSubscriber() override;

  MulticastStreamSubscriber* asSubscriber() override { return this; }
  void onHaveMap(StreamPeerLink* link, const RtmfpRangeSet& peerHave) override;
  void onFragmentAdded(const StreamFragment* fragment) override;

  // Starts the idle and push alarms of an announced stream.
  void startAnnounced();
  // The application plays the stream: true when it was waiting for that.
  bool attach(void* context, RtmfpStreamFragments::DeliveryMode mode);
  // A fragment message from a server connection (no link).
  int addServerFragment(std::span<const uint8_t> message, uint64_t* number);
  // A source outside the group has this number.
  void serverHas(uint64_t number);
  // The publishing stream's name from the announcement.
  const std::optional<RtmfpBytes>& streamMetadata() const { return metadata_; }
  bool waitingForAttach() const { return waiting_; }
  void close();

 protected:
  void advancePast(uint64_t number) override;

 private:
  explicit MulticastStreamSubscriber(std::shared_ptr<RtmfpGroup> group);
  // Why the stream stops playing here: its publisher closed it, or nothing
  // came for the idle time-out (then it is over here).
  enum class EndCause : uint8_t { Closed, TimedOut };
  void end(EndCause cause);
  void restartIdle();
  void runIdle(RtmfpAlarm& alarm);

  std::optional<RtmfpBytes> metadata_;
  RtmfpStreamFragments::DeliveryMode mode_ = RtmfpStreamFragments::kInOrder;
  bool waiting_ = true;
};

}  // namespace tuvo
