// A subscriber's stream on the side of a stream published to peers (the
// script NetStream's and the legacy one's): what the subscriber asked of
// the publisher (the kinds it wants, its pause), where its stream's times
// count from, and what of the publisher's messages it gets. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/net/netstream/KeyFrameWait.h"

namespace tuvo {

class MediaMessage;
class NetConnectionTransport;
class NetTransportChannel;

// A status a subscriber is sent ({level "status", code, description}).
struct PeerNotice {
    const char* code;
    std::string description;
};

struct PeerSubscription {
    bool receiveAudio = true, receiveVideo = true, remotePaused = false;
    // How far the publisher's stream had run when the play started (ms):
    // the publisher's times less this are the subscriber's.
    uint32_t timeBase = 0;
    // Its pictures after its flow was congested.
    KeyFrameWait keyFrameWait;

    // The subscriber's copy of a message of its publisher (timestamps on
    // the publisher's stream clock, ms), under the subscriber's stream id
    // and stamped for the transport; null when the subscriber gets none of
    // it (a kind it does not want, a pause, pictures its congested flow
    // cannot take until the next key frame).
    std::unique_ptr<MediaMessage> copyOf(const MediaMessage& message, uint32_t streamId, NetConnectionTransport& t,
                                         NetTransportChannel* channel);
    // The subscriber's "pause" or "pauseRaw": its flag (a boolean; none
    // toggles); what it is sent then, for the name it plays (as shown: no
    // leading slash, "NULL" for none).
    enum class PauseFlag { Toggle, Pause, Resume, Other };
    std::vector<PeerNotice> pause(PauseFlag flag, const std::string& shownName);
};

// The user control event Stream Begin (event 0, then the stream id) that
// starts a subscriber's stream.
std::unique_ptr<MediaMessage> streamBeginMessage(uint32_t streamId);

// Whether a subscriber's play ([play, id, null, name, start, length,
// reset]: count values) asks for what a publisher to peers serves, live
// play from now: a start, when given, of -1 or -2 and a length, when
// given, of -1 (NaN stands for a value that is no number).
bool isLivePlayRequest(int32_t count, double start, double length);

}  // namespace tuvo
