// The telemetry session: the header, spans and their threshold and deltas,
// value kinds, the filter, buffering and flushing, dropped re-entrant
// metrics; its bytes decoded by the python reader of tools/telemetry (an
// AMF3 decoder written independently of the writer). And a whole session
// over the player's TCP socket to the python listener on loopback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/tests/PythonPeer.h"
#include "player/net/tests/SocketTestSupport.h"
#include "player/telemetry/TelemetrySession.h"
#include "player/telemetry/TelemetrySocketTransport.h"
#include "player/telemetry/tests/TelemetryListenerPeer.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

// Most tests drive a session over a transport in memory. Time stands still unless a test moves it:
// gMicros is the session's clock, and a virtual clock stands in for the platform's. What was sent
// is flushed, decoded by the python reader and compared as JSON text. The socket tests run the
// same session over TCP to the python listener and poll the transport until a condition holds,
// since connecting and closing take several ticks. The request tests feed bytes to receive(), let
// runCommands() act on them and look at the reply or at the session's state.
uint64_t gMicros = 1000;
uint64_t testMicros() { return gMicros; }

// Keeps what the session sends and counts its other calls. The public fields are the test's
// controls: connectResult makes a connect fail, transmit is the time to report, and listener lets
// a test play the closing of the connection.
class RecordingTransport final : public TelemetryTransport {
public:
    void setListener(TelemetryTransportListener* l) override { listener = l; }
    bool connect() override { return connectResult; }
    void close() override { closes += 1; }
    bool isConnected() const override { return true; }
    void send(const uint8_t* bytes, uint32_t length) override {
        // The length of each send is kept beside the bytes, as out alone does not show where one
        // send ended and the next began.
        sends.push_back(length);
        out.insert(out.end(), bytes, bytes + length);
        // Runs while the session is still inside its call to send(), which is how a test gets a
        // metric sent in the middle of sending.
        if (onSend)
            onSend();
    }
    void flush() override { flushes += 1; }
    uint64_t memoryUsed() const override { return 10; }
    // Taking the time also clears it, so the same time is not reported twice.
    uint64_t takeTransmitTime() override {
        uint64_t t = transmit;
        transmit = 0;
        return t;
    }
    void tick() override {}

    TelemetryTransportListener* listener = nullptr;
    bool connectResult = true;
    int closes = 0;
    int flushes = 0;
    uint64_t transmit = 0;
    std::vector<uint32_t> sends;
    std::vector<uint8_t> out;
    std::function<void()> onSend;
};

std::vector<std::string> decode(const std::vector<uint8_t>& bytes) { return testing::decodeTelemetry(bytes); }

// v is put in as it stands and has to be JSON: a string brings its own quotes, as in "\"3,2\"".
std::string value(const char* name, const std::string& v) {
    return std::string("{\"$class\": \".value\", \"name\": \"") + name + "\", \"value\": " + v + "}";
}
// d is the span's length and delta the time since the record before it that counts for deltas. The
// reader sorts the keys, so delta comes first in the text although it is the last argument.
std::string span(const char* name, uint64_t d, uint64_t delta) {
    return std::string("{\"$class\": \".span\", \"delta\": ") + std::to_string(delta) + ", \"name\": \"" + name +
           "\", \"span\": " + std::to_string(d) + "}";
}

class TelemetrySessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Flushing follows the platform's clock: a virtual one moves only
        // when told.
        setPlatformClock(&clock);
        // Set back before the session is made, because tests move it and the session counts its
        // time from the value it finds: at gMicros 2000 its time is 1000.
        gMicros = 1000;
        session = std::make_unique<TelemetrySession>(&transport, testMicros);
        session->writeHeader();
    }
    // The records after the three of the header.
    std::vector<std::string> records() {
        // Small records wait in the session's buffer, so without the flush the decoder would miss
        // the last ones.
        session->flush();
        std::vector<std::string> all = decode(transport.out);
        EXPECT_GE(all.size(), 3u);
        // The EXPECT above does not stop the function, and begin() + 3 needs three records to be
        // there.
        if (all.size() < 3)
            return {};
        return std::vector<std::string>(all.begin() + 3, all.end());
    }

    // The session ends while its transport and clock are still usable; the platform then drops its
    // pointer to the clock before that member is destroyed.
    void TearDown() override {
        session.reset();
        setPlatformClock(nullptr);
    }

    VirtualClock clock{1.7e12};
    RecordingTransport transport;
    std::unique_ptr<TelemetrySession> session;
};

