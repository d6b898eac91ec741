/*
 * Keeps the peer groups of an instance by id and routes the events of their flows to the neighbor
 * or stream link each flow serves. An incoming flow gets a local kind from its metadata; a control
 * flow is then admitted by its join message, while the others must answer a flow we opened. From
 * there the kind and a tag, looked up by the flow's address, decide who receives messages,
 * writable events and closings. Tags are weak, so a flow never keeps its link alive, and they are
 * removed when the flow closes.
 */
#include "player/net/rtmfp/RtmfpGroupManager.h"

#include <cstring>

#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpGroup.h"
#include "player/net/rtmfp/RtmfpGroupNeighbor.h"
#include "player/net/rtmfp/RtmfpInstance.h"
#include "player/net/rtmfp/RtmfpMulticastStream.h"
#include "player/net/rtmfp/RtmfpRecvFlow.h"
#include "player/net/rtmfp/RtmfpSendFlow.h"
#include "player/net/rtmfp/RtmfpSessionCrypto.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"

namespace tuvo {

namespace {

// The local kind an accepter gives a flow of each "GR" number (0: not a
// flow this overlay takes), and how it receives it.
struct FlowKindEntry {
  uint64_t number, kind;
  uint32_t buffer;
  RtmfpDeliveryMode mode;
};
// Two numbers start under a provisional kind: 28 arrives as a join (256) rather than control
// (272), and 17 as pending (320) rather than a stream link (336), since their first message has
// yet to say what they belong to. A number without a row here is not accepted.
constexpr FlowKindEntry kFlowKinds[] = {
    {kGroupNumberControl, kGroupFlowJoin, kGroupControlBuffer, RtmfpDeliveryMode::Ordered},
    {kGroupNumberRouted, kGroupFlowRouted, kGroupDataBuffer, RtmfpDeliveryMode::Ordered},
    {kGroupNumberReplication, kGroupFlowReplication, kGroupDataBuffer, RtmfpDeliveryMode::Ordered},
    {kGroupNumberPostControl, kGroupFlowPostControl, kGroupDataBuffer, RtmfpDeliveryMode::Ordered},
    {kGroupNumberPostData, kGroupFlowPostData, kGroupDataBuffer, RtmfpDeliveryMode::Unordered},
    {kGroupNumberStreamLink, kGroupFlowStreamPending, kGroupDataBuffer, RtmfpDeliveryMode::Ordered},
    // Fragments are numbered: each is taken as it comes.
    {kGroupNumberStreamFragment, kGroupFlowStreamFragment, kGroupDataBuffer, RtmfpDeliveryMode::Unordered},
};

}  // namespace

// The address follows from the discriminator alone, so whoever knows a peer's discriminator
// computes the same place for it.
RtmfpUInt256 RtmfpGroupManager::groupAddressOf(std::span<const uint8_t> discriminator) {
  RtmfpDigest digest = rtmfpSha256(discriminator);
  return RtmfpUInt256::fromBytes(std::span<const uint8_t, 32>(digest.data(), 32));
}

std::unique_ptr<RtmfpGroupManager> RtmfpGroupManager::create(RtmfpInstance& instance) {
  uint8_t seed[8];
  if (!rtmfpRandomBytes(seed, sizeof seed)) return nullptr;
  std::unique_ptr<RtmfpGroupManager> manager(new RtmfpGroupManager(instance));
  uint64_t value;
  std::memcpy(&value, seed, sizeof value);
  // Brings the seed into the generator's range. Zero is replaced by 1 because a Park-Miller
  // generator started at 0 would yield 0 forever; a random value equal to the modulus also reduces
  // to 0.
  value %= randomModulus();
  manager->random_.setSeed(value ? value : 1);
  // The callback holds a bare pointer so that the alarm does not own its manager; the destructor
  // cancels the alarm before the pointer goes stale.
  RtmfpGroupManager* raw = manager.get();
  manager->unchokeAlarm_ = instance.addAlarm(1000, 10000, [raw](RtmfpAlarm&) { raw->unchokePass(); });
  if (!manager->unchokeAlarm_) return nullptr;
  return manager;
}

RtmfpGroupManager::RtmfpGroupManager(RtmfpInstance& instance)
    : instance_(instance), ownAddress_(groupAddressOf(instance.crypto().ownPeerIdDiscriminator())) {}

RtmfpGroupManager::~RtmfpGroupManager() {
  if (unchokeAlarm_) unchokeAlarm_->cancel();
  closeAll();
}

std::shared_ptr<RtmfpGroup> RtmfpGroupManager::joinGroup(const std::string& groupId, std::optional<RtmfpBytes> joinKey,
                                                           RtmfpGroupListener* listener) {
  if (instance_.closing() || groups_.count(groupId)) return nullptr;
  auto group = std::make_shared<RtmfpGroup>(*this, groupId, std::move(joinKey), listener);
  if (!group->start()) return nullptr;
  // Entered only after a successful start, so a group that fails to start leaves its id free for
  // another attempt.
  groups_[groupId] = group;
  return group;
}

std::shared_ptr<RtmfpGroup> RtmfpGroupManager::group(const std::string& groupId) const {
  auto it = groups_.find(groupId);
  return it == groups_.end() ? nullptr : it->second;
}

// The id alone is not enough: a group removed late must not take out a newer one that has joined
// under the same id.
void RtmfpGroupManager::removeGroup(const RtmfpGroup& group) {
  auto it = groups_.find(group.groupId());
  if (it != groups_.end() && it->second.get() == &group) groups_.erase(it);
}

void RtmfpGroupManager::closeAll() {
  // Iterates over a copy, because a closing group may remove itself from the map, which would
  // invalidate the iterator. The copy also keeps each group alive until its close returns.
  auto groups = groups_;
  for (auto& [id, group] : groups) group->close();
  groups_.clear();
}

uint32_t RtmfpGroupManager::random() { return uint32_t(random_.next()); }

// Stays strictly between 0 and 1, as the generator yields neither 0 nor its modulus.
double RtmfpGroupManager::random01() { return double(random()) / randomModulus(); }

std::shared_ptr<RtmfpSendFlow> RtmfpGroupManager::openGroupFlow(uint64_t number, RtmfpRecvFlow* existing,
                                                                const RtmfpBytes& discriminator,
                                                                const std::vector<RtmfpSocketAddress>& addresses,
                                                                int priority, uint64_t kind,
                                                                const std::shared_ptr<GroupNeighbor>& tag) {
  RtmfpFlowRequest request;
  RtmfpFlowMetadata metadata;
  metadata.kind = RtmfpFlowMetadata::kGroupFlow;
  metadata.number = number;
  if (!metadata.encode(request.metadata)) return nullptr;
  request.priority = priority;
  request.sendBufferLimit = 65536;
  request.handler = this;
  std::shared_ptr<RtmfpSendFlow> flow;
  // A return flow uses the session of the flow it answers, so the discriminator and addresses
  // matter only in the other branch.
  if (existing) {
    flow = instance_.openReturnFlow(*existing, request);
  } else {
    request.discriminator = discriminator;
    request.addresses = addresses;
    flow = instance_.openFlow(request);
  }
  if (!flow) return nullptr;
  flow->setContext(kind);
  tagFlow(*flow, tag);
  return flow;
}

// The key is the flow's address, so the entry has to go when the flow closes; otherwise a later
// flow at the same address would inherit this link.
void RtmfpGroupManager::tagFlow(const RtmfpFlow& flow, const std::shared_ptr<GroupNeighbor>& tag) {
  tags_[&flow] = tag;
}

void RtmfpGroupManager::untagFlow(const RtmfpFlow& flow) {
  tags_.erase(&flow);
  streamTags_.erase(&flow);
}

// Moves the flow out of the neighbor map, so that its closing ends just the stream link and not
// the whole neighbor.
void RtmfpGroupManager::tagStreamFlow(const RtmfpFlow& flow, const std::shared_ptr<StreamPeerLink>& link) {
  tags_.erase(&flow);
  streamTags_[&flow] = link;
}

std::shared_ptr<StreamPeerLink> RtmfpGroupManager::streamTagOf(const RtmfpFlow& flow) const {
  auto it = streamTags_.find(&flow);
  return it == streamTags_.end() ? nullptr : it->second.lock();
}

std::shared_ptr<GroupNeighbor> RtmfpGroupManager::tagOf(const RtmfpFlow& flow) const {
  auto it = tags_.find(&flow);
  return it == tags_.end() ? nullptr : it->second.lock();
}

void RtmfpGroupManager::onIncomingFlow(RtmfpRecvFlow& flow) {
  auto metadata = RtmfpFlowMetadata::decode(flow.metadata());
  if (!metadata || metadata->kind != RtmfpFlowMetadata::kGroupFlow) return;
  const FlowKindEntry* entry = nullptr;
  for (const auto& candidate : kFlowKinds)
    if (candidate.number == metadata->number) entry = &candidate;
  if (!entry) return;
  // Set before the flow is accepted, because its messages are dispatched by this value.
  flow.setContext(entry->kind);
  if (entry->kind == kGroupFlowJoin) {
    // Its first message (the join) says which group and link it is for.
    flow.accept(entry->buffer, entry->mode);
    return;
  }
  auto answered = flow.returnFlow();
  if (entry->kind == kGroupFlowStreamFragment) {
    // A stream's fragment flow answers our link flow of that stream.
    auto link = answered && answered->isOpen() && answered->context() == kGroupFlowStreamLink ? streamTagOf(*answered)
                                                                                              : nullptr;
    if (!link || link->closed() || !link->attachFragmentReceiveFlow(flow)) return;
    flow.accept(entry->buffer, entry->mode);
    return;
  }
  // Every other group flow answers one of our links' control flows.
  if (!answered || !answered->isOpen() || answered->context() != kGroupFlowControl) return;
  auto neighbor = tagOf(*answered);
  // The neighbor can still refuse the flow, which is then neither accepted nor tagged.
  if (!neighbor || neighbor->closing() || !neighbor->acceptFlow(flow, entry->kind)) return;
  flow.accept(entry->buffer, entry->mode);
  tagFlow(flow, neighbor);
}

void RtmfpGroupManager::onJoin(RtmfpRecvFlow& flow, std::span<const uint8_t> message) {
  if (message.size() < 2 || message[0] != GroupNeighbor::kJoin) return flow.reject();
  std::optional<std::span<const uint8_t>> groupId, proof, intended;
  RtmfpOptionReader options(message.subspan(1));
  RtmfpOptionReader::Option option;
  // The spans point into the message and are good for this call only. A repeated option replaces
  // the earlier one, and unknown types are skipped.
  while (options.next(option) && !option.empty) {
    if (option.type == 0) groupId = option.value;
    else if (option.type == 1) proof = option.value;
    else if (option.type == 3) intended = option.value;
  }
  if (options.failed() || !groupId) return flow.reject();
  // A join meant for another peer (an introduction that reached us) is
  // refused, but its sender still gets a link from us below.
  bool match = !intended || groupAddressOf(*intended) == ownAddress_;
  auto group = this->group(std::string(groupId->begin(), groupId->end()));
  auto session = flow.session();
  if (!group || group->closed() || !session || !session->farCertificate()) return flow.reject();
  if (const auto& key = group->joinKey()) {
    // The sender proves the key over our nonce of this session.
    if (!proof || !session->crypto() || proof->size() != kRtmfpDigestSize) return flow.reject();
    // Our nonce belongs to this session, so a proof made for another session does not match here.
    // The size was checked above because the comparison reads a whole digest.
    RtmfpDigest expected = rtmfpHmacSha256(*key, session->crypto()->nearNonce());
    if (!rtmfpConstantTimeEqual(expected.data(), proof->data(), expected.size())) return flow.reject();
  }
  // The peer is identified by the certificate of its session, not by anything the join says.
  RtmfpBytes peer = rtmfpPeerIdDiscriminator(*session->farCertificate());
  auto neighbor = group->findNeighbor(peer);
  if (!neighbor) {
    // Our control flow answers a join we take; for one we refuse it goes
    // on the session by itself (an answer to a refused flow would be
    // refused with it).
    neighbor = group->makeNeighbor(peer);
    if (!neighbor || !neighbor->start(match ? &flow : nullptr)) return flow.reject();
  }
  // For a join meant for someone else only this flow is refused; the neighbor found or made above
  // stays, with its own control flow.
  if (!match || !neighbor->attachControlReceiveFlow(flow)) flow.reject();
}

void RtmfpGroupManager::onFlowData(RtmfpRecvFlow& flow, std::span<const uint8_t> message, uint64_t, uint32_t) {
  uint64_t kind = flow.context();
  if (kind == kGroupFlowJoin) return onJoin(flow, message);
  if (kind == kGroupFlowStreamLink || kind == kGroupFlowStreamFragment) {
    auto link = streamTagOf(flow);
    if (!link || link->closed()) return;
    if (kind == kGroupFlowStreamLink) link->onLinkMessage(message);
    else link->onFragmentMessage(message);
    return;
  }
  // The shared pointer keeps the neighbor alive while its handler runs, even if the handler closes
  // it. Control messages are taken at once, whereas the other kinds are dropped while the link
  // cannot be established.
  auto neighbor = tagOf(flow);
  if (!neighbor || neighbor->closing()) return;
  switch (kind) {
    case kGroupFlowControl:
      neighbor->onControlMessage(message);
      break;
    case kGroupFlowRouted:
      if (neighbor->tryEstablish()) neighbor->group().deliverRouted(neighbor->address(), message);
      break;
    case kGroupFlowReplication:
      if (neighbor->tryEstablish()) neighbor->onReplicationMessage(message);
      break;
    case kGroupFlowPostControl:
      if (neighbor->tryEstablish()) neighbor->group().onPostControl(*neighbor, message);
      break;
    case kGroupFlowPostData:
      if (neighbor->tryEstablish()) neighbor->group().onPostData(*neighbor, message);
      break;
    case kGroupFlowStreamPending:
      if (neighbor->tryEstablish()) neighbor->group().onStreamLinkFlow(*neighbor, flow, message);
      break;
    default:
      break;
  }
}

// Only a replication flow can return true, when a queued request is served; a control flow just
// lets its neighbor know.
bool RtmfpGroupManager::onSendFlowWritable(RtmfpSendFlow& flow) {
  if (streamTags_.count(&flow)) return false;
  auto neighbor = tagOf(flow);
  if (!neighbor || neighbor->closing()) return false;
  if (flow.context() == kGroupFlowControl) neighbor->onControlWritable();
  if (flow.context() == kGroupFlowReplication) return neighbor->serveQueuedRequest();
  return false;
}

void RtmfpGroupManager::onRecvFlowClosed(RtmfpRecvFlow& flow, bool) {
  // A stream link ends with any of its flows; the neighbor stays.
  if (auto link = streamTagOf(flow)) {
    untagFlow(flow);
    return link->stream().closeLink(*link);
  }
  // Looked up before untagging, which erases the entry. A flow whose stream link is already gone
  // has no neighbor tag either, so it is merely forgotten.
  auto neighbor = tagOf(flow);
  untagFlow(flow);
  if (!neighbor) return;
  // Losing a routed or a pending stream flow costs the neighbor that flow alone; losing one of the
  // other kinds, such as control or replication, closes the whole link.
  if (flow.context() == kGroupFlowRouted) neighbor->onRoutedFlowClosed(flow);
  else if (flow.context() == kGroupFlowStreamPending) neighbor->removePendingStreamFlow(flow);
  else neighbor->close();
}

void RtmfpGroupManager::onSendFlowClosed(RtmfpSendFlow& flow, uint64_t) {
  if (auto link = streamTagOf(flow)) {
    untagFlow(flow);
    return link->stream().closeLink(*link);
  }
  auto neighbor = tagOf(flow);
  untagFlow(flow);
  // Unlike on the receiving side, the kind is not looked at: the end of a flow we send on closes
  // the neighbor, even a routed one.
  if (neighbor) neighbor->close();
}

}  // namespace tuvo
