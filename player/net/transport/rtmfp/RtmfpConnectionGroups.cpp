// The group channels of an RTMFP NetConnection: a NetStream whose peer is a
// group specifier ("G:") joins the group with a handle of its own; what it
// publishes is written to the group's multicast stream of its name, and
// what a stream of the name it plays delivers comes back as the channel's
// messages (type, timestamp and payload, as a flow carries them).
#include "player/media/MediaMessage.h"
#include "player/net/rtmfp/RtmfpStreamMetadata.h"
#include "player/net/transport/rtmfp/RtmfpConnection.h"
#include "player/net/transport/rtmfp/RtmfpGroupService.h"
#include "player/net/transport/rtmp/RtmpConnection.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"

namespace tuvo {

struct RtmfpConnection::GroupChannelSink final : RtmfpGroupSink {
    RtmfpConnection* owner = nullptr;
    Channel* channel = nullptr;
    void rtmfpGroupEvent(const RtmfpGroupEvent& event) override { owner->groupChannelEvent(*channel, event); }
};

RtmfpConnection::Channel::Channel() = default;
RtmfpConnection::Channel::~Channel() = default;

NetTransportChannel* RtmfpConnection::openGroupChannel(const std::string& specifier) {
    if (!host_ || closing_ || !groups_)
        return nullptr;
    channels_.emplace_back();
    Channel& channel = channels_.back();
    channel.sink = std::make_unique<GroupChannelSink>();
    channel.sink->owner = this;
    channel.sink->channel = &channel;
    channel.group = groups_->groupJoin(specifier, channel.sink.get());
    if (channel.group == 0) {
        channels_.pop_back();
        return nullptr;
    }
    return &channel;
}

RtmfpConnection::Channel* RtmfpConnection::groupChannelOf(NetTransportChannel* channel) {
    if (!channel || closing_ || !groups_)
        return nullptr;
    auto* c = static_cast<Channel*>(channel);
    return c->group != 0 ? c : nullptr;
}

bool RtmfpConnection::groupPublish(NetTransportChannel* channel, const std::string& name) {
    Channel* c = groupChannelOf(channel);
    return c && groups_->streamMulticastPublish(c->group, name);
}

void RtmfpConnection::groupUnpublish(NetTransportChannel* channel) {
    if (Channel* c = groupChannelOf(channel))
        groups_->streamMulticastUnpublish(c->group);
}

bool RtmfpConnection::groupPlay(NetTransportChannel* channel, const std::string& name) {
    Channel* c = groupChannelOf(channel);
    return c && groups_->streamMulticastPlay(c->group, name);
}

void RtmfpConnection::setGroupSetting(NetTransportChannel* channel, int index, double value) {
    if (Channel* c = groupChannelOf(channel))
        groups_->setStreamMulticastSetting(c->group, index, value);
}

double RtmfpConnection::groupSetting(NetTransportChannel* channel, int index) {
    Channel* c = groupChannelOf(channel);
    return c ? groups_->streamMulticastSetting(c->group, index) : 0;
}

bool RtmfpConnection::groupMulticastInfo(NetTransportChannel* channel, double* figures) {
    Channel* c = groupChannelOf(channel);
    std::array<double, RtmfpGroupService::kMulticastInfoFigures> out{};
    if (!c || !groups_->streamMulticastInfo(c->group, out))
        return false;
    std::copy(out.begin(), out.end(), figures);
    return true;
}

void RtmfpConnection::sendGroupMessage(Channel& channel, const MediaMessage& message) {
    // A multicast stream carries the stream's media and data; its commands
    // (publish, play) are the group's operations above.
    uint8_t type = message.type();
    if (type != kRtmpAudio && type != kRtmpVideo && type != kRtmpDataAmf0 && type != kRtmpDataAmf3)
        return;
    RtmfpBytes bytes;
    RtmfpFlowMessage{type, message.timestamp() - timestampBase_,
                     std::span<const uint8_t>(message.payload(), message.length())}
        .encode(bytes);
    groups_->writeStreamMessage(channel.group, std::move(bytes));
}

void RtmfpConnection::groupChannelEvent(Channel& channel, const RtmfpGroupEvent& event) {
    RtmpConnectionListener* l = listener_;
    if (!l || closing_)
        return;
    if (event.kind == RtmfpGroupEvent::kStreamReset) {
        l->rtmpGroupStreamReset(&channel);
        return;
    }
    if (event.kind != RtmfpGroupEvent::kStreamMessage)
        return;
    auto message = RtmfpFlowMessage::decode(event.bytes);
    if (!message)
        return;
    auto m = std::make_unique<MediaMessage>(message->type, uint32_t(message->payload.size()));
    if (!m->append(message->payload.data(), message->payload.size()))
        return;
    m->setStreamId(channel.streamId);
    m->setTimestamp(message->timestamp);
    l->rtmpPeerMessage(&channel, std::move(m));
}

}  // namespace tuvo
