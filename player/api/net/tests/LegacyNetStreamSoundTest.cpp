// A legacy NetStream's sound through a legacy clip (the clip's attachAudio
// of the stream): the clip's Sound object sets the volume and pan the
// stream is heard with in the WAV sink, as the script changes them; the
// clip's attachAudio of anything else gives the sound back to the player's
// default sound. The FFmpeg-made file's sound is 16-bit PCM, so the mixed
// samples of two runs compare to the rounding of the transform.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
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
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/security/SecurityContextTable.h"
#include "player/sound/tests/SoundTestSupport.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace legacy_net_stream_sound_test {

constexpr uint32_t kMovieClip = 900, kSound = 500, kConnection = 2100, kStream = 2101;
enum : uint32_t { kAttachAudio = 8, kSetPan = 3, kSetVolume = 5, kSoundConstruct = 17 };
enum : uint32_t { kStreamConstruct = 200, kStreamCommand = 202 };

// A legacy movie of one clip, "c".
const char kMovie[] = "movie width=64 height=48 rate=10 version=8\n"
                      "sprite clip\n  frame\nend\nplace clip depth=1 name=c\nframe count=60\n";

// What a run does as the movie's own code at given frames.
struct Step {
    int32_t frame;
    std::function<void(CorePlayer*, Raz1Value clip, Raz1Value stream)> work;
};

Raz1Value callNative(CorePlayer* player, uint32_t cls, uint32_t method, Raz1Value self, std::vector<Raz1Value> argv) {
    return testing::callLegacyNative(player, cls, method, self, std::move(argv));
}

// Plays the file on a legacy stream of a null connection for 30 frames,
// running each step at its frame (before the frame's tick); the mix, and
// the clock (ms since the launch, where the mix starts) at each step.
test::Pcm playThroughClip(const std::string& path, const std::vector<Step>& steps,
                          std::vector<uint64_t>* stepTimes = nullptr) {
    test::TempDirectory dir;
    std::string moviePath = dir.file("legacy.swf");
    test::writeFileBytes(moviePath, test::compileDescription(kMovie));
    Raz1Value clip, stream;
    return test::playMovieToWav(moviePath, dir, 0, [&](PlayerDriver& driver) {
        CorePlayer* player = driver.player();
        auto inMovie = [&](const std::function<void()>& work) {
            EXPECT_TRUE(testing::runAsRootTimeline(player, work));
        };
        inMovie([&] {
            DisplayNode* root = findTarget(player, nullptr, "_level0");
            DisplayNode* node = root->childNamed("c");
            ASSERT_NE(node, nullptr);
            clip = Raz1Value::fromClip(static_cast<Timeline*>(node->timeline)->raz1Object()->targetRef());
            Raz1Value nc = Raz1Geometry::constructGlobalClass(player, "NetConnection", 0, nullptr);
            callNative(player, kConnection, 0, nc, {Raz1Value::null()});
            Raz1Object* ns = player->raz1()->newObject();
            ns->setProto(Raz1Value::fromObject(player->raz1()->newObject()), 0);
            stream = Raz1Value::fromObject(ns);
            callNative(player, kStream, kStreamConstruct, Raz1Value::undefined(), {stream, nc});
            // Kept by the global object.
            player->raz1()->currentGlobalObject()->setMemberByName("testConnection", nc, 0);
            player->raz1()->currentGlobalObject()->setMemberByName("testStream", stream, 0);
            callNative(player, kMovieClip, kAttachAudio, clip, {stream});
        });
        for (int32_t frame = 0; frame < 30; ++frame) {
            for (const Step& s : steps)
                if (s.frame == frame) {
                    inMovie([&] { s.work(player, clip, stream); });
                    if (stepTimes)
                        stepTimes->push_back(driver.now());
                }
            if (frame == 0)
                inMovie([&] {
                    callNative(player, kStream, kStreamCommand, stream,
                               {stream, player->raz1()->newString("play"), Raz1Value::null(),
                                player->raz1()->newString(testing::fileUrl(path).c_str())});
                });
            driver.frames(1);
        }
    });
}

// The clip's Sound object, made by the movie's code.
Raz1Value clipSound(CorePlayer* player, Raz1Value clip) {
    Raz1Value f;
    player->raz1()->makeNativeFunction(kSound, kSoundConstruct, Raz1PlayerState::NativeFunctionKind::Plain, &f);
    Raz1Value self = Raz1Value::fromObject(player->raz1()->newObject());
    player->raz1()->callMethod(f.object(), self, 1, &clip, Raz1PlayerState::CallKind::Construct);
    player->raz1()->currentGlobalObject()->setMemberByName("testSound", self, 0);
    return self;
}

