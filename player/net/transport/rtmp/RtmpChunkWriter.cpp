/*
 * Turns queued messages into the bytes an RTMP client sends, one handshake step or one chunk per
 * call of writeChunk. Past the handshake, a call checks the byte allowance, lets schedule choose a
 * channel, writes a header relative to that channel's last one, and passes a completed message to
 * finished. Protocol replies take the same path through the control channel, so a new chunk size
 * applies once its announcement is written whole. Closing a channel only marks it; it leaves the
 * list at the start of a scheduling round, and its pointer holds until then.
 */
#include "player/net/transport/rtmp/RtmpChunkWriter.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

constexpr uint32_t kControlWeight = 1000;
// The largest chunk size the writer asks for to spare a message cuts.
constexpr uint32_t kWantedChunkSize = 1024;

void push24(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[3];
    writeBigEndian24(b, v);
    out.insert(out.end(), b, b + 3);
}

void push32(std::vector<uint8_t>& out, uint32_t v) {
    uint8_t b[4];
    writeBigEndian32(b, v);
    out.insert(out.end(), b, b + 4);
}

}  // namespace

// The control channel is in the list from the start and closeChannel refuses it, so control_ stays
// valid as long as the writer. std::list keeps an element's address while others come and go,
// which the pointers that addChannel returns depend on.
RtmpChunkWriter::RtmpChunkWriter(uint32_t timestampBase) : timestampBase_(timestampBase) {
    std::memset(ring_, 0, sizeof ring_);
    channels_.emplace_front();
    control_ = &channels_.front();
    control_->id = RtmpLimits::kControlChunkStream;
    control_->weight = kControlWeight;
    totalWeight_ = kControlWeight;
}

// A channel's picks equal the number of ring slots that hold its id, so both are cleared together.
// This is needed whenever the set of channels changes: the shares shift with the total weight, and
// an id left in the ring could later be counted against a new channel that took it over.
void RtmpChunkWriter::resetPicks() {
    for (StreamOutputChannel& c : channels_)
        c.picks = 0;
    std::memset(ring_, 0, sizeof ring_);
    ringIndex_ = 0;
}

// Walks the sorted list and raises the candidate id at each match, then inserts at the gap, which
// keeps the list sorted. With ids 2, 3, 4 and 6 in use, the candidate goes 3, 4, 5, the walk stops
// at 6, and the new channel gets 5.
StreamOutputChannel* RtmpChunkWriter::addChannel(uint32_t weight) {
    // The lowest id from 3 not in use: the list is sorted.
    uint32_t id = 3;
    auto at = channels_.begin();
    while (at != channels_.end() && at->id <= id) {
        if (at->id == id)
            ++id;
        ++at;
    }
    StreamOutputChannel& c = *channels_.emplace(at);
    c.id = id;
    c.weight = weight;
    totalWeight_ += weight;
    resetPicks();
    return &c;
}

void RtmpChunkWriter::registerChannels(RtmpStreamChannels& set) {
    for (int k = 0; k < RtmpStreamChannels::kKinds; ++k) {
        StreamOutputChannel* c = addChannel(RtmpStreamChannels::kWeights[k]);
        if (k == RtmpStreamChannels::kAudio) {
            c->queueLimit = RtmpStreamChannels::kAudioQueueLimit;
            c->dropOnLimit = RtmpStreamChannels::kAudioDropped;
        }
        set.channels[k] = c;
    }
}

void RtmpChunkWriter::unregisterChannels(RtmpStreamChannels& set) {
    // The pointers are cleared at once because the next scheduling round frees the channels behind
    // them.
    for (StreamOutputChannel*& c : set.channels) {
        closeChannel(c);
        c = nullptr;
    }
}

void RtmpChunkWriter::closeChannel(StreamOutputChannel* channel) {
    if (channel && channel != control_)
        channel->closed = true;
}

