// A server's stream played without a buffer through a legacy clip (the
// clip's attachAudio of the stream): the sound the server sends goes to the
// clip's sound targets, and the stream's sound player plays it with the
// clip's Sound object's volume and pan. The server is rtmp_test_peer.py
// sending an FFmpeg-made FLV (Sorenson pictures, MP3 sound) at the pace of
// its times; the WAV sink holds FFmpeg's decode of its tone at half its
// level, on the left alone. Threads: the connection's, the stream's data
// feeder and the sound player's mixer output.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/core/PlayerEntry.h"
#include "player/display/DisplayNode.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/TargetScope.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/moviemodel/Timeline.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/NetStreamService.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/net/tests/PythonPeer.h"
#include "player/security/SecurityContextTable.h"
#include "player/sound/StreamSoundPlayer.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace legacy_net_stream_sound_targets_test {

constexpr uint32_t kMovieClip = 900, kSound = 500, kConnection = 2100, kStream = 2101;
enum : uint32_t { kAttachAudio = 8, kSetPan = 3, kSetVolume = 5, kSoundConstruct = 17 };
enum : uint32_t { kConnect = 0, kStreamConstruct = 200, kSetBufferTime = 4, kStreamCommand = 202 };

// A legacy movie of one clip, "c".
const char kMovie[] = "movie width=64 height=48 rate=10 version=8\n"
                      "sprite clip\n  frame\nend\nplace clip depth=1 name=c\nframe count=600\n";

Raz1Value callNative(CorePlayer* player, uint32_t cls, uint32_t method, Raz1Value self, std::vector<Raz1Value> argv) {
    return testing::callLegacyNative(player, cls, method, self, std::move(argv));
}

// The root mean square of a channel's samples between two frames.
double levelOf(const std::vector<int16_t>& samples, int32_t channels, int32_t channel, int64_t from, int64_t to) {
    double sum = 0;
    for (int64_t i = from; i < to; ++i) {
        double v = samples[size_t(channels * i + channel)];
        sum += v * v;
    }
    return std::sqrt(sum / double(std::max<int64_t>(to - from, 1)));
}

TEST(LegacyNetStreamSoundTargetsThread, AServersStreamWithoutABufferPlaysThroughTheClipsSound) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    ASSERT_GT(peer.port(), 0);
    std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/media";
    test::TempDirectory dir;
    std::string moviePath = dir.file("legacy.swf");
    test::writeFileBytes(moviePath, test::compileDescription(kMovie));
    // What the stream's engine did on the way: ticks it played from its
    // play queue with its sound player playing, and its sound targets.
    int32_t sounding = 0;
    size_t targets = 0;
    test::Pcm mix = test::playMovieToWav(moviePath, dir, 0, [&](PlayerDriver& driver) {
        CorePlayer* player = driver.player();
        auto inMovie = [&](const std::function<void()>& work) {
            EXPECT_TRUE(testing::runAsRootTimeline(player, work));
        };
        Raz1Value clip, nc, stream;
        inMovie([&] {
            DisplayNode* node = findTarget(player, nullptr, "_level0")->childNamed("c");
            ASSERT_NE(node, nullptr);
            clip = Raz1Value::fromClip(static_cast<Timeline*>(node->timeline)->raz1Object()->targetRef());
            nc = Raz1Geometry::constructGlobalClass(player, "NetConnection", 0, nullptr);
            player->raz1()->currentGlobalObject()->setMemberByName("testConnection", nc, 0);
            callNative(player, kConnection, kConnect, nc, {player->raz1()->newString(url.c_str())});
        });
        // The connection is made over loopback.
        for (int32_t t = 0; t < 500; t += 10) {
            driver.advance(10);
            usleep(10000);
        }
        inMovie([&] {
            Raz1Object* ns = player->raz1()->newObject();
            ns->setProto(Raz1Value::fromObject(player->raz1()->newObject()), 0);
            stream = Raz1Value::fromObject(ns);
            callNative(player, kStream, kStreamConstruct, Raz1Value::undefined(), {stream, nc});
            player->raz1()->currentGlobalObject()->setMemberByName("testStream", stream, 0);
            callNative(player, kStream, kSetBufferTime, stream, {player->raz1()->newNumber(0)});
            callNative(player, kMovieClip, kAttachAudio, clip, {stream});
            // Half the volume, all on the left: the clip's Sound object.
            Raz1Value f;
            player->raz1()->makeNativeFunction(kSound, kSoundConstruct, Raz1PlayerState::NativeFunctionKind::Plain, &f);
            Raz1Value sound = Raz1Value::fromObject(player->raz1()->newObject());
            player->raz1()->callMethod(f.object(), sound, 1, &clip, Raz1PlayerState::CallKind::Construct);
            player->raz1()->currentGlobalObject()->setMemberByName("testSound", sound, 0);
            callNative(player, kSound, kSetVolume, sound, {player->raz1()->newNumber(50)});
            callNative(player, kSound, kSetPan, sound, {player->raz1()->newNumber(-100)});
            callNative(
                player, kStream, kStreamCommand, stream,
                {stream, player->raz1()->newString("play"), Raz1Value::null(), player->raz1()->newString("live")});
        });
        // The 2 s file at its pace, and a little after.
        for (int32_t t = 0; t < 3500; t += 10) {
            driver.advance(10);
            usleep(10000);
            std::vector<NetStreamCore*> streams = NetStreamService::streamsOf(player);
            NetStreamCore* core = streams.empty() ? nullptr : streams.back();
            if (!core)
                continue;
            targets = std::max(targets, core->soundTargets().size());
            sounding += core->playQueueActive() && core->soundPlayerFor() && core->soundPlayerFor()->isPlaying();
        }
    });
    EXPECT_EQ(targets, 1u);
    EXPECT_GT(sounding, 100);
    ASSERT_EQ(mix.channels, 2);
    std::vector<int16_t> reference = test::ffmpegDecode(dir, path, "-vn -ar 44100");
    ASSERT_GT(reference.size(), 44100u);
    int64_t first = test::firstSoundingFrame(mix.samples), last = test::lastSoundingFrame(mix.samples);
    ASSERT_GE(first, 0) << "the mix is silent";
    // The whole tone (the sound player may play a little faster to keep
    // its cushion).
    EXPECT_GE((last - first) * 1000 / 44100, 1500);
    double wanted = levelOf(reference, 1, 0, 4410, int64_t(reference.size()) - 4410);
    double left = levelOf(mix.samples, 2, 0, first + 4410, last - 4410);
    double right = levelOf(mix.samples, 2, 1, first, last);
    EXPECT_NEAR(20 * std::log10(left / wanted), 20 * std::log10(0.5), 1.0) << left << " " << wanted;
    EXPECT_LT(right, 1.0);
}

}  // namespace legacy_net_stream_sound_targets_test
}  // namespace tuvo
