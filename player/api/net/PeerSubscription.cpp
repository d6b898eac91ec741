#include "player/api/net/PeerSubscription.h"

#include "player/media/MediaMessage.h"
#include "player/net/transport/NetConnectionTransport.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"

namespace tuvo {

std::unique_ptr<MediaMessage> PeerSubscription::copyOf(const MediaMessage& message, uint32_t streamId,
                                                       NetConnectionTransport& t, NetTransportChannel* channel) {
    uint8_t type = message.type();
    bool wanted = type == kRtmpAudio ? receiveAudio : type == kRtmpVideo ? receiveVideo : true;
    if (!wanted || remotePaused)
        return nullptr;
    if (type == kRtmpVideo) {
        // A flow that takes no more would only hold the picture; the next
        // that goes must be a key frame.
        NetFlowStatistics flows;
        bool congested = channel && t.flowStatistics(channel, &flows) && flows.videoCongested;
        if (!keyFrameWait.admit(message.payload(), message.length(), congested))
            return nullptr;
    }
    std::unique_ptr<MediaMessage> copy = message.clone();
    copy->setStreamId(streamId);
    // The subscriber's stream counts from where the publisher's stood when
    // its play started; what the devices stamped just before that goes out
    // at 0.
    uint32_t at = message.timestamp();
    copy->setTimestamp((at > timeBase ? at - timeBase : 0) + t.timestampBase());
    return copy;
}

std::vector<PeerNotice> PeerSubscription::pause(PauseFlag flag, const std::string& shownName) {
    if (flag == PauseFlag::Toggle)
        remotePaused = !remotePaused;
    else if (flag != PauseFlag::Other)
        remotePaused = flag == PauseFlag::Pause;
    if (remotePaused)
        return {{"NetStream.Pause.Notify", "Pausing " + shownName}};
    return {{"NetStream.Unpause.Notify", "Unpausing " + shownName}, {"NetStream.Play.Start", "Started playing " + shownName}};
}

std::unique_ptr<MediaMessage> streamBeginMessage(uint32_t streamId) {
    uint8_t begin[6] = {0, kRtmpStreamBegin};
    writeBigEndian32(begin + 2, streamId);
    auto m = std::make_unique<MediaMessage>(kRtmpUserControl, 6);
    m->append(begin, 6);
    m->setStreamId(streamId);
    return m;
}

bool isLivePlayRequest(int32_t count, double start, double length) {
    return count >= 4 && count <= 7 && (count < 5 || start == -1 || start == -2) && (count < 6 || length == -1);
}

}  // namespace tuvo
