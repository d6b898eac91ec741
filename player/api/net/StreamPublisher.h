// What a publishing NetStream sends of the camera and the microphone
// attached to it: the microphone's packets (from its capture thread, the
// sound transform it appends taken off) and the camera's encoded pictures
// (from the player's tick) wait here until the stream's network step takes
// them, stamped in milliseconds from the first one of their kind. Nothing
// is kept while the stream is not publishing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "player/api/media/CoreMicrophone.h"
#include "player/api/media/PlayerCamera.h"

namespace tuvo {

class MediaMessage;

class StreamPublisher final : public MicrophoneLoopBack, public CameraPublisher {
public:
    // Capture thread: one microphone packet.
    void addBlock(std::unique_ptr<MediaMessage> message) override;
    // Main thread: one encoded picture.
    void addVideo(std::unique_ptr<MediaMessage> message) override;
    // Whether media is taken (the server started the publishing); turning
    // it on starts the clocks again.
    void setSending(bool sending);
    // The messages since the last take, audio (type 8) and video (type 9).
    std::vector<std::unique_ptr<MediaMessage>> take();

private:
    void keep(std::unique_ptr<MediaMessage> message, int64_t* first);

    std::mutex lock_;
    std::vector<std::unique_ptr<MediaMessage>> queue_;
    bool sending_ = false;
    int64_t firstAudio_ = -1;
    int64_t firstVideo_ = -1;
};

}  // namespace tuvo