TEST_F(TelemetrySessionTest, TheHeaderComesFirstAndWaitsForTheFlush) {
    EXPECT_TRUE(session->isActive());
    // The session has made itself the transport's listener, the way by which it learns that the
    // connection closed.
    EXPECT_NE(transport.listener, nullptr);
    // writeHeader() only fills the buffer; the transport has seen no byte yet.
    EXPECT_TRUE(transport.out.empty());
    session->flush();
    std::vector<std::string> all = decode(transport.out);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0], value(".tlm.version", "\"3,2\""));
    EXPECT_EQ(all[1], value(".tlm.meta", "0.0"));
    // Only the start of the record is compared, up to the first digit of the date.
    EXPECT_EQ(all[2].rfind("{\"$class\": \".value\", \"name\": \".tlm.date\", \"value\": 1", 0), 0u) << all[2];
}

TEST_F(TelemetrySessionTest, SpansTheirThresholdAndDeltas) {
    gMicros = 2000;  // session time 1000
    // start is 1000 in session time, and the spans below all begin there.
    uint64_t start = session->now();
    gMicros += 4;
    session->endSpan(".short", start);  // 4 µs: under the threshold
    // The same 4 µs go out when forced. The delta is 2004 - 1000 = 1004, counted from the
    // session's start: the dropped .short did not move it.
    session->endSpan(".forced", start, SpanForce::Always);
    gMicros += 10;
    session->sendInt32(".between", 7);  // a value does not move the delta
    // The length is 4 + 10 = 14 from start, but the delta is 10, counted from the end of .forced.
    session->endSpan(".long", start);
    gMicros += 6;
    // A time record has a delta and no length: 6 µs since .long.
    session->sendTime(".mark");
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0], span(".forced", 4, 1004));
    EXPECT_EQ(r[1], value(".between", "7"));
    EXPECT_EQ(r[2], span(".long", 14, 10));
    EXPECT_EQ(r[3], "{\"$class\": \".time\", \"delta\": 6, \"name\": \".mark\"}");
}

TEST_F(TelemetrySessionTest, ValueKinds) {
    session->sendBool(".b", true);
    // Too large for an AMF3 integer, so it goes as a double and the reader prints it with ".0".
    session->sendUInt32(".u", 4294967295u);
    session->sendDouble(".d", 1.5);
    session->sendString(".s", "t\xC3\xA9xt");
    // A null string is a value of its own and is sent as null, not left out or made empty.
    session->sendString(".n", nullptr);
    session->sendInt64(".i", -5);
    // The 64-bit kinds choose by size: -5 above fits an integer, while 1 << 40 is 1099511627776
    // and goes as a double.
    session->sendUInt64(".big", uint64_t(1) << 40);
    const uint8_t bytes[] = {0xDE, 0xAD};
    session->sendBytes(".bytes", bytes, 2);
    const uint32_t elements[] = {3, 4};
    session->sendUIntVector(".vector", elements, 2);
    // Forced, as a span of no length would fall under the threshold. Its delta is 0 because the
    // clock has not moved since the session began.
    session->spanValue(".sv", session->now(), "x", SpanForce::Always);
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 10u);
    EXPECT_EQ(r[0], value(".b", "true"));
    EXPECT_EQ(r[1], value(".u", "4294967295.0"));
    EXPECT_EQ(r[2], value(".d", "1.5"));
    EXPECT_EQ(r[3], value(".s", "\"t\\u00e9xt\""));
    EXPECT_EQ(r[4], value(".n", "null"));
    EXPECT_EQ(r[5], value(".i", "-5"));
    EXPECT_EQ(r[6], value(".big", "1099511627776.0"));
    EXPECT_EQ(r[7], value(".bytes", "{\"bytes\": \"dead\"}"));
    EXPECT_EQ(r[8], value(".vector", "{\"fixed\": true, \"vector\": [3, 4]}"));
    EXPECT_EQ(r[9], "{\"$class\": \".spanValue\", \"delta\": 0, \"name\": \".sv\", \"span\": 0, \"value\": \"x\"}");
}

