// The camera and microphone attached to a NetStream (attachCamera,
// attachAudio) and what of them a publishing stream sends: the pictures
// the camera's Sorenson encoder makes and the microphone's packets go
// through a StreamPublisher, from the server's "NetStream.Publish.Start"
// until the publishing ends, and leave on the stream's channel at every
// network step. Main thread; one per stream, made on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/net/PlayerNetState.h"
#include "vm/core/ScriptValue.h"

namespace tuvo {

class CorePlayer;
class NetStreamObject;
class StreamPublisher;

class StreamMediaSender final : public NetTickStep {
public:
    // A buffered stream hands the connection more only while fewer than
    // this many of its messages wait there unsent.
    static constexpr size_t kMaxUnsent = 4;

    StreamMediaSender(CorePlayer* player, NetStreamObject* stream);
    ~StreamMediaSender() override;
    StreamMediaSender(const StreamMediaSender&) = delete;
    StreamMediaSender& operator=(const StreamMediaSender&) = delete;

    // A Camera or Microphone script object, or null to let it go.
    void attachCamera(ScriptValue camera);
    void attachAudio(ScriptValue microphone);
    // A status the server reported for the stream.
    void serverStatus(const std::string& code);
    // The stream stopped publishing.
    void stop();
    // The stream's buffer time (ms).
    void setBufferTime(uint32_t ms);
    void netTick() override;

private:
    void detachCamera();
    void detachMicrophone();

    CorePlayer* player_;
    NetStreamObject* stream_;
    std::shared_ptr<StreamPublisher> publisher_;
    uint64_t cameraSerial_ = 0;
    uint64_t microphoneSerial_ = 0;
};

}  // namespace tuvo
