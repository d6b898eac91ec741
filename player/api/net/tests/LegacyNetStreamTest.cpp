// The legacy NetStream (native class 2101) on a NetConnection connected to
// null, driven through its natives on the virtual clock: a local FLV made
// by FFmpeg plays with its status reports, its metadata to onMetaData and
// the time getter moving; pause holds the clock, seek moves it, close ends
// the stream; bufferTime; the pictures on a legacy Video are FFmpeg's
// decode of the file's packets; and the receivers and connections the
// constructor refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/api/display/tests/LegacyVideoClipSupport.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/core/FrameLoop.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/display/tests/OraclePictures.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/render/raster/RasterBitmap.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace legacy_net_stream_test {

using testing::Lines;

constexpr uint32_t kStream = 2101, kConnection = 2100, kVideo = 667;
enum : uint32_t { kClose = 0, kSetBufferTime = 4, kConstruct = 200, kCall = 202 };

std::string textOf(CorePlayer* player, Raz1Value v) { return testing::legacyText(player, v); }

std::string member(CorePlayer* player, Raz1Value o, const char* name) { return testing::legacyMember(player, o, name); }

// The stream's onStatus: its code.
void onStatus(Raz1NativeCall& call) { testing::legacyHeard->push_back(member(call.player, call.arg(0), "code")); }
// onMetaData: "meta DURATION WIDTHxHEIGHT".
void onMetaData(Raz1NativeCall& call) {
    Raz1Value m = call.arg(0);
    testing::legacyHeard->push_back("meta " + member(call.player, m, "duration") + " " +
                                    member(call.player, m, "width") + "x" + member(call.player, m, "height"));
}

class LegacyNetStream : public testing::LegacyContentHost<testing::NetScriptHost> {
protected:
    void setMethod(Raz1Object* o, const char* name, Raz1NativeDispatch dispatch) {
        testing::setLegacyMethod(player, o, name, dispatch);
    }
    Raz1Value native(uint32_t cls, uint32_t method, Raz1Value self, std::vector<Raz1Value> argv) {
        return testing::callLegacyNative(player, cls, method, self, std::move(argv));
    }
    // A NetConnection connected to null, and a stream on it whose class
    // prototype is its own; both kept by the global object.
    Raz1Object* newStream(bool connectNull = true) {
        Raz1Value nc = Raz1Geometry::constructGlobalClass(player, "NetConnection", 0, nullptr);
        EXPECT_TRUE(nc.isObject());
        if (connectNull)
            native(kConnection, 0, nc, {Raz1Value::null()});
        Raz1Object* proto = player->raz1()->newObject();
        Raz1Object* ns = player->raz1()->newObject();
        ns->setProto(Raz1Value::fromObject(proto), 0);
        native(kStream, kConstruct, Raz1Value::undefined(), {Raz1Value::fromObject(ns), nc});
        setMethod(ns, "onStatus", onStatus);
        setMethod(ns, "onMetaData", onMetaData);
        Raz1Object* global = player->raz1()->currentGlobalObject();
        global->setMemberByName("testConnection", nc, 0);
        global->setMemberByName("testStream", Raz1Value::fromObject(ns), 0);
        return ns;
    }
    Raz1Value command(Raz1Object* ns, const char* name, Raz1Value argument = Raz1Value::undefined()) {
        Raz1Value self = Raz1Value::fromObject(ns);
        return native(kStream, kCall, self, {self, player->raz1()->newString(name), Raz1Value::null(), argument});
    }
    // The stream's time in ms, read through its getter.
    int64_t timeMs(Raz1Object* ns) {
        Raz1Value v;
        player->raz1()->getMemberByName(ns, "time", &v, 0, nullptr);
        return int64_t(player->raz1()->toNumber(v) * 1000 + 0.5);
    }
    // Ticks of the frame loop, 100 ms apart on the virtual clock.
    void ticks(int n) {
        for (int i = 0; i < n; ++i) {
            clock.advance(100);
            enterPlayer(player, [&] { player->frameLoop()->tickAndCheckFrameDue(FrameDue::Force); });
        }
    }
    Lines taken() {
        Lines t;
        t.swap(lines);
        return t;
    }
};