void setVolumeAndPan(CorePlayer* player, Raz1Value clip, double volume, double pan) {
    Raz1Value sound = clipSound(player, clip);
    callNative(player, kSound, kSetVolume, sound, {player->raz1()->newNumber(volume)});
    callNative(player, kSound, kSetPan, sound, {player->raz1()->newNumber(pan)});
}

// The first frame (44.1 kHz) where the sound is louder than a whisper.
int64_t onset(const test::Pcm& pcm) {
    for (size_t i = 0; i < pcm.samples.size(); ++i)
        if (std::abs(int32_t(pcm.samples[i])) > 256)
            return int64_t(i) / pcm.channels;
    return -1;
}

TEST(LegacyNetStreamSound, TheClipsSoundObjectSetsTheStreamsVolumeAndPan) {
    std::string path = testing::netStreamFixture("spark_pcm.flv");
    ASSERT_FALSE(path.empty());
    // As the player's default sound would play it: the clip's Sound is
    // not touched.
    test::Pcm plain = playThroughClip(path, {});
    // Half the volume, all on the left, until frame 8; then the Sound goes
    // back to full volume in the middle (pan 0), and at frame 14 the clip
    // lets the stream go while its Sound turns the volume down again.
    std::vector<uint64_t> at;
    test::Pcm shaped = playThroughClip(
        path,
        {{0, [](CorePlayer* p, Raz1Value clip, Raz1Value) { setVolumeAndPan(p, clip, 50, -100); }},
         {8, [](CorePlayer* p, Raz1Value clip, Raz1Value) { setVolumeAndPan(p, clip, 100, 0); }},
         {14,
          [](CorePlayer* p, Raz1Value clip, Raz1Value) {
              callNative(p, kMovieClip, kAttachAudio, clip, {Raz1Value::null()});
              setVolumeAndPan(p, clip, 10, 0);
          }}},
        &at);
    ASSERT_EQ(at.size(), 3u);
    ASSERT_EQ(plain.channels, 2);
    ASSERT_EQ(shaped.channels, 2);
    ASSERT_EQ(plain.frames(), shaped.frames());
    int64_t start = onset(plain);
    ASSERT_GE(start, 0);
    // Where the changes fall in the mix (44.1 kHz frames): the stream
    // takes its clip's transform at the next tick (a frame, 4410 frames
    // on); that and two mixer buffers (1024 frames each) either side are
    // left out.
    const int64_t margin = 4410 + 2048;
    auto mixFrame = [&](uint64_t ms) { return int64_t(ms) * 441 / 10; };
    int64_t second = mixFrame(at[1]), third = mixFrame(at[2]);

    int64_t checked[3] = {0, 0, 0};
    double leftRatioSum = 0;
    for (int64_t f = start; f < plain.frames(); ++f) {
        int32_t l = plain.samples[size_t(f * 2)], r = plain.samples[size_t(f * 2 + 1)];
        int32_t sl = shaped.samples[size_t(f * 2)], sr = shaped.samples[size_t(f * 2 + 1)];
        if (f + margin < second) {
            // Half on the left, nothing on the right.
            ASSERT_NEAR(sl, l / 2.0, 1.5) << "frame " << f;
            ASSERT_EQ(sr, 0) << "frame " << f;
            if (std::abs(l) > 1000) {
                leftRatioSum += double(sl) / l;
                checked[0] += 1;
            }
        } else if (f > second + margin && f + margin < third) {
            ASSERT_EQ(sl, l) << "frame " << f;
            ASSERT_EQ(sr, r) << "frame " << f;
            checked[1] += 1;
        } else if (f > third + margin) {
            // The default sound again: the clip's Sound reaches it no more.
            ASSERT_EQ(sl, l) << "frame " << f;
            ASSERT_EQ(sr, r) << "frame " << f;
            if (std::abs(l) > 1000)
                checked[2] += 1;
        }
    }
    EXPECT_GT(checked[0], 4410);
    EXPECT_GT(checked[1], 4410 * 3);
    EXPECT_GT(checked[2], 4410 * 3);
    EXPECT_NEAR(leftRatioSum / double(std::max<int64_t>(checked[0], 1)), 0.5, 0.01);
}

}  // namespace legacy_net_stream_sound_test
}  // namespace tuvo