TEST_F(TelemetrySessionTest, TheFilterDropsDisabledNames) {
    EXPECT_TRUE(session->isMetricEnabled(".3d.x", MetricLookup::Uncached));
    // The setting covers the names below the prefix, so .3d.as.clear is dropped while .tlm.doplay
    // is not touched. Changing it writes no record either, as the count of one below shows.
    session->setMetricEnabled(".3d", false);
    session->sendInt32(".3d.as.clear", 1);
    session->sendInt32(".tlm.doplay", 2);
    EXPECT_FALSE(session->isMetricEnabled(".3d.x", MetricLookup::Uncached));
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], value(".tlm.doplay", "2"));
}

TEST_F(TelemetrySessionTest, MetricsSentWhileSendingAreDropped) {
    // The hook fires in the flush that records() makes. At that point .inside must not get into
    // the stream that is just being handed over.
    transport.onSend = [&] { session->sendInt32(".inside", 1); };
    session->sendInt32(".outside", 2);
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], value(".outside", "2"));
}

TEST_F(TelemetrySessionTest, BufferingAndTheFrameStep) {
    // By default a frame flushes only once a second has passed.
    session->sendInt32(".a", 1);
    // The virtual clock has not moved, so the second has not passed and the record stays in the
    // buffer.
    session->frameStep();
    EXPECT_TRUE(transport.sends.empty());
    // A small requested buffer flushes every frame that has records.
    session->setBufferCapacity(200);
    // The capacity is kept within limits: 200 is raised to 256 here, and 2000000 is lowered to
    // 1048576 further down.
    EXPECT_EQ(session->bufferCapacity(), 256u);
    // The clock still stands where it was; it is the small capacity alone that makes this frame
    // flush .a.
    session->frameStep();
    EXPECT_FALSE(transport.sends.empty());
    session->setBufferCapacity(2000000);
    EXPECT_EQ(session->bufferCapacity(), 1048576u);
    session->setBufferCapacity(1024);
    // A string longer than the buffer goes out in one piece after what
    // was held.
    transport.sends.clear();
    // Only the lengths were cleared above. The bytes in out have to stay, since records() decodes
    // the stream from its beginning.
    session->sendInt32(".held", 3);
    std::string big(3000, 'z');
    session->sendString(".big", big.c_str());
    ASSERT_GE(transport.sends.size(), 2u);
    // Exactly the 3000 characters: the string's own length prefix had to leave before them, with
    // the first send.
    EXPECT_EQ(transport.sends[1], 3000u);
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[2], value(".big", "\"" + big + "\""));
}

TEST_F(TelemetrySessionTest, TransmitTimeIsSentOnlyWhenThereIsSome) {
    // Transmit is still 0, so this call writes nothing; the second one finds the 42.
    session->sendTransmitTime();
    transport.transmit = 42;
    session->sendTransmitTime();
    std::vector<std::string> r = records();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0], value(".tlm.txtime", "42"));
}

TEST_F(TelemetrySessionTest, TheEndIsForGood) {
    session->sendInt32(".before", 1);
    // Nothing was flushed up to here, yet .before is found in the bytes at the end: closing hands
    // over what the session still held.
    transport.listener->onConnectionClosed();
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(transport.closes, 1);
    size_t sent = transport.out.size();
    session->sendInt32(".after", 1);
    // Writing the header again does not bring the session back; once ended, it neither connects
    // nor sends.
    session->writeHeader();
    session->flush();
    EXPECT_FALSE(session->isActive());
    EXPECT_EQ(transport.out.size(), sent);
    std::vector<std::string> all = decode(transport.out);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all[3], value(".before", "1"));
}