// Takes ownership in every case: a message that is refused is destroyed here, without a word to
// the caller.
void RtmpChunkWriter::enqueue(StreamOutputChannel* channel, std::unique_ptr<MediaMessage> message) {
    if (!channel || channel->closed || !message)
        return;
    // Sound and pictures belong to a stream: without one they go nowhere.
    if ((message->type() == kRtmpAudio || message->type() == kRtmpVideo) && message->streamId() == 0)
        return;
    // With a limit of 1000 and a drop of 500, the message that finds 1000 waiting leaves 501 in
    // the queue, itself included. The message being written is in current, not in the queue, so
    // the drop can't cut it short.
    if (channel->queueLimit != 0 && channel->queue.size() >= channel->queueLimit) {
        size_t drop = std::min(channel->dropOnLimit, channel->queue.size());
        channel->queue.erase(channel->queue.begin(), channel->queue.begin() + ptrdiff_t(drop));
    }
    channel->queue.push_back(std::move(message));
    channel->idle = false;
}

// A null message clears the pending state, so the other channels may send again.
void RtmpChunkWriter::setConnectMessage(StreamOutputChannel* channel, std::unique_ptr<MediaMessage> message) {
    connectChannel_ = channel;
    connectMessage_ = std::move(message);
    connectState_ = connectMessage_ ? ConnectState::Waiting : ConnectState::None;
}

void RtmpChunkWriter::queueControl(uint8_t type, const uint8_t* bytes, uint32_t count) {
    auto m = std::make_unique<MediaMessage>(type, count);
    m->append(bytes, count);
    protocolControl_.push_back(std::move(m));
}

void RtmpChunkWriter::queueUserControl(const uint8_t* bytes, uint32_t count) {
    auto m = std::make_unique<MediaMessage>(kRtmpUserControl, count);
    m->append(bytes, count);
    userControl_.push_back(std::move(m));
}

// The block must hold kHandshakeBlock bytes. Filling echo_ is what lets writeChunk leave the Echo
// state; until then it writes nothing more.
void RtmpChunkWriter::serverBlock(const uint8_t* block, uint32_t elapsedMs) {
    // C2 echoes S1 with the time its reading took in bytes 4 to 7.
    echo_.assign(block, block + RtmpLimits::kHandshakeBlock);
    writeBigEndian32(echo_.data() + 4, elapsedMs);
}

void RtmpChunkWriter::acknowledgementDue(uint32_t count) {
    uint8_t b[4];
    writeBigEndian32(b, count);
    queueControl(kRtmpAcknowledgement, b, 4);
    // Lets mayWrite pass even with the allowance used up. Otherwise two peers that have both run
    // out could wait for each other's acknowledgement. The flag falls in finished, once an
    // acknowledgement is written.
    acknowledgementPending_ = true;
}

void RtmpChunkWriter::acknowledgementReceived(uint32_t a, uint32_t nowMs) {
    uint32_t sentBefore = sent_;
    uint32_t previousSentAtAck = sentAtAcknowledgement_;
    sentAtAcknowledgement_ = sent_;
    // The peer's counter restarted.
    if (a < lastAcknowledgementIn_)
        sent_ -= lastAcknowledgementIn_;
    lastAcknowledgementIn_ = a;
    // The bandwidth is read as bytes per second here, and what was sent beyond it since the last
    // acknowledgement shortens the new allowance. At 1000 with 500 ms gone, 500 bytes were
    // allowed; 800 sent make an excess of 300, so dA is 700.
    int64_t allowed = int64_t(bandwidth_) * int64_t(uint32_t(nowMs - previousAcknowledgementMs_)) / 1000;
    int64_t excess = std::max<int64_t>(0, int64_t(uint32_t(sentBefore - previousSentAtAck)) - allowed);
    int64_t dA = int64_t(bandwidth_) - excess;
    // The second candidate starts from the bytes not yet acknowledged. At a bandwidth of 1000 with
    // 2000 sent and 1900 acknowledged, it is 900 - 500 + 1 = 401. The larger one counts, so a dA
    // of 700 puts the send base at 2700.
    int64_t dB = int64_t(uint32_t(bandwidth_ + a - sent_)) - int64_t(bandwidth_ / 2) + 1;
    sendBase_ = uint32_t(int64_t(sent_) + std::max(dA, dB));
    previousAcknowledgementMs_ = nowMs;
}

