// The chunk stream of RTMP, byte for byte: the client's handshake blocks,
// the header format the writer picks for a message (0, 1, 2 or 3), the
// extended timestamp, the chunk size a cut sound message asks for, the
// channel ids; the reader on the same bytes cut anywhere, its limits
// against a hostile peer, its acknowledgements, and the peer bandwidth
// rules of the writer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/net/transport/rtmp/RtmpChunkReader.h"
#include "player/net/transport/rtmp/RtmpChunkWriter.h"

namespace tuvo {
namespace {

using Bytes = std::vector<uint8_t>;
using Messages = std::vector<std::unique_ptr<MediaMessage>>;

std::unique_ptr<MediaMessage> rtmpMessage(uint8_t type, uint32_t length, uint32_t timestamp, uint32_t stream = 1) {
    auto m = std::make_unique<MediaMessage>(type, length);
    Bytes payload(length);
    for (uint32_t i = 0; i < length; ++i)
        payload[i] = uint8_t(i * 7 + type);
    m->append(payload.data(), length);
    m->setTimestamp(timestamp);
    m->setStreamId(stream);
    return m;
}

// A writer past its handshake (C0, C1 and C2 taken out).
struct ReadyWriter {
    RtmpChunkWriter writer{0};
    ReadyWriter() {
        Bytes out;
        writer.writeChunk(out, nullptr, 1000);
        Bytes s1(RtmpLimits::kHandshakeBlock, 0x5a);
        writer.serverBlock(s1.data(), 3);
        out.clear();
        writer.writeChunk(out, nullptr, 1000);
        EXPECT_TRUE(writer.handshakeDone());
    }
    // Every chunk the writer has now, each as its own byte string.
    std::vector<Bytes> chunks(uint32_t nowMs = 2000) {
        std::vector<Bytes> all;
        for (int i = 0; i < 1000; ++i) {
            Bytes out;
            std::unique_ptr<MediaMessage> done;
            if (!writer.writeChunk(out, &done, nowMs))
                break;
            all.push_back(out);
        }
        return all;
    }
};

// The bytes of a server's handshake (S0, S1, S2), then what follows.
Bytes serverHandshake(uint8_t version = 3) {
    Bytes b(1 + 2 * RtmpLimits::kHandshakeBlock, 0x11);
    b[0] = version;
    return b;
}

class RecordingEvents : public RtmpReaderEvents {
public:
    void serverVersion(uint8_t v) override { log.push_back("version " + std::to_string(v)); }
    void serverBlock(const uint8_t*, uint32_t) override { log.push_back("s1"); }
    void acknowledgementDue(uint32_t count) override { log.push_back("ack due " + std::to_string(count)); }
    void acknowledgementReceived(uint32_t count) override { log.push_back("ack " + std::to_string(count)); }
    void windowSizeReceived(uint32_t size) override { log.push_back("window " + std::to_string(size)); }
    void peerBandwidthReceived(uint32_t b, uint8_t t) override {
        log.push_back("bandwidth " + std::to_string(b) + " " + std::to_string(t));
    }
    void userControlReceived(const MediaMessage& m) override { log.push_back("user " + std::to_string(m.length())); }
    std::vector<std::string> log;
};

TEST(RtmpHandshake, C0AndC1ThenC2EchoesS1WithTheTimeItsReadingTook) {
    RtmpChunkWriter writer(0);
    Bytes out;
    ASSERT_TRUE(writer.writeChunk(out, nullptr, 0x01020304));
    ASSERT_EQ(out.size(), 1u + 1536u);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(Bytes(out.begin() + 1, out.begin() + 9), (Bytes{1, 2, 3, 4, 0, 0, 0, 0}));
    // The filler: x = 117x + 1 (mod 256) from the clock's low byte at the
    // even offsets, zero at the odd ones.
    uint8_t x = 4;
    for (uint32_t i = 8; i < 1536; ++i) {
        if (i % 2 == 0)
            x = uint8_t(117 * x + 1);
        ASSERT_EQ(out[1 + i], i % 2 == 0 ? x : 0) << i;
    }
    // Nothing more until S1 is in; then C2, and only then chunks.
    out.clear();
    EXPECT_FALSE(writer.writeChunk(out, nullptr, 0));
    Bytes s1(1536);
    for (uint32_t i = 0; i < 1536; ++i)
        s1[i] = uint8_t(i);
    writer.serverBlock(s1.data(), 0x0a0b0c0d);
    ASSERT_TRUE(writer.writeChunk(out, nullptr, 0));
    Bytes c2 = s1;
    c2[4] = 0x0a, c2[5] = 0x0b, c2[6] = 0x0c, c2[7] = 0x0d;
    EXPECT_EQ(out, c2);
    EXPECT_TRUE(writer.handshakeDone());
    EXPECT_EQ(writer.bytesSent(), 1537u + 1536u);
}

TEST(RtmpHandshake, TheReaderTakesS0S1S2CutAnywhereAndRefusesVersionsAbove3) {
    Bytes bytes = serverHandshake();
    RecordingEvents events;
    RtmpChunkReader reader(&events);
    Messages out;
    for (uint8_t b : bytes)
        ASSERT_TRUE(reader.feed(&b, 1, 0, out));
    EXPECT_TRUE(reader.handshakeDone());
    EXPECT_EQ(events.log, (std::vector<std::string>{"version 3", "s1"}));

    RecordingEvents four;
    RtmpChunkReader refused(&four);
    Bytes v4 = serverHandshake(4);
    EXPECT_FALSE(refused.feed(v4.data(), v4.size(), 0, out));
    EXPECT_TRUE(four.log.empty());
    // A version below 3 is reported (the writer refuses it) and
    // acknowledgements stay off.
    RecordingEvents two;
    RtmpChunkReader old(&two);
    Bytes v2 = serverHandshake(2);
    v2.resize(v2.size() + 200000, 0x03);
    old.feed(v2.data(), v2.size(), 0, out);
    old.acknowledgeIfDue(1);
    EXPECT_EQ(two.log.front(), "version 2");
    EXPECT_EQ(std::count(two.log.begin(), two.log.end(), std::string("ack due 203073")), 0);
    RtmpChunkWriter writer(0);
    EXPECT_FALSE(writer.serverVersion(2));
    EXPECT_TRUE(writer.serverVersion(3));
}

TEST(RtmpChunkWriter, EachFirstChunkTakesTheSmallestHeaderThatDescribesItsMessage) {
    ReadyWriter w;
    StreamOutputChannel* c = w.writer.addChannel(10);
    ASSERT_EQ(c->id, 3u);
    w.writer.enqueue(c, rtmpMessage(kRtmpDataAmf0, 20, 100));
    w.writer.enqueue(c, rtmpMessage(kRtmpDataAmf0, 20, 140));
    w.writer.enqueue(c, rtmpMessage(kRtmpDataAmf0, 20, 180));
    w.writer.enqueue(c, rtmpMessage(kRtmpDataAmf0, 24, 220));
    w.writer.enqueue(c, rtmpMessage(kRtmpDataAmf0, 24, 200));
    std::vector<Bytes> chunks = w.chunks();
    ASSERT_EQ(chunks.size(), 5u);
    // fmt 0: absolute 100, length 20, type 18, stream 1 (little-endian).
    EXPECT_EQ(Bytes(chunks[0].begin(), chunks[0].begin() + 12),
              (Bytes{0x03, 0, 0, 100, 0, 0, 20, 18, 1, 0, 0, 0}));
    // fmt 2: the delta 40.
    EXPECT_EQ(Bytes(chunks[1].begin(), chunks[1].begin() + 4), (Bytes{0x83, 0, 0, 40}));
    // fmt 3: the same delta again.
    EXPECT_EQ(chunks[2][0], 0xc3);
    EXPECT_EQ(chunks[2].size(), 1u + 20u);
    // fmt 1: another length.
    EXPECT_EQ(Bytes(chunks[3].begin(), chunks[3].begin() + 8), (Bytes{0x43, 0, 0, 40, 0, 0, 24, 18}));
    // A timestamp that went back: fmt 0 again.
    EXPECT_EQ(chunks[4][0], 0x03);
    EXPECT_EQ(chunks[4][3], 200);
}

TEST(RtmpChunkWriter, AFirstMessageAtZeroAndTheNextBothTakeFormat0) {
    ReadyWriter w;
    StreamOutputChannel* c = w.writer.addChannel(10);
    w.writer.enqueue(c, rtmpMessage(kRtmpDataAmf0, 10, 0));
    w.writer.enqueue(c, rtmpMessage(kRtmpDataAmf0, 10, 40));
    std::vector<Bytes> chunks = w.chunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0][0], 0x03);
    EXPECT_EQ(chunks[1][0], 0x03);
    EXPECT_EQ(chunks[1][3], 40);
}

