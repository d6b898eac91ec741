// RtmpChunkWriter: the sending half of an RTMP connection's wire protocol:
// the client's handshake (C0 and C1 at once, C2 once the server's S1 is
// in), then the messages of the output channels cut into chunks, one chunk
// per call, the channels served by weight.
//
// Channels: each owns a chunk stream id (2 is the writer's own control
// channel, weight 1000, fed by the protocol-control queue and then the
// user-control queue; the others take the lowest free id from 3) and a
// queue of messages, and may take more from a source once the queue is
// empty (a publishing stream's buffer: its message is taken only when
// the channel's turn comes). A scheduling round picks, among the channels that
// have something to send, the one picked least often in the last 100 picks
// relative to its share of the total weight.
//
// A message's first chunk takes the smallest header that describes it:
// format 0 (absolute timestamp) for a new stream id, a first message or a
// timestamp that went back; 1 when length or type changed; 3 when the
// delta repeats; else 2. Timestamps and deltas above 0xfffffe go in the
// extended field, which every chunk of the message repeats.
//
// While a connect message is pending (setConnectMessage), it is the only
// message besides protocol control that goes out, until the server
// answers (connectAnswered).
//
// Flow control: a chunk may go out while the bytes sent stay within ten
// peer bandwidths of the send base the peer's acknowledgements move on, or
// while an acknowledgement of ours is waiting.
//
// Main thread; no locks.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/net/transport/NetConnectionTransport.h"
#include "player/net/transport/rtmp/RtmpProtocol.h"

namespace tuvo {

// One output channel of the writer: a chunk stream id of its own, the
// messages queued on it and the header state of the last it wrote.
struct StreamOutputChannel : NetTransportChannel {
    uint32_t id = 0;
    uint32_t weight = 0;
    uint32_t picks = 0;
    bool skip = false;
    bool closed = false;
    bool idle = false;
    std::deque<std::unique_ptr<MediaMessage>> queue;
    std::shared_ptr<NetOutputSource> source;
    // The message being written and the bytes of it written.
    std::unique_ptr<MediaMessage> current;
    uint32_t transferred = 0;
    bool firstChunk = false;
    uint32_t previousTimestamp = 0;
    // The last header written: timestamp field, length, type, stream id.
    uint32_t timestampField = 0;
    uint32_t extended = 0;
    uint32_t length = 0;
    uint8_t type = 0;
    uint32_t streamId = 0;
    bool hasHeader = false;
    // The last header's timestamp field was a delta (types 1 and 2),
    // not an absolute time (type 0).
    bool fieldIsDelta = false;
    // At most queueLimit messages wait (0: no limit); a message that
    // finds the queue full first drops the dropOnLimit oldest.
    size_t queueLimit = 0;
    size_t dropOnLimit = 1;
};

// The output channels of one stream, one per kind of its messages: its
// sound, its pictures, its data and command messages, and its type-23
// messages. Each is a chunk stream of its own with its own weight, so the
// sound goes ahead of the pictures that wait.
struct RtmpStreamChannels final : NetTransportChannel {
    enum Kind : int { kAudio = 0, kVideo = 1, kData = 2, kType23 = 3, kKinds = 4 };
    // The sound's queue holds at most kAudioQueueLimit messages; the
    // next drops the kAudioDropped oldest (late sound is worth less than
    // the sound after it). The others never drop.
    static constexpr size_t kAudioQueueLimit = 1000;
    static constexpr size_t kAudioDropped = 500;
    static constexpr uint32_t kWeights[kKinds] = {100, 1, 10, 10};
    StreamOutputChannel* channels[kKinds] = {};
    static Kind kindOf(uint8_t messageType) {
        switch (messageType) {
        case kRtmpAudio: return kAudio;
        case kRtmpVideo: return kVideo;
        case 23: return kType23;
        default: return kData;
        }
    }
    StreamOutputChannel* channelFor(uint8_t messageType) const { return channels[kindOf(messageType)]; }
    size_t unsent() const {
        size_t n = 0;
        for (StreamOutputChannel* c : channels)
            n += c ? c->queue.size() + (c->current ? 1 : 0) : 0;
        return n;
    }
};

class RtmpChunkWriter {
public:
    // timestampBase: the player clock at the connection's creation;
    // outgoing timestamps count from it.
    explicit RtmpChunkWriter(uint32_t timestampBase);
    uint32_t timestampBase() const { return timestampBase_; }

