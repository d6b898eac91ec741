// What plays a microphone looped back to a root: a stream sound player of
// the root's own on the process's mixer, with the microphone's transform.
#pragma once

#include <memory>

#include "player/api/media/CoreMicrophone.h"

namespace tuvo {

class CorePlayer;
class StreamSoundPlayer;

class StreamSoundLoopBack final : public MicrophoneLoopBack {
public:
    explicit StreamSoundLoopBack(CorePlayer* player);
    ~StreamSoundLoopBack() override;

    void addBlock(std::unique_ptr<MediaMessage> message) override;
    StreamSoundPlayer& streamPlayer() { return *player_; }

private:
    std::unique_ptr<StreamSoundPlayer> player_;
};

}  // namespace tuvo