TEST(RtmpChunkWriter, ALargeTimestampGoesInTheExtendedFieldOfEveryChunk) {
    ReadyWriter w;
    StreamOutputChannel* c = w.writer.addChannel(10);
    w.writer.enqueue(c, rtmpMessage(kRtmpVideo, 300, 0x01000000));
    std::vector<Bytes> chunks = w.chunks();
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(Bytes(chunks[0].begin(), chunks[0].begin() + 16),
              (Bytes{0x03, 0xff, 0xff, 0xff, 0, 1, 0x2c, 9, 1, 0, 0, 0, 0x01, 0, 0, 0}));
    EXPECT_EQ(chunks[0].size(), 16u + 128u);
    for (int i : {1, 2}) {
        EXPECT_EQ(Bytes(chunks[i].begin(), chunks[i].begin() + 5), (Bytes{0xc3, 0x01, 0, 0, 0})) << i;
    }
    EXPECT_EQ(chunks[2].size(), 5u + 300u - 256u);
}

TEST(RtmpChunkWriter, ACutSoundMessageAsksForAChunkSizeThatHoldsIt) {
    ReadyWriter w;
    StreamOutputChannel* c = w.writer.addChannel(10);
    w.writer.enqueue(c, rtmpMessage(kRtmpAudio, 300, 500));
    w.writer.enqueue(c, rtmpMessage(kRtmpAudio, 100, 520));
    std::vector<Bytes> chunks = w.chunks();
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].size(), 12u + 128u);
    // Set chunk size 300 on the control channel, then the rest at once.
    EXPECT_EQ(chunks[1], (Bytes{0x02, 0, 0, 0, 0, 0, 4, 1, 0, 0, 0, 0, 0, 0, 0x01, 0x2c}));
    EXPECT_EQ(chunks[2].size(), 1u + 172u);
    EXPECT_EQ(chunks[2][0], 0xc3);
    EXPECT_EQ(w.writer.chunkSize(), 300u);
    // A message that fits is never cut and asks for nothing.
    EXPECT_EQ(chunks[3].size(), 8u + 100u);
}