TEST(TelemetrySessionStart, AFailedConnectEndsTheSession) {
    RecordingTransport transport;
    // Set before writeHeader(), so that the session meets the refusal while starting. It then
    // counts as ended, and neither its header nor a later value reaches the transport.
    transport.connectResult = false;
    TelemetrySession session(&transport, testMicros);
    session.writeHeader();
    EXPECT_FALSE(session.isActive());
    session.sendInt32(".x", 1);
    EXPECT_TRUE(transport.out.empty());
}

// ---- over the player's socket ----

class TelemetrySocketThreadTest : public testing::SocketHost {
protected:
    // Polls the transport until done() or the rounds run out.
    template <class Done>
    bool tickUntil(TelemetrySocketTransport& t, Done done, int rounds = 400) {
        // A round waits for the network's workers, ticks the transport inside the player and only
        // then asks done(), so at least one tick is made even if the condition already holds. The
        // pauses alone allow 400 x 5 ms = 2 seconds.
        for (int round = 0; round < rounds; ++round) {
            networkRegistry().waitForWorkers(player(), 20000);
            enterPlayer(player(), [&] { t.tick(); });
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }
};

TEST_F(TelemetrySocketThreadTest, ASessionReachesTheListener) {
    testing::TelemetryListenerPeer listener;
    ASSERT_GT(listener.port(), 0);
    TelemetrySocketTransport transport(player(), "127.0.0.1", uint32_t(listener.port()));
    TelemetrySession session(&transport);
    // The session and its transport need each other: the session was given the transport when
    // made, and the transport gets the session here, before the header starts the traffic.
    transport.attachSession(&session);
    enterPlayer(player(), [&] { session.writeHeader(); });
    // The connection is not there yet when writeHeader() returns; it takes ticks to complete, and
    // the header waits meanwhile.
    ASSERT_TRUE(tickUntil(transport, [&] { return transport.isConnected(); }));
    enterPlayer(player(), [&] {
        session.endSpan(".player.frame", 0, SpanForce::Always);
        session.sendString(".player.name", "tuvo");
        session.flush();
        session.stop();
    });
    // The transport counts as closed at once after stop(), but ticking goes on below until the
    // listener has seen the end and written its file.
    EXPECT_FALSE(transport.isConnected());
    ASSERT_TRUE(tickUntil(transport, [&] { return listener.done(); }));
    std::vector<std::string> all = listener.records();
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(all[0], value(".tlm.version", "\"3,2\""));
    // This session has no test clock, so the span's length and delta are real times and only the
    // class is compared.
    EXPECT_EQ(all[3].rfind("{\"$class\": \".span\"", 0), 0u) << all[3];
    EXPECT_EQ(all[4], value(".player.name", "\"tuvo\""));
}

TEST_F(TelemetrySocketThreadTest, ARefusedConnectionEndsTheSession) {
    // A port nobody listens on: a listener that closed at once.
    int port = 0;
    {
        testing::TelemetryListenerPeer gone;
        // Read inside the block, because the listener and its port are gone once it ends.
        port = gone.port();
    }
    ASSERT_GT(port, 0);
    TelemetrySocketTransport transport(player(), "127.0.0.1", uint32_t(port));
    TelemetrySession session(&transport);
    enterPlayer(player(), [&] { session.writeHeader(); });
    // The refusal is reported by a later tick, not by writeHeader(), so the test polls for the
    // session's end.
    ASSERT_TRUE(tickUntil(transport, [&] { return !session.isActive(); }));
    EXPECT_FALSE(transport.isConnected());
}

// ---- the profiler's requests ----

std::vector<uint8_t> hexBytes(const std::string& hex) {
    std::vector<uint8_t> out;
    // Steps of three: two digits and one separator. A doubled space would shift all that follows;
    // a single one at the end does no harm, as i + 1 then reaches the size.
    for (size_t i = 0; i + 1 < hex.size(); i += 3)
        out.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string hexString(const std::vector<uint8_t>& bytes, size_t from = 0) {
    std::string s;
    char b[4];
    for (size_t i = from; i < bytes.size(); ++i) {
        std::snprintf(b, sizeof b, "%s%02X", s.empty() ? "" : " ", bytes[i]);
        s += b;
    }
    return s;
}

// Each byte brings its space in front, so the result can be appended right after a text that ends
// in a digit. The cast keeps a byte of 0x80 or more from being printed as a negative number.
std::string asciiHex(const char* text) {
    std::string s;
    char b[4];
    for (const char* c = text; *c; ++c) {
        std::snprintf(b, sizeof b, " %02X", static_cast<unsigned char>(*c));
        s += b;
    }
    return s;
}

TEST_F(TelemetrySessionTest, ABooleanReplyHasItsExactBytes) {
    session->flush();
    // The header has left by now, so whatever comes after this offset is the reply.
    size_t before = transport.out.size();
    // {method ".metric.enable", params ["x"], id 7}, as a profiler writes it.
    std::string request = "0A 33 11" + asciiHex(".request") + " 0D" + asciiHex("method") + " 0D" + asciiHex("params") +
                          " 05" + asciiHex("id") + " 06 1D" + asciiHex(".metric.enable") + " 09 03 01 06 03 78 04 07 ";
    // In the request, 33 stands for 3 members (3 x 16 + 3) and 11 for the 8 letters of ".request"
    // (8 x 2 + 1). 09 03 01 opens an array of one element, the string "x", and 04 07 is the
    // integer 7. Ten bytes end inside the class name, one letter short.
    std::vector<uint8_t> in = hexBytes(request);
    // In two pieces: nothing happens until the request is whole.
    session->receive(in.data(), 10);
    session->runCommands();
    session->flush();
    EXPECT_EQ(transport.out.size(), before);
    session->receive(in.data() + 10, uint32_t(in.size() - 10));
    session->runCommands();
    session->flush();
    // The reply names its class and members in full, as it is the first of its kind in the stream.
    // After them come 03 for true as the result, 01 for null as the error and 04 07, the request's
    // id given back.
    std::string expected = "0A 33 13" + asciiHex(".response") + " 0D" + asciiHex("result") + " 0B" + asciiHex("error") +
                           " 05" + asciiHex("id") + " 03 01 04 07";
    EXPECT_EQ(hexString(transport.out, before), expected);
    EXPECT_TRUE(session->isMetricEnabled("x", MetricLookup::Uncached));
}

TEST_F(TelemetrySessionTest, MalformedInputStopsTheRequestsButNotTheMetrics) {
    // 0x20 is not an AMF3 type marker, so the reader cannot tell where this value ends or the next
    // begins. The input is given up for that reason; the output is a stream of its own and goes
    // on.
    const uint8_t bad[] = {0x20, 0x01};
    session->receive(bad, 2);
    session->runCommands();
    EXPECT_TRUE(session->inputBroken());
    session->sendInt32(".still", 1);
    std::vector<std::string> r = records();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), value(".still", "1"));
}

