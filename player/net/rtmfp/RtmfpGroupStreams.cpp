// The group's multicast streams: the map of streams by key, announcements
// from neighbors, and the streams' links following the neighbors.

#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupManager.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpMulticastStreamEnds.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"

namespace tuvo {

// Keeps the group's streams in a map by stream key and ties them to neighbors. The first message
// of a stream link flow yields a new subscriber or finds the stream already held; the flow is then
// attached to that stream's link for the neighbor, or rejected. A stream the listener closes is
// not started. Streams linked to all get a link for each neighbor passed to linkStreams.
void RtmfpGroupListener::onStreamAnnounced(RtmfpGroup& group, MulticastStreamSubscriber& stream) {
  (void)group;
  stream.close();
}

std::shared_ptr<RtmfpMulticastStream> RtmfpGroup::findStream(const RtmfpBytes& key) const {
  auto it = streams_.find(key);
  return it == streams_.end() ? nullptr : it->second;
}

void RtmfpGroup::insertStream(const std::shared_ptr<RtmfpMulticastStream>& stream) { streams_[stream->key()] = stream; }

void RtmfpGroup::removeStream(const RtmfpMulticastStream& stream) {
  auto it = streams_.find(stream.key());
  // The pointer comparison keeps a stream that was replaced under the same key from erasing its
  // replacement.
  if (it != streams_.end() && it->second.get() == &stream) streams_.erase(it);
}

std::shared_ptr<RtmfpMulticastStream> RtmfpGroup::onStreamAnnouncement(std::span<const uint8_t> announcement) {
  if (closed_ || announcement.empty()) return nullptr;
  auto subscriber = MulticastStreamSubscriber::fromAnnouncement(shared_from_this(), announcement);
  if (!subscriber) return nullptr;
  // A further neighbor announcing a known key gets the stream already held; the subscriber just
  // parsed is dropped and the listener is not told again.
  if (auto existing = findStream(subscriber->key())) return existing;
  insertStream(subscriber);
  listener_->onStreamAnnounced(*this, *subscriber);
  if (!subscriber->closed()) subscriber->startAnnounced();
  return subscriber;
}

void RtmfpGroup::onStreamLinkFlow(GroupNeighbor& neighbor, RtmfpRecvFlow& flow, std::span<const uint8_t> message) {
  // Keeps the flow alive for this call even if the pending list held the last other reference.
  auto held = flow.shared_from_this();
  neighbor.removePendingStreamFlow(flow);
  manager_.untagFlow(flow);
  auto stream = onStreamAnnouncement(message);
  if (stream && !stream->closed())
    if (auto link = stream->linkFor(neighbor, RtmfpMulticastStream::Missing::Make)) {
      if (link->attachLinkReceiveFlow(flow)) {
        link->openLinkSendFlow();
        return;
      }
    }
  flow.reject();
}

void RtmfpGroup::linkStreams(GroupNeighbor& neighbor) {
  // The copy keeps the loop valid and the streams alive if a call changes streams_.
  auto streams = streams_;
  for (auto& [key, stream] : streams)
    if (stream->linkedToAll() && !stream->closed()) stream->linkFor(neighbor, RtmfpMulticastStream::Missing::Make);
}

void RtmfpGroup::unlinkStreams(GroupNeighbor& neighbor) {
  auto streams = streams_;
  for (auto& [key, stream] : streams)
    if (auto link = stream->linkFor(neighbor, RtmfpMulticastStream::Missing::Skip)) stream->closeLink(*link);
}

void RtmfpGroup::closeStreams() {
  auto streams = streams_;
  for (auto& [key, stream] : streams) stream->closeStream();
  streams_.clear();
}

}  // namespace tuvo