TEST(RtmpChunkWriter, ChannelsTakeTheLowestFreeIdFrom3AndLongIdsTakeLongBasicHeaders) {
    RtmpChunkWriter writer(0);
    StreamOutputChannel* a = writer.addChannel(10);
    StreamOutputChannel* b = writer.addChannel(10);
    StreamOutputChannel* c = writer.addChannel(10);
    EXPECT_EQ(a->id, 3u);
    EXPECT_EQ(b->id, 4u);
    EXPECT_EQ(c->id, 5u);
    writer.closeChannel(b);
    // The closed channel leaves at the next round.
    Bytes out;
    writer.writeChunk(out, nullptr, 0);
    Bytes s1(1536);
    writer.serverBlock(s1.data(), 0);
    writer.writeChunk(out, nullptr, 0);
    writer.writeChunk(out, nullptr, 0);
    EXPECT_EQ(writer.addChannel(10)->id, 4u);

    ReadyWriter w;
    StreamOutputChannel* last = nullptr;
    for (int i = 0; i < 320; ++i)
        last = w.writer.addChannel(1);
    ASSERT_EQ(last->id, 322u);
    w.writer.enqueue(last, rtmpMessage(kRtmpDataAmf0, 1, 10));
    std::vector<Bytes> chunks = w.chunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(Bytes(chunks[0].begin(), chunks[0].begin() + 3), (Bytes{0x01, (322 - 64) & 0xff, (322 - 64) >> 8}));
}