void RtmpChunkWriter::applyBandwidth(uint32_t v) {
    // An unchanged value neither moves the send base nor queues another window size message.
    if (v == bandwidth_)
        return;
    bandwidth_ = v;
    sendBase_ += v;
    uint8_t b[4];
    writeBigEndian32(b, v);
    queueControl(kRtmpWindowSize, b, 4);
}

// Type 0 applies the value as it is, type 1 only when it lowers the current one, and other types
// only while the last limit was a hard one, which is also the starting state. A value between 1
// and 999 is raised to 1000; 0 stays 0.
void RtmpChunkWriter::peerBandwidthReceived(uint32_t v, uint8_t limitType) {
    if (v > 0)
        v = std::max<uint32_t>(v, 1000);
    if (limitType == 0) {
        limit_ = v;
        limitHard_ = true;
        applyBandwidth(v);
    } else if (limitType == 1) {
        limit_ = v;
        limitHard_ = false;
        if (v < bandwidth_)
            applyBandwidth(v);
    } else if (limitHard_ && v != bandwidth_) {
        applyBandwidth(v);
    }
}

bool RtmpChunkWriter::mayWrite() const {
    // The sum is made in 64 bits, since ten bandwidths can exceed 32. With a base and a bandwidth
    // of 1000, writing goes on up to 11000 bytes sent. The test comes before the chunk, so the
    // last chunk may pass that mark.
    return acknowledgementPending_ || uint64_t(sent_) <= uint64_t(sendBase_) + 10ull * bandwidth_;
}

void RtmpChunkWriter::removeClosed() {
    bool removed = false;
    for (auto it = channels_.begin(); it != channels_.end();) {
        if (!it->closed) {
            ++it;
            continue;
        }
        // A current message has had at least its first chunk written, so the peer holds a part of
        // it and is told to discard that.
        if (it->current) {
            uint8_t b[4];
            writeBigEndian32(b, it->id);
            queueControl(kRtmpAbort, b, 4);
        }
        // With no channel named, takeNext gives a waiting connect message to the first channel
        // other than control that asks.
        if (connectChannel_ == &*it)
            connectChannel_ = nullptr;
        totalWeight_ -= it->weight;
        it = channels_.erase(it);
        removed = true;
    }
    if (removed)
        resetPicks();
}

// Returns null when the channel has nothing it may send now. Control is served before the connect
// state is looked at, so protocol and user control messages still go out while the connect command
// waits for its answer.
std::unique_ptr<MediaMessage> RtmpChunkWriter::takeNext(StreamOutputChannel* c) {
    if (c == control_) {
        auto& q = !protocolControl_.empty() ? protocolControl_ : userControl_;
        if (q.empty())
            return nullptr;
        std::unique_ptr<MediaMessage> m = std::move(q.front());
        q.pop_front();
        return m;
    }
    // The connect command goes before anything else, and nothing follows
    // it until the server answered.
    if (connectState_ == ConnectState::Waiting) {
        if (c != connectChannel_ && connectChannel_)
            return nullptr;
        connectState_ = ConnectState::Sent;
        return std::move(connectMessage_);
    }
    if (connectState_ == ConnectState::Sent)
        return nullptr;
    if (c->queue.empty()) {
        // Sound and pictures belong to a stream (as enqueue keeps them).
        std::unique_ptr<MediaMessage> m = c->source ? c->source->takeOutput() : nullptr;
        // A source's message without a stream id has already been taken from the source and is
        // dropped here.
        return m && m->streamId() != 0 ? std::move(m) : nullptr;
    }
    std::unique_ptr<MediaMessage> m = std::move(c->queue.front());
    c->queue.pop_front();
    return m;
}

