// The microphone device's capture thread: it runs while the attached
// consumers have users, delivers encoded packets from its own thread, and
// ends on request.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

#include "platform/linux/shell/ShellHeap.h"
#include "player/codecs/g711/G711Companding.h"
#include "player/media/MediaMessage.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/StreamSoundPlayer.h"
#include "player/sound/SyntheticMicrophoneInput.h"
#include "player/sound/tests/MicrophoneTestSupport.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

class WaitingCollector final : public MicrophoneConsumer {
public:
    int32_t consumerCount() const override { return users; }
    void deliver(std::unique_ptr<MediaMessage> message) override {
        std::lock_guard<std::mutex> hold(lock);
        if (message->length() > 0)
            ++packets;
        header = message->length() > 0 ? message->payload()[0] : header;
        if (message->length() > 1 && firstPayload.empty())
            firstPayload.assign(message->payload() + 1, message->payload() + message->length());
        changed.notify_all();
    }
    void markActivityChanged() override {}
    // Waits for n packets; bounded by a generous limit so a broken thread
    // fails the test instead of hanging it.
    bool waitFor(int32_t n) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(20), [&] { return packets >= n; });
    }

    int32_t lastHeader() {
        std::lock_guard<std::mutex> hold(lock);
        return header;
    }

    int32_t users = 1;
    std::mutex lock;
    std::condition_variable changed;
    int32_t packets = 0;
    int32_t header = -1;
    std::vector<uint8_t> firstPayload;
};

class OpenOutput final : public StreamSoundOutput {
public:
    bool open(StreamSoundPlayer*, uint32_t, int32_t) override { return true; }
    void close() override {}
};

// The capture thread's body runs inside a heap entry: a heap must exist
// (the one an earlier test's runtime left, or one of this suite's own).
class MicrophoneCaptureThreadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ownHeap_ = gPageHeap == nullptr;
        if (ownHeap_)
            launchShellHeap();
    }
    void TearDown() override {
        if (ownHeap_)
            shutdownShellHeap();
    }

private:
    bool ownHeap_ = false;
};

TEST_F(MicrophoneCaptureThreadTest, CapturesWhileItHasUsersAndStopsWhenTheyGo) {
    for (bool paced : {false, true}) {
        auto* input = new SyntheticMicrophoneInput(440, 4096, paced);
        MicrophoneDevice device(0, "Synthetic microphone", std::unique_ptr<MicrophoneInput>(input), 50, true, 7);
        device.setSoundPlayingProbe([] { return true; });
        device.setCodec("pcma");
        WaitingCollector collector;
        device.attach(&collector);
        EXPECT_FALSE(device.capturing());
        device.updateConsumers(0);
        EXPECT_TRUE(device.capturing());
        // 20 ms packets: a paced input needs about a tenth of a second.
        ASSERT_TRUE(collector.waitFor(5)) << paced;
        EXPECT_EQ(collector.lastHeader(), 0x72);
        EXPECT_GE(device.activityLevel(), 0);
        device.updateConsumers(1);
        EXPECT_FALSE(device.capturing());
        EXPECT_FALSE(input->isOpen());
        EXPECT_EQ(device.activityLevel(), -1);
        device.detach(&collector);
    }
}

TEST_F(MicrophoneCaptureThreadTest, AConsumerWithoutUsersStartsNoCapture) {
    MicrophoneDevice device(0, "Synthetic microphone", std::make_unique<SyntheticMicrophoneInput>(440, 4096, false), 50,
                            false, 7);
    WaitingCollector collector;
    collector.users = 0;
    device.attach(&collector);
    device.updateConsumers(0);
    EXPECT_FALSE(device.capturing());
    device.detach(&collector);
}

// Echo suppression halves what is captured while a stream sound player
// has sound (a loop-back plays what the speaker gives back): the A-law
// packets carry half the tone's level.
TEST_F(MicrophoneCaptureThreadTest, EchoSuppressionHalvesCaptureWhileAStreamPlays) {
    auto meanLevel = [](bool streamPlaying) {
        std::unique_ptr<StreamSoundPlayer> stream;
        if (streamPlaying) {
            stream = std::make_unique<StreamSoundPlayer>([] { return std::make_unique<OpenOutput>(); }, nullptr);
            for (auto& p : test::tonePackets("nellymoser", 2))
                stream->addBlock(std::move(p), 0);
            EXPECT_FALSE(stream->empty());
        }
        MicrophoneDevice device(0, "Synthetic microphone", std::make_unique<SyntheticMicrophoneInput>(440, 4096, false),
                                50, true, 7);
        device.setCodec("pcma");
        WaitingCollector collector;
        device.attach(&collector);
        device.updateConsumers(0);
        EXPECT_TRUE(collector.waitFor(1));
        device.updateConsumers(1);
        device.detach(&collector);
        double sum = 0;
        for (uint8_t code : collector.firstPayload)
            sum += std::abs(alawToLinear(code));
        return collector.firstPayload.empty() ? 0.0 : sum / double(collector.firstPayload.size());
    };
    double alone = meanLevel(false), beside = meanLevel(true);
    // The tone's mean level is 2/pi of its amplitude.
    EXPECT_NEAR(alone, 4096 * 2 / M_PI, 150);
    EXPECT_NEAR(beside, alone / 2, 100);
}

}  // namespace
}  // namespace tuvo