TEST(RtmpChunkWriter, ChannelsWithMessagesShareTheChunksByWeight) {
    ReadyWriter w;
    StreamOutputChannel* light = w.writer.addChannel(10);
    StreamOutputChannel* heavy = w.writer.addChannel(30);
    // Many-chunk messages on both: each chunk is a pick.
    for (int i = 0; i < 4; ++i) {
        w.writer.enqueue(light, rtmpMessage(kRtmpVideo, 128 * 50, 10 + i));
        w.writer.enqueue(heavy, rtmpMessage(kRtmpVideo, 128 * 50, 10 + i));
    }
    std::vector<Bytes> chunks = w.chunks();
    int lightChunks = 0, heavyChunks = 0;
    for (size_t i = 0; i < 100 && i < chunks.size(); ++i) {
        uint8_t id = chunks[i][0] & 0x3f;
        lightChunks += id == light->id;
        heavyChunks += id == heavy->id;
    }
    EXPECT_EQ(lightChunks + heavyChunks, 100);
    EXPECT_NEAR(heavyChunks, 75, 2);
}

// The writer's chunks as the reader sees them: the same messages, however
// the bytes are cut.
TEST(RtmpChunkReader, ReadsWhatTheWriterWritesInBatchesOfAnySize) {
    ReadyWriter w;
    StreamOutputChannel* c = w.writer.addChannel(10);
    StreamOutputChannel* d = w.writer.addChannel(10);
    std::vector<std::unique_ptr<MediaMessage>> sent;
    uint32_t lengths[] = {0, 1, 127, 128, 129, 300, 1000, 5000};
    uint32_t t = 10;
    for (uint32_t n : lengths) {
        sent.push_back(rtmpMessage(kRtmpVideo, n, t += 33, 1));
        w.writer.enqueue(c, sent.back()->clone());
        sent.push_back(rtmpMessage(kRtmpAudio, n + 3, t + 1, 1));
        w.writer.enqueue(d, sent.back()->clone());
    }
    sent.push_back(rtmpMessage(kRtmpDataAmf0, 10, 0x02000000, 1));
    w.writer.enqueue(c, sent.back()->clone());
    Bytes stream = serverHandshake();
    for (const Bytes& chunk : w.chunks())
        stream.insert(stream.end(), chunk.begin(), chunk.end());
    for (size_t batch : {size_t(1), size_t(7), size_t(128), stream.size()}) {
        RecordingEvents events;
        RtmpChunkReader reader(&events);
        Messages got;
        for (size_t at = 0; at < stream.size(); at += batch)
            ASSERT_TRUE(reader.feed(stream.data() + at, std::min(batch, stream.size() - at), 0, got)) << reader.failure();
        ASSERT_EQ(got.size(), sent.size()) << batch;
        // The channels interleave: compare per type, in order.
        for (uint8_t type : {uint8_t(kRtmpVideo), uint8_t(kRtmpAudio), uint8_t(kRtmpDataAmf0)}) {
            std::vector<const MediaMessage*> a, b;
            for (auto& m : sent)
                if (m->type() == type)
                    a.push_back(m.get());
            for (auto& m : got)
                if (m->type() == type)
                    b.push_back(m.get());
            ASSERT_EQ(a.size(), b.size());
            for (size_t i = 0; i < a.size(); ++i) {
                EXPECT_EQ(b[i]->timestamp(), a[i]->timestamp()) << int(type) << " " << i;
                EXPECT_EQ(b[i]->streamId(), a[i]->streamId());
                ASSERT_EQ(b[i]->length(), a[i]->length());
                EXPECT_TRUE(std::equal(a[i]->payload(), a[i]->payload() + a[i]->length(), b[i]->payload()));
            }
        }
        EXPECT_EQ(reader.chunkSize(), 1024u);
    }
}