TEST_F(LegacyNetStream, AFilePlaysWithItsStatusAndMetadataPausesSeeksAndCloses) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Raz1Object* ns = nullptr;
    legacy([&] {
        ns = newStream();
        ASSERT_EQ(ns->kind(), kRaz1KindStream);
        EXPECT_EQ(textOf(player, command(ns, "play", player->raz1()->newString(testing::fileUrl(path).c_str()))),
                  "true");
        EXPECT_EQ(timeMs(ns), 0);
    });
    ticks(6);
    int64_t paused = 0;
    legacy([&] {
        EXPECT_GT(timeMs(ns), 0);
        command(ns, "pause", Raz1Value::fromBool(true));
        paused = timeMs(ns);
    });
    ticks(4);
    legacy([&] {
        EXPECT_EQ(timeMs(ns), paused);
        command(ns, "pause");
        command(ns, "seek", player->raz1()->newNumber(1500));
    });
    ticks(3);
    legacy([&] { EXPECT_GE(timeMs(ns), 1500); });
    ticks(10);
    Lines heard = taken();
    // SWF 8: no notices of the pause and of the seek's start. The small
    // file is read to its end at once ("Buffer.Flush" before it plays, and
    // again after the seek); the metadata comes at its time, 0.
    EXPECT_EQ(heard, (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush", "meta 2 64x48",
                            "NetStream.Seek.Notify", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                            "NetStream.Seek.Complete", "NetStream.Buffer.Flush", "NetStream.Play.Stop",
                            "NetStream.Buffer.Empty"}));
    legacy([&] {
        native(kStream, kClose, Raz1Value::fromObject(ns), {});
        EXPECT_EQ(timeMs(ns), 0);
    });
}

// Code 343 makes a new object of the stream's meters: what arrived is
// the fixture's tag data (each packet and its format byte, as ffprobe
// counts them, and the onMetaData tag); a closed stream's are all 0.
TEST_F(LegacyNetStream, TheInfoObjectHoldsTheMetersAndAClosedStreamsZeros) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    double videoBytes = 0;
    for (const test::ProbedPacket& p : test::probePackets(path))
        videoBytes += double(p.size + 1);
    ASSERT_GT(videoBytes, 0);
    Raz1Object* ns = nullptr;
    legacy([&] {
        ns = newStream();
        command(ns, "play", player->raz1()->newString(testing::fileUrl(path).c_str()));
    });
    ticks(30);
    legacy([&] {
        Raz1Value self = Raz1Value::fromObject(ns);
        Raz1Value info = native(kStream, 343, self, {});
        ASSERT_TRUE(info.isObject());
        auto value = [&](const char* name) { return std::atof(member(player, info, name).c_str()); };
        EXPECT_EQ(value("videoByteCount"), videoBytes);
        EXPECT_EQ(value("audioByteCount"), 0);
        EXPECT_GT(value("dataByteCount"), 0);
        EXPECT_EQ(value("byteCount"), videoBytes + value("dataByteCount"));
        EXPECT_GT(value("playbackBytesPerSecond"), 0);
        // Each call is a new object.
        Raz1Value again = native(kStream, 343, self, {});
        EXPECT_NE(again.object(), info.object());
        native(kStream, kClose, self, {});
        Raz1Value closed = native(kStream, 343, self, {});
        for (const char* name : NetStreamStatistics::kFieldNames)
            EXPECT_EQ(member(player, closed, name), "0") << name;
    });
}

TEST_F(LegacyNetStream, BufferTimeAndTheGettersOnThePrototype) {
    legacy([&] {
        Raz1Object* ns = newStream();
        Raz1Value self = Raz1Value::fromObject(ns);
        EXPECT_EQ(member(player, self, "bufferTime"), "0.1");
        native(kStream, kSetBufferTime, self, {player->raz1()->newNumber(2.5)});
        EXPECT_EQ(member(player, self, "bufferTime"), "2.5");
        native(kStream, kSetBufferTime, self, {player->raz1()->newNumber(-1)});
        EXPECT_EQ(member(player, self, "bufferTime"), "0");
        // An object is taken as its number value.
        Raz1Object* seconds = player->raz1()->newObject();
        setMethod(seconds, "valueOf", [](Raz1NativeCall& call) { call.result = call.player->raz1()->newNumber(1.5); });
        native(kStream, kSetBufferTime, self, {Raz1Value::fromObject(seconds)});
        EXPECT_EQ(member(player, self, "bufferTime"), "1.5");
        // The getters are the prototype's, read-only.
        ns->setMemberByName("bufferLength", player->raz1()->newNumber(9), 0);
        EXPECT_EQ(member(player, self, "bufferLength"), "0");
        EXPECT_NE(ns->getProto()->findMemberByName("time"), nullptr);
        EXPECT_EQ(member(player, self, "bytesTotal"), "0");
    });
}

