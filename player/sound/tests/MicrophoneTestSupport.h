// What the microphone tests attach to a device: a consumer that keeps
// every packet it is handed and counts the activity changes.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/media/MediaMessage.h"
#include "player/sound/MicrophoneDevice.h"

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

}  // namespace tuvo::test