// A control message on chunk stream 2 (fmt 0, timestamp 0, stream 0).
Bytes control(uint8_t type, const Bytes& payload) {
    Bytes b = {0x02, 0, 0, 0, 0, 0, uint8_t(payload.size()), type, 0, 0, 0, 0};
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

TEST(RtmpChunkReader, ControlMessagesAndTheLimitsOfAHostilePeer) {
    struct Case {
        const char* name;
        Bytes bytes;
        bool fails;
        std::vector<std::string> log;
    };
    Case cases[] = {
        {"acknowledgement", control(3, {0, 0, 1, 0}), false, {"ack 256"}},
        {"window", control(5, {0, 1, 0, 0}), false, {"window 65536"}},
        {"bandwidth", control(6, {0, 0, 0x10, 0, 2}), false, {"bandwidth 4096 2"}},
        {"user control", control(4, {0, 6, 0, 0, 0, 9}), false, {"user 6"}},
        {"abort of nothing", control(2, {0, 0, 0, 9}), false, {}},
        {"chunk size 0", control(1, {0, 0, 0, 0}), true, {}},
        {"truncated chunk size", control(1, {0, 1}), true, {}},
        {"truncated bandwidth", control(6, {0, 0, 0x10, 0}), true, {}},
        {"unknown control type", control(7, {0}), true, {}},
        {"message over 10 MiB", Bytes{0x03, 0, 0, 0, 0xa0, 0, 1, 9, 1, 0, 0, 0}, true, {}},
    };
    for (const Case& c : cases) {
        RecordingEvents events;
        RtmpChunkReader reader(&events);
        Messages out;
        Bytes bytes = serverHandshake();
        bytes.insert(bytes.end(), c.bytes.begin(), c.bytes.end());
        EXPECT_EQ(reader.feed(bytes.data(), bytes.size(), 0, out), !c.fails) << c.name;
        EXPECT_EQ(reader.failed(), c.fails) << c.name;
        events.log.erase(events.log.begin(), events.log.begin() + 2);
        EXPECT_EQ(events.log, c.log) << c.name;
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

TEST(RtmpChunkReader, AnAbortDropsThePartOfAMessageAndTheNextStartsClean) {
    RecordingEvents events;
    RtmpChunkReader reader(&events);
    Bytes bytes = serverHandshake();
    // 200 bytes announced on chunk stream 5, 128 sent, then an abort.
    Bytes head = {0x05, 0, 0, 10, 0, 0, 200, 9, 1, 0, 0, 0};
    bytes.insert(bytes.end(), head.begin(), head.end());
    bytes.insert(bytes.end(), 128, 0xee);
    Bytes abort = control(2, {0, 0, 0, 5});
    bytes.insert(bytes.end(), abort.begin(), abort.end());
    Bytes next = {0x05, 0, 0, 20, 0, 0, 3, 9, 1, 0, 0, 0, 7, 8, 9};
    bytes.insert(bytes.end(), next.begin(), next.end());
    Messages out;
    ASSERT_TRUE(reader.feed(bytes.data(), bytes.size(), 0, out));
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0]->length(), 3u);
    EXPECT_EQ(out[0]->timestamp(), 20u);
    EXPECT_EQ(out[0]->payload()[0], 7);
}

TEST(RtmpChunkReader, AcknowledgesWhenHalfTheWindowCame) {
    RecordingEvents events;
    RtmpChunkReader reader(&events);
    Messages out;
    Bytes bytes = serverHandshake();
    bytes.resize(125000, 0);
    // Within the handshake and a message's payload: 125,000 bytes are not
    // yet over half the window, 125,001 are.
    Bytes head = {0x04, 0, 0, 0, 0x01, 0xf0, 0, 9, 1, 0, 0, 0};
    std::copy(head.begin(), head.end(), bytes.begin() + 3073);
    reader.feed(bytes.data(), bytes.size(), 0, out);
    reader.acknowledgeIfDue(1);
    EXPECT_EQ(std::count(events.log.begin(), events.log.end(), std::string("ack due 125000")), 0);
    uint8_t one = 0;
    reader.feed(&one, 1, 0, out);
    reader.acknowledgeIfDue(1);
    EXPECT_EQ(events.log.back(), "ack due 125001");
    ASSERT_FALSE(reader.failed()) << reader.failure();
}

TEST(RtmpChunkWriter, PeerBandwidthByLimitType) {
    struct Step {
        uint32_t value;
        uint8_t type;
        uint32_t bandwidth;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    Case cases[] = {
        {"hard applies", {{5000000, 0, 5000000}}},
        {"small values rise to 1000", {{10, 0, 1000}}},
        {"soft only lowers", {{5000000, 1, 250000}, {100000, 1, 100000}}},
        {"dynamic after hard", {{400000, 0, 400000}, {300000, 2, 300000}}},
        {"dynamic after soft is ignored", {{100000, 1, 100000}, {300000, 2, 100000}}},
    };
    for (const Case& c : cases) {
        ReadyWriter w;
        for (const Step& s : c.steps) {
            w.writer.peerBandwidthReceived(s.value, s.type);
            EXPECT_EQ(w.writer.peerBandwidth(), s.bandwidth) << c.name;
        }
    }
    // An applied change answers with a window acknowledgement size.
    ReadyWriter w;
    w.writer.peerBandwidthReceived(5000000, 0);
    std::vector<Bytes> chunks = w.chunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0], (Bytes{0x02, 0, 0, 0, 0, 0, 4, 5, 0, 0, 0, 0, 0x00, 0x4c, 0x4b, 0x40}));
}