StreamOutputChannel* RtmpChunkWriter::schedule() {
    removeClosed();
    for (StreamOutputChannel& c : channels_)
        c.skip = false;
    for (;;) {
        StreamOutputChannel* best = nullptr;
        float bestScore = 0;
        // The lowest picks / share wins, and on a tie the lower id. With a total weight of 1121,
        // 50 picks at weight 100 score about 560 and one pick at weight 1 scores 1121, so the
        // heavier channel goes on until it has passed 100 picks.
        for (StreamOutputChannel& c : channels_) {
            if (c.skip)
                continue;
            float share = float(c.weight) / float(std::max<uint32_t>(totalWeight_, 1));
            float score = share > 0 ? float(c.picks) / share : 1e30f;
            if (!best || score < bestScore) {
                best = &c;
                bestScore = score;
            }
        }
        if (!best)
            return nullptr;
        // A message already begun is continued before another is taken, as one chunk stream can
        // carry only one message at a time. Chunks of different channels may alternate.
        if (!best->current) {
            std::unique_ptr<MediaMessage> m = takeNext(best);
            if (!m) {
                best->idle = true;
                // Takes the channel out of this round only, so the loop ends at the latest when
                // all have been skipped.
                best->skip = true;
                continue;
            }
            if (best != control_)
                m->setTimestamp(m->timestamp() - timestampBase_);
            best->current = std::move(m);
            best->transferred = 0;
            best->firstChunk = true;
        }
        note(best);
        return best;
    }
}

void RtmpChunkWriter::note(StreamOutputChannel* picked) {
    ++picked->picks;
    // The slot's old pick leaves the window of the last 100.
    if (uint32_t old = ring_[ringIndex_])
        for (StreamOutputChannel& c : channels_)
            if (c.id == old && c.picks > 0) {
                --c.picks;
                break;
            }
    ring_[ringIndex_] = picked->id;
    ringIndex_ = (ringIndex_ + 1) % 100;
}

// Ids up to 63 fit in the first byte: format 1 with id 5 gives 0x45. Id 70 gives a zero id field
// and then 6. Id 400 gives a field of 1, then 336 with its low byte first: 0x50, 0x01.
void RtmpChunkWriter::writeBasicHeader(std::vector<uint8_t>& out, uint8_t format, uint32_t id) {
    if (id <= 63) {
        out.push_back(uint8_t(format << 6 | id));
    } else if (id <= 319) {
        out.push_back(uint8_t(format << 6));
        out.push_back(uint8_t(id - 64));
    } else {
        out.push_back(uint8_t(format << 6 | 1));
        out.push_back(uint8_t((id - 64) & 0xff));
        out.push_back(uint8_t((id - 64) >> 8));
    }
}

