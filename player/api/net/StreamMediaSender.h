// The camera and microphone attached to a NetStream (attachCamera,
// attachAudio, and the legacy stream's attachVideo and attachAudio) and
// what of them a publishing stream sends: the pictures the camera's
// Sorenson encoder makes and the microphone's packets go through a
// StreamPublisher, from the server's "NetStream.Publish.Start" until the
// publishing ends, and leave on the stream's channel at every network
// step. A stream with a buffer time keeps them in its publish buffer,
// whose sound and pictures are sources of the channel's sound and
// pictures where the transport takes them so (the connection's writer
// takes each as its turn comes), else handed to the channel a few at a
// time. Main thread; one per stream, made on first use.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/net/transport/NetConnectionTransport.h"
#include "player/net/PlayerNetState.h"

namespace tuvo {

class CoreMicrophone;
class CorePlayer;
class MediaMessage;
class NetStreamCore;
class PlayerCamera;
class StreamPublisher;

// The stream a sender publishes on (the script NetStream or the legacy
// one).
class PublishingStream {
public:
    // The server's id of the stream (0: none yet).
    virtual uint32_t serverStreamId() const = 0;
    // One message of the devices (type 8 or 9, times in ms from the
    // publishing's start); dropped while the stream does not publish.
    virtual void sendMediaMessage(std::unique_ptr<MediaMessage> message) = 0;
    // The message as the stream's channel to its server sends it (its
    // stream id, its time on the player clock); null while the stream
    // publishes to no server's channel.
    virtual std::unique_ptr<MediaMessage> asSent(std::unique_ptr<MediaMessage> message) = 0;
    // The sources of the stream's sound and pictures go to its channel's
    // transport, which is pumped; false when the stream has no such
    // channel now or its transport takes no sources.
    virtual bool feedChannelFrom(const std::shared_ptr<NetOutputSource>& sound,
                                 const std::shared_ptr<NetOutputSource>& pictures) = 0;
    // How many of the stream's messages wait unsent on its connection.
    virtual size_t unsentMessages() const = 0;
    // Posts a status of level "status" to the stream's listeners; false
    // when the stream went meanwhile.
    virtual bool localStatus(const char* code) = 0;
    // The engine whose time counts the publishing (null: none).
    virtual NetStreamCore* publishingEngine() = 0;

protected:
    ~PublishingStream() = default;
};

class StreamMediaSender final : public NetTickStep {
public:
    // A buffered stream hands the connection more only while fewer than
    // this many of its messages wait there unsent.
    static constexpr size_t kMaxUnsent = 4;

    StreamMediaSender(CorePlayer* player, PublishingStream* stream);
    ~StreamMediaSender() override;
    StreamMediaSender(const StreamMediaSender&) = delete;
    StreamMediaSender& operator=(const StreamMediaSender&) = delete;

    // The camera or the microphone the stream publishes; null lets the
    // attached one go.
    void attachCamera(PlayerCamera* camera);
    void attachMicrophone(CoreMicrophone* microphone);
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

    // One kind of the publish buffer, as a source of the channel: what
    // it takes goes out as the stream sends it. The channel may keep it
    // after the sender went: it then gives nothing.
    class BufferSource;

    CorePlayer* player_;
    PublishingStream* stream_;
    std::shared_ptr<StreamPublisher> publisher_;
    std::shared_ptr<BufferSource> sound_, pictures_;
    uint64_t cameraSerial_ = 0;
    uint64_t microphoneSerial_ = 0;
};

}  // namespace tuvo
