// The mixer's lock discipline: one thread mixes (as the desktop's decode
// thread does) while the main thread starts, stops, retransforms and reads
// channels; run under the thread sanitizer, a field touched outside the
// sound lock is a finding.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/linux/port/PlatformClock.h"
#include "player/sound/ClockedAudioOutput.h"
#include "player/sound/CoreSound.h"
#include "player/sound/MixerChannel.h"

namespace tuvo {
namespace {

TEST(SoundMixerThreads, ChannelsChangeWhileAnotherThreadMixes) {
    VirtualClock clock(0);
    setPlatformClock(&clock);
    {
        std::vector<int16_t> samples(size_t(4410) * 2, 1000);
        CoreSound sound;
        resetCoreSound(sound);
        sound.format = kFormatPcm44Stereo16;
        sound.data = reinterpret_cast<const uint8_t*>(samples.data());
        sound.dataLength = int32_t(samples.size() * 2);
        sound.sampleCount = 4410;
        ClockedAudioOutput output(nullptr, nullptr);
        std::atomic<bool> done{false};
        std::atomic<int64_t> mixedTo{0};
        // The mixing thread presents a millisecond after another until the
        // main thread is done (at most an hour of sound).
        std::thread mixer([&] {
            for (uint64_t ms = 1; ms <= 3600000 && !done.load(); ++ms) {
                output.advanceTo(ms);
                mixedTo.store(std::max<int64_t>(1, output.framesPresented()));
            }
        });
        // The changes begin once the mixing thread mixes (a bounded wait on
        // its progress).
        for (int64_t spins = 0; spins < 100000000 && mixedTo.load() == 0; ++spins)
            std::this_thread::yield();
        std::vector<MixerChannel*> mine;
        int64_t positions = 0;
        for (int32_t round = 0; round < 400; ++round) {
            auto* c = new MixerChannel(nullptr, nullptr);
            c->sound = &sound;
            c->scriptChannel = true;
            c->loops = round % 3;
            output.addChannel(c, 10);
            mine.push_back(c);
            {
                SoundMixerCore::Lock hold(output);
                c->setTransform({50, 100, 0, 0, 100});
                c->mixTransform = {50, 100, 0, 0, 100};
                positions += c->playedFrames();
            }
            if (round % 4 == 3) {
                mine.front()->stop();
                mine.front()->release();
                mine.erase(mine.begin());
            }
            output.reapStoppedChannels();
            EXPECT_LE(output.channelCount(), SoundMixerCore::kMaxChannels);
        }
        done.store(true);
        mixer.join();
        output.stopAllChannels();
        for (MixerChannel* c : mine)
            c->release();
        EXPECT_GT(mixedTo.load(), 0);
        EXPECT_GE(positions, 0);
    }
    setPlatformClock(nullptr);
}

}  // namespace
}  // namespace tuvo