    StreamOutputChannel* addChannel(uint32_t weight);
    // A stream's channels: each kind's, with its weight and queue limit
    // (registerChannels), and their close (unregisterChannels).
    void registerChannels(RtmpStreamChannels& set);
    void unregisterChannels(RtmpStreamChannels& set);
    // The channel goes at the next scheduling round (an abort goes out for
    // a message it had begun).
    void closeChannel(StreamOutputChannel* channel);
    // Timestamps are the player clock's milliseconds.
    void enqueue(StreamOutputChannel* channel, std::unique_ptr<MediaMessage> message);
    void setConnectMessage(StreamOutputChannel* channel, std::unique_ptr<MediaMessage> message);
    void connectAnswered() { connectState_ = ConnectState::None; }

    // Appends one chunk (or the handshake's bytes) to out; the message
    // whose last chunk it wrote (control messages excepted) goes to done.
    // False when nothing could be written.
    bool writeChunk(std::vector<uint8_t>& out, std::unique_ptr<MediaMessage>* done, uint32_t nowMs);

    // ---- protocol control ----
    void queueControl(uint8_t type, const uint8_t* bytes, uint32_t count);
    void queueUserControl(const uint8_t* bytes, uint32_t count);
    // Events of the reader. serverVersion answers whether the connection
    // goes on (versions 3 and above).
    bool serverVersion(uint8_t version) const { return version > 2; }
    void serverBlock(const uint8_t* block, uint32_t elapsedMs);
    void acknowledgementDue(uint32_t count);
    void acknowledgementReceived(uint32_t count, uint32_t nowMs);
    void peerBandwidthReceived(uint32_t bandwidth, uint8_t limitType);

    bool handshakeDone() const { return handshake_ == Handshake::Chunking; }
    uint32_t chunkSize() const { return chunkSize_; }
    uint32_t peerBandwidth() const { return bandwidth_; }
    uint32_t bytesSent() const { return sent_; }
    bool mayWrite() const;

private:
    enum class Handshake : uint8_t { First, Echo, Chunking };
    enum class ConnectState : uint8_t { None, Waiting, Sent };

    StreamOutputChannel* schedule();
    void note(StreamOutputChannel* picked);
    void resetPicks();
    void removeClosed();
    std::unique_ptr<MediaMessage> takeNext(StreamOutputChannel* channel);
    void writeBasicHeader(std::vector<uint8_t>& out, uint8_t format, uint32_t id);
    void finished(StreamOutputChannel* channel, std::unique_ptr<MediaMessage>* done);
    void applyBandwidth(uint32_t bandwidth);

    std::list<StreamOutputChannel> channels_;  // sorted by id
    StreamOutputChannel* control_ = nullptr;
    std::deque<std::unique_ptr<MediaMessage>> protocolControl_, userControl_;
    // The chunk stream ids of the last 100 picks (0: none).
    uint32_t ring_[100];
    uint32_t ringIndex_ = 0;
    uint32_t totalWeight_ = 0;
    uint32_t chunkSize_ = RtmpLimits::kInitialChunkSize;
    // A larger chunk size asked for and not yet written (0: none).
    uint32_t requestedChunkSize_ = 0;
    uint32_t timestampBase_;
    Handshake handshake_ = Handshake::First;
    std::vector<uint8_t> echo_;
    ConnectState connectState_ = ConnectState::None;
    StreamOutputChannel* connectChannel_ = nullptr;
    std::unique_ptr<MediaMessage> connectMessage_;
    // Flow control (bytes; ms).
    uint32_t bandwidth_ = RtmpLimits::kInitialWindow;
    uint32_t lastAcknowledgementIn_ = 0;
    uint32_t sent_ = 0;
    bool acknowledgementPending_ = false;
    uint32_t sentAtAcknowledgement_ = 0;
    uint32_t sendBase_ = RtmpLimits::kInitialWindow;
    uint32_t previousAcknowledgementMs_ = 0;
    uint32_t limit_ = 0;
    bool limitHard_ = true;
};

}  // namespace tuvo