TEST_F(TelemetrySessionTest, AnIncompleteRequestPastTheInputLimitBreaksTheInput) {
    // A string of 900000 bytes announced (a four-byte U29), sent in two
    // pieces that do not fit beside each other while it is incomplete.
    uint32_t h = 900000u << 1 | 1;
    // h is 1800001 and becomes 80 B6 F7 41: seven bits in each of the first three bytes, whose top
    // bit says that more follow, and eight in the last.
    std::vector<uint8_t> first = {0x06, uint8_t(((h >> 22) & 0x7F) | 0x80), uint8_t(((h >> 15) & 0x7F) | 0x80),
                                  uint8_t(((h >> 8) & 0x7F) | 0x80), uint8_t(h & 0xFF)};
    first.resize(600000, 'x');
    session->receive(first.data(), uint32_t(first.size()));
    // Being incomplete is no error by itself; the 600000 bytes simply wait for the rest.
    EXPECT_FALSE(session->inputBroken());
    // Reading cannot make room, since the one value that waits is not whole. The input therefore
    // breaks, although this piece would have completed the string.
    session->receive(first.data() + 5, 600000 - 5);
    EXPECT_TRUE(session->inputBroken());
    session->sendInt32(".still", 1);
    std::vector<std::string> r = records();
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r.back(), value(".still", "1"));
}