TEST(RtmpChunkWriter, NothingButControlFollowsTheConnectCommandUntilItIsAnswered) {
    ReadyWriter w;
    StreamOutputChannel* c = w.writer.addChannel(10);
    w.writer.enqueue(c, rtmpMessage(kRtmpCommandAmf0, 5, 10, 0));
    w.writer.setConnectMessage(c, rtmpMessage(kRtmpCommandAmf0, 7, 5, 0));
    w.writer.acknowledgementDue(77);
    std::vector<Bytes> chunks = w.chunks();
    ASSERT_EQ(chunks.size(), 2u);
    EXPECT_EQ(chunks[0][7], kRtmpAcknowledgement);
    EXPECT_EQ(chunks[1][6], 7);
    w.writer.connectAnswered();
    chunks = w.chunks();
    ASSERT_EQ(chunks.size(), 1u);
    EXPECT_EQ(chunks[0].size(), 1u + 7u + 5u);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A stream's channels: one chunk stream per kind of message, weighted so
// that sound goes first; the sound's queue keeps the newest when a stalled
// connection lets it grow, the pictures' never drops one.
TEST(RtmpChunkWriter, AStreamsChannelsAreOnePerKindAndOnlyTheSoundsDropsItsOldest) {
    ReadyWriter w;
    RtmpStreamChannels set;
    w.writer.registerChannels(set);
    uint32_t weights[RtmpStreamChannels::kKinds];
    for (int k = 0; k < RtmpStreamChannels::kKinds; ++k) {
        ASSERT_NE(set.channels[k], nullptr);
        weights[k] = set.channels[k]->weight;
    }
    EXPECT_EQ(std::vector<uint32_t>(weights, weights + 4), (std::vector<uint32_t>{100, 1, 10, 10}));
    EXPECT_EQ(set.channelFor(kRtmpAudio), set.channels[RtmpStreamChannels::kAudio]);
    EXPECT_EQ(set.channelFor(kRtmpVideo), set.channels[RtmpStreamChannels::kVideo]);
    EXPECT_EQ(set.channelFor(kRtmpCommandAmf0), set.channels[RtmpStreamChannels::kData]);
    EXPECT_EQ(set.channelFor(kRtmpDataAmf3), set.channels[RtmpStreamChannels::kData]);
    EXPECT_EQ(set.channelFor(23), set.channels[RtmpStreamChannels::kType23]);

    StreamOutputChannel* audio = set.channelFor(kRtmpAudio);
    StreamOutputChannel* video = set.channelFor(kRtmpVideo);
    for (uint32_t i = 0; i < 1000; ++i)
        w.writer.enqueue(audio, rtmpMessage(kRtmpAudio, 4, i));
    ASSERT_EQ(audio->queue.size(), 1000u);
    EXPECT_EQ(audio->queue.front()->timestamp(), 0u);
    // The 1001st: the 500 oldest go, the newest stays last.
    w.writer.enqueue(audio, rtmpMessage(kRtmpAudio, 4, 1000));
    ASSERT_EQ(audio->queue.size(), 501u);
    EXPECT_EQ(audio->queue.front()->timestamp(), 500u);
    EXPECT_EQ(audio->queue.back()->timestamp(), 1000u);
    for (uint32_t i = 0; i < 3000; ++i)
        w.writer.enqueue(video, rtmpMessage(kRtmpVideo, 4, i));
    ASSERT_EQ(video->queue.size(), 3000u);
    EXPECT_EQ(video->queue.front()->timestamp(), 0u);
    EXPECT_EQ(set.unsent(), 3501u);

    // Sent on the wire, each kind on its own chunk stream; the sound goes
    // ahead of the pictures that wait.
    std::vector<Bytes> chunks = w.chunks();
    ASSERT_FALSE(chunks.empty());
    int audioFirst = 0;
    for (size_t i = 0; i < 50 && i < chunks.size(); ++i)
        audioFirst += (chunks[i][0] & 0x3f) == audio->id;
    EXPECT_GE(audioFirst, 45);

    w.writer.unregisterChannels(set);
    for (StreamOutputChannel* c : set.channels)
        EXPECT_EQ(c, nullptr);
}

// A publishing stream's buffer as the source of its sound and pictures
// channels: the writer takes a message from it only when that channel's
// turn comes and its own queue is empty, the sound's turns coming a
// hundred times as often as the pictures'; a message of no stream is
// dropped, as enqueue drops it.
TEST(RtmpChunkWriter, AChannelTakesFromItsSourceOnlyWhenItsTurnComes) {
    struct Source final : NetOutputSource {
        uint8_t type;
        uint32_t left;
        uint32_t taken = 0;
        Source(uint8_t t, uint32_t n) : type(t), left(n) {}
        std::unique_ptr<MediaMessage> takeOutput() override {
            if (left == 0)
                return nullptr;
            --left;
            ++taken;
            // The first picture belongs to no stream.
            return rtmpMessage(type, 100, taken, type == kRtmpVideo && taken == 1 ? 0 : 1);
        }
    };
    ReadyWriter w;
    RtmpStreamChannels set;
    w.writer.registerChannels(set);
    StreamOutputChannel* audio = set.channels[RtmpStreamChannels::kAudio];
    StreamOutputChannel* video = set.channels[RtmpStreamChannels::kVideo];
    auto sound = std::make_shared<Source>(kRtmpAudio, 300);
    auto pictures = std::make_shared<Source>(kRtmpVideo, 300);
    audio->source = sound;
    video->source = pictures;
    // What the channel's queue holds goes first.
    w.writer.enqueue(audio, rtmpMessage(kRtmpAudio, 4, 0));

    Bytes out;
    std::unique_ptr<MediaMessage> done;
    ASSERT_TRUE(w.writer.writeChunk(out, &done, 2000));
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->length(), 4u);
    EXPECT_EQ(sound->taken, 0u);
    // Each message is one chunk: a source gives one only for the chunk
    // that carries it.
    int soundChunks = 0, pictureChunks = 0;
    for (int i = 0; i < 101; ++i) {
        out.clear();
        ASSERT_TRUE(w.writer.writeChunk(out, &done, 2000));
        soundChunks += (out[0] & 0x3f) == audio->id;
        pictureChunks += (out[0] & 0x3f) == video->id;
        EXPECT_EQ(sound->taken, uint32_t(soundChunks));
    }
    EXPECT_GE(soundChunks, 99);
    EXPECT_GE(pictureChunks, 1);
    // The picture of no stream went nowhere: each one sent is one taken
    // after it.
    EXPECT_EQ(pictures->taken, uint32_t(pictureChunks + 1));

    // The sources run dry: everything left goes, then nothing.
    std::vector<Bytes> rest = w.chunks();
    EXPECT_EQ(rest.size(), size_t(600 - 1 - 101));
    EXPECT_EQ(sound->left + pictures->left, 0u);
    out.clear();
    EXPECT_FALSE(w.writer.writeChunk(out, &done, 2000));
    w.writer.unregisterChannels(set);
}

}  // namespace
}  // namespace tuvo