bool RtmpChunkWriter::writeChunk(std::vector<uint8_t>& out, std::unique_ptr<MediaMessage>* done, uint32_t nowMs) {
    size_t start = out.size();
    if (handshake_ == Handshake::First) {
        // C0, then C1: the clock, four zero bytes, and a filler of
        // x = 117x + 1 (mod 256) from the clock's low byte at the even
        // offsets.
        out.push_back(RtmpLimits::kVersion);
        size_t c1 = out.size();
        out.resize(c1 + RtmpLimits::kHandshakeBlock, 0);
        writeBigEndian32(out.data() + c1, nowMs);
        uint8_t x = uint8_t(nowMs);
        for (uint32_t i = 8; i < RtmpLimits::kHandshakeBlock; i += 2) {
            x = uint8_t(117 * x + 1);
            out[c1 + i] = x;
        }
        handshake_ = Handshake::Echo;
        sent_ += uint32_t(out.size() - start);
        return true;
    }
    if (handshake_ == Handshake::Echo) {
        if (echo_.empty())
            return false;
        out.insert(out.end(), echo_.begin(), echo_.end());
        echo_.clear();
        handshake_ = Handshake::Chunking;
        sent_ += RtmpLimits::kHandshakeBlock;
        return true;
    }
    if (!mayWrite())
        return false;
    StreamOutputChannel* c = schedule();
    if (!c)
        return false;
    MediaMessage& m = *c->current;
    uint32_t timestamp = m.timestamp();
    if (c->firstChunk) {
        c->firstChunk = false;
        int64_t delta = int64_t(timestamp) - int64_t(c->previousTimestamp);
        // The value the last header really carried, whether it stood in the three-byte field or in
        // the extended one.
        uint32_t currentField = c->timestampField == RtmpLimits::kTimestampEscape ? c->extended : c->timestampField;
        uint8_t format;
        if (!c->hasHeader || m.streamId() != c->streamId || c->previousTimestamp == 0 || delta < 0)
            format = 0;
        else if (m.length() != c->length || m.type() != c->type)
            format = 1;
        else if (c->fieldIsDelta && uint32_t(delta) == currentField)
            // Peers differ on the delta of a type 3 header that follows a
            // type 0 one (its absolute time, or 0): only a delta that a type
            // 1 or 2 header sent is repeated so.
            format = 3;
        else
            format = 2;
        uint32_t value = format == 0 ? timestamp : uint32_t(delta);
        // Format 3 sends no fields, so the stored ones stay and go on describing the header in
        // force. After a message at 1000, one at 1020 sends format 2 with delta 20; one at 1040
        // with the same length and type can then use format 3.
        if (format != 3) {
            // 0xffffff is the escape mark itself, so a value equal to it also has to go in the
            // extended field.
            c->timestampField = value > 0xfffffe ? RtmpLimits::kTimestampEscape : value;
            c->extended = value;
            c->fieldIsDelta = format != 0;
        }
        c->length = m.length();
        c->type = m.type();
        c->streamId = m.streamId();
        c->hasHeader = true;
        writeBasicHeader(out, format, c->id);
        if (format <= 2)
            push24(out, c->timestampField);
        if (format <= 1) {
            push24(out, m.length());
            out.push_back(m.type());
        }
        if (format == 0) {
            // The stream id goes low byte first, unlike the other header numbers: id 1 is written
            // 01 00 00 00.
            uint32_t id = m.streamId();
            out.push_back(uint8_t(id));
            out.push_back(uint8_t(id >> 8));
            out.push_back(uint8_t(id >> 16));
            out.push_back(0);
        }
    } else {
        writeBasicHeader(out, 3, c->id);
    }
    if (c->timestampField == RtmpLimits::kTimestampEscape)
        push32(out, c->extended);
    // With a chunk size of 128, a 300-byte message goes out as 128, 128 and 44 bytes. An empty
    // message is complete with its header alone.
    uint32_t take = std::min(chunkSize_, m.length() - c->transferred);
    out.insert(out.end(), m.payload() + c->transferred, m.payload() + c->transferred + take);
    c->transferred += take;
    sent_ += uint32_t(out.size() - start);
    // After finished, m may no longer exist, so it is read only in the branch where the message
    // goes on.
    if (c->transferred == m.length()) {
        finished(c, done);
    } else if (m.type() == kRtmpAudio && std::min(m.length(), kWantedChunkSize) > std::max(chunkSize_, requestedChunkSize_)) {
        // A sound message cut in pieces: ask for chunks that hold it whole
        // (they apply once the request is written).
        requestedChunkSize_ = std::min(m.length(), kWantedChunkSize);
        uint8_t b[4];
        writeBigEndian32(b, requestedChunkSize_);
        queueControl(kRtmpSetChunkSize, b, 4);
    }
    return true;
}

void RtmpChunkWriter::finished(StreamOutputChannel* c, std::unique_ptr<MediaMessage>* done) {
    std::unique_ptr<MediaMessage> m = std::move(c->current);
    // The next message's delta is counted from here, so it is set for control messages too.
    c->previousTimestamp = m->timestamp();
    if (c == control_) {
        if (m->type() == kRtmpAcknowledgement)
            acknowledgementPending_ = false;
        else if (m->type() == kRtmpSetChunkSize && m->length() >= 4)
            chunkSize_ = std::max<uint32_t>(1, readBigEndian32(m->payload()));
        return;
    }
    if (done)
        *done = std::move(m);
}

}  // namespace tuvo
