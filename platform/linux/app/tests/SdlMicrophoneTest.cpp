// The desktop's microphone on SDL's disk driver, whose capture device reads
// a file of raw samples at the pace of a real device: packets of a size
// other than the device's buffer come out of the capture buffer sample for
// sample as the file holds them, none lost or repeated where a packet
// spans two of the device's buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/SdlMicrophone.h"

namespace tuvo {
namespace {

TEST(SdlMicrophoneThreads, PacketsSpanningDeviceBuffersKeepEverySample) {
    char path[] = "/tmp/tuvo-sdl-mic-XXXXXX";
    int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    std::vector<int16_t> recorded;
    for (int32_t i = 0; i < 8000; ++i)
        recorded.push_back(int16_t((i * 37) % 30000 - 15000));
    ASSERT_EQ(::write(fd, recorded.data(), recorded.size() * 2), ssize_t(recorded.size() * 2));
    ::close(fd);
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", path, 1);
    setenv("SDL_DISKAUDIODELAY", "1", 1);
    std::string why;
    const SdlLibrary* sdl = loadSdlLibrary(&why);
    ASSERT_TRUE(sdl) << why;
    SdlMicrophoneEnumerator devices(sdl);
    ASSERT_GE(devices.count(), 1) << "the disk driver offers no capture device";
    auto made = devices.makeInput(devices.defaultIndex());
    ASSERT_TRUE(made);
    auto* input = static_cast<SdlMicrophoneInput*>(made.get());
    // 20 ms packets at 8 kHz are the device's buffers; the reads below take
    // 100 samples, so most packets span two of them.
    ASSERT_TRUE(input->open(320, 8000));
    ASSERT_NE(input->captureBuffer(), nullptr);
    EXPECT_EQ(input->captureBuffer()->capacity(), 320);
    std::vector<int16_t> heard;
    int16_t packet[100];
    for (int polls = 0; heard.size() < 6000 && polls < 4000; ++polls) {
        MicrophoneInput::Read r = input->readPacket(packet, 100);
        ASSERT_NE(r, MicrophoneInput::Read::kStop);
        if (r == MicrophoneInput::Read::kPacket)
            heard.insert(heard.end(), packet, packet + 100);
    }
    ASSERT_EQ(heard.size(), 6000u);
    EXPECT_TRUE(std::equal(heard.begin(), heard.end(), recorded.begin()));
    EXPECT_EQ(input->captureBuffer()->packets, 60);
    EXPECT_GE(input->captureBuffer()->fills, 6000 * 2 / 320);
    input->close();
    EXPECT_EQ(input->captureBuffer(), nullptr);
    EXPECT_EQ(input->readPacket(packet, 100), MicrophoneInput::Read::kStop);
    std::remove(path);
}

}  // namespace
}  // namespace tuvo