TEST_F(TelemetrySessionTest, RegisteredHandlersAndTheirNames) {
    struct Counting final : TelemetryCommandHandler {
        bool handleCommand(TelemetrySession& s, const TelemetryRequest& r) override {
            calls += 1;
            s.replyBool(r, true);
            return true;
        }
        int calls = 0;
    } handler;
    // The session answers .metric.enable itself, and such a name cannot be taken over. A name
    // already registered is refused in the same way below.
    EXPECT_FALSE(session->registerCommandHandler(".metric.enable", &handler));
    EXPECT_TRUE(session->registerCommandHandler(".app.ping", &handler));
    EXPECT_FALSE(session->registerCommandHandler(".app.ping", &handler));
    // The handler is a local object while the session belongs to the fixture, so it has to be
    // taken out before the test returns.
    EXPECT_TRUE(session->unregisterCommandHandler(".app.ping"));
    EXPECT_FALSE(session->unregisterCommandHandler(".app.ping"));
}

TEST_F(TelemetrySocketThreadTest, TheProfilersRequestsAndTheReplies) {
    testing::TelemetryListenerPeer listener(
        "[[\".metric.disable\", \".3d\", 1], [\".metric.isEnabled\", [\".3d.x\"], 2],"
        " [\".bufferLength.set\", [4096.0], 3], [\".bogus\", null, 9], [\".spanThreshold.set\", 100, 4],"
        " [\".bufferLength.get\", null, 5], [\".Metric.enable\", \".3d\", 6], [\".metric.enable\", \".x\", null]]");
    ASSERT_GT(listener.port(), 0);
    TelemetrySocketTransport transport(player(), "127.0.0.1", uint32_t(listener.port()));
    TelemetrySession session(&transport);
    transport.attachSession(&session);
    enterPlayer(player(), [&] { session.writeHeader(); });
    // The request with id 4 sets this threshold, which makes it a sign, visible from outside, that
    // the requests have arrived and are being carried out.
    ASSERT_TRUE(tickUntil(transport, [&] { return session.spanThreshold == 100; }));
    enterPlayer(player(), [&] {
        session.sendInt32(".3d.as.clear", 1);
        session.sendInt32(".tlm.kept", 2);
        // There is no flush before it: stop() itself sends the replies and values still held, or
        // .tlm.kept would not arrive.
        session.stop();
    });
    ASSERT_TRUE(tickUntil(transport, [&] { return listener.done(); }));
    std::vector<std::string> all = listener.records();
    auto reply = [](const std::string& result, const std::string& error, int id) {
        return "{\"$class\": \".response\", \"error\": " + error + ", \"id\": " + std::to_string(id) +
               ", \"result\": " + result + "}";
    };
    auto error = [](int code, const char* message) {
        return std::string("{\"$class\": \".error\", \"code\": ") + std::to_string(code) +
               ", \"data\": null, \"message\": \"" + message + "\"}";
    };
    std::vector<std::string> replies;
    // Each flag starts at the value that holds if its record is absent, so .3d.as.clear has to
    // stay away and .tlm.kept has to be seen.
    bool dropped = true, kept = false;
    for (const std::string& r : all) {
        if (r.find("\".response\"") != std::string::npos)
            replies.push_back(r);
        if (r.find("\".3d.as.clear\"") != std::string::npos)
            dropped = false;
        if (r.find("\".tlm.kept\"") != std::string::npos)
            kept = true;
    }
    // Eight requests but seven replies: the last has a null id and gets none. 4096.0 arrives as a
    // double and is refused for id 3, so id 5 still reads 1024. Id 6 fails because method names
    // are matched with their case. The parameter may be a bare value, as for id 1, or a list, as
    // for id 2.
    std::vector<std::string> expected = {
        reply("true", "null", 1),
        reply("false", "null", 2),
        reply("null", error(-3, "Invalid parameters"), 3),
        reply("null", error(-2, "Invalid method"), 9),
        reply("true", "null", 4),
        reply("1024", "null", 5),
        reply("null", error(-2, "Invalid method"), 6),
    };
    // Comparing the whole lists also checks that the replies come in the order of the requests.
    EXPECT_EQ(replies, expected);
    EXPECT_TRUE(dropped);
    EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace tuvo
