// What the microphone tests attach to a device: a consumer that keeps
// every packet it is handed and counts the activity changes; and packets of
// the synthetic tone in a codec.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/sound/MicrophoneDevice.h"
#include "player/sound/SyntheticMicrophoneInput.h"

namespace tuvo::test {

class PacketCollector final : public MicrophoneConsumer {
public:
    int32_t consumerCount() const override { return users; }
    void deliver(std::unique_ptr<MediaMessage> message) override { messages.push_back(std::move(message)); }
    void markActivityChanged() override { ++activityEvents; }

    int32_t users = 1;
    int32_t activityEvents = 0;
    std::vector<std::unique_ptr<MediaMessage>> messages;
};

// `count` packets of the microphone's 440 Hz tone in a codec (rateKHz 0:
// the codec's own rate).
inline std::vector<std::unique_ptr<MediaMessage>> tonePackets(const char* codec, int32_t count, int32_t rateKHz = 0) {
    MicrophoneDevice device(0, "Tone", std::make_unique<SyntheticMicrophoneInput>(440, 8000, false), 50, false, 1);
    PacketCollector collector;
    device.attach(&collector);
    device.setCodec(codec);
    if (rateKHz > 0)
        device.setRate(rateKHz);
    device.setSilenceLevel(0, -1);
    EXPECT_TRUE(device.beginCapture());
    uint32_t now = 1000;
    while (int32_t(collector.messages.size()) < count) {
        EXPECT_TRUE(device.capturePacket(now, false));
        now += uint32_t(device.format().sampleCount * 1000 / int32_t(device.captureRate()));
    }
    device.endCapture();
    return std::move(collector.messages);
}

}  // namespace tuvo::test
