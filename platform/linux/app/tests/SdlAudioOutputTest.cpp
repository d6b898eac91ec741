// The desktop's audio output on SDL's disk driver (a device that writes
// what it is given to a file, at the pace of a real one): the decode and
// present threads and the device's callback deliver what the mixer
// produced, frame for frame, and stop when asked. ALSA's null device takes
// whatever it is given at once: the output still hands it the sound no
// faster than it plays. A driver that does not exist opens no device: one
// line says so and the output runs clocked.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "platform/linux/app/SdlAudioOutput.h"
#include "platform/linux/app/SdlLibrary.h"
#include "player/sound/MixerChannel.h"

namespace tuvo {
namespace {

CoreSound pcmSound(const std::vector<int16_t>& samples) {
    CoreSound s;
    resetCoreSound(s);
    s.format = kFormatPcm44Stereo16;
    s.data = reinterpret_cast<const uint8_t*>(samples.data());
    s.dataLength = int32_t(samples.size() * 2);
    s.sampleCount = int32_t(samples.size() / 2);
    return s;
}

std::vector<std::string> gWarnings;
void keepWarning(const char* line) { gWarnings.push_back(line); }

TEST(SdlAudioOutputThreads, TheDiskDeviceGetsTheMixedSoundFrameForFrame) {
    char path[] = "/tmp/tuvo-sdl-disk-XXXXXX";
    int fd = mkstemp(path);
    ::close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", path, 1);
    std::string why;
    const SdlLibrary* sdl = loadSdlLibrary(&why);
    ASSERT_TRUE(sdl) << why;
    // A ramp of a third of a second that no stretch of silence looks like.
    std::vector<int16_t> samples;
    for (int32_t i = 0; i < 14700; ++i) {
        samples.push_back(int16_t(i % 20000 + 100));
        samples.push_back(int16_t(-(i % 15000) - 100));
    }
    CoreSound sound = pcmSound(samples);
    auto output = std::make_unique<SdlAudioOutput>(nullptr, sdl);
    auto* channel = new MixerChannel(nullptr, nullptr);
    channel->sound = &sound;
    ASSERT_TRUE(output->addChannel(channel, 10));
    EXPECT_FALSE(output->clocked()) << sdl->GetError();
    EXPECT_STREQ(sdl->GetCurrentAudioDriver(), "disk");
    // The device plays at 44.1 kHz: a bounded wait for the sound and a
    // margin after it.
    for (int32_t i = 0; i < 1000 && output->framesDelivered() < 14700 + 16384; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(output->framesDelivered(), 14700 + 16384);
    // Stopping joins the threads and closes the device.
    output.reset();
    channel->release();
    std::ifstream in(path, std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    std::remove(path);
    std::vector<int16_t> heard(bytes.size() / 2);
    std::memcpy(heard.data(), bytes.data(), heard.size() * 2);
    size_t first = 0;
    while (first < heard.size() && heard[first] == 0)
        ++first;
    ASSERT_LT(first + samples.size(), heard.size());
    EXPECT_EQ(first % 2, 0u);
    EXPECT_EQ(std::vector<int16_t>(heard.begin() + long(first), heard.begin() + long(first + samples.size())), samples);
    for (size_t i = first + samples.size(); i < heard.size(); ++i)
        ASSERT_EQ(heard[i], 0) << i;
}

// The audio clock drives every stream's time: a device without a clock of
// its own must not run it ahead of the wall clock (a six-second video
// played in a fifth of a second on ALSA's null device).
TEST(SdlAudioOutputThreads, ADeviceWithoutAClockTakesTheSoundNoFasterThanItPlays) {
    setenv("SDL_AUDIODRIVER", "alsa", 1);
    setenv("AUDIODEV", "null", 1);
    std::string why;
    const SdlLibrary* sdl = loadSdlLibrary(&why);
    ASSERT_TRUE(sdl) << why;
    // Ten seconds of sound: more than the run takes.
    std::vector<int16_t> samples(441000 * 2, 1000);
    CoreSound sound = pcmSound(samples);
    auto output = std::make_unique<SdlAudioOutput>(nullptr, sdl);
    auto* channel = new MixerChannel(nullptr, nullptr);
    channel->sound = &sound;
    auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(output->addChannel(channel, 10));
    ASSERT_FALSE(output->clocked()) << "ALSA's null device did not open: " << sdl->GetError();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    int64_t delivered = output->framesDelivered();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // What a device that plays in real time takes, with its buffers filled.
    EXPECT_LE(delivered, int64_t(seconds * 44100) + 16384) << "in " << seconds << " s";
    // And it plays on.
    EXPECT_GE(delivered, int64_t(0.3 * 44100)) << "in " << seconds << " s";
    output.reset();
    channel->release();
    unsetenv("AUDIODEV");
    unsetenv("SDL_AUDIODRIVER");
}

TEST(SdlAudioOutputThreads, WithoutADeviceOneLineSaysSoAndTheOutputRunsClocked) {
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    std::string why;
    const SdlLibrary* sdl = loadSdlLibrary(&why);
    ASSERT_TRUE(sdl) << why;
    gWarnings.clear();
    SdlAudioOutput::setWarningSink(keepWarning);
    std::vector<int16_t> samples(20000, 1000);
    CoreSound sound = pcmSound(samples);
    auto output = std::make_unique<SdlAudioOutput>(nullptr, sdl);
    for (int i = 0; i < 2; ++i) {
        auto* channel = new MixerChannel(nullptr, nullptr);
        channel->sound = &sound;
        EXPECT_TRUE(output->addChannel(channel, 10));
        channel->release();
        output->stopAllChannels();
        output->stopOutput();
    }
    EXPECT_TRUE(output->clocked());
    ASSERT_EQ(gWarnings.size(), 1u);
    EXPECT_NE(gWarnings[0].find("no sound device"), std::string::npos) << gWarnings[0];
    output.reset();
    SdlAudioOutput::setWarningSink(nullptr);
    unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
}  // namespace tuvo