// A connection that is not connected to null, a receiver that is not a
// plain object, and a missing file: no stream, or a stream that reports
// the file missing.
TEST_F(LegacyNetStream, WhatTheConstructorAndPlayRefuse) {
    legacy([&] {
        Raz1Object* unconnected = newStream(false);
        EXPECT_EQ(unconnected->kind(), kRaz1KindObject);
        EXPECT_TRUE(command(unconnected, "play", player->raz1()->newString("x.flv")).isUndefined());
        Raz1Object* ns = newStream();
        // A second construction of the same object does nothing.
        Raz1Value nc;
        player->raz1()->getMemberByName(player->raz1()->currentGlobalObject(), "testConnection", &nc, 0, nullptr);
        native(kStream, kConstruct, Raz1Value::undefined(), {Raz1Value::fromObject(ns), nc});
        EXPECT_EQ(ns->kind(), kRaz1KindStream);
        EXPECT_EQ(textOf(player, command(ns, "play", player->raz1()->newString("asfunction:f,x"))), "false");
        EXPECT_EQ(textOf(player, command(ns, "play", Raz1Value::null())), "false");
        EXPECT_EQ(textOf(player, command(ns, "play", player->raz1()->newString("file:///nonexistent/none.flv"))),
                  "true");
    });
    ticks(3);
    EXPECT_EQ(taken(), (Lines{"NetStream.Play.StreamNotFound"}));
}

// The pictures a legacy Video shows of the stream are FFmpeg's decode of
// the file's packets; detached, the Video keeps no decoder of the stream.
TEST_F(LegacyNetStream, AVideoShowsTheStreamsPictures) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    DisplayNode* node = nullptr;
    Raz1ClipObject* clip = nullptr;
    Raz1Object* ns = nullptr;
    legacy([&] {
        ns = newStream();
        clip = test::makeLegacyVideoClip(player, &node);
        clip->setKind(kRaz1KindVideo);
        native(kVideo, 1, Raz1Value::fromObject(clip), {Raz1Value::fromObject(ns)});
        command(ns, "play", player->raz1()->newString(testing::fileUrl(path).c_str()));
    });
    ticks(5);
    legacy([&] {
        VideoDecoder* decoder = node->mediaSource();
        ASSERT_NE(decoder, nullptr);
        EXPECT_EQ(decoder->videoWidth(), 64);
        EXPECT_EQ(decoder->videoHeight(), 48);
        EXPECT_EQ(textOf(player, native(kVideo, 32, Raz1Value::fromObject(clip), {})), "64");
        // The picture shown is one of FFmpeg's of the file.
        RasterBitmap* picture = decoder->picture();
        ASSERT_NE(picture, nullptr);
        ASSERT_NE(picture->pixels(), nullptr);
        std::vector<uint32_t> shown;
        for (int32_t y = 0; y < 48; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(picture->pixels() + size_t(y) * picture->rowBytes());
            shown.insert(shown.end(), row, row + 64);
        }
        FlvVideoStream stream;
        ASSERT_TRUE(readFlvVideo(path, stream));
        double best = 0;
        for (const std::vector<uint32_t>& oracle : test::oraclePictures(stream))
            best = std::max(best, test::colourPsnr(shown, oracle));
        EXPECT_GE(best, 30.0);
        native(kVideo, 1, Raz1Value::fromObject(clip), {Raz1Value::null()});
        EXPECT_EQ(node->mediaSource(), nullptr);
        clip->decrementRef();
    });
}

}  // namespace legacy_net_stream_test
}  // namespace tuvo
