// What a publishing NetStream sends of the camera and the microphone
// attached to it: the microphone's packets (from its capture thread, the
// sound transform it appends taken off) and the camera's encoded pictures
// (from the player's tick) wait here until the stream's network step takes
// them, stamped in milliseconds from the first one of their kind. Nothing
// is kept while the stream is not publishing. A stream with a buffer time
// keeps them in its publish buffer instead, which the network step drains
// as fast as the connection takes them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "player/api/media/CoreMicrophone.h"
#include "player/api/media/PlayerCamera.h"
#include "player/net/netstream/StreamPublishBuffer.h"

namespace tuvo {

class MediaMessage;

class StreamPublisher final : public MicrophoneLoopBack, public CameraPublisher {
public:
    // clock: the player's milliseconds.
    explicit StreamPublisher(std::function<uint32_t()> clock) : buffer_(std::move(clock)) {}

    // Capture thread: one microphone packet.
    void addBlock(std::unique_ptr<MediaMessage> message) override;
    // Main thread: one encoded picture.
    void addVideo(std::unique_ptr<MediaMessage> message) override;
    // Whether media is taken (the server started the publishing); turning
    // it on starts the clocks again.
    // streamId: the server's id of the publishing stream.
    void setSending(bool sending, uint32_t streamId = 0);
    // The stream's buffer time (ms; 0: no buffer, and what it held goes).
    void setBufferTime(uint32_t ms);
    // The next buffered message (null: none), of both kinds or of one.
    std::unique_ptr<MediaMessage> takeBuffered() { return buffer_.pullNext(); }
    std::unique_ptr<MediaMessage> takeBuffered(StreamPublishBuffer::Kind kind) { return buffer_.pull(kind); }
    // The publish buffer's status codes due now.
    std::vector<const char*> bufferEvents() { return buffer_.takeEvents(); }
    // The messages since the last take, audio (type 8) and video (type 9).
    std::vector<std::unique_ptr<MediaMessage>> take();
    // What the devices delivered to send since the last ask: anything at
    // all, and how many pictures.
    struct Captured {
        bool any = false;
        int32_t pictures = 0;
    };
    Captured takeCaptured();

private:
    void keep(std::unique_ptr<MediaMessage> message, int64_t* first);

    StreamPublishBuffer buffer_;
    std::mutex lock_;
    std::vector<std::unique_ptr<MediaMessage>> queue_;
    bool sending_ = false;
    Captured captured_;
    int64_t firstAudio_ = -1;
    int64_t firstVideo_ = -1;
};

}  // namespace tuvo
